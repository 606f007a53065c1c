/*
 * Keeps a moving picture in a client memory buffer and copies it to a larger device texture.
 * InitVideoMemory has to succeed first: it fixes the sizes, fills the buffer and sets the UV scale
 * that limits sampling to the picture. After that, UploadFrame sends the buffer's current content,
 * and ReloadToGfxDevice can rebuild the device texture from it. The static functions walk a shared
 * list that the constructor adds each texture to.
 */
#include "Runtime/Graphics/BaseVideoTexture.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ImageSize.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <cstdint>
#include <vector>

namespace
{
List<BaseVideoTexture>& VideoTextures()
{
    static List<BaseVideoTexture> videoTextures;
    return videoTextures;
}

// Calls the operation on every video texture. By instance ID: an operation may create
// or destroy video textures, so each is looked up again just before its turn.
template <class Operation>
void ForEachVideoTexture(Operation operation)
{
    std::vector<std::int32_t> textures;
    for (BaseVideoTexture& texture : VideoTextures())
        textures.push_back(texture.GetInstanceID());
    for (std::int32_t id : textures)
    {
        // An ID that no longer yields a video texture gives null and is skipped; textures created
        // during the walk wait for the next call.
        if (auto* texture = dynamic_cast<BaseVideoTexture*>(DereferencePPtr(id)))
            operation(*texture);
    }
}
} // namespace

BaseVideoTexture::BaseVideoTexture(BaseAllocator* allocator, ObjectCreationMode mode)
    : Texture(allocator, mode), m_ListNode(this)
{
    VideoTextures().PushBack(m_ListNode);
}

BaseVideoTexture::~BaseVideoTexture()
{
    DeleteDeviceTexture();
}

bool BaseVideoTexture::InitVideoMemory(int width, int height)
{
    // 16384 stands in when the capabilities report no limit.
    const int largest = gGraphicsCaps.maxTextureSize > 0 ? gGraphicsCaps.maxTextureSize : 1 << 14;
    if (width <= 0 || height <= 0 || width > largest || height > largest)
    {
        ErrorStringObject("Movie picture of " + std::to_string(width) + " x " + std::to_string(height) +
                              " cannot be shown: textures are 1 to " + std::to_string(largest) +
                              " pixels wide and high",
                          this);
        // The empty buffer marks the failure for the other methods: UploadFrame does nothing and
        // ExtractImage returns false.
        m_Buffer.clear();
        m_BufferWidth = m_BufferHeight = 0;
        return false;
    }
    m_VideoWidth = width;
    m_VideoHeight = height;
    m_TextureWidth = NextPowerOfTwo(width);
    m_TextureHeight = NextPowerOfTwo(height);
    // A 640 × 480 picture in a 1024 × 512 texture gets a 641 × 481 buffer; a side that already
    // fills the texture gets no extra pixels.
    m_BufferWidth = std::min(width + 1, m_TextureWidth);
    m_BufferHeight = std::min(height + 1, m_TextureHeight);

    static constexpr std::uint8_t kOpaqueBlack[4] = {255, 0, 0, 0};
    // RowBytes depends on m_BufferWidth, so the sizes must be set before this. The additional row
    // lies in front of the image and stays zero; the black fill starts after it, where
    // GetImageBuffer points.
    m_Buffer.assign(static_cast<std::size_t>(m_BufferHeight + 1) * RowBytes(), 0);
    for (std::size_t i = RowBytes(); i < m_Buffer.size(); i += 4)
        std::memcpy(m_Buffer.data() + i, kOpaqueBlack, 4);

    CreateDeviceTexture();
    SetUVScale(static_cast<float>(width) / static_cast<float>(m_TextureWidth),
               static_cast<float>(height) / static_cast<float>(m_TextureHeight));
    SetTexelSize(1.0f / static_cast<float>(m_TextureWidth), 1.0f / static_cast<float>(m_TextureHeight));
    return true;
}

void BaseVideoTexture::CreateDeviceTexture()
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    // The whole power-of-two texture is defined once; frames replace only the buffer's part.
    const std::vector<std::uint8_t> blank(static_cast<std::size_t>(m_TextureWidth) * m_TextureHeight * 4, 0);
    // The texture starts as zeros, not as the buffer's opaque black, which arrives with the first
    // UploadFrame.
    device.UploadTexture2D(GetTextureID(), 2, blank.data(), m_TextureWidth, m_TextureHeight, kTexFormatARGB32, 1, true,
                           0);
    // Clamped to the edge (the devices know repeat and clamp only).
    device.SetTextureParams(GetTextureID(), 2, kTexFilterBilinear, kTexWrapClamp, 1, false);
    m_HasDeviceTexture = true;
}

void BaseVideoTexture::DeleteDeviceTexture()
{
    if (m_HasDeviceTexture && IsGfxDeviceCreated())
        GetGfxDevice().DeleteTexture(GetTextureID());
    // Cleared even when the device is gone, so a repeated call deletes nothing.
    m_HasDeviceTexture = false;
}

void BaseVideoTexture::ReloadToGfxDevice()
{
    // The new texture is blank, so the buffer has to be uploaded again after it is created.
    DeleteDeviceTexture();
    if (m_Buffer.empty())
        return;
    CreateDeviceTexture();
    UploadFrame();
}

void BaseVideoTexture::UploadFrame()
{
    if (m_Buffer.empty() || !IsGfxDeviceCreated())
        return;
    GetGfxDevice().UploadTextureSubData2D(GetTextureID(), GetImageBuffer(), 0, 0, 0, m_BufferWidth, m_BufferHeight,
                                          kTexFormatARGB32);
}

bool BaseVideoTexture::ExtractImage(ImageReference& destination, int) const
{
    if (m_Buffer.empty())
        return false;
    // The picture's own size with the buffer's row length leaves out the extra column and row: at
    // 640 pixels wide, 2560 bytes are used of each 2564.
    ImageReference picture(m_VideoWidth, m_VideoHeight, static_cast<int>(RowBytes()), kTexFormatARGB32,
                           const_cast<std::uint8_t*>(GetImageBuffer()));
    destination.BlitImage(picture, 0);
    return true;
}

void BaseVideoTexture::UpdateAllVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) {
        // Tested at each texture's turn, so one paused by an earlier update in this walk is
        // skipped.
        if (texture.IsPlaying())
            texture.UpdateVideoFrame();
    });
}

void BaseVideoTexture::PauseAllVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.Pause(); });
}

void BaseVideoTexture::StopAllVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.Stop(); });
}
