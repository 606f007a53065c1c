#pragma once
// The base of textures that show a moving picture (movie textures). Every video texture
// is in a global list that the player loop advances once a frame, that a level load
// pauses and that the player's clean-up stops.
//
// A video texture owns a pixel buffer in ARGB32 byte order that the decoder writes each
// due frame into. The device texture has power-of-two sides; the buffer is the picture
// plus one column and one row (where they fit) that repeat the picture's edge, so that
// bilinear filtering at the edge does not blend in the texture's unused area.

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Utilities/List.h"

#include <cstdint>
#include <vector>

class BaseVideoTexture : public Texture
{
public:
    BaseVideoTexture(BaseAllocator* allocator, ObjectCreationMode mode);
    ~BaseVideoTexture() override;

    int GetDimension() const override { return 2; }
    // Copies the picture (video width × video height of the buffer, ARGB32) into the
    // destination without scaling; false when there is no buffer.
    bool ExtractImage(ImageReference& destination, int imageIndex) const override;
    int GetDataWidth() const override { return m_VideoWidth; }
    int GetDataHeight() const override { return m_VideoHeight; }
    int GetGLWidth() const override { return m_TextureWidth; }
    int GetGLHeight() const override { return m_TextureHeight; }

    // Uploads the frame that is due, if any; called only while playing.
    virtual void UpdateVideoFrame() = 0;
    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    virtual bool IsPlaying() const { return m_IsPlaying; }

    // Sizes the texture for a picture, fills the buffer with opaque black and creates the
    // device texture (clamped, bilinear, no mip maps). A size of 0 or beyond the device's
    // largest texture is refused with an error and leaves the texture without a buffer.
    bool InitVideoMemory(int width, int height);
    // Replaces the buffer's rectangle of the device texture with the buffer.
    void UploadFrame();

    // The pixel buffer (null before InitVideoMemory): rows of GetBufferWidth() pixels,
    // GetBufferHeight() of them, four bytes A, R, G, B each.
    std::uint8_t* GetImageBuffer() { return m_Buffer.empty() ? nullptr : m_Buffer.data() + RowBytes(); }
    const std::uint8_t* GetImageBuffer() const
    {
        return m_Buffer.empty() ? nullptr : m_Buffer.data() + RowBytes();
    }
    int GetBufferWidth() const { return m_BufferWidth; }
    int GetBufferHeight() const { return m_BufferHeight; }

    void ReloadToGfxDevice() override;

    // Once a frame, with a usable device: the frame of every playing video texture.
    static void UpdateAllVideoTextures();
    // When a level load is processed.
    static void PauseAllVideoTextures();
    // At the player's clean-up.
    static void StopAllVideoTextures();

protected:
    int m_VideoWidth = 16;
    int m_VideoHeight = 16;
    bool m_IsPlaying = false;

private:
    std::size_t RowBytes() const { return static_cast<std::size_t>(m_BufferWidth) * 4; }
    void CreateDeviceTexture();
    void DeleteDeviceTexture();

    int m_TextureWidth = 16;
    int m_TextureHeight = 16;
    int m_BufferWidth = 0;
    int m_BufferHeight = 0;
    // One spare row, then the buffer's rows.
    std::vector<std::uint8_t> m_Buffer;
    bool m_HasDeviceTexture = false;
    ListNode<BaseVideoTexture> m_ListNode;
};
