/*
 * Checks both translations of the packed combiner words, into ps_1_1 text and into Direct3D 9
 * texture stage states, without any device. Word and Stage build the input; the results are
 * compared with literal text and D3DTOP and D3DTA values. Both translators return false when a
 * setup has no form, so a test asserts success before it reads the output. The expected texts fix
 * register use, modifiers and line order, so a change to the generator's formatting shows up here
 * as well.
 */
#include "Runtime/GfxDevice/TextureStage.h"
#include "Runtime/GfxDevice/d3d/CombinersD3D9.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// scale << 24 | A << 16 | operation << 8 | B, sources 0 previous, 1 texture, 2 constant,
// 3 primary, +4 alpha, +8 one minus.
constexpr std::uint32_t Word(int scale, int a, int operation, int b)
{
    // The casts come before the shifts so that the scale moves into the top byte as an unsigned
    // value. Word(1, kTexture, 1, kPrimary) is 0x01010103.
    return static_cast<std::uint32_t>(scale) << 24 | static_cast<std::uint32_t>(a) << 16 |
           static_cast<std::uint32_t>(operation) << 8 | static_cast<std::uint32_t>(b);
}

constexpr int kPrevious = 0, kTexture = 1, kConstant = 2, kPrimary = 3, kOneMinus = 8;

// Sets only the two words; the other fields keep their defaults, as the texts name constant
// registers and not the values in them.
TextureStage Stage(std::uint32_t colour, std::uint32_t alpha)
{
    TextureStage stage;
    stage.colorCombiner = colour;
    stage.alphaCombiner = alpha;
    return stage;
}

// Twenty-six bits, one for each operation from D3DTOP_DISABLE (1) to D3DTOP_LERP (26), so no
// translation fails for lack of a capability unless a test clears a bit.
constexpr DWORD kAllOps = 0x03FFFFFF;
} // namespace

// Each text is compared whole. The alpha instruction carries a + because it is paired with the
// colour one, scales 2 and 4 become the suffixes _x2 and _x4, and operation 7 needs no alpha line
// since its dp3 writes all of r0. A constant cannot be complemented directly in ps_1_1, so it goes
// through r1 with saturation first.
TEST(CombinerPixelShader, TextsOfSingleEnvironments)
{
    const struct
    {
        const char* name;
        std::uint32_t colour;
        std::uint32_t alpha;
        // Chooses the register of the primary colour: v0 when true, c4 when false.
        bool primaryFromVertex;
        const char* text;
    } cases[] = {
        {"modulate by the vertex colour", Word(1, kTexture, 1, kPrimary), Word(1, kTexture, 1, kPrimary), true,
         "ps_1_1\ntex t0\nmul r0.rgb, t0, v0\n+mul r0.a, t0, v0\n"},
        {"modulate by the set colour", Word(1, kTexture, 1, kPrimary), Word(1, kTexture, 1, kPrimary), false,
         "ps_1_1\ntex t0\nmul r0.rgb, t0, c4\n+mul r0.a, t0, c4\n"},
        {"one minus a constant", Word(1, kConstant | kOneMinus, 0, 0), Word(1, kTexture, 0, 0), true,
         "ps_1_1\ntex t0\nmov_sat r1.rgb, c0\nmov r0.rgb, 1-r1\n+mov r0.a, t0\n"},
        {"add at scale four", Word(4, kTexture, 2, kPrimary), Word(1, kTexture, 0, 0), true,
         "ps_1_1\ntex t0\nadd_x4 r0.rgb, t0, v0\n+mov r0.a, t0\n"},
        {"dot3 of all four channels", Word(1, kTexture, 7, kPrimary), Word(1, kTexture, 1, kPrimary), true,
         "ps_1_1\ntex t0\ndp3 r0, t0_bx2, v0_bx2\n"},
        {"alpha replicated", Word(2, kTexture | 4, 1, kPrimary | 4), Word(1, kTexture, 0, 0), true,
         "ps_1_1\ntex t0\nmul_x2 r0.rgb, t0.a, v0.a\n+mov r0.a, t0\n"},
    };
    for (const auto& entry : cases)
    {
        const TextureStage stage = Stage(entry.colour, entry.alpha);
        std::string text;
        ASSERT_TRUE(GenerateCombinerPixelShaderText(1, &stage, entry.primaryFromVertex, false, text)) << entry.name;
        EXPECT_EQ(text, entry.text) << entry.name;
    }
}

TEST(CombinerPixelShader, ABiasedPreviousResultIsSaturatedFirst)
{
    // The second environment computes t1 + r0 - 0.5 for the colour through r0_bias but replaces
    // the alpha by its texture. So only the colour line of the first environment gets _sat and its
    // alpha line stays a plain mul.
    const TextureStage stages[2] = {Stage(Word(1, kTexture, 1, kPrimary), Word(1, kTexture, 1, kPrimary)),
                                    Stage(Word(1, kTexture, 3, kPrevious), Word(1, kTexture, 0, 0))};
    std::string text;
    // The second flag asks for specular, which adds the final line with v1; that line ends without
    // a newline.
    ASSERT_TRUE(GenerateCombinerPixelShaderText(2, stages, true, true, text));
    // The colour read through the bias saturates the line that wrote the colour.
    EXPECT_EQ(text, "ps_1_1\ntex t0\ntex t1\n"
                    "mul_sat r0.rgb, t0, v0\n+mul r0.a, t0, v0\n"
                    "add r0.rgb, t1, r0_bias\n+mov r0.a, t1\n"
                    "add r0.rgb, r0, v1");

    // Both channels read through a bias: each line that wrote one is saturated.
    const TextureStage both[2] = {stages[0], Stage(Word(1, kTexture, 3, kPrevious), Word(1, kTexture, 3, kPrevious))};
    ASSERT_TRUE(GenerateCombinerPixelShaderText(2, both, true, false, text));
    EXPECT_NE(text.find("mul_sat r0.rgb, t0, v0\n+mul_sat r0.a, t0, v0\n"), std::string::npos) << text;

    // After an instruction writing all four channels in one line, both reads would
    // saturate that line twice: no shader.
    const TextureStage twice[2] = {Stage(Word(1, kTexture, 7, kPrimary), Word(1, kTexture, 0, 0)),
                                   Stage(Word(1, kTexture, 3, kPrevious), Word(1, kTexture, 3, kPrevious))};
    EXPECT_FALSE(GenerateCombinerPixelShaderText(2, twice, true, false, text));
    // The string still held the text of the previous call, so this also shows that a failure
    // clears it.
    EXPECT_TRUE(text.empty());
}

TEST(CombinerPixelShader, ListsAndOperationsWithoutAForm)
{
    // One list serves both calls: five environments are too many, while the first four of the same
    // list get a shader.
    const std::vector<TextureStage> five(5, Stage(Word(1, kTexture, 1, kPrevious), Word(1, kTexture, 1, kPrevious)));
    std::string text;
    EXPECT_FALSE(GenerateCombinerPixelShaderText(5, five.data(), true, false, text));
    EXPECT_TRUE(GenerateCombinerPixelShaderText(4, five.data(), true, false, text));
    // The version line and each tex line take 7 characters with their newlines, so the fourth tex
    // line starts at 7 + 3 * 7 = 28.
    EXPECT_EQ(text.find("tex t3\n"), 28u);
    const TextureStage lerp2 = Stage(Word(1, kTexture, 5, kPrimary), Word(1, kTexture, 0, 0));
    EXPECT_FALSE(GenerateCombinerPixelShaderText(1, &lerp2, true, false, text));
    // A scale has to be one that an instruction suffix can express, and there is none for three.
    const TextureStage scale3 = Stage(Word(3, kTexture, 1, kPrimary), Word(1, kTexture, 0, 0));
    EXPECT_FALSE(GenerateCombinerPixelShaderText(1, &scale3, true, false, text));
    // Three operands: lerp by the previous alpha, C read as alpha in colour instructions.
    const TextureStage lerp3[2] = {Stage(Word(1, kTexture, 0, 0), Word(1, kTexture, 0, 0)),
                                   Stage(Word(1, kTexture, 0x80, kPrimary), Word(1, kTexture, 0, 0))};
    // The factor is the previous alpha, so the alpha line of the first environment is saturated,
    // as a biased read would require.
    ASSERT_TRUE(GenerateCombinerPixelShaderText(2, lerp3, true, false, text));
    EXPECT_NE(text.find("+mov_sat r0.a, t0\nlrp r0.rgb, r0.a, t1, v0\n"), std::string::npos) << text;
}

TEST(CombinerStages, TranslationsByOperationAndScale)
{
    D3D9StageStates states;
    // Colour and alpha are translated separately: the same operation gives MODULATE at scale 1 and
    // MODULATE2X at scale 2. The D3DTA argument says where the primary colour is read from.
    ASSERT_TRUE(TranslateCombinerToStages(Word(1, kTexture, 1, kPrimary), Word(2, kTexture, 1, kPrimary | 4),
                                          D3DTA_DIFFUSE, kAllOps, states));
    EXPECT_EQ(states.colorOp, static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(states.colorArg1, D3DTA_TEXTURE);
    EXPECT_EQ(states.colorArg2, D3DTA_DIFFUSE);
    // A two-operand operation has no use for argument 0, which is then D3DTA_CURRENT.
    EXPECT_EQ(states.colorArg0, D3DTA_CURRENT);
    EXPECT_EQ(states.alphaOp, static_cast<DWORD>(D3DTOP_MODULATE2X));
    // The alpha modifier adds nothing to alpha arguments.
    EXPECT_EQ(states.alphaArg2, D3DTA_DIFFUSE);

    ASSERT_TRUE(TranslateCombinerToStages(Word(2, kConstant | kOneMinus | 4, 0, 0), Word(1, kTexture, 0, 0),
                                          D3DTA_TFACTOR, kAllOps, states));
    // A replace at scale 2 is expressed as the argument added to itself, x + x = 2x, which is why
    // both arguments must be equal.
    EXPECT_EQ(states.colorOp, static_cast<DWORD>(D3DTOP_ADD));
    EXPECT_EQ(states.colorArg1, D3DTA_TFACTOR | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE);
    EXPECT_EQ(states.colorArg2, states.colorArg1);

    // Add at scale 4 has no stage form; a missing capability fails too.
    EXPECT_FALSE(TranslateCombinerToStages(Word(4, kTexture, 2, kPrimary), Word(1, kTexture, 0, 0), D3DTA_DIFFUSE,
                                           kAllOps, states));
    EXPECT_FALSE(TranslateCombinerToStages(Word(1, kTexture, 4, kPrimary), Word(1, kTexture, 0, 0), D3DTA_DIFFUSE,
                                           kAllOps & ~D3DTexOpCapsBit(D3DTOP_SUBTRACT), states));

    // A dot3 colour makes the alpha a replace whatever its word says.
    ASSERT_TRUE(TranslateCombinerToStages(Word(1, kTexture, 6, kPrimary), Word(1, kTexture, 4, kPrimary),
                                          D3DTA_DIFFUSE, kAllOps, states));
    EXPECT_EQ(states.colorOp, static_cast<DWORD>(D3DTOP_DOTPRODUCT3));
    EXPECT_EQ(states.alphaOp, static_cast<DWORD>(D3DTOP_SELECTARG1));

    // Three operands: lerp takes C as argument 0, multiply-add B.
    ASSERT_TRUE(TranslateCombinerToStages(Word(1, kTexture, 0x80 | kConstant, kPrevious), Word(1, kTexture, 0, 0),
                                          D3DTA_DIFFUSE, kAllOps, states));
    // D3DTOP_LERP blends arguments 1 and 2 by argument 0, so the factor C goes there. It is read
    // as alpha, hence the replicate flag even in the colour operation.
    EXPECT_EQ(states.colorOp, static_cast<DWORD>(D3DTOP_LERP));
    EXPECT_EQ(states.colorArg0, D3DTA_TFACTOR | D3DTA_ALPHAREPLICATE);
    ASSERT_TRUE(TranslateCombinerToStages(Word(1, kTexture, 0xA0 | kPrimary, kPrevious), Word(1, kTexture, 0, 0),
                                          D3DTA_DIFFUSE, kAllOps, states));
    // D3DTOP_MULTIPLYADD adds argument 0 to the product of the other two, so here B takes argument
    // 0 and C moves to argument 2.
    EXPECT_EQ(states.colorOp, static_cast<DWORD>(D3DTOP_MULTIPLYADD));
    EXPECT_EQ(states.colorArg2, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE);
    EXPECT_EQ(states.colorArg0, D3DTA_CURRENT);
    // 0xC0 is the signed multiply-add, which has no stage operation even with every capability
    // present.
    EXPECT_FALSE(TranslateCombinerToStages(Word(1, kTexture, 0xC0, kPrevious), Word(1, kTexture, 0, 0), D3DTA_DIFFUSE,
                                           kAllOps, states));
}
