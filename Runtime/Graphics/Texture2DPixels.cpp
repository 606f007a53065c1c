// Texture2D pixel access: single pixels, rectangles, bilinear sampling, reading back the
// render target, PNG encoding and DXT compression of the image data kept in memory.

#include "Runtime/Graphics/Texture2D.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/DXTCompression.h"
#include "Runtime/Graphics/DXTDecompression.h"
#include "Runtime/Graphics/ImageSize.h"
#include "Runtime/Graphics/PNGWriter.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{
// Shared by the setters and getters for formats outside the three that ReadPixelBytes and
// WritePixelBytes can handle.
constexpr const char* kUnsupportedFormat =
    "Unsupported image format - the texture needs to be either ARGB32, RGB24 or Alpha8";
constexpr const char* kNoImageReference = "Unable to retrieve image reference";
constexpr const char* kNeedsARGB32OrRGB24 = "Unsupported image format - the texture needs to be ARGB32 or RGB24";
// Returned by the colour getters when they fail, so a caller cannot tell a failed read from a
// white texel except by the logged error.
const ColorRGBAf kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Each placeholder in the format must be %d, three at most. Arguments the format does not use are
// evaluated and ignored, and snprintf cuts text longer than the buffer, so longer or variable
// strings such as a texture name are joined outside this helper.
std::string Format(const char* format, int a, int b = 0, int c = 0)
{
    char text[256];
    std::snprintf(text, sizeof(text), format, a, b, c);
    return text;
}

// Out of range values are clamped first, because the cast to a byte would otherwise wrap them.
// Rounding to nearest instead of truncating lets a byte survive a trip through ByteToFloat: 128
// becomes 0.50196 and comes back as 128. A value of 0.5 gives 127.5 and is stored as 128.
std::uint8_t FloatToByte(float value)
{
    const float clamped = std::clamp(value, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(std::lround(clamped * 255.0f));
}

float ByteToFloat(std::uint8_t value)
{
    return static_cast<float>(value) / 255.0f;
}

// Gate for ReadPixelBytes and WritePixelBytes. Their default branch treats whatever is not ARGB32
// or RGB24 as Alpha8, so an unchecked format would be read or written as single bytes.
bool IsPixelFormatSupported(TextureFormat format)
{
    return format == kTexFormatARGB32 || format == kTexFormatRGB24 || format == kTexFormatAlpha8;
}

// Size of one 4x4 block. Everything but DXT1 counts as 16 bytes, so the format must already have
// passed IsDXTTextureFormat, as it has on the paths through GetPixel and GetPixels.
int DXTBlockBytes(TextureFormat format)
{
    return format == kTexFormatDXT1 ? 8 : 16;
}

// The caller has checked the format.
ColorRGBAf ReadPixelBytes(const std::uint8_t* pixel, TextureFormat format)
{
    switch (format)
    {
    case kTexFormatARGB32:
        // Alpha comes first in memory, so the colour channels start at byte 1 and byte 0 goes last
        // into the result.
        return {ByteToFloat(pixel[1]), ByteToFloat(pixel[2]), ByteToFloat(pixel[3]), ByteToFloat(pixel[0])};
    case kTexFormatRGB24:
        return {ByteToFloat(pixel[0]), ByteToFloat(pixel[1]), ByteToFloat(pixel[2]), 1.0f};
    default:
        // Alpha8 stores no colour, so the texel reads as white with the byte as its alpha: 51
        // gives (1, 1, 1, 0.2).
        return {1.0f, 1.0f, 1.0f, ByteToFloat(pixel[0])};
    }
}

// Mirrors the byte order of ReadPixelBytes; the two must change together or a written colour reads
// back with swapped channels. RGB24 drops the alpha and Alpha8 drops the colour. The caller has
// checked the format here too.
void WritePixelBytes(std::uint8_t* pixel, TextureFormat format, const ColorRGBAf& color)
{
    switch (format)
    {
    case kTexFormatARGB32:
        pixel[0] = FloatToByte(color.a);
        pixel[1] = FloatToByte(color.r);
        pixel[2] = FloatToByte(color.g);
        pixel[3] = FloatToByte(color.b);
        break;
    case kTexFormatRGB24:
        pixel[0] = FloatToByte(color.r);
        pixel[1] = FloatToByte(color.g);
        pixel[2] = FloatToByte(color.b);
        break;
    default:
        pixel[0] = FloatToByte(color.a);
        break;
    }
}

// Repeat wraps modulo the size (negative values to the far side); other modes clamp.
int WrapCoordinate(int value, int size, int wrapMode)
{
    // An empty side would divide by zero below, and would give clamp an upper limit under its
    // lower one.
    if (size <= 0)
        return 0;
    if (wrapMode == 0)
    {
        // The remainder takes the sign of the value in C++, so negative results are moved up by
        // one size. With size 8, -1 gives -1 and then 7, while 10 gives 2. The clamping branch
        // turns the same values into 0 and 7.
        const int wrapped = value % size;
        return wrapped < 0 ? wrapped + size : wrapped;
    }
    return std::clamp(value, 0, size - 1);
}

// The weight is not clamped: 0 gives a, 1 gives b. GetPixelBilinear passes the fractional part of
// a coordinate.
ColorRGBAf Lerp(const ColorRGBAf& a, const ColorRGBAf& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Reads the four bytes in memory order, red first, the layout in which the DXT decoder's output is
// used here. Going through bytes instead of shifts keeps this independent of the machine's byte
// order.
ColorRGBAf ToColor(std::uint32_t rgba)
{
    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(&rgba);
    return {ByteToFloat(bytes[0]), ByteToFloat(bytes[1]), ByteToFloat(bytes[2]), ByteToFloat(bytes[3])};
}
} // namespace

// Logs against this object on failure, so callers only have to return. With no images at all,
// every index is refused.
bool Texture2D::IsImageIndexValid(int imageIndex, const char* operation) const
{
    if (imageIndex >= 0 && imageIndex < m_ImageCount)
        return true;
    ErrorStringObject(std::string(operation) + Format(" called on an undefined image (valid values are 0 - %d",
                                                      m_ImageCount - 1),
                      const_cast<Texture2D*>(this));
    return false;
}

// Fills view with a reference to the first mip level, through which SetPixel then writes. When
// that fails for a compressed format, the format is reported as the cause instead of a missing
// image.
bool Texture2D::GetLevelZeroView(int imageIndex, ImageReference& view) const
{
    if (const_cast<Texture2D*>(this)->GetImageReference(&view, imageIndex, 0))
        return true;
    ErrorString(IsCompressedTextureFormat(GetTextureFormat()) ? kUnsupportedFormat : kNoImageReference);
    return false;
}

// Changes only level zero of the image data in memory. Nothing here rebuilds the smaller levels or
// uploads the result, so both are left to the caller.
void Texture2D::SetPixel(int imageIndex, int x, int y, const ColorRGBAf& color)
{
    if (!IsImageIndexValid(imageIndex, "GetPixel"))
        return;
    ImageReference view;
    if (!GetLevelZeroView(imageIndex, view))
        return;
    if (!IsPixelFormatSupported(GetTextureFormat()))
    {
        ErrorString(kUnsupportedFormat);
        return;
    }
    // Wrapping comes after the view is known, because it uses the view's size, and it keeps the
    // row pointer arithmetic below inside the image for coordinates of any sign.
    x = WrapCoordinate(x, view.GetWidth(), m_TextureSettings.m_WrapMode);
    y = WrapCoordinate(y, view.GetHeight(), m_TextureSettings.m_WrapMode);
    WritePixelBytes(view.GetRowPtr(y) + x * GetBytesFromTextureFormat(GetTextureFormat()), GetTextureFormat(), color);
}

// Decodes the one 4x4 block that holds the texel, in level zero only. GetPixel has already wrapped
// x and y, so they are not negative here and the divisions and remainders find the right block and
// texel.
ColorRGBAf Texture2D::ReadDXTPixel(int imageIndex, int x, int y) const
{
    const TextureFormat format = GetTextureFormat();
    // Block rows of DXT data hold (width + 3) / 4 blocks, the last one partly covered.
    const int blocksPerRow = (m_Width + 3) / 4;
    const std::uint8_t* level = const_cast<Texture2D*>(this)->GetImageLevelData(imageIndex, 0);
    if (level == nullptr)
    {
        ErrorString(kNoImageReference);
        return kWhite;
    }
    // For a 16 wide DXT1 image, texel (5, 6) lies in block column 1 of block row 1. That is block
    // 1 * 4 + 1 = 5, at byte 40, and inside the block it is entry 2 * 4 + 1 = 9. The 64-bit
    // product keeps large images from overflowing the offset.
    const std::uint8_t* block = level + (static_cast<std::int64_t>(y / 4) * blocksPerRow + x / 4) * DXTBlockBytes(format);
    std::array<std::uint32_t, 16> decoded{};
    DecompressDXTImage(format, 4, 4, block, 4, decoded.data());
    return ToColor(decoded[(y % 4) * 4 + x % 4]);
}

ColorRGBAf Texture2D::GetPixel(int imageIndex, int x, int y) const
{
    if (!IsImageIndexValid(imageIndex, "GetPixel"))
        return kWhite;
    x = WrapCoordinate(x, m_Width, m_TextureSettings.m_WrapMode);
    y = WrapCoordinate(y, m_Height, m_TextureSettings.m_WrapMode);
    // DXT data has no address per pixel, so it takes its own path before an image reference is
    // asked for.
    if (IsDXTTextureFormat(GetTextureFormat()))
        return ReadDXTPixel(imageIndex, x, y);
    ImageReference view;
    if (!const_cast<Texture2D*>(this)->GetImageReference(&view, imageIndex, 0))
    {
        ErrorString(kNoImageReference);
        return kWhite;
    }
    if (!IsPixelFormatSupported(GetTextureFormat()))
    {
        ErrorString(kUnsupportedFormat);
        return kWhite;
    }
    return ReadPixelBytes(view.GetRowPtr(y) + x * GetBytesFromTextureFormat(GetTextureFormat()), GetTextureFormat());
}

// Samples level zero of image 0 by blending the four texels around the point. There is no half
// texel shift: u = 0.5 on a width of 4 gives x = 2 and reads texel 2 unblended. With repeat
// wrapping and a width of 10, u = -0.05 gives x = -0.5, so texels 9 and 0 are blended half and
// half.
ColorRGBAf Texture2D::GetPixelBilinear(float u, float v) const
{
    // A NaN coordinate reads as 0, so the texel index and the blend weights stay defined.
    const float x = std::isnan(u) ? 0.0f : u * static_cast<float>(m_Width);
    const float y = std::isnan(v) ? 0.0f : v * static_cast<float>(m_Height);
    const float floorX = std::floor(x);
    const float floorY = std::floor(y);
    const float fx = x - floorX;
    const float fy = y - floorY;
    // Far outside coordinates saturate instead of overflowing the conversion.
    const int x0 = static_cast<int>(std::clamp(floorX, -1.0e9f, 1.0e9f));
    const int y0 = static_cast<int>(std::clamp(floorY, -1.0e9f, 1.0e9f));
    const int wrap = m_TextureSettings.m_WrapMode;

    // Order of the corners: (x0, y0), (x0 + 1, y0), (x0, y0 + 1), (x0 + 1, y0 + 1). The final
    // blend relies on it.
    ColorRGBAf c[4];
    if (IsDXTTextureFormat(GetTextureFormat()))
    {
        // Inside the image one GetPixels call fetches the 2x2 square and decodes each block under
        // it once. GetPixels refuses rectangles that cross the border, so there the corners go
        // through GetPixel, which wraps each coordinate but decodes a block for every corner.
        if (x0 >= 0 && y0 >= 0 && x0 + 1 < m_Width && y0 + 1 < m_Height)
        {
            ColorRGBAf block[4];
            if (!GetPixels(x0, y0, 2, 2, 0, block, 0))
                return kWhite;
            c[0] = block[0];
            c[1] = block[1];
            c[2] = block[2];
            c[3] = block[3];
        }
        else
        {
            c[0] = GetPixel(0, x0, y0);
            c[1] = GetPixel(0, x0 + 1, y0);
            c[2] = GetPixel(0, x0, y0 + 1);
            c[3] = GetPixel(0, x0 + 1, y0 + 1);
        }
    }
    else
    {
        ImageReference view;
        if (!const_cast<Texture2D*>(this)->GetImageReference(&view, 0, 0))
        {
            ErrorString(kNoImageReference);
            return kWhite;
        }
        if (!IsPixelFormatSupported(GetTextureFormat()))
        {
            ErrorString(kUnsupportedFormat);
            return kWhite;
        }
        const int bytesPerPixel = GetBytesFromTextureFormat(GetTextureFormat());
        // Fetches the image reference and checks the format once for all four texels, where four
        // GetPixel calls would repeat both.
        const auto read = [&](int px, int py) {
            px = WrapCoordinate(px, view.GetWidth(), wrap);
            py = WrapCoordinate(py, view.GetHeight(), wrap);
            return ReadPixelBytes(view.GetRowPtr(py) + px * bytesPerPixel, GetTextureFormat());
        };
        c[0] = read(x0, y0);
        c[1] = read(x0 + 1, y0);
        c[2] = read(x0, y0 + 1);
        c[3] = read(x0 + 1, y0 + 1);
    }
    // Blends along x in both rows first, then blends the two results along y.
    return Lerp(Lerp(c[0], c[1], fx), Lerp(c[2], c[3], fx), fy);
}

// Takes colours row by row, starting with row y, and writes them to one mip level of one image in
// memory. All checks come before the first write, so a refused call changes nothing. An empty
// rectangle is accepted silently, even if the other side is negative.
void Texture2D::SetPixels(int x, int y, int width, int height, int colorCount, const ColorRGBAf* colors, int mipLevel,
                          int imageIndex)
{
    if (width == 0 || height == 0)
        return;
    if (width < 0 || height < 0)
    {
        ErrorString("Width and height must be positive");
        return;
    }
    // The product is formed in 64 bits, because 65536 * 65536 would overflow an int and let a
    // short array through.
    if (static_cast<std::int64_t>(colorCount) < static_cast<std::int64_t>(width) * height)
    {
        ErrorString("Array size must be at least width*height");
        return;
    }
    if (mipLevel < 0 || mipLevel >= GetMipmapCount())
    {
        ErrorString("Invalid mip level");
        return;
    }
    if (!IsImageIndexValid(imageIndex, "SetPixels"))
        return;
    ImageReference view;
    if (!const_cast<Texture2D*>(this)->GetImageReference(&view, imageIndex, mipLevel))
    {
        ErrorString(IsCompressedTextureFormat(GetTextureFormat()) ? kUnsupportedFormat : kNoImageReference);
        return;
    }
    // Compared against the size of the chosen level, not of the whole texture. Subtracting avoids
    // the overflow that x + width could have: with a level 64 wide and a width of 16, x may go up
    // to 48.
    if (x < 0 || y < 0 || x > view.GetWidth() - width || y > view.GetHeight() - height)
    {
        ErrorString("Texture rectangle is out of bounds");
        return;
    }
    if (!IsPixelFormatSupported(GetTextureFormat()))
    {
        ErrorString(kUnsupportedFormat);
        return;
    }
    const int bytesPerPixel = GetBytesFromTextureFormat(GetTextureFormat());
    for (int row = 0; row < height; ++row)
    {
        std::uint8_t* pixel = view.GetRowPtr(y + row) + x * bytesPerPixel;
        for (int column = 0; column < width; ++column, pixel += bytesPerPixel)
            WritePixelBytes(pixel, GetTextureFormat(), *colors++);
    }
}

// GetPixels has checked the rectangle, the level and the image index, and this code relies on
// that. It widens the rectangle to whole blocks, decodes those, then copies out the part that was
// asked for.
bool Texture2D::GetDXTPixels(int x, int y, int width, int height, int mipLevel, ColorRGBAf* colors,
                             int imageIndex) const
{
    const TextureFormat format = GetTextureFormat();
    const std::uint8_t* level = const_cast<Texture2D*>(this)->GetImageLevelData(imageIndex, mipLevel);
    if (level == nullptr)
    {
        ErrorString(kNoImageReference);
        return false;
    }
    // Block rows are counted from the size of this level, since each level is packed on its own. A
    // level 6 wide still has 2 blocks per row.
    const int levelWidth = std::max(m_Width >> mipLevel, 1);
    const int blocksPerRow = (levelWidth + 3) / 4;
    const int left = x - x % 4;
    const int bottom = y - y % 4;
    // Rounds the covered span up to whole blocks. With x = 5 and width = 6, left is 4, the offset
    // x % 4 is 1, and (1 + 6 + 3) & ~3 gives 8, so columns 4 to 11 are decoded and 5 to 10 are
    // returned.
    const int wideWidth = (x % 4 + width + 3) & ~3;
    const int wideHeight = (y % 4 + height + 3) & ~3;

    // Only the blocks under the rectangle are decoded, into a small buffer on the stack
    // when they fit.
    std::array<std::uint32_t, 500> small;
    std::vector<std::uint32_t> large;
    std::uint32_t* decoded = small.data();
    // A 20x20 area takes 400 entries and stays on the stack; 24x24 takes 576 and moves to the
    // vector. The array starts uninitialised, which works because the decoding fills the widened
    // area before it is read.
    if (static_cast<std::size_t>(wideWidth) * wideHeight > small.size())
    {
        large.resize(static_cast<std::size_t>(wideWidth) * wideHeight);
        decoded = large.data();
    }
    const int blockBytes = DXTBlockBytes(format);
    // One block row per call, because the blocks of the next row start blocksPerRow blocks further
    // on in the source, usually more than the widened rectangle spans.
    for (int blockRow = 0; blockRow < wideHeight / 4; ++blockRow)
    {
        const std::uint8_t* source =
            level + (static_cast<std::int64_t>(bottom / 4 + blockRow) * blocksPerRow + left / 4) * blockBytes;
        DecompressDXTImage(format, wideWidth, 4, source, wideWidth, decoded + blockRow * 4 * wideWidth);
    }
    // The offsets x % 4 and y % 4 skip the texels that were decoded only to complete the first
    // blocks.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            *colors++ = ToColor(decoded[(y % 4 + row) * wideWidth + x % 4 + column]);
    return true;
}

// Returns colours row by row, starting with row y; colors must hold width * height entries. Unlike
// GetPixel it never wraps. An empty rectangle succeeds without touching colors, and every failure
// is logged and returns false before anything is written.
bool Texture2D::GetPixels(int x, int y, int width, int height, int mipLevel, ColorRGBAf* colors, int imageIndex) const
{
    if (width < 1 || height < 1)
    {
        if (width == 0 || height == 0)
            return true;
        ErrorString("Width and height must be positive");
        return false;
    }
    // The bounds are tested before the mip level is validated, so the shift is limited to keep it
    // defined for any level passed in.
    const int levelShift = std::clamp(mipLevel, 0, 31);
    const int levelWidth = std::max(m_Width >> levelShift, 1);
    const int levelHeight = std::max(m_Height >> levelShift, 1);
    // Later tests overwrite earlier messages, so when several limits are broken only the last one
    // is reported: x = -1 with y = -2 names y.
    std::string bounds;
    if (x < 0)
        bounds = Format("Texture rectangle is out of bounds (%d < 0)", x);
    if (y < 0)
        bounds = Format("Texture rectangle is out of bounds (%d < 0)", y);
    if (static_cast<std::int64_t>(x) + width > levelWidth)
        bounds = Format("Texture rectangle is out of bounds (%d + %d > %d)", x, width, levelWidth);
    if (static_cast<std::int64_t>(y) + height > levelHeight)
        bounds = Format("Texture rectangle is out of bounds (%d + %d > %d)", y, height, levelHeight);
    if (!bounds.empty())
    {
        ErrorString(bounds);
        return false;
    }
    if (mipLevel < 0 || mipLevel >= GetMipmapCount())
    {
        ErrorString("Invalid mip level");
        return false;
    }
    // Separates a texture whose data was deliberately not kept readable from one that simply has
    // no image data, since only the first can be cured in the import settings.
    if (m_TexData == nullptr)
    {
        if (!m_IsReadable)
            ErrorString(std::string("Texture '") + GetName() +
                        "' is not readable, the texture memory can not be accessed from scripts. You can make the "
                        "texture readable in the Texture Import Settings.");
        else
            ErrorString(kNoImageReference);
        return false;
    }
    if (!IsImageIndexValid(imageIndex, "GetPixels"))
        return false;
    if (IsDXTTextureFormat(GetTextureFormat()))
        return GetDXTPixels(x, y, width, height, mipLevel, colors, imageIndex);
    ImageReference view;
    if (!const_cast<Texture2D*>(this)->GetImageReference(&view, imageIndex, mipLevel))
    {
        ErrorString(kNoImageReference);
        return false;
    }
    if (!IsPixelFormatSupported(GetTextureFormat()))
    {
        ErrorString(kUnsupportedFormat);
        return false;
    }
    const int bytesPerPixel = GetBytesFromTextureFormat(GetTextureFormat());
    for (int row = 0; row < height; ++row)
    {
        const std::uint8_t* pixel = view.GetRowPtr(y + row) + x * bytesPerPixel;
        for (int column = 0; column < width; ++column, pixel += bytesPerPixel)
            *colors++ = ReadPixelBytes(pixel, GetTextureFormat());
    }
    return true;
}

// Fails without logging, unlike GetPixels. The destination refers straight to colors, which must
// have room for the whole level: a 64x32 texture at level 2 needs 16 * 8 entries. The level
// reaches ExtractImageInternal only through that size.
bool Texture2D::GetPixels32(int mipLevel, ColorRGBA32* colors) const
{
    if (m_TexData == nullptr || mipLevel < 0 || mipLevel >= GetMipmapCount() || m_ImageCount < 1 || m_Width <= 0 ||
        m_Height <= 0)
        return false;
    const TextureFormat format = GetTextureFormat();
    if (IsCompressedTextureFormat(format) && !IsDXTTextureFormat(format))
        return false;
    const int width = std::max(m_Width >> mipLevel, 1);
    const int height = std::max(m_Height >> mipLevel, 1);
    ImageReference destination(width, height, width * 4, kTexFormatRGBA32, colors);
    return ExtractImageInternal(destination, false, 0);
}

// Copies a rectangle of the render target into level zero in memory. Nothing here uploads the
// texture afterwards.
void Texture2D::ReadPixels(int imageIndex, int x, int y, int width, int height, int destinationX, int destinationY,
                           bool flip, bool rebuildMipMaps)
{
    if (imageIndex < 0 || imageIndex >= m_ImageCount)
    {
        ErrorString(Format("ReadPixels called on undefined image %d (valid values are 0 - %d", imageIndex,
                           m_ImageCount - 1));
        return;
    }
    if (GetTextureFormat() != kTexFormatARGB32 && GetTextureFormat() != kTexFormatRGB24)
    {
        ErrorString(kNeedsARGB32OrRGB24);
        return;
    }
    ImageReference view;
    if (!const_cast<Texture2D*>(this)->GetImageReference(&view, imageIndex, 0))
    {
        ErrorString(kNoImageReference);
        return;
    }
    int readWidth = width;
    int readHeight = height;
    if (x < 0)
        readWidth += x;
    if (y < 0)
        readHeight += y;
    // The destination is clipped to the image on every side, so nothing is written
    // outside it.
    if (destinationX < 0)
    {
        readWidth += destinationX;
        x -= destinationX;
        destinationX = 0;
    }
    if (destinationY < 0)
    {
        readHeight += destinationY;
        y -= destinationY;
        destinationY = 0;
    }
    // Runs after the left edge has been clipped, so destinationX is at least 0. In an image 64
    // wide, destinationX = 60 leaves 4 columns.
    if (static_cast<std::int64_t>(destinationX) + readWidth > m_Width)
        readWidth = m_Width - destinationX;
    if (static_cast<std::int64_t>(destinationY) + readHeight > m_Height)
        readHeight = m_Height - destinationY;
    // Clipping can leave zero or negative sizes, which must not reach the device.
    if (readWidth > 0 && readHeight > 0 && IsGfxDeviceCreated())
        GetGfxDevice().ReadbackImage(view, std::max(x, 0), std::max(y, 0), readWidth, readHeight, destinationX,
                                     destinationY);
    if (flip)
        view.FlipImageY();
    // Comes last so that the smaller levels are built from the pixels after the copy and the flip.
    if (rebuildMipMaps && m_MipMap)
        RebuildMipMaps();
}

// Encodes level zero of image 0. Alpha8 and compressed textures are refused, though GetPixel can
// read some of them.
bool Texture2D::EncodeToPNG(std::vector<std::uint8_t>& bytes) const
{
    if (GetTextureFormat() != kTexFormatARGB32 && GetTextureFormat() != kTexFormatRGB24)
    {
        ErrorString(kNeedsARGB32OrRGB24);
        return false;
    }
    ImageReference view;
    if (!const_cast<Texture2D*>(this)->GetImageReference(&view, 0, 0))
    {
        ErrorString(kNoImageReference);
        return false;
    }
    if (!EncodePNGImage(view, bytes))
    {
        ErrorString("Failed to encode to PNG");
        return false;
    }
    return true;
}

// Replaces the texture with a DXT version of itself in three steps: every level is expanded to
// RGBA32 in a temporary chain, the storage is created again in the DXT format, and each level is
// compressed into it. Does nothing if the device lacks S3TC or the data is already compressed. The
// result has a single image.
void Texture2D::Compress(bool highQuality)
{
    if (!gGraphicsCaps.hasS3TC || IsCompressedTextureFormat(GetTextureFormat()))
        return;
    // A texture whose data lives on the device only has nothing to compress.
    if (m_TexData == nullptr || m_ImageCount < 1 || m_Width <= 0 || m_Height <= 0)
    {
        ErrorString(kNoImageReference);
        return;
    }
    const int mipCount = GetMipmapCount();
    const std::int64_t chainBytes = CalculateMipChainSize(m_Width, m_Height, kTexFormatRGBA32, mipCount);
    // The copy must exist before InitTexture below, which sets up new storage under the same
    // object.
    std::vector<std::uint8_t> chain(static_cast<std::size_t>(chainBytes));
    for (int level = 0; level < mipCount; ++level)
    {
        const int width = std::max(m_Width >> level, 1);
        const int height = std::max(m_Height >> level, 1);
        // The size of a chain with level entries is also the offset of that level. For 8x8 RGBA32,
        // level 1 starts at 256 bytes and level 2 at 256 + 64 = 320.
        ImageReference destination(width, height, width * 4, kTexFormatRGBA32,
                                   chain.data() + CalculateMipChainSize(m_Width, m_Height, kTexFormatRGBA32, level));
        ExtractImageInternal(destination, false, 0);
    }
    // Read before InitTexture changes the format. DXT5 is chosen for formats with alpha, DXT1 for
    // the others.
    const bool dxt5 = HasAlphaTextureFormat(GetTextureFormat());
    const TextureFormat format = dxt5 ? kTexFormatDXT5 : kTexFormatDXT1;
    const int width = m_Width;
    const int height = m_Height;
    if (!InitTexture(width, height, format, m_MipMap ? kMipmapMask : 0, 1))
        return;
    for (int level = 0; level < mipCount; ++level)
    {
        const int levelWidth = std::max(width >> level, 1);
        const int levelHeight = std::max(height >> level, 1);
        CompressImageDXT(levelWidth, levelHeight,
                         chain.data() + CalculateMipChainSize(width, height, kTexFormatRGBA32, level),
                         GetImageLevelData(0, level), dxt5, highQuality);
    }
    // The levels were just compressed one by one, so the upload must take them as they are instead
    // of rebuilding them.
    UpdateImageDataDontTouchMipmap();
}
