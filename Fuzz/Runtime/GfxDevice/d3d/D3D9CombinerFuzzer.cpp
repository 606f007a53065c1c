// Texture environments as shader texts give them: random colour and alpha combiner words
// for 0 to 9 environments, either source of the primary colour, with and without added
// specular, and random boards' texture operations. The pixel shader text exists only for 1
// to 4 environments, names only registers of those environments, and never saturates a
// line twice; a text that assembles runs in the stand-in's interpreter with values kept in
// ps_1_1's range; the stage states use only the operations the board offers.
#include "PlatformDependent/Win/d3d9/StandInShaderAssembler.h"
#include "PlatformDependent/Win/d3d9/StandInShaderInterpreter.h"
#include "Runtime/GfxDevice/TextureStage.h"
#include "Runtime/GfxDevice/d3d/CombinersD3D9.h"
#include "Tools/fuzz/FuzzCheck.h"
#include "Tools/fuzz/FuzzByteReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
using Input = FuzzByteReader;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    Input in(bytes, size);
    const int count = in.Byte() % 10;
    const bool primaryFromVertex = in.Byte() & 1;
    const bool addSpecular = in.Byte() & 1;
    const DWORD caps = in.Word();
    std::vector<TextureStage> stages(static_cast<std::size_t>(count));
    for (TextureStage& stage : stages)
    {
        // Mostly the scales the words can hold, sometimes anything.
        const std::uint8_t form = in.Byte();
        stage.colorCombiner = in.Word();
        stage.alphaCombiner = in.Word();
        if ((form & 1) != 0)
        {
            const std::uint32_t scales[3] = {1, 2, 4};
            stage.colorCombiner = (stage.colorCombiner & 0x00FFFFFFu) | scales[(form >> 1) % 3] << 24;
            stage.alphaCombiner = (stage.alphaCombiner & 0x00FFFFFFu) | scales[(form >> 3) % 3] << 24;
        }
    }

    std::string text;
    const bool generated =
        GenerateCombinerPixelShaderText(count, stages.data(), primaryFromVertex, addSpecular, text);
    FUZZ_CHECK(generated == !text.empty());
    if (generated)
    {
        FUZZ_CHECK(count >= 1 && count <= 4);
        FUZZ_CHECK(text.rfind("ps_1_1\n", 0) == 0);
        FUZZ_CHECK(text.find("_sat_sat") == std::string::npos);
        for (char unit = static_cast<char>('0' + count); unit <= '9'; ++unit)
            FUZZ_CHECK(text.find(std::string("t") + unit) == std::string::npos);
        // A text that assembles runs: every value it leaves stays in ps_1_1's range.
        const ShaderAssembly assembly = AssembleShaderText(text.c_str(), text.size(), false);
        if (assembly.succeeded)
        {
            DecodedShader decoded;
            std::string error;
            FUZZ_CHECK(DecodeShaderTokens(assembly.tokens.data(), assembly.tokens.size(), decoded, error));
            float constants[8][4];
            for (auto& reg : constants)
                for (float& value : reg)
                    value = static_cast<float>(in.Byte()) / 127.5f - 1.0f;
            ShaderRun run;
            run.constantsF = constants;
            run.constantFCount = 8;
            for (int colour = 0; colour < 2; ++colour)
                for (float& value : run.inputs[colour])
                    value = static_cast<float>(in.Byte()) / 255.0f;
            const std::uint8_t shade = in.Byte();
            run.sampler = [shade](int sampler, const float*, float, float* out) {
                for (int c = 0; c < 4; ++c)
                    out[c] = static_cast<float>((shade + 37 * sampler + 11 * c) & 0xFF) / 255.0f;
            };
            FUZZ_CHECK(RunShader(decoded, run));
            for (float value : run.colorOut[0])
                FUZZ_CHECK(value >= -1.0f && value <= 1.0f);
        }
    }
    for (const TextureStage& stage : stages)
    {
        D3D9StageStates states;
        if (TranslateCombinerToStages(stage.colorCombiner, stage.alphaCombiner, primaryFromVertex ? D3DTA_DIFFUSE : D3DTA_TFACTOR,
                                      caps, states))
        {
            for (DWORD op : {states.colorOp, states.alphaOp})
                FUZZ_CHECK(op >= D3DTOP_SELECTARG1 && op <= D3DTOP_LERP &&
                           (caps & D3DTexOpCapsBit(static_cast<D3DTEXTUREOP>(op))) != 0);
        }
    }
    return 0;
}
