// Fixed-function keys of any bits, and keys built through the setters with any arguments
// (units, sources, kinds and modes out of range too), linked into vertex shader texts.
// Every text declares what it reads, leaves no placeholder, stays within r0-r7 and writes
// the position and every unit in use.
#include "Runtime/GfxDevice/d3d/FixedFunctionKey.h"
#include "Runtime/GfxDevice/d3d/VertexShaderSnippets.h"
#include "Tools/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FixedFunctionKey key;
    if (size >= 8 && (bytes[0] & 1) != 0)
    {
        std::memcpy(&key.low, bytes, 4);
        std::memcpy(&key.high, bytes + 4, 4);
    }
    else
    {
        for (std::size_t i = 0; i + 2 < size; i += 3)
        {
            const int argument = static_cast<std::int8_t>(bytes[i + 2]);
            switch (bytes[i] % 7)
            {
                case 0:
                    key.SetMatrixKind(static_cast<std::int8_t>(bytes[i + 1]), argument);
                    break;
                case 1:
                    key.SetTexCoordSource(static_cast<std::int8_t>(bytes[i + 1]), argument);
                    break;
                case 2:
                    key.SetColorMaterial(argument);
                    break;
                case 3:
                    key.SetUnitCount(argument);
                    break;
                case 4:
                    key.SetLighting(argument & 1, argument & 2);
                    break;
                case 5:
                    key.SetLightKinds(argument);
                    break;
                default:
                    key.SetVertexColor(argument & 1);
                    break;
            }
        }
    }
    std::string text;
    const std::uint32_t needs = GenerateFixedFunctionVertexShaderText(key, text);
    FUZZ_CHECK(!text.empty());
    FUZZ_CHECK((needs & kVSNeedsMVP) != 0);
    FUZZ_CHECK(text.find('$') == std::string::npos);
    for (const char* reg : {"r8", "r9", "r10", "r11"})
        FUZZ_CHECK(text.find(reg) == std::string::npos);
    FUZZ_CHECK(text.find("oPos.w") != std::string::npos);
    const int units = key.GetUnitCount();
    FUZZ_CHECK(units >= 0 && units <= kFixedFunctionUnits);
    for (int unit = 0; unit < units; ++unit)
        FUZZ_CHECK(text.find("oT" + std::to_string(unit) + ",") != std::string::npos);
    // Every input read is declared.
    for (const char* input : {"v0", "v1", "v2", "v3", "v4"})
    {
        const std::string used = std::string(", ") + input;
        if (text.find(used) != std::string::npos)
            FUZZ_CHECK(text.find(std::string(" ") + input + "\n") != std::string::npos);
    }
    return 0;
}
