/*
 * Keeps the description of a render texture in step with its device surface and switches the
 * device between textures and the screen. AwakeAfterLoad repairs loaded values, Create checks the
 * description and makes the surface, and Release frees it. SetActive creates a missing surface on
 * demand, then sets the target, viewport and projection flip. Most setters refuse to work while a
 * surface exists, so a change of size or format needs Release first. The active texture, the
 * on/off switch and the list of textures are shared by all instances.
 */
#include "Runtime/Graphics/RenderTexture.h"

#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GlobalTextureBindings.h"
#include "Runtime/Graphics/ImageSize.h"
#include "Runtime/Math/PowerOfTwo.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(RenderTexture)
IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)

namespace
{

RenderTexture* gActiveRenderTexture = nullptr;
bool gRenderTexturesEnabled = true;
ScreenViewportFlipHook gScreenViewportFlip = nullptr;

// A function-local static is built on first use, so the list exists even for a texture constructed
// during static initialisation.
List<RenderTexture>& RenderTextures()
{
    static List<RenderTexture> renderTextures;
    return renderTextures;
}

// The nearer of the two powers of two around the size; a tie goes up. Sizes from damaged
// data beyond 2^30 give 2^30 instead of overflowing.
int ClosestPowerOfTwo(int size)
{
    // For 90 the neighbours are 64 and 128, at distances 26 and 38, giving 64. For 96 both
    // distances are 32, giving 128. An exact power such as 64 stays as it is.
    const int next = NextPowerOfTwo(size);
    const int previous = next >> 1;
    return size - previous < next - size ? previous : next;
}
} // namespace

RenderTexture::RenderTexture(BaseAllocator* allocator, ObjectCreationMode mode) : Texture(allocator, mode), m_ListNode(this)
{
    // Mode 0 repeats, which the default non-power-of-two description does not allow;
    // AwakeAfterLoad forces the same value for such textures.
    m_TextureSettings.m_WrapMode = 1;
    // Objects read on the loading thread join the list when they are awoken.
    if (mode != ObjectCreationMode::Unregistered)
        RenderTextures().PushBack(m_ListNode);
}

RenderTexture::~RenderTexture()
{
    // Release rather than DestroySurface, because it also clears the global active pointer, which
    // would otherwise dangle if this texture were active.
    Release();
    m_ListNode.RemoveFromList();
}

void RenderTexture::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Sides are raised to at least 1 before the rounding below and before UpdateTexelSize divides
    // by them.
    if (m_Width < 1)
        m_Width = 1;
    if (m_Height < 1)
        m_Height = 1;
    if (m_IsPowerOfTwo)
    {
        m_Width = ClosestPowerOfTwo(m_Width);
        m_Height = ClosestPowerOfTwo(m_Height);
    }
    if (m_ColorFormat == kDepthColorFormat)
        m_MipMap = false;
    // Runs after the rounding, so a power-of-two cube map takes over the rounded width and ends up
    // square, as Create demands.
    if (m_IsCubemap)
        m_Height = m_Width;
    // Only power-of-two textures can repeat, and depth is never sampled repeating.
    if ((!m_IsPowerOfTwo && m_TextureSettings.m_WrapMode == 0) || m_ColorFormat == kDepthColorFormat)
        m_TextureSettings.m_WrapMode = 1;
    RenderTextures().PushBack(m_ListNode);
    UpdateTexelSize();
}

int RenderTexture::GetDimension() const
{
    if (m_IsCubemap)
        return 4;
    return m_IsPowerOfTwo ? 2 : 5;
}

void RenderTexture::ApplySettings()
{
    // Unlike the base version, this passes on whether the texture is depth only.
    m_TextureSettings.Apply(GetTextureID(), GetDimension(), m_MipMap, m_ColorFormat == kDepthColorFormat);
    NotifyMipMapBiasChanged();
}

void RenderTexture::SetUpsideDown(bool upsideDown)
{
    // Working from the absolute value makes repeated calls harmless: marking twice still leaves
    // the size negative. UpdateTexelSize writes a positive value again, so the mark is lost when a
    // side is set or the surface is made.
    const float y = std::fabs(GetTexelSizeY());
    SetTexelSize(GetTexelSizeX(), upsideDown ? -y : y);
}

void RenderTexture::UpdateTexelSize()
{
    // A 640 by 480 texture addressed in pixels gets a UV scale of 640 by 480 and a texel size of
    // 1; otherwise the scale is 1 and the texel size 1/640 by 1/480. Without a device the second
    // form is used, and Create works it out again once the surface exists.
    const bool addressedInPixels = !m_IsPowerOfTwo && IsGfxDeviceCreated() && GetGfxDevice().rectangleRenderTextures;
    if (addressedInPixels)
    {
        SetUVScale(static_cast<float>(m_Width), static_cast<float>(m_Height));
        SetTexelSize(1.0f, 1.0f);
    }
    else
    {
        SetUVScale(1.0f, 1.0f);
        SetTexelSize(1.0f / static_cast<float>(m_Width), 1.0f / static_cast<float>(m_Height));
    }
}

bool RenderTexture::IsEnabled()
{
    return gRenderTexturesEnabled && IsGfxDeviceCreated() && gGraphicsCaps.hasRenderToTexture;
}

void RenderTexture::SetEnabled(bool enabled)
{
    // Switching off frees the surfaces at once. Switching on makes none; they return on demand
    // through SetActive or GrabPixels.
    if (!enabled)
    {
        SetActive(nullptr, -1, 0);
        ReleaseAll();
    }
    gRenderTexturesEnabled = enabled;
}

void RenderTexture::DestroySurface()
{
    // The early return also keeps a texture without a surface from asking for the device, which
    // may not exist when the object is destroyed.
    if (m_Surface == nullptr)
        return;
    GetGfxDevice().DestroyRenderTexture(m_Surface, m_SurfaceBytes);
    m_Surface = nullptr;
    m_SurfaceBytes = 0;
}

bool RenderTexture::Create()
{
    if (!IsEnabled())
        return false;
    // The old surface goes before the checks, so a failed Create leaves the texture without one
    // even if it had one before.
    DestroySurface();
    if (m_IsPowerOfTwo && (!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height)))
    {
        ErrorStringObject("RenderTexture.Create failed: width or height is not a power of two", this);
        return false;
    }
    if (m_Width < 1 || m_Height < 1)
    {
        ErrorStringObject("RenderTexture.Create failed: width & height must be larger than 0", this);
        return false;
    }
    if (m_IsCubemap && !(m_IsPowerOfTwo && m_Width == m_Height))
    {
        ErrorStringObject("RenderTexture.Create failed: cube maps must be power of two and width must match height",
                          this);
        return false;
    }
    const int maxSize = gGraphicsCaps.maxRenderTextureSize;
    if (m_IsPowerOfTwo)
    {
        // Both sides halve together, which keeps the proportions until a side reaches 4: with a
        // limit of 2048, 4096 by 1024 becomes 2048 by 512, and 8192 by 8 becomes 2048 by 4. The
        // description itself changes, so GetWidth and GetHeight report the reduced size
        // afterwards.
        while (m_Width > maxSize || m_Height > maxSize)
        {
            // Halving stops at 4 on each side, so a tiny limit cannot loop for ever.
            if (m_Width <= 4 && m_Height <= 4)
                break;
            m_Width = m_Width / 2 < 4 ? 4 : m_Width / 2;
            m_Height = m_Height / 2 < 4 ? 4 : m_Height / 2;
        }
    }
    else if (m_Width > maxSize || m_Height > maxSize)
    {
        ErrorStringObject("RenderTexture.Create failed: width and height must be smaller than max Render Texture Size",
                          this);
        return false;
    }

    int bytes = 0;
    m_Surface = GetGfxDevice().CreateRenderTexture(GetTextureID(), m_Width, m_Height, m_DepthFormat, m_IsPowerOfTwo,
                                                   m_IsCubemap, m_MipMap, m_ColorFormat, bytes);
    if (m_Surface == nullptr)
    {
        ErrorStringObject("RenderTexture.Create failed", this);
        return false;
    }
    m_SurfaceBytes = bytes;
    ApplySettings();
    // Needed after the halving above, which may have changed the sides the texel size was derived
    // from.
    UpdateTexelSize();
    return true;
}

void RenderTexture::Release()
{
    if (gActiveRenderTexture == this)
    {
        ErrorStringObject("Releasing render texture that is set to be RenderTexture.active!", this);
        // Cleared so that GetActive does not return a texture whose surface is gone.
        gActiveRenderTexture = nullptr;
    }
    DestroySurface();
}

void RenderTexture::ReleaseAll()
{
    // Taking the active texture off the target first avoids the report Release makes for it. The
    // loop only frees surfaces and leaves the list itself unchanged.
    SetActive(nullptr, -1, 0);
    for (RenderTexture& texture : RenderTextures())
        texture.Release();
}

void RenderTexture::SetActive(RenderTexture* texture, int cubeFace, int flags)
{
    const bool enabled = IsEnabled();
    if (texture != nullptr && enabled && !texture->IsCreated())
        texture->Create();
    // Covers both render textures being unavailable and a Create that has just failed.
    if (texture != nullptr && (!enabled || !texture->IsCreated()))
        texture = nullptr;
    // Without a device there is no target to switch; the screen stays the target.
    if (!IsGfxDeviceCreated())
    {
        gActiveRenderTexture = texture;
        return;
    }

    GfxDevice& device = GetGfxDevice();
    const RenderTextureHandle surface = texture != nullptr ? texture->m_Surface : nullptr;
    const RenderTextureHandle previous = device.GetActiveRenderTexture();
    // Called even when the surface is already the target, because the cube face may differ. The
    // return below then leaves viewport and projection as they are.
    device.SetActiveRenderTexture(surface, cubeFace);
    if (surface == previous)
        return;
    // The device is asked again because it may not have accepted the surface; the global pointer
    // changes only when it did.
    if (device.GetActiveRenderTexture() == surface)
        gActiveRenderTexture = texture;

    if ((flags & 1) == 0)
    {
        if (texture != nullptr)
            device.SetViewport(0, 0, texture->m_Width, texture->m_Height);
        else if (RenderManager* manager = GetRenderManager())
        {
            const Rectf& window = manager->GetWindowRect();
            // Casting drops fractions, so an x of 10.7 becomes 10. The array is a local copy that
            // the hook can alter without touching the manager's rectangle.
            int rect[4] = {static_cast<int>(window.x), static_cast<int>(window.y), static_cast<int>(window.width),
                           static_cast<int>(window.height)};
            if (gScreenViewportFlip != nullptr)
                gScreenViewportFlip(device, rect);
            device.SetViewport(rect[0], rect[1], rect[2], rect[3]);
        }
    }
    // Devices that count rows from the bottom draw textures the screen's way up. The
    // screen itself is drawn unflipped, as the screen manager leaves it after every mode change.
    device.SetInvertProjectionMatrix(texture != nullptr && !device.bottomUpWindowCoordinates);
}

void SetScreenViewportFlipHook(ScreenViewportFlipHook hook)
{
    gScreenViewportFlip = hook;
}

RenderTexture* RenderTexture::GetActive()
{
    return gActiveRenderTexture;
}

int RenderTexture::GetActiveFace()
{
    return IsGfxDeviceCreated() ? GetGfxDevice().GetActiveRenderTextureFace() : -1;
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    if (!IsCreated())
        Create();
    // A negative origin is cut off the size: x of -10 with a width of 100 becomes x of 0 with a
    // width of 90.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, m_Width);
    height = std::min(height, m_Height);
    // Tested again because the Create above may have failed, leaving no surface to copy into.
    if (IsCreated() && IsGfxDeviceCreated())
        GetGfxDevice().GrabIntoRenderTexture(m_Surface, x, y, width, height);
}

void RenderTexture::SetGlobalShaderProperty(const char* name)
{
    const GlobalTextureBindings& bindings = GetGlobalTextureBindings();
    if (bindings.bindGlobalTexture != nullptr)
        bindings.bindGlobalTexture(name, *this);
    if (bindings.resetGlobalTransform != nullptr)
        bindings.resetGlobalTransform(name);
}

void RenderTexture::SetWidth(int width)
{
    // A surface keeps the size it was made with, so changing the field alone would make the
    // description disagree with it. The setters below guard their fields for the same reason.
    if (IsCreated())
    {
        ErrorStringObject("Resizing of render texture that is loaded not supported!", this);
        return;
    }
    m_Width = width;
    UpdateTexelSize();
}

void RenderTexture::SetHeight(int height)
{
    if (IsCreated())
    {
        ErrorStringObject("Resizing of render texture that is loaded not supported!", this);
        return;
    }
    m_Height = height;
    UpdateTexelSize();
}

void RenderTexture::SetDepthFormat(int depthFormat)
{
    if (IsCreated())
    {
        ErrorStringObject("Setting depth of render texture that is loaded not supported!", this);
        return;
    }
    m_DepthFormat = depthFormat;
}

void RenderTexture::SetColorFormat(int colorFormat)
{
    if (IsCreated())
    {
        ErrorStringObject("Changing format of render texture that is loaded not supported!", this);
        return;
    }
    m_ColorFormat = colorFormat;
}

void RenderTexture::SetIsCubemap(bool cubemap)
{
    if (IsCreated())
    {
        ErrorStringObject("Setting cubemap mode of render texture that is loaded not supported!", this);
        return;
    }
    m_IsCubemap = cubemap;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    // The capability is applied before the comparison, so asking for mipmaps on a device that
    // cannot generate them counts as asking for none. An unchanged value returns without a report
    // even while the surface exists.
    if (!gGraphicsCaps.hasAutoMipMapGeneration)
        mipMap = false;
    if (mipMap == m_MipMap)
        return;
    if (IsCreated())
    {
        ErrorStringObject("Setting mipmap mode of render texture that is loaded not supported!", this);
        return;
    }
    m_MipMap = mipMap;
}

void RenderTexture::SetIsPowerOfTwo(bool powerOfTwo)
{
    if (powerOfTwo == m_IsPowerOfTwo)
        return;
    m_IsPowerOfTwo = powerOfTwo;
    SetDirty();
    if (IsCreated())
    {
        // Create checks the sides but does not round them to powers of two. Turning the flag on
        // for a created 640 by 480 texture therefore keeps the flag but leaves it without a
        // surface.
        Release();
        Create();
    }
}
