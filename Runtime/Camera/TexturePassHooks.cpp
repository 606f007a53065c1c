#include "Runtime/Camera/TexturePassHooks.h"

#include "Runtime/Camera/Camera.h"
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
} // namespace

void InstallTexturePassCameraHooks()
{
    // The copy into a grab pass's texture and the camera's image-filter target belong to
    // the image filters, which do not draw yet: grab passes copy nothing until they do.
    TexturePassCameraHooks hooks;
    hooks.cameraMatrices = &CameraMatrices;
    SetTexturePassCameraHooks(hooks);
}
