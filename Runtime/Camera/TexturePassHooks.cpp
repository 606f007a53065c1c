#include "Runtime/Camera/TexturePassHooks.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/OffScreenPasses.h"

namespace
{
// Only cameras have matrices: any other implementation of the render manager's interface
// leaves the identities the passes start from.
void CameraMatrices(RenderManagerCamera& camera, Matrix4x4f& projection, Matrix4x4f& worldToCamera)
{
    if (const Camera* real = dynamic_cast<const Camera*>(&camera))
    {
        projection = real->GetProjectionMatrix();
        worldToCamera = real->GetWorldToCameraMatrix();
    }
}

void CopyIntoPassTexture(RenderTexture* source, RenderTexture* destination)
{
    ImageFilters::Blit(source, destination);
}

RenderTexture* ImageFilterTarget(RenderManagerCamera& camera)
{
    auto* real = dynamic_cast<Camera*>(&camera);
    return real != nullptr ? real->GetImageFilterTarget() : nullptr;
}
} // namespace

void InstallTexturePassCameraHooks()
{
    // A grab pass copies the active picture (or the current camera's filter texture) into
    // its pass texture through the image filters' copy.
    TexturePassCameraHooks hooks;
    hooks.blit = &CopyIntoPassTexture;
    hooks.imageFilterTarget = &ImageFilterTarget;
    hooks.cameraMatrices = &CameraMatrices;
    SetTexturePassCameraHooks(hooks);
}
