/*
 * Applies grab and off-screen texture passes and publishes their results as projected global
 * textures. Both kinds take a texture from GetPassTexture, which keeps one per slot, and both end
 * in BindScreenTexture. A grab pass copies and binds at once, while an off-screen pass redirects
 * drawing and leaves FinishOffscreenPass as a pending callback to restore the target and bind. The
 * camera hooks and the pending state are file-wide globals, so there is one off-screen pass in
 * progress at a time.
 */
#include "Runtime/Shaders/OffScreenPasses.h"

#include "External/vexil/Library/ShaderPassKinds.h"
#include "External/vexil/Library/TexEnv.h"
#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/RenderRegistry/VisibleRecords.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/Loading/ScreenManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
const FastPropertyName kBorderSizeName("_BorderSize");
const FastPropertyName kOffScreenTextureName("_OffScreenTexture");

TexturePassCameraHooks gCameraHooks;
// Instance IDs by slot, so that a texture the render buffer manager destroyed is simply
// not found.
std::vector<std::int32_t> gPassTextures;

// What ApplyOffscreenPass leaves for FinishOffscreenPass. Textures are held by instance ID because
// they may be destroyed before the callback runs; 0 stands for none.
struct OffscreenState
{
    std::int32_t previousTarget = 0;
    int previousFace = -1;
    std::int32_t texture = 0;
};
OffscreenState gOffscreen;

RenderManagerCamera* CurrentCamera()
{
    RenderManager* manager = GetRenderManager();
    return manager != nullptr ? manager->GetCurrentCamera() : nullptr;
}

void CameraMatrices(Matrix4x4f& projection, Matrix4x4f& worldToCamera)
{
    // Set first, so that both outputs are valid when there is no camera or no hook to fill them.
    projection.SetIdentity();
    worldToCamera.SetIdentity();
    RenderManagerCamera* camera = CurrentCamera();
    if (camera != nullptr && gCameraHooks.cameraMatrices != nullptr)
        gCameraHooks.cameraMatrices(*camera, projection, worldToCamera);
}

int ScaledSide(int side, float scale)
{
    return static_cast<int>(std::lround(static_cast<float>(side) * scale));
}

// The copy of what was drawn so far is measured in texels of the pass texture.
void SetBorderSize(const TexturePass& pass, const RenderTexture& texture)
{
    // A tenth of the texture's width, times the pass's scale: a width of 512 and a scale of 1 give
    // 51.2. The height plays no part.
    if (PropertySheet* globals = GetGlobalPropertySheet(0))
        globals->SetFloat(kBorderSizeName.GetIndex(),
                          pass.borderScale.Resolve() * static_cast<float>(texture.GetWidth()) * 0.1f);
}

void FinishOffscreenPass()
{
    // The state is copied and reset before the calls below, so the global no longer names this
    // pass while they run.
    const OffscreenState state = gOffscreen;
    gOffscreen = OffscreenState();
    // The old target comes back before the pass texture is bound, so the texture is no longer
    // being drawn into when later passes sample it.
    RenderTexture::SetActive(dynamic_instanceID_cast<RenderTexture>(state.previousTarget), state.previousFace, 0);
    if (RenderTexture* texture = dynamic_instanceID_cast<RenderTexture>(state.texture))
        BindScreenTexture(*texture, kOffScreenTextureName.GetIndex());
}
} // namespace

void SetTexturePassCameraHooks(const TexturePassCameraHooks& hooks)
{
    gCameraHooks = hooks;
}

RenderTexture* GetPassTexture(TexturePass& pass)
{
    RenderBufferManager* buffers = GetRenderBufferManager();
    if (buffers == nullptr || pass.textureSlot < 0)
        return nullptr;
    const std::size_t slot = static_cast<std::size_t>(pass.textureSlot);
    // New slots start at 0, which stands for no texture yet.
    if (gPassTextures.size() <= slot)
        gPassTextures.resize(slot + 1, 0);

    int width = pass.textureSize;
    int height = pass.textureSize;
    // A positive size gives a square and ignores the scale. Otherwise the measure is the target
    // active at the time of the call, so callers must ask before they switch targets. With a scale
    // of 0.5, a side of 1023 gives 511.5, rounded to 512.
    if (pass.textureSize <= 0)
    {
        if (const RenderTexture* active = RenderTexture::GetActive())
        {
            width = active->GetWidth();
            height = active->GetHeight();
        }
        else
        {
            width = GetScreenManager().GetWidth();
            height = GetScreenManager().GetHeight();
        }
        width = ScaledSide(width, pass.textureScale);
        height = ScaledSide(height, pass.textureScale);
    }

    RenderTexture* texture = dynamic_instanceID_cast<RenderTexture>(gPassTextures[slot]);
    // A kept texture is reused only when both sides match. Otherwise it goes back to the manager
    // before a new one is requested, so the slot never holds two.
    if (texture != nullptr && (texture->GetWidth() != width || texture->GetHeight() != height))
    {
        buffers->ReleaseTempBuffer(texture);
        texture = nullptr;
    }
    if (texture == nullptr)
        texture = buffers->GetTempBuffer(width, height, kDepthFormat24, 0, false, false);
    // A failed request stores 0, so the next call tries again.
    gPassTextures[slot] = texture != nullptr ? texture->GetInstanceID() : 0;
    return texture;
}

bool ApplyGrabPass(GrabPass& pass)
{
    // Checked before the texture is fetched, because without a renderer BindScreenTexture would do
    // nothing and the copy would be wasted.
    if (GetCurrentRenderedRenderer() == nullptr)
        return false;
    RenderTexture* texture = GetPassTexture(pass);
    if (texture == nullptr)
        return false;

    RenderTexture* previous = RenderTexture::GetActive();
    const int previousFace = RenderTexture::GetActiveFace();
    RenderTexture* source = previous;
    RenderManagerCamera* camera = CurrentCamera();
    // With no active render texture, the picture so far may be in the camera's image-filter
    // target, so that is tried before the source is left null.
    if (source == nullptr && camera != nullptr && gCameraHooks.imageFilterTarget != nullptr)
        source = gCameraHooks.imageFilterTarget(*camera);
    if (gCameraHooks.blit != nullptr)
        gCameraHooks.blit(source, texture);
    // Puts the target and face back whatever the copy left active, since the object is still to be
    // drawn there.
    RenderTexture::SetActive(previous, previousFace, 0);

    SetBorderSize(pass, *texture);
    BindScreenTexture(*texture, pass.textureProperty);
    return false;
}

bool ApplyOffscreenPass(OffscreenPass& pass)
{
    RenderTexture* previous = RenderTexture::GetActive();
    const int previousFace = RenderTexture::GetActiveFace();
    RenderTexture* texture = GetPassTexture(pass);
    if (texture == nullptr)
        return false;
    // Written only once a texture is in hand, so a failed pass leaves both the pending state and
    // the active target untouched.
    gOffscreen.previousTarget = previous != nullptr ? previous->GetInstanceID() : 0;
    gOffscreen.previousFace = previousFace;
    gOffscreen.texture = texture->GetInstanceID();
    RenderTexture::SetActive(texture, -1, 0);

    // The texture is kept between frames, so colour and depth are wiped here whatever the pass's
    // own flags say. The second clear below then applies the pass's colour and flags; with both
    // flags off, this first one is what the object is drawn over.
    ClearWithColorWorkaround(true, true, ColorRGBAf{1.0f, 1.0f, 0.0f, 0.0f}, 1.0f);
    Matrix4x4f projection;
    Matrix4x4f worldToCamera;
    CameraMatrices(projection, worldToCamera);
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(projection);
    device.SetModelviewMatrix(worldToCamera);
    const Vector4f color = pass.clearColor.Resolve();
    ClearWithColorWorkaround(pass.clearsColor, pass.clearsDepth, ColorRGBAf{color.x, color.y, color.z, color.w},
                             1.0f);

    SetPendingPassCallback(FinishOffscreenPass);
    return pass.ApplyOrdinaryPass();
}

void BindScreenTexture(RenderTexture& texture, int propertyID)
{
    BaseRenderer* renderer = GetCurrentRenderedRenderer();
    PropertySheet* globals = GetGlobalPropertySheet(0);
    if (renderer == nullptr || globals == nullptr)
        return;
    globals->SetTexture(propertyID, &texture);
    TexEnv& environment = *globals->GetOrCreateTexEnv(propertyID).texEnv;
    // Drops the transform left by an earlier bind before the new scale and matrix are set.
    environment.ResetTransform();

    // Clip space (-1..1) to texture space (0..1) on every axis.
    Matrix4x4f bias;
    bias.SetIdentity();
    for (int axis = 0; axis < 3; ++axis)
    {
        bias.Get(axis, axis) = 0.5f;
        // Column 3 is multiplied by w, so the offset survives the perspective divide: a clip x of
        // -w becomes 0 and one of w becomes 1.
        bias.Get(axis, 3) = 0.5f;
    }
    Matrix4x4f projection;
    Matrix4x4f worldToCamera;
    CameraMatrices(projection, worldToCamera);
    Matrix4x4f objectToWorld;
    renderer->GetWorldMatrix(objectToWorld);
    Matrix4x4f biasProjection;
    Matrix4x4f objectToCamera;
    Matrix4x4f objectToTexture;
    // The first argument receives the product, so each step has a matrix of its own. Read from the
    // right, a point goes from object to world, camera, clip and then texture space.
    MultiplyMatrices4x4(biasProjection, bias, projection);
    MultiplyMatrices4x4(objectToCamera, worldToCamera, objectToWorld);
    MultiplyMatrices4x4(objectToTexture, biasProjection, objectToCamera);

    environment.SetScale(static_cast<float>(texture.GetWidth()), static_cast<float>(texture.GetHeight()));
    environment.SetMatrix(objectToTexture);
    environment.SetTexGen(2);
}

void ResetOffScreenPassTextures()
{
    // Only the IDs are dropped; no texture is released here.
    gPassTextures.clear();
}
