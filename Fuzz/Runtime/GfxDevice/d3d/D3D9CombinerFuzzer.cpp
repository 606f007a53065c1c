// Texture environments as shader texts give them: random colour and alpha combiner words
// for 0 to 9 environments, either source of the primary colour, with and without added
// specular, and random boards' texture operations. The pixel shader text exists only for 1
// to 4 environments, names only registers of those environments, and never saturates a
// line twice; the stage states use only the operations the board offers.
#include "Runtime/GfxDevice/TextureStage.h"
#include "Runtime/GfxDevice/d3d/CombinersD3D9.h"
#include "Tools/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
class Input
{
public:
    Input(const std::uint8_t* data, std::size_t size) : m_Data(data), m_Size(size) {}
    std::uint8_t Byte() { return m_Offset < m_Size ? m_Data[m_Offset++] : 0; }
    std::uint32_t Word()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        return v;
    }

private:
    const std::uint8_t* m_Data;
    std::size_t m_Size;
    std::size_t m_Offset = 0;
};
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
