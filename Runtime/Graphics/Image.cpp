/*
 * Wraps raw pixel memory in views that can be clipped, blitted, flipped and cleared, and in images
 * that own such memory. The pixel work is left to the blitter, which gets a BlitSurface built from
 * the view; a null data pointer marks an empty view and makes these operations do nothing. Owned
 * buffers come from AllocateImage, which reports failure as null, so a failed allocation behaves
 * like an empty image. The mipmap and border helpers write into memory that the caller must have
 * made large enough.
 */
#include "Runtime/Graphics/Image.h"

#include "Runtime/GfxDevice/ImageBlitter.h"
#include "Runtime/GfxDevice/PixelLayout.h"
#include "Runtime/Graphics/ImageSize.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace
{
bool IsViewableFormat(TextureFormat format)
{
    return format >= 1 && format <= 8;
}

BlitSurface MakeSurface(const ImageReference& image)
{
    BlitSurface surface;
    surface.Init(image.GetWidth(), image.GetHeight(), image.GetRowBytes(), GetTextureFormatPixelLayout(image.GetFormat()),
                 image.GetImageData());
    return surface;
}

// Tight rows plus one pixel: the bilinear scaler was written to read one pixel past a row.
std::uint8_t* AllocateImage(int width, int height, TextureFormat format, int& rowBytes)
{
    rowBytes = 0;
    if (width <= 0 || height <= 0 || !IsViewableFormat(format))
        return nullptr;
    const std::int64_t bytesPerPixel = GetBytesFromTextureFormat(format);
    const std::int64_t row = width * bytesPerPixel;
    // The product is 64-bit, so 600,000,000 pixels of 4 bytes give 2,400,000,000, which is past
    // INT_MAX and refused instead of wrapping to a negative row length.
    if (row > INT_MAX)
        return nullptr;
    rowBytes = static_cast<int>(row);
    // The trailing () zeroes the pixels, and nothrow turns exhausted memory into null. For 5×3
    // pixels of 3 bytes this asks for 3 × 15 + 3 = 48 bytes.
    return new (std::nothrow) std::uint8_t[static_cast<std::size_t>(height * row + bytesPerPixel)]();
}
} // namespace

ImageReference::ImageReference(int width, int height, int rowBytes, TextureFormat format, void* data)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes), m_Image(nullptr)
{
    // Size, row length and format are stored even when the data is refused, so a positive width
    // does not prove that there are pixels; test GetImageData for that.
    if (data != nullptr && width > 0 && height > 0 && IsViewableFormat(format))
        m_Image = static_cast<std::uint8_t*>(data);
}

ImageReference ImageReference::ClipImage(int x, int y, int width, int height) const
{
    if (m_Image == nullptr)
        return ImageReference(0, 0, 0, m_Format, nullptr);
    // 64-bit sums: a rectangle from a damaged file cannot overflow.
    const std::int64_t x0 = std::clamp<std::int64_t>(x, 0, m_Width);
    const std::int64_t y0 = std::clamp<std::int64_t>(y, 0, m_Height);
    // Moving the start does not shorten the width: in a view 100 pixels wide, x = -5 with width 10
    // gives columns 0 to 9, while x = 95 keeps only 5 columns. A negative width ends as 0, and the
    // constructor then drops the data pointer.
    const std::int64_t clippedWidth = std::max<std::int64_t>(std::min<std::int64_t>(x0 + width, m_Width) - x0, 0);
    const std::int64_t clippedHeight = std::max<std::int64_t>(std::min<std::int64_t>(y0 + height, m_Height) - y0, 0);
    // The clip shares the parent's memory and keeps its row length, so stepping one row in the
    // clip still steps one full row of the parent.
    std::uint8_t* start = m_Image + x0 * GetBytesFromTextureFormat(m_Format) + y0 * m_RowBytes;
    return ImageReference(static_cast<int>(clippedWidth), static_cast<int>(clippedHeight), m_RowBytes, m_Format, start);
}

void ImageReference::BlitImage(const ImageReference& source, int blitMode)
{
    if (m_Image == nullptr || source.m_Image == nullptr)
        return;
    BlitSurface destinationSurface = MakeSurface(*this);
    const BlitSurface sourceSurface = MakeSurface(source);
    ::BlitImage(destinationSurface, sourceSurface, blitMode);
}

void ImageReference::FlipImageY()
{
    if (m_Image == nullptr)
        return;
    BlitSurface surface = MakeSurface(*this);
    FlipImageVertically(surface);
}

void ImageReference::ClearImage(const ColorRGBA32& color, int channelMask)
{
    if (m_Image == nullptr)
        return;
    BlitSurface surface = MakeSurface(*this);
    // Packs alpha into the top byte and blue into the lowest: a = 255, r = 16, g = 32, b = 48
    // becomes 0xFF102030.
    const std::uint32_t argb = static_cast<std::uint32_t>(color.a) << 24 | static_cast<std::uint32_t>(color.r) << 16 |
                               static_cast<std::uint32_t>(color.g) << 8 | color.b;
    ::ClearImage(surface, argb, channelMask);
}

Image::Image(int width, int height, TextureFormat format)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_Image = AllocateImage(width, height, format, m_RowBytes);
}

Image::~Image()
{
    delete[] m_Image;
}

void Image::ReformatImage(int width, int height, TextureFormat format, int blitMode)
{
    if (width == m_Width && height == m_Height && format == m_Format)
        return;
    int rowBytes = 0;
    std::uint8_t* buffer = AllocateImage(width, height, format, rowBytes);
    // The blit reads the old pixels through this object, so the old buffer and fields may be
    // replaced only after it. If the allocation gave null, the blit does nothing and the image
    // ends up with the new size but no pixels.
    ImageReference(width, height, rowBytes, format, buffer).BlitImage(*this, blitMode);
    delete[] m_Image;
    m_Image = buffer;
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = rowBytes;
}

void BuildMipMaps(std::uint8_t* data, int width, int height, int depth, int bytesPerPixel, TextureFormat format)
{
    if (width <= 0 || height <= 0 || depth <= 0)
        return;
    // Level 0 is already in the buffer, hence one pass fewer than there are levels. An 8×2 image
    // of depth 1 has 4 levels, so three passes write 4×1, 2×1 and 1×1; at 4 bytes per pixel they
    // start at bytes 64, 80 and 88.
    const int levels = CalculateMipMapCount(width, height, depth) - 1;
    for (int level = 0; level < levels; ++level)
    {
        const std::int64_t rowBytes = static_cast<std::int64_t>(width) * bytesPerPixel;
        if (rowBytes > INT_MAX)
            return;
        const ImageReference current(width, height, static_cast<int>(rowBytes), format, data);
        std::uint8_t* next = data + rowBytes * height * depth;
        const int nextWidth = std::max(width / 2, 1);
        const int nextHeight = std::max(height / 2, 1);
        ImageReference(nextWidth, nextHeight, nextWidth * bytesPerPixel, format, next).BlitImage(current, kBlitScaleFiltered);
        data = next;
        width = nextWidth;
        height = nextHeight;
    }
}

void PadImageBorder(ImageReference& image, int usedWidth, int usedHeight)
{
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    const std::size_t pixelBytes = static_cast<std::size_t>(GetBytesFromTextureFormat(image.GetFormat()));
    if (image.GetImageData() == nullptr || usedWidth <= 0 || usedHeight <= 0 || usedWidth > width ||
        usedHeight > height)
        return;
    // With 3×2 used pixels in a 4×4 view, column 3 of rows 0 and 1 copies column 2, then rows 2
    // and 3 copy row 1. Bytes between the last pixel and the end of a longer row stay untouched.
    for (int y = 0; y < usedHeight; ++y)
    {
        std::uint8_t* row = image.GetRowPtr(y);
        const std::uint8_t* last = row + (usedWidth - 1) * pixelBytes;
        for (int x = usedWidth; x < width; ++x)
            std::memcpy(row + x * pixelBytes, last, pixelBytes);
    }
    // Row usedHeight − 1 is padded by now: the rows after it repeat it whole.
    const std::uint8_t* model = image.GetRowPtr(usedHeight - 1);
    for (int y = usedHeight; y < height; ++y)
        std::memcpy(image.GetRowPtr(y), model, width * pixelBytes);
}
