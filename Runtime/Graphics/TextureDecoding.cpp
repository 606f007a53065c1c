/*
 * Tries the bytes as a JPEG, then as a PNG, and falls back to a built-in picture before the
 * texture is updated. Each decoder asks a callback for its destination once it knows the image's
 * size; the callback fits the texture to that size and returns either the texture's own storage or
 * a temporary RGBA32 buffer. The buffer belongs to the caller and outlives the decoding, since its
 * pixels are DXT-compressed into the texture in a later step.
 */
#include "Runtime/Graphics/TextureDecoding.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/DXTCompression.h"
#include "Runtime/Graphics/ImageDecoder.h"
#include "Runtime/Graphics/ImageSize.h"
#include "Runtime/Graphics/Texture2D.h"

#include <algorithm>
#include <array>
#include <new>

namespace
{
// Red columns of each row of the question mark, bit c for column c; row 0 is the bottom
// row of the picture.
constexpr std::uint8_t kQuestionMarkRows[8] = {0x18, 0x18, 0x00, 0x18, 0x30, 0x66, 0x66, 0x3C};

constexpr std::array<std::uint8_t, 8 * 8 * 3> MakeLoadErrorImage()
{
    std::array<std::uint8_t, 8 * 8 * 3> pixels{};
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
        {
            // Row 0 is 0x18, with bits 3 and 4 set, so columns 3 and 4 become 255, 0, 0 and the
            // other six 255, 255, 255.
            const bool red = (kQuestionMarkRows[row] >> column) & 1;
            std::uint8_t* p = &pixels[(row * 8 + column) * 3];
            p[0] = 255;
            p[1] = red ? 0 : 255;
            p[2] = red ? 0 : 255;
        }
    return pixels;
}
} // namespace

// The header's extern declaration gives this const array external linkage; without it the array
// would be local to this source file.
const std::array<std::uint8_t, 8 * 8 * 3> kLoadErrorImage = MakeLoadErrorImage();

namespace
{
// The destination both decoders ask for once the image's size is known: the texture is
// re-initialised when it differs from (width, height, compareFormat), and a refused
// re-initialisation gives no destination, so nothing is written into the old storage.
ImageDestination TextureDestination(Texture2D& texture, bool compress, TextureFormat targetFormat,
                                    TextureFormat compareFormat, std::unique_ptr<std::uint8_t[]>& buffer)
{
    // Holds the texture and the buffer by reference, so both must outlive the callback; the
    // callers pass it straight to the decoder.
    return [&texture, compress, targetFormat, compareFormat, &buffer](int width, int height) -> ImageReference {
        if (texture.GetDataWidth() != width || texture.GetDataHeight() != height ||
            texture.GetTextureFormat() != compareFormat)
        {
            // Read before InitTexture replaces the storage, so that a texture with mip levels
            // keeps having them at its new size.
            const int flags = texture.HasMipMap() ? Texture2D::kMipmapMask : 0;
            if (!texture.InitTexture(width, height, targetFormat, flags, 1))
                return {};
        }
        if (compress)
        {
            const std::int64_t bytes = texture.HasMipMap() ? CalculateImageSizeWithMipMaps(width, height, kTexFormatRGBA32)
                                                           : CalculateImageSize(width, height, kTexFormatRGBA32, 1);
            // The nothrow form turns a failed allocation into an empty destination instead of an
            // exception. A 4 × 4 image takes 64 bytes, or 64 + 16 + 4 = 84 with its mip chain.
            buffer.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)]);
            if (buffer == nullptr)
                return {};
            return ImageReference(width, height, width * 4, kTexFormatRGBA32, buffer.get());
        }
        ImageReference view;
        if (!texture.GetImageReference(&view, 0, 0))
            return {};
        return view;
    };
}

void CompressIntoTexture(Texture2D& texture, std::uint8_t* rgba, bool dither)
{
    const int width = texture.GetDataWidth();
    const int height = texture.GetDataHeight();
    const TextureFormat format = texture.GetTextureFormat();
    const bool dxt5 = format == kTexFormatDXT5;
    std::uint8_t* destination = texture.GetRawImageData();
    CompressImageDXT(width, height, rgba, destination, dxt5, dither);
    if (!texture.HasMipMap())
        return;
    // The buffer has room for the whole RGBA32 chain; each level is compressed in turn.
    BuildMipMaps(rgba, width, height, 1, 4, kTexFormatRGBA32);
    // Source and destination offsets are computed separately because the levels differ in size by
    // format: for 8 × 8 pixels in DXT1, level 1 starts at byte 256 of the RGBA32 chain but at byte
    // 32 of the texture. A side that shifts down to 0 counts as 1, so level 2 of an 8 × 2 image is
    // 2 × 1.
    for (int level = 1; level < texture.GetMipmapCount(); ++level)
        CompressImageDXT(std::max(width >> level, 1), std::max(height >> level, 1),
                         rgba + CalculateMipChainSize(width, height, kTexFormatRGBA32, level),
                         destination + CalculateMipChainSize(width, height, format, level), dxt5, dither);
}
} // namespace

int DecodeJPEGImage(Texture2D& texture, const std::uint8_t* data, std::size_t size, bool compress,
                    std::unique_ptr<std::uint8_t[]>& buffer)
{
    // The same format serves as target and comparison, so a texture that already matches is
    // written without being re-initialised.
    const TextureFormat target = compress ? kTexFormatDXT1 : kTexFormatRGB24;
    return DecodeJPEGPixels(data, size, compress, TextureDestination(texture, compress, target, target, buffer)) ? 1 : 0;
}

bool DecodePNGImage(Texture2D& texture, const std::uint8_t* data, std::size_t size, bool compress,
                    std::unique_ptr<std::uint8_t[]>& buffer)
{
    const TextureFormat target = compress ? kTexFormatDXT5 : kTexFormatARGB32;
    return DecodePNGPixels(data, size, compress, TextureDestination(texture, compress, target, kTexFormatARGB32, buffer));
}

bool LoadImageIntoTexture(Texture2D& texture, const std::uint8_t* data, std::size_t size, int compressionMode)
{
    if (!gGraphicsCaps.hasS3TC)
        compressionMode = 0;
    const bool compress = compressionMode != 0;

    std::unique_ptr<std::uint8_t[]> buffer;
    bool decoded = DecodeJPEGImage(texture, data, size, compress, buffer) != 0;
    if (!decoded)
    {
        // A decoder can fail after its destination was allocated. Freeing that buffer first keeps
        // two of them from existing at once, as reset would allocate the new one before releasing
        // the old.
        buffer.reset();
        decoded = DecodePNGImage(texture, data, size, compress, buffer);
    }
    if (!decoded)
    {
        buffer.reset();
        // The 192 bytes are copied only after the 8 × 8 RGB24 initialisation succeeded; storage of
        // another size might not hold them.
        if (texture.InitTexture(8, 8, kTexFormatRGB24, 0, 1) && texture.GetRawImageData() != nullptr)
            std::copy(kLoadErrorImage.begin(), kLoadErrorImage.end(), texture.GetRawImageData());
    }

    if (IsDXTTextureFormat(texture.GetTextureFormat()))
    {
        if (decoded && buffer != nullptr)
            CompressIntoTexture(texture, buffer.get(), compressionMode == 2);
        // The RGBA32 pixels are no longer needed, so their memory is released before the texture
        // is updated.
        buffer.reset();
        // CompressIntoTexture has already written the lower mip levels from uncompressed pixels,
        // so they must be left as they are.
        texture.UpdateImageDataDontTouchMipmap();
    }
    else
    {
        buffer.reset();
        texture.UpdateImageData();
    }
    return true;
}
