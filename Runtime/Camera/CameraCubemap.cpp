// Cube-map renders of a camera: six 90-degree square views from its position, drawn into
// the faces of a cube render texture or read back into the faces of a cube map.

#include "Runtime/Camera/Camera.h"

#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
constexpr int kCubeFaceCount = 6;

// The rows of each face's view rotation (+X, -X, +Y, -Y, +Z, -Z). Camera space looks down
// -z with y down the face, as cube-map faces are addressed.
constexpr float kFaceRows[kCubeFaceCount][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

bool CanRenderToCubeFaces()
{
    return gGraphicsCaps.hasCubeMap && RenderTexture::IsEnabled() && gGraphicsCaps.hasRenderToCubemap &&
           !gGraphicsCaps.noRenderToCubemap;
}
} // namespace

Matrix4x4f CubeFaceViewMatrix(int face, const Vector3f& position)
{
    Matrix4x4f view;
    view.SetIdentity();
    for (int row = 0; row < 3; ++row)
    {
        const float* axis = kFaceRows[face][row];
        for (int column = 0; column < 3; ++column)
            view.Get(row, column) = axis[column];
        view.Get(row, 3) = -(axis[0] * position.x + axis[1] * position.y + axis[2] * position.z);
    }
    return view;
}

template <class AfterFace>
void Camera::RenderCubeFaces(RenderTexture* target, int faceMask, AfterFace afterFace)
{
    SavedRenderState saved;
    SaveRenderState(saved);
    if (RenderManager* manager = GetRenderManager())
        manager->SetCurrentCamera(this);
    // The target is swapped for the duration only: the render manager's lists stay as
    // they are.
    const PPtr<RenderTexture> previousTarget = m_TargetTexture;
    m_TargetTexture = PPtr<RenderTexture>(target);
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, m_NearClip, m_FarClip);
    SetProjectionMatrix(projection);
    GfxDevice& device = GetGfxDevice();
    // The faces' views are mirrored, which turns front faces into back faces.
    device.SetRevertBackfacing(true);
    const Vector3f position = GetPosition();
    const bool cube = target->GetIsCubemap();
    for (int face = 0; face < kCubeFaceCount; ++face)
    {
        if ((faceMask & (1 << face)) == 0)
            continue;
        m_CurrentCubeFace = cube ? face : -1;
        RenderTexture::SetActive(target, m_CurrentCubeFace, 0);
        SetWorldToCameraMatrix(CubeFaceViewMatrix(face, position));
        Cull(true);
        Render(kRenderFlagExplicit, nullptr, std::string());
        afterFace(face);
    }
    m_CurrentCubeFace = -1;
    m_TargetTexture = previousTarget;
    ResetWorldToCameraMatrix();
    ResetProjectionMatrix();
    RestoreRenderState(saved);
    device.SetRevertBackfacing(false);
}

bool Camera::RenderToCubemapRT(RenderTexture* texture, int faceMask)
{
    if (texture == nullptr || !texture->GetIsCubemap())
    {
        ErrorString("Render texture must be a cubemap");
        return false;
    }
    if (!CanRenderToCubeFaces())
        return false;
    RenderCubeFaces(texture, faceMask, [](int) {});
    return true;
}

bool Camera::RenderToCubemapTexture(Cubemap* cubemap, int faceMask)
{
    if (cubemap == nullptr)
    {
        ErrorString("Cubemap is null");
        return false;
    }
    if (cubemap->GetTextureFormat() != kTexFormatARGB32 && cubemap->GetTextureFormat() != kTexFormatRGB24)
    {
        ErrorString("Unsupported cubemap format - needs to be ARGB32 or RGB24");
        return false;
    }
    if (!gGraphicsCaps.hasCubeMap || !RenderTexture::IsEnabled())
        return false;
    RenderBufferManager* buffers = GetRenderBufferManager();
    const int size = cubemap->GetDataWidth();
    RenderTexture* temporary = buffers != nullptr ? buffers->GetTempBuffer(size, size, 1, 0, false, false) : nullptr;
    if (temporary == nullptr)
    {
        ErrorString("Error while rendering to cubemap - failed to get temporary render texture");
        return false;
    }
    RenderCubeFaces(temporary, faceMask, [&](int face) {
        cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, GetGfxDevice().GetInvertProjectionMatrix(), false);
    });
    buffers->ReleaseTempBuffer(temporary);
    cubemap->UpdateImageData();
    return true;
}
