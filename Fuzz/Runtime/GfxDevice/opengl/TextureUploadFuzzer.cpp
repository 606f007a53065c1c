// Texture uploads as data and scripts give them, on the headless device: any format, size,
// mip count, base level and capability flags, over data of exactly the size the levels
// take, then read back into images of any format and rectangle. Sanitizers catch reads
// beyond the data and writes beyond the scratch buffers and the image.
#include "Fuzz/Runtime/GfxDevice/opengl/GLFuzzDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengl/TexturesGL.h"
#include "Runtime/Graphics/Image.h"
#include "Tools/fuzz/FuzzCheck.h"
#include "Tools/fuzz/MipChainBytes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
// Each input sets the global capabilities, draws one format, size and mip count, and then takes
// one of six paths: a 2D, cube, volume or rectangle upload, a partial update, or a readback. The
// upload paths size their data through ChainBytes before calling the device. Capabilities must be
// set before the device call and are restored after it, because they outlive the input.
const TextureFormat kFormats[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 30, 31, 32, 33};

// Level sizes come from GLTextureLevelBytes, so a buffer follows the GL code's own size rule for
// the format.
std::size_t ChainBytes(TextureFormat format, int width, int height, int mipCount)
{
    return MipChainBytes(format, width, height, mipCount, &GLTextureLevelBytes);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    GfxDeviceGL& device = glfuzz::Device();
    const GraphicsCaps saved = gGraphicsCaps;
    glfuzz::Input in(bytes, size);
    gGraphicsCaps.hasS3TC = in.Byte() & 1;
    gGraphicsCaps.hasPackedPixelFormats = in.Byte() & 1;
    // The limit runs from 1 to 128 while sides run from 1 to 64, so a texture can fall on either
    // side of it.
    gGraphicsCaps.maxTextureSize = 1 << in.Range(0, 7);
    gGraphicsCaps.videoMemoryMB = static_cast<float>(in.Range(0, 255)) / 64.0f;

    // Each upload path adds its own multiple of ten, so an ID such as 50012 is only ever used for
    // a cube map here.
    const int textureID = 50000 + in.Range(0, 3);
    // The byte is an index, not a format: 14 selects format 30, and 18 wraps round to format 0.
    const TextureFormat format = kFormats[in.Byte() % std::size(kFormats)];
    const int width = in.Range(1, 64);
    const int height = in.Range(1, 64);
    const int mipCount = in.Range(1, 8);
    switch (in.Byte() % 6)
    {
    case 0:
    {
        const int base = in.Range(-2, 9);
        const bool respecify = in.Byte() & 1;
        const std::vector<std::uint8_t> data = in.Bytes(ChainBytes(format, width, height, mipCount));
        device.UploadTexture2D(textureID, kTexDim2D, data.data(), width, height, format, mipCount, respecify, base);
        break;
    }
    case 1:
    {
        // Faces are square, so height plays no part; this is the size of one face with its levels,
        // and the six lie back to back.
        const std::size_t face = ChainBytes(format, width, width, mipCount);
        const std::vector<std::uint8_t> data = in.Bytes(face * 6);
        device.UploadTextureCube(textureID + 10, data.data(), static_cast<int>(face), width, format, mipCount, true);
        break;
    }
    case 2:
    {
        const int depth = in.Range(1, 4);
        // Seven levels take the largest side down to one: 64, 32, 16, 8, 4, 2, 1. The buffer
        // multiplies the whole chain by depth, without halving depth per level.
        const int chains = mipCount > 1 ? 7 : 1;
        const std::vector<std::uint8_t> data = in.Bytes(ChainBytes(format, width, height, chains) * depth);
        device.UploadTexture3D(textureID + 20, data.data(), width, height, depth, format, mipCount > 1 ? 7 : 1,
                               true);
        break;
    }
    case 3:
    {
        const std::vector<std::uint8_t> data = in.Bytes(ChainBytes(format, width, height, 1));
        device.UploadTextureRect(textureID + 30, data.data(), width, height, format);
        break;
    }
    case 4:
    {
        // The partial update needs an existing texture, so a single-level 64 by 64 one is uploaded
        // first under the same ID.
        const std::vector<std::uint8_t> base = in.Bytes(ChainBytes(kTexFormatRGBA32, 64, 64, 1));
        device.UploadTexture2D(textureID + 40, kTexDim2D, base.data(), 64, 64, kTexFormatRGBA32, 1, true, 0);
        // The rectangle may cross the edge: x 60 with width 10 ends at 70 in a texture 64 wide.
        const int x = in.Range(0, 63), y = in.Range(0, 63);
        const std::vector<std::uint8_t> data = in.Bytes(ChainBytes(format, width, height, 1));
        device.UploadTextureSubData2D(textureID + 40, data.data(), 0, x, y, width, height, format);
        break;
    }
    default:
    {
        const TextureFormat imageFormat = static_cast<TextureFormat>(in.Range(0, 9));
        Image image(width, height, imageFormat);
        // Offsets and sizes go negative and past the image, which is at most 64 on a side, so a
        // rectangle may overlap it partly or not at all.
        const int left = in.Range(-20, 20), bottom = in.Range(-20, 20);
        const int readWidth = in.Range(-4, 80), readHeight = in.Range(-4, 80);
        const int destX = in.Range(-70, 70), destY = in.Range(-70, 70);
        const bool read = device.ReadbackImage(image, left, bottom, readWidth, readHeight, destX, destY);
        // Refusal is accepted for any format, but success only for these three.
        FUZZ_CHECK(!read || imageFormat == kTexFormatAlpha8 || imageFormat == kTexFormatRGB24 ||
                   imageFormat == kTexFormatARGB32);
        break;
    }
    }
    gGraphicsCaps = saved;
    // Drop every GL error so one input does not leak into the next.
    while (gGL.glGetError() != GL_NO_ERROR)
    {
    }
    return 0;
}
