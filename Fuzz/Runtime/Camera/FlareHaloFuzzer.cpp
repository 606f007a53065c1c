// Lens flares and halos built from mutated bytes (FlareHaloFuzzInput.h), drawn for three
// frames on the null device. Nothing may crash, hang, leak or touch memory outside its
// buffers, whatever the layouts, element lists, sizes, colours and positions hold.

#include "Fuzz/Runtime/Camera/FlareHaloFuzzInput.h"
#include "Tools/fuzz/SceneFuzzSetUp.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFlareHaloFuzzing();
    StartNullGfxDevice();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RunFlareHaloFuzzInput(data, size, 64.0f);
    return 0;
}
