// Shader texts from anywhere through the stand-in's assembler: the first byte chooses the
// options (skipping validation, flipping a token, the inputs' scale), the rest is the text.
// Code that comes back decodes; code that passes creation's checks and is of a version up
// to 2.0 runs in the interpreter on inputs and constants from the data, and finishes.
#include "PlatformDependent/Win/d3d9/StandInShaderAssembler.h"
#include "PlatformDependent/Win/d3d9/StandInShaderCode.h"
#include "PlatformDependent/Win/d3d9/StandInShaderInterpreter.h"
#include "Tools/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t options = bytes[0];
    const char* text = reinterpret_cast<const char*>(bytes + 1);
    const ShaderAssembly assembly = AssembleShaderText(text, size - 1, (options & 1) != 0);
    FUZZ_CHECK(assembly.succeeded == !assembly.tokens.empty());
    if (!assembly.succeeded)
    {
        FUZZ_CHECK(assembly.messages.find("error") != std::string::npos);
        return 0;
    }
    std::vector<DWORD> tokens = assembly.tokens;
    DecodedShader decoded;
    std::string error;
    FUZZ_CHECK(DecodeShaderTokens(tokens.data(), tokens.size(), decoded, error));
    // A token changed after assembly decodes or is refused, within the code's bounds.
    if ((options & 2) != 0 && tokens.size() > 2)
    {
        std::vector<DWORD> changed = tokens;
        const std::size_t at = 1 + (options >> 2) % (changed.size() - 1);
        changed[at] ^= 0x80000000u | (static_cast<DWORD>(options) << 11);
        DecodedShader other;
        std::string otherError;
        if (DecodeShaderTokens(changed.data(), changed.size(), other, otherError))
            ValidateShader(other, 256, otherError);
    }
    if (!ValidateShader(decoded, 256, error))
        return 0;
    ShaderRun run;
    // Inputs and constants from the text's own bytes, scaled by the options.
    const float scale = static_cast<float>(1 + (options >> 4));
    std::vector<float> constants(256 * 4);
    for (std::size_t i = 0; i < constants.size(); ++i)
        constants[i] = (static_cast<float>(bytes[i % size]) - 128.0f) / 16.0f * scale;
    run.constantsF = reinterpret_cast<const float(*)[4]>(constants.data());
    run.constantFCount = 256;
    int integers[16][4];
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 4; ++c)
            integers[i][c] = static_cast<int>(bytes[(i * 4 + c) % size]) - 64;
    run.constantsI = integers;
    run.constantICount = 16;
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 4; ++c)
            run.inputs[i][c] = static_cast<float>(bytes[(7 * i + c) % size]) / 32.0f - 4.0f;
    for (int i = 0; i < 8; ++i)
        for (int c = 0; c < 4; ++c)
            run.textureCoordinates[i][c] = static_cast<float>(bytes[(5 * i + c) % size]) / 255.0f;
    run.sampler = [](int sampler, const float* coordinates, float, float* out) {
        for (int c = 0; c < 4; ++c)
            out[c] = coordinates[c] * 0.5f + static_cast<float>(sampler) / 16.0f;
    };
    const unsigned version = ShaderVersionBitOf(decoded.version);
    const bool runs = version == kShaderVS11 || version == kShaderVS20 || version == kShaderPS11 ||
                      version == kShaderPS20;
    const bool finished = RunShader(decoded, run);
    FUZZ_CHECK(runs || !finished);
    if (finished && version == kShaderPS11)
    {
        for (float value : run.colorOut[0])
            FUZZ_CHECK(!(value < -1.0f || value > 1.0f));
    }
    return 0;
}
