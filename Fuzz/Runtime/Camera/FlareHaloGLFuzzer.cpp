// Lens flares and halos built from mutated bytes (FlareHaloFuzzInput.h), drawn for three
// frames by Mesa's software rasterizer into a 64 × 64 window: the flare quads, the halo
// strip and their textures reach a real driver. Nothing may crash, hang, leak or hit
// undefined behaviour.

#include "Fuzz/Runtime/Camera/FlareHaloFuzzInput.h"
#include "Fuzz/Runtime/GfxDevice/opengl/GLFuzzDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"

namespace
{
constexpr int kWindowSize = 64;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFlareHaloFuzzing();
    glfuzz::Device(kWindowSize);
    InitializeRenderBufferManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RunFlareHaloFuzzInput(data, size, static_cast<float>(kWindowSize));
    return 0;
}
