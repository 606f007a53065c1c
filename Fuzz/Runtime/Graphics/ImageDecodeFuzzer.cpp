// Feeds arbitrary bytes to both image decoders the way a texture load does (JPEG first,
// then PNG), in the plain and the compress layout chosen by the first byte. Destinations
// above a million pixels are refused, so huge declared sizes cost no memory.
#include "Runtime/Graphics/ImageDecoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
constexpr std::int64_t kMaximumPixels = 1 << 20;

ImageDestination CappedDestination(std::unique_ptr<Image>& image, TextureFormat format)
{
    return [&image, format](int width, int height) {
        if (static_cast<std::int64_t>(width) * height > kMaximumPixels)
            return ImageReference();
        image = std::make_unique<Image>(width, height, format);
        return static_cast<ImageReference>(*image);
    };
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool compress = (data[0] & 1) != 0;
    ++data;
    --size;

    std::unique_ptr<Image> image;
    if (!DecodeJPEGPixels(data, size, compress, CappedDestination(image, compress ? kTexFormatRGBA32 : kTexFormatRGB24)))
        DecodePNGPixels(data, size, compress, CappedDestination(image, compress ? kTexFormatRGBA32 : kTexFormatARGB32));
    return 0;
}
