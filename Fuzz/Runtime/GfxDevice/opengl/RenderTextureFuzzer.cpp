// Render-texture requests as scripts give them, on the headless device: create with any
// size, formats and flags through pixel buffers or framebuffer objects, estimate,
// activate with any face, draw, and destroy in any order. The device's byte count must
// return to where it started, and every handle made must be one the device can activate.
#include "Fuzz/Runtime/GfxDevice/opengl/GLFuzzDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Tools/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

namespace
{
// Input bytes drive up to 24 steps over four slots, and each slot pairs a handle with the byte
// size that goes back to the device on destruction. Capability flags are drawn first, so they hold
// for the whole run, and the global set is put back at the end. After the steps every slot is
// handed to the device for destruction, and only then is the byte count compared with its starting
// value.
struct Made
{
    RenderTextureHandle handle = nullptr;
    int bytes = 0;
};

// Selector values 3 to 7 reach the default, a power of two. Two sides of 65536 multiply to 2^32,
// which a 32-bit int cannot hold, so case 1 strains the size arithmetic.
int Size(glfuzz::Input& in)
{
    switch (in.Byte() % 8)
    {
    case 0: return in.Range(-2, 0);
    case 1: return 65536 << (in.Byte() & 1);
    case 2: return in.Range(1, 1024);
    default: return 1 << in.Range(0, 7);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    GfxDeviceGL& device = glfuzz::Device();
    const GraphicsCaps saved = gGraphicsCaps;
    glfuzz::Input in(bytes, size);
    gGraphicsCaps.hasFramebufferObject = in.Byte() & 1;
    gGraphicsCaps.hasRenderToCubemap = in.Byte() & 1;
    gGraphicsCaps.hasAutoMipMapGeneration = in.Byte() & 1;
    const int startBytes = device.renderTextureBytes;
    Made made[4];
    int steps = 0;
    while (in.More() && steps++ < 24)
    {
        Made& slot = made[in.Byte() % 4];
        switch (in.Byte() % 5)
        {
        case 0:
        {
            // An occupied slot is left alone, since overwriting it would lose a handle whose bytes
            // are still counted.
            if (slot.handle != nullptr)
                break;
            const int width = Size(in), height = Size(in);
            const int depth = in.Range(-1, 3), format = in.Range(-1, 3);
            const bool cube = in.Byte() & 1, mips = in.Byte() & 1;
            // 64 & 63 is 0, while 96 & 95 is 64 and fails. The positive checks are needed because
            // 0 & -1 is also 0.
            const bool powerOfTwo = width > 0 && height > 0 && (width & (width - 1)) == 0 && (height & (height - 1)) == 0;
            slot.handle = device.CreateRenderTexture(60000 + static_cast<int>(&slot - made), width, height, depth,
                                                     powerOfTwo, cube, mips, format, slot.bytes);
            FUZZ_CHECK(slot.handle != nullptr || slot.bytes == 0);
            FUZZ_CHECK(slot.bytes >= 0);
            break;
        }
        case 1:
        {
            const int width = Size(in), height = Size(in);
            const int estimate = device.EstimateRenderTextureSize(width, height, in.Range(-1, 3), in.Byte() & 1,
                                                                  in.Byte() & 1, in.Range(-1, 3));
            FUZZ_CHECK(estimate >= 0);
            break;
        }
        case 2:
            device.SetActiveRenderTexture(slot.handle, in.Range(-2, 6));
            FUZZ_CHECK(device.GetActiveRenderTexture() == slot.handle);
            break;
        case 3:
            device.Clear(true, true, ColorRGBAf{1, 0, 0, 1}, 1.0f);
            break;
        default:
            device.DestroyRenderTexture(slot.handle, slot.bytes);
            // The closing loop passes this slot again, so its old size must not be handed over
            // twice.
            slot.bytes = 0;
            break;
        }
    }
    device.SetActiveRenderTexture(nullptr, kCubeFaceUnknown);
    for (Made& slot : made)
        device.DestroyRenderTexture(slot.handle, slot.bytes);
    FUZZ_CHECK(device.renderTextureBytes == startBytes);
    gGraphicsCaps = saved;
    // glGetError clears one flag per call, so a single call could leave others set for the next
    // input.
    while (gGL.glGetError() != GL_NO_ERROR)
    {
    }
    return 0;
}
