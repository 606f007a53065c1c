#pragma once
// A texture that cameras, image filters and scripts render into. The object holds the
// description; the graphics device holds the surface, made on demand and released when
// no longer wanted or when the device is reset. Also the global active render texture
// (null is the screen), the switch that turns render textures off, and the list of all
// render textures.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Utilities/List.h"

class GfxDevice;

class RenderTexture : public Texture
{
    DECLARE_OBJECT_CLASS(RenderTexture, Texture, 84)
    DECLARE_OBJECT_SERIALIZE()

public:
    // Colour format 1 renders depth only.
    static constexpr int kDepthColorFormat = 1;

    RenderTexture(BaseAllocator* allocator, ObjectCreationMode mode);
    ~RenderTexture() override;

    void AwakeAfterLoad(AwakeMode mode) override;

    int GetDimension() const override;
    // Render textures are read back through the device, not this way.
    bool ExtractImage(ImageReference&, int) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void ApplySettings() override;
    bool HasMipMap() const override { return m_MipMap; }
    // The surface is made again on demand, so there is nothing to reload.
    void ReloadToGfxDevice() override {}

    // Makes the device surface; false (with a report, except when render textures are
    // unavailable) when the description cannot be made.
    bool Create();
    // Frees the device surface; the description stays.
    void Release();
    // Copies a rectangle of the current render target into this texture (made first when
    // needed), clipped to the texture.
    void GrabPixels(int x, int y, int width, int height);
    // Binds this texture under the name in the global property sheet, with the
    // environment's transform reset.
    void SetGlobalShaderProperty(const char* name);
    bool IsCreated() const { return m_Surface != nullptr; }

    // Makes the screen the target and frees the surfaces of all render textures (device
    // lost, level loaded, screen mode changed, render textures switched off).
    static void ReleaseAll();
    // Null is the screen; cubeFace -1 when the target is not a cube face; flags bit 0
    // leaves the viewport alone. A texture that cannot be made counts as the screen.
    static void SetActive(RenderTexture* texture, int cubeFace, int flags);
    static RenderTexture* GetActive();
    // The device's active cube face; -1 without a device.
    static int GetActiveFace();
    // The device supports render textures and they are switched on.
    static bool IsEnabled();
    static void SetEnabled(bool enabled);

    // Refused with a report once the surface exists.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetDepthFormat(int depthFormat);
    void SetColorFormat(int colorFormat);
    void SetIsCubemap(bool cubemap);
    void SetMipMap(bool mipMap);
    // Allowed while created: the surface is made again.
    void SetIsPowerOfTwo(bool powerOfTwo);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetDepthFormat() const { return m_DepthFormat; }
    int GetColorFormat() const { return m_ColorFormat; }
    bool GetIsPowerOfTwo() const { return m_IsPowerOfTwo; }
    bool GetIsCubemap() const { return m_IsCubemap; }
    bool GetMipMap() const { return m_MipMap; }
    RenderTextureHandle GetSurface() const { return m_Surface; }
    // Marks the picture as stored upside down (a negative vertical texel size) or upright.
    void SetUpsideDown(bool upsideDown);

private:
    void UpdateTexelSize();
    void DestroySurface();

    int m_Width = 256;
    int m_Height = 256;
    int m_ColorFormat = 0;
    // 0 none, 1 16-bit, 2 24-bit.
    int m_DepthFormat = 2;
    bool m_IsPowerOfTwo = false;
    bool m_IsCubemap = false;
    bool m_MipMap = false;
    RenderTextureHandle m_Surface = nullptr;
    // The surface's size as the device reported it at creation, handed back at release.
    int m_SurfaceBytes = 0;
    ListNode<RenderTexture> m_ListNode;
};

// Flips an integer window rectangle (x, y, width, height) into the device's window
// coordinates. The camera library registers its flip at start-up; without one the
// rectangle is used as it is.
typedef void (*ScreenViewportFlipHook)(const GfxDevice& device, int rect[4]);
void SetScreenViewportFlipHook(ScreenViewportFlipHook hook);

template <class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_DepthFormat, "m_DepthFormat");
    transfer.Transfer(m_ColorFormat, "m_ColorFormat");
    transfer.Transfer(m_IsPowerOfTwo, "m_IsPowerOfTwo");
    transfer.Transfer(m_IsCubemap, "m_IsCubemap");
    transfer.Transfer(m_MipMap, "m_MipMap");
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}
