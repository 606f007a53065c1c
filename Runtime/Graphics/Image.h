#pragma once
// Views of pixel memory and images that own theirs. Rows run bottom-up: row 0 is the
// bottom row of the picture.

#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Math/Color.h"

#include <cstdint>

class ImageReference
{
public:
    ImageReference() = default;
    // Keeps the data pointer only for a positive size and a format of 1 to 8; every
    // operation treats a view without data as empty.
    ImageReference(int width, int height, int rowBytes, TextureFormat format, void* data);

    TextureFormat GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    std::uint8_t* GetImageData() const { return m_Image; }
    std::uint8_t* GetRowPtr(int row) const { return m_Image + static_cast<std::ptrdiff_t>(row) * m_RowBytes; }

    // The part of the view inside the rectangle; a start outside the view moves to its edge.
    ImageReference ClipImage(int x, int y, int width, int height) const;
    // blitMode: 0 copies the overlap, 1 scales choosing the nearest pixel, 2 scales with
    // bilinear filtering when both formats share a layout (like 1 otherwise).
    void BlitImage(const ImageReference& source, int blitMode);
    void FlipImageY();
    // channelMask bit 0 selects the colour channels, bit 1 the alpha channel.
    void ClearImage(const ColorRGBA32& color, int channelMask);

protected:
    TextureFormat m_Format = kTexFormatNone;
    int m_Width = 0;
    int m_Height = 0;
    int m_RowBytes = 0;
    std::uint8_t* m_Image = nullptr;
};

class Image : public ImageReference
{
public:
    Image() = default;
    // Tight rows and one spare pixel after the last row; no buffer for an empty size, a
    // format outside 1 to 8 or a size beyond memory. The pixels start zeroed.
    Image(int width, int height, TextureFormat format);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Reallocates and blits the old contents over, unless nothing changes.
    void ReformatImage(int width, int height, TextureFormat format, int blitMode);
};

// Fills levels 1 … CalculateMipMapCount − 1 that follow level 0 in the buffer, each from
// the level before it with a bilinear blit.
void BuildMipMaps(std::uint8_t* data, int width, int height, int depth, int bytesPerPixel, TextureFormat format);

// Repeats the last used column and row into the rest of the view. A used size of 0 or
// one larger than the view does nothing.
void PadImageBorder(ImageReference& image, int usedWidth, int usedHeight);
