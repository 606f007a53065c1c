// Texture combiners on a board with pixel shaders: the generated ps_1_1 shader the device
// binds, run by the stand-in's interpreter on chosen textures, colours and constants,
// against the combiner operations evaluated here in ps_1_1's range.

#include "PlatformDependent/Win/d3d9/StandInShaderAssembler.h"
#include "PlatformDependent/Win/d3d9/StandInShaderInterpreter.h"
#include "PlatformDependent/Win/d3d9/StandInShaders.h"
#include "Runtime/GfxDevice/TextureStage.h"
#include "Runtime/GfxDevice/d3d/CombinersD3D9.h"
#include "Tests/Runtime/GfxDevice/d3d/GfxDeviceD3D9TestFixture.h"

#include <algorithm>
#include <array>
#include <vector>

namespace
{
typedef std::array<float, 4> Color4;

// The low two bits pick the source and the other two are flags, so they combine with |:
// kSrcPrimary | kSrcAlpha is 7, the primary colour's alpha, and kSrcConstant | kSrcOneMinus is 10.
constexpr int kSrcPrevious = 0, kSrcTexture = 1, kSrcConstant = 2, kSrcPrimary = 3, kSrcAlpha = 4, kSrcOneMinus = 8;

// Packs the word of one channel group, each field in a byte of its own: EnvironmentWord(2,
// kSrcTexture, 1, kSrcPrimary) is 0x02010103. Nothing is masked, so a field above 255 would spill
// into its neighbour.
constexpr std::uint32_t EnvironmentWord(int scale, int a, int operation, int b)
{
    return static_cast<std::uint32_t>(scale) << 24 | static_cast<std::uint32_t>(a) << 16 |
           static_cast<std::uint32_t>(operation) << 8 | static_cast<std::uint32_t>(b);
}
// Three operands: kind 0 lerp, 1 multiply-add, 2 multiply-add signed, 3 multiply-subtract.
constexpr int ThreeOperands(int kind, int c) { return 0x80 | kind << 5 | c; }

// Indexed by environment and by sampler alike. The four channels of a texture differ from each
// other, so reading the wrong one gives another value.
const Color4 kSampledTextures[4] = {{0.2f, 0.7f, 0.4f, 0.9f}, {0.6f, 0.1f, 0.8f, 0.3f}, {0.9f, 0.5f, 0.05f, 0.6f},
                             {0.35f, 0.45f, 0.55f, 0.15f}};
const Color4 kConstantColors[4] = {{0.3f, 0.8f, 0.1f, 0.5f}, {0.9f, 0.4f, 0.7f, 0.2f}, {0.5f, 0.5f, 0.5f, 0.5f},
                              {0.1f, 0.2f, 0.3f, 0.4f}};
// Goes to the shader's input 0, as the specular colour goes to input 1. It differs from kSetColor
// in every channel, so taking the primary from the wrong place shows in the result.
const Color4 kVertexColor = {0.5f, 0.9f, 0.3f, 0.6f};
const Color4 kSpecularColor = {0.1f, 0.2f, 0.05f, 0.0f};
const Color4 kSetColor = {0.25f, 0.5f, 0.75f, 1.0f};

float Clamp(float x, float low, float high) { return std::min(std::max(x, low), high); }

// One combiner environment, as the pair of packed words that a TextureStage takes.
struct Environment
{
    std::uint32_t colour;
    std::uint32_t alpha;
};

// The operations as the combiners define them, each result held in -1..1; a channel the
// next environment reads through a bias or as the lerp factor is first held in 0..1.
class Evaluator
{
public:
    Evaluator(bool fromVertex) : m_FromVertex(fromVertex) {}

    // Carries one colour through the environments in order. The zeros it starts from are not used
    // as a source, because Source gives the primary colour in place of the previous result in
    // environment 0.
    Color4 Run(const std::vector<Environment>& environments, bool addSpecular)
    {
        Color4 previous = {};
        for (std::size_t k = 0; k < environments.size(); ++k)
        {
            // The generated shader saturates the instruction that wrote the value, not the one
            // read that needs it, so the clamp is applied to previous itself and every operand of
            // this environment sees it. A first alpha of 0.6 - 0.9 = -0.3 then counts as 0
            // wherever it is read.
            if (k > 0)
            {
                const int saturate = Saturations(environments[k]);
                for (int ch = 0; ch < 3; ++ch)
                    if ((saturate & 1) != 0)
                        previous[ch] = Clamp(previous[ch], 0.0f, 1.0f);
                if ((saturate & 2) != 0)
                    previous[3] = Clamp(previous[3], 0.0f, 1.0f);
            }
            // A separate result is needed because a dot3 or an alpha read looks at other channels
            // of previous, which must still hold the old values while the new ones are written.
            Color4 result = previous;
            const int colourOperation = (environments[k].colour >> 8) & 0xFF;
            for (int ch = 0; ch < 3; ++ch)
                result[ch] = Evaluate(environments[k].colour, static_cast<int>(k), previous, ch, true);
            // Operation 7 writes the dot product to all four channels and its alpha word is
            // ignored. The product is the same in each colour channel, so channel 0 serves for
            // alpha.
            if (colourOperation == 7)
                result[3] = result[0];
            else
                result[3] = Evaluate(environments[k].alpha, static_cast<int>(k), previous, 3, false);
            previous = result;
        }
        // Specular is added after the last environment, to the colour only, and the sum is held in
        // range again.
        if (addSpecular)
            for (int ch = 0; ch < 3; ++ch)
                previous[ch] = Clamp(previous[ch] + kSpecularColor[ch], -1.0f, 1.0f);
        return previous;
    }

private:
    // Bit 0: the colour of the previous result is read through a bias or as a factor; bit 1 its alpha.
    static int Saturations(const Environment& e)
    {
        int bits = 0;
        const std::uint32_t words[2] = {e.colour, e.alpha};
        for (int i = 0; i < 2; ++i)
        {
            // The alpha word is not evaluated after operation 7, so its reads must not cause a
            // clamp.
            if (i == 1 && ((e.colour >> 8) & 0xFF) == 7)
                break;
            const int operation = (words[i] >> 8) & 0xFF;
            const int b = words[i] & 0xFF;
            const bool three = (operation & 0x80) != 0;
            const int kind = (operation >> 5) & 3;
            // Only operand B is ever read through a bias: in the two-operand signed add and in the
            // signed multiply-add.
            const bool biasB = (!three && operation == 3) || (three && kind == 2);
            // A colour word that reads the previous alpha needs the alpha clamped, not the colour,
            // so bit 0 is set only for a colour word without the alpha flag. An alpha word always
            // reads alpha.
            if (biasB && (b & 3) == kSrcPrevious)
                bits |= i == 0 && (b & kSrcAlpha) == 0 ? 1 : 2;
            // The factor is read as alpha in both words, so a lerp by the previous result sets bit
            // 1 even from the colour word.
            if (three && kind == 0 && (operation & 3) == kSrcPrevious)
                bits |= 2;
        }
        return bits;
    }

    // Looks only at the two source bits; the callers apply the alpha and complement flags.
    float Source(int source, int environment, const Color4& previous, int channel) const
    {
        switch (source & 3)
        {
            case kSrcPrevious:
                return environment == 0 ? Primary()[channel] : previous[channel];
            case kSrcTexture: return kSampledTextures[environment][channel];
            case kSrcConstant: return kConstantColors[environment][channel];
            default: return Primary()[channel];
        }
    }
    const Color4& Primary() const { return m_FromVertex ? kVertexColor : kSetColor; }

    // The alpha flag replaces the channel only in colour words, since an alpha word reads channel
    // 3 anyway. The complement comes last: a texture red of 0.2 becomes 0.8. A constant is clamped
    // before its complement, as the shader first copies it to a register with saturation.
    float Operand(int operand, int environment, const Color4& previous, int channel, bool colour) const
    {
        const int read = colour && (operand & kSrcAlpha) != 0 ? 3 : channel;
        float value = Source(operand, environment, previous, read);
        if ((operand & kSrcOneMinus) != 0)
            value = 1.0f - ((operand & 3) == kSrcConstant ? Clamp(value, 0.0f, 1.0f) : value);
        return value;
    }

    // Computes one channel of one word. The top bit of the operation byte tells the three-operand
    // forms, which hold their kind in bits 5 and 6 and operand C in the low four, from the plain
    // operation numbers.
    float Evaluate(std::uint32_t word, int k, const Color4& previous, int channel, bool colour) const
    {
        const int scale = static_cast<int>(word >> 24);
        const int a = (word >> 16) & 0xFF;
        const int operation = (word >> 8) & 0xFF;
        const int b = word & 0xFF;
        const float A = Operand(a, k, previous, channel, colour);
        const float B = Operand(b, k, previous, channel, colour);
        float r = 0.0f;
        if ((operation & 0x80) != 0)
        {
            const int c = operation & 0x0F;
            // The third operand is read as alpha.
            float C = Source(c, k, previous, 3);
            // Source ignores the flags, so the complement is done here. With the constant of
            // environment 1, whose alpha is 0.2, C becomes 0.8.
            if ((c & kSrcOneMinus) != 0)
                C = 1.0f - C;
            switch ((operation >> 5) & 3)
            {
                case 0: r = C * A + (1.0f - C) * B; break;
                case 1: r = A * C + B; break;
                case 2: r = A * C + B - 0.5f; break;
                default: r = A * C - B; break;
            }
        }
        else
        {
            switch (operation)
            {
                case 0: r = A; break;
                case 1: r = A * B; break;
                case 2: r = A + B; break;
                case 3: r = A + B - 0.5f; break;
                case 4: r = A - B; break;
                default:
                {
                    // In an alpha word operation 6 is a plain replace by A; the dot product below
                    // is for colour.
                    if (!colour && operation == 6)
                    {
                        r = A;
                        break;
                    }
                    // dot3 of the operands' colours expanded from 0..1 to -1..1.
                    r = 0.0f;
                    // The sum does not depend on the channel asked for. Texture 0 expands to -0.6,
                    // 0.4, -0.2 and the vertex colour to 0, 0.8, -0.4, which gives 0 + 0.32 + 0.08
                    // = 0.4.
                    for (int ch = 0; ch < 3; ++ch)
                    {
                        const float x = 2.0f * Operand(a, k, previous, ch, true) - 1.0f;
                        const float y = 2.0f * Operand(b, k, previous, ch, true) - 1.0f;
                        r += x * y;
                    }
                    break;
                }
            }
        }
        // The scale comes before the clamp: texture red 0.2 plus vertex red 0.5 at scale 4 is 2.8,
        // held at 1.
        return Clamp(r * static_cast<float>(scale), -1.0f, 1.0f);
    }

    // True takes the primary colour from the vertex input, false from the colour set on the
    // device.
    bool m_FromVertex;
};
} // namespace

// Runs each setup in four variants, with the primary from the vertex or set and with or without
// specular. For each the device must agree with the generator and assembler on whether a shader
// exists, and the shader's output must match the Evaluator's.
TEST_F(GfxDeviceD3D9Test, CombinerShadersComputeTheCombinerOperations)
{
    // Seven operations, three scales and six sources give 126 combinations with two setups each;
    // the three-operand loop adds 12. That makes 264 setups, or 1056 runs over the four variants.
    std::vector<std::vector<Environment>> setups;
    const int sources[] = {kSrcTexture, kSrcConstant, kSrcPrimary, kSrcPrimary | kSrcAlpha, kSrcConstant | kSrcOneMinus,
                           kSrcTexture | kSrcOneMinus | kSrcAlpha};
    // Operation 5 is left out: the generator has no form for it, and the Evaluator would take it
    // for a dot3.
    for (int operation : {0, 1, 2, 3, 4, 6, 7})
        for (int scale : {1, 2, 4})
            for (int a : sources)
            {
                // The first environment subtracts so that the previous result can be negative.
                const Environment first = {EnvironmentWord(1, kSrcTexture, 4, kSrcPrimary), EnvironmentWord(1, kSrcPrimary, 4, kSrcTexture)};
                // B is the previous result, so operation 3 here reaches the saturation path. With
                // operation 7 in the colour word the alpha word is a replace, which the dot
                // product overrides.
                const Environment second = {EnvironmentWord(scale, a, operation, kSrcPrevious),
                                            EnvironmentWord(scale, a & ~kSrcAlpha, operation == 7 ? 0 : operation, kSrcPrevious)};
                setups.push_back({first, second});
                // A single environment whose alpha word keeps the alpha flag, which must change
                // nothing there.
                setups.push_back({{EnvironmentWord(scale, a, operation, kSrcPrimary), EnvironmentWord(scale, a, operation == 7 ? 0 : operation,
                                                                             kSrcTexture)}});
            }
    // Chains of four environments, the most the generator takes, so that the last texture and
    // constant are used too. The second holds the three-operand form, and the last biases a
    // constant, which needs no clamp of the previous result.
    for (int kind = 0; kind < 4; ++kind)
        for (int c : {kSrcPrevious, kSrcTexture, kSrcConstant | kSrcOneMinus})
            setups.push_back({{EnvironmentWord(1, kSrcTexture, 2, kSrcPrimary), EnvironmentWord(1, kSrcTexture, 1, kSrcPrimary)},
                              {EnvironmentWord(1, kSrcTexture, ThreeOperands(kind, c), kSrcPrevious),
                               EnvironmentWord(1, kSrcConstant, ThreeOperands(kind, c), kSrcPrevious)},
                              {EnvironmentWord(2, kSrcPrevious, 1, kSrcTexture), EnvironmentWord(1, kSrcPrevious, 0, 0)},
                              {EnvironmentWord(1, kSrcPrevious, 3, kSrcConstant), EnvironmentWord(1, kSrcTexture, 2, kSrcPrevious)}});

    int shaders = 0;
    int stageFallbacks = 0;
    for (bool fromVertex : {true, false})
        for (bool addSpecular : {false, true})
            for (const std::vector<Environment>& setup : setups)
            {
                std::vector<TextureStage> stages(setup.size());
                for (std::size_t k = 0; k < setup.size(); ++k)
                {
                    stages[k].colorCombiner = setup[k].colour;
                    stages[k].alphaCombiner = setup[k].alpha;
                    stages[k].hasConstantColor = true;
                    for (int ch = 0; ch < 4; ++ch)
                        stages[k].constantColor.components[ch].SetLiteral(kConstantColors[k][ch]);
                }
                // Setups whose text has no valid ps_1_1 form (a complemented operand read
                // through an expansion, two constants for the one scratch register) take the
                // texture stages; all others must get their shader.
                std::string text;
                // The assembler sees the text only if the generator succeeded. The result is the
                // answer expected of the device, which decides for itself when it creates the
                // combiners.
                const bool assembles =
                    GenerateCombinerPixelShaderText(static_cast<int>(stages.size()), stages.data(), fromVertex,
                                                    addSpecular, text) &&
                    AssembleShaderText(text.c_str(), text.size(), true).succeeded;
                // When the primary is not from the vertex the shader reads this colour from a
                // constant register, so it has to be set before the registers are copied below.
                device->SetColor(kSetColor.data());
                TextureCombinersHandle combiners = device->CreateTextureCombiners(
                    static_cast<int>(stages.size()), stages.data(), fromVertex, addSpecular);
                if (combiners == nullptr)
                {
                    // Neither form exists for it: the scale or operation has no stage form either.
                    EXPECT_FALSE(assembles) << text;
                    continue;
                }
                device->SetTextureCombiners(combiners, 0);
                // No bound pixel shader means that the device took the texture stages for these
                // combiners.
                const auto* shader = static_cast<StandInPixelShader*>(StandIn().GetPixelShader());
                if (shader == nullptr)
                {
                    EXPECT_FALSE(assembles) << text;
                    // An enabled first stage shows that the fallback was really set up and not
                    // just the shader left out.
                    EXPECT_NE(StandIn().GetTextureStageState(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
                    ++stageFallbacks;
                    device->DeleteTextureCombiners(combiners);
                    continue;
                }
                ++shaders;
                // The registers are copied after binding, so the run uses the constants the device
                // uploaded and not the test's own tables. ps_1_1 has eight of them.
                float constants[8][4] = {};
                for (int reg = 0; reg < 8; ++reg)
                    std::copy(StandIn().GetPixelShaderConstantF(reg), StandIn().GetPixelShaderConstantF(reg) + 4,
                              constants[reg]);
                ShaderRun run;
                run.constantsF = constants;
                run.constantFCount = 8;
                std::copy(kVertexColor.begin(), kVertexColor.end(), run.inputs[0]);
                std::copy(kSpecularColor.begin(), kSpecularColor.end(), run.inputs[1]);
                // Coordinates are ignored: each sampler returns one fixed colour, the one the
                // Evaluator reads for the environment of the same number.
                run.sampler = [](int sampler, const float*, float, float* out) {
                    std::copy(kSampledTextures[sampler].begin(), kSampledTextures[sampler].end(), out);
                };
                ASSERT_TRUE(RunShader(shader->GetDecoded(), run)) << run.error;
                const Color4 expected = Evaluator(fromVertex).Run(setup, addSpecular);
                // The tolerance only covers float rounding. On failure the words are printed in
                // hex, so the scale, operands and operation can be read byte by byte.
                for (int ch = 0; ch < 4; ++ch)
                    EXPECT_NEAR(run.colorOut[0][ch], expected[ch], 1e-5f)
                        << "channel " << ch << ", first words " << std::hex << setup[0].colour << " "
                        << setup[0].alpha << ", last " << setup.back().colour << " " << setup.back().alpha
                        << (fromVertex ? ", primary from the vertex" : ", primary set") << (addSpecular ? ", specular" : "");
                device->DeleteTextureCombiners(combiners);
            }
    // Without these two counts the test would pass even if every setup ended in one of the early
    // exits.
    EXPECT_GT(shaders, 100);
    EXPECT_GT(stageFallbacks, 0);
}
