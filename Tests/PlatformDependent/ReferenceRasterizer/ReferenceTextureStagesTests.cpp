// The texture stages of draws without a pixel program: each operation with chosen
// arguments against its formula, the argument modifiers and routing, and a textured quad.

#include "PlatformDependent/ReferenceRasterizer/ReferenceTextureStages.h"
#include "Tests/PlatformDependent/ReferenceRasterizer/FixedFunctionFixture.h"

#include <algorithm>
#include <functional>
#include <string>

namespace
{
using Color = std::array<float, 4>;

// The inputs every row draws with: one colour per source, exact in eight bits.
constexpr D3DCOLOR kDiffuse = 0x66337FE5u;
// The six alphas, 0x66, 0x5A, 0x99, 0xB4, 0xD9 and 0x32, all differ, so a blend that takes its
// weight from another source lands on another value. Keep them distinct when changing a colour.
constexpr D3DCOLOR kSpecular = 0x5A1E3C5Au;
constexpr D3DCOLOR kTexture0 = 0x99CC4C19u;
constexpr D3DCOLOR kTexture1 = 0xB4F01482u;
constexpr D3DCOLOR kFactor = 0xD940BF80u;
constexpr D3DCOLOR kConstant = 0x326496C8u;

// The same constants the draws use, as floats for the expected formulas. Index 3 is alpha and 0 to
// 2 are the colour channels; the formulas rely on that order.
struct Sources
{
    Color d = ColorValues(kDiffuse), s = ColorValues(kSpecular), t0 = ColorValues(kTexture0),
          t1 = ColorValues(kTexture1), f = ColorValues(kFactor), k = ColorValues(kConstant);
};

// Rows fill this by position, so the order of the fields matters: arg0 comes last in each group
// although it is the first operand of MULTIPLYADD and the weight of LERP.
struct StageSetting
{
    DWORD colorOp, colorArg1, colorArg2, colorArg0;
    DWORD alphaOp, alphaArg1, alphaArg2, alphaArg0;
    DWORD resultArg = D3DTA_CURRENT;
};

// The entry at index i of stages is set on texture stage i, and expected computes the colour the
// whole chain should leave in the target. specularEnable stays last with a default so that rows
// can leave it out.
struct StageRow
{
    std::string name;
    std::vector<StageSetting> stages;
    std::function<Color(const Sources&)> expected;
    bool specularEnable = false;
};

// Clamping happens where a formula calls this, so its place matters: a sum of two clamped terms
// differs from one clamp over the whole expression.
float Saturate(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// One stage with the same operation and arguments for colour and alpha.
StageSetting Same(DWORD op, DWORD arg1, DWORD arg2, DWORD arg0 = D3DTA_CURRENT)
{
    // resultArg is left to its default, so the stage writes CURRENT.
    return {op, arg1, arg2, arg0, op, arg1, arg2, arg0};
}

struct ReferenceTextureStagesTest : FixedFunctionFixture
{
    // A quad over the target with constant colours and coordinates (u, v) at screen (x, y)
    // scaled so that the quad's corners (0, 0) and (size, size) read (u0, v0) and (u1, v1).
    std::vector<FixedTestVertex> Quad(float size, float u0, float u1) const
    {
        std::vector<FixedTestVertex> quad;
        // Corners in triangle strip order: the first three and the last three each form a
        // triangle, which is why the draws ask for two primitives.
        for (const auto& [x, y] : std::vector<std::pair<float, float>>{{0, 0}, {size, 0}, {0, size}, {size, size}})
        {
            FixedTestVertex v = {};
            // The depth of 0.5 is also an input of the fog test, whose expected fog factor is
            // worked out from it.
            v.position[0] = x, v.position[1] = y, v.position[2] = 0.5f;
            v.diffuse = kDiffuse, v.specular = kSpecular;
            // One range serves both axes: u follows x and v follows y. Quad(8, 1/32, 33/32) gives
            // the corner (8, 0) the coordinates u = 33/32 and v = 1/32.
            v.uv0[0] = u0 + (u1 - u0) * x / size, v.uv0[1] = u0 + (u1 - u0) * y / size;
            // Stage 1 reads the second coordinate set by default, so both sets carry the same
            // values and the two stages sample at the same place.
            v.uv1[0] = v.uv0[0], v.uv1[1] = v.uv0[1];
            quad.push_back(v);
        }
        return quad;
    }

    // Returns void because ASSERT_EQ needs that. A failed assertion leaves only this function, and
    // the calling test goes on with the remaining stages.
    void SetStage(DWORD stage, const StageSetting& setting)
    {
        // Every field of the setting is written, defaults included, so a stage keeps no argument
        // or RESULTARG from the row before. The constant belongs to a stage, unlike the texture
        // factor, so it is set here for each one.
        const std::pair<D3DTEXTURESTAGESTATETYPE, DWORD> states[] = {
            {D3DTSS_COLOROP, setting.colorOp},     {D3DTSS_COLORARG1, setting.colorArg1},
            {D3DTSS_COLORARG2, setting.colorArg2}, {D3DTSS_COLORARG0, setting.colorArg0},
            {D3DTSS_ALPHAOP, setting.alphaOp},     {D3DTSS_ALPHAARG1, setting.alphaArg1},
            {D3DTSS_ALPHAARG2, setting.alphaArg2}, {D3DTSS_ALPHAARG0, setting.alphaArg0},
            {D3DTSS_RESULTARG, setting.resultArg}, {D3DTSS_CONSTANT, kConstant}};
        for (const auto& [type, value] : states)
            ASSERT_EQ(device->SetTextureStageState(stage, type, value), D3D_OK) << type;
    }
};
} // namespace

// Runs a table of stage setups over one quad. Each row sets its stages, draws, and compares all
// pixels with a formula evaluated on the same source colours, so a new case needs only a new row.
TEST_F(ReferenceTextureStagesTest, EachOperationAndArgumentFollowsItsFormula)
{
    SetUpFixedFunction(2, 2);
    const D3DMATRIX projection = ScreenProjection();
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, kFactor);
    // With a single texel per texture the sampled colour is the same over the whole quad, and the
    // expectation needs no coordinates.
    BindTexture(0, 1, 1, {kTexture0});
    BindTexture(1, 1, 1, {kTexture1});

    // Most rows: arg1 TEXTURE, arg2 DIFFUSE, arg0 TFACTOR; the expectation per channel.
    auto perChannel = [](std::function<float(const Sources&, int)> f) {
        // f is captured by value because the returned function is stored in the row and called
        // long after perChannel's own parameter is gone.
        return [f](const Sources& s) {
            // Only the final value is clamped here. In the SUBTRACT row, the channel with texture
            // 76/255 and diffuse 127/255 gives -0.2, which becomes 0. A formula that needs an
            // earlier clamp must do it itself.
            return Color{Saturate(f(s, 0)), Saturate(f(s, 1)), Saturate(f(s, 2)), Saturate(f(s, 3))};
        };
    };
    const DWORD T = D3DTA_TEXTURE, D = D3DTA_DIFFUSE, F = D3DTA_TFACTOR;
    auto op = [&](const char* name, DWORD operation, std::function<float(const Sources&, int)> f) {
        // The operation runs on alpha as well, so each formula must also hold for channel 3. A
        // formula that names index 3 directly uses that alpha as a weight for every channel.
        return StageRow{name, {Same(operation, T, D, F)}, perChannel(f)};
    };
    // The texture factor as arg0 is the weight in LERP: with factor 191/255, texture 76/255 and
    // diffuse 127/255 the row expects 0.749 * 0.298 + 0.251 * 0.498, about 0.348.
    std::vector<StageRow> rows = {
        op("SELECTARG1", D3DTOP_SELECTARG1, [](const Sources& s, int c) { return s.t0[c]; }),
        op("SELECTARG2", D3DTOP_SELECTARG2, [](const Sources& s, int c) { return s.d[c]; }),
        op("MODULATE", D3DTOP_MODULATE, [](const Sources& s, int c) { return s.t0[c] * s.d[c]; }),
        op("MODULATE2X", D3DTOP_MODULATE2X, [](const Sources& s, int c) { return 2 * s.t0[c] * s.d[c]; }),
        op("MODULATE4X", D3DTOP_MODULATE4X, [](const Sources& s, int c) { return 4 * s.t0[c] * s.d[c]; }),
        op("ADD", D3DTOP_ADD, [](const Sources& s, int c) { return s.t0[c] + s.d[c]; }),
        op("ADDSIGNED", D3DTOP_ADDSIGNED, [](const Sources& s, int c) { return s.t0[c] + s.d[c] - 0.5f; }),
        op("ADDSIGNED2X", D3DTOP_ADDSIGNED2X, [](const Sources& s, int c) { return 2 * (s.t0[c] + s.d[c] - 0.5f); }),
        op("SUBTRACT", D3DTOP_SUBTRACT, [](const Sources& s, int c) { return s.t0[c] - s.d[c]; }),
        op("ADDSMOOTH", static_cast<D3DTEXTUREOP>(kReferenceOpAddSmooth),
           [](const Sources& s, int c) { return s.t0[c] + s.d[c] * (1 - s.t0[c]); }),
        op("BLENDDIFFUSEALPHA", static_cast<D3DTEXTUREOP>(kReferenceOpBlendDiffuseAlpha),
           [](const Sources& s, int c) { return s.t0[c] * s.d[3] + s.d[c] * (1 - s.d[3]); }),
        op("BLENDTEXTUREALPHA", static_cast<D3DTEXTUREOP>(kReferenceOpBlendTextureAlpha),
           [](const Sources& s, int c) { return s.t0[c] * s.t0[3] + s.d[c] * (1 - s.t0[3]); }),
        op("BLENDFACTORALPHA", static_cast<D3DTEXTUREOP>(kReferenceOpBlendFactorAlpha),
           [](const Sources& s, int c) { return s.t0[c] * s.f[3] + s.d[c] * (1 - s.f[3]); }),
        op("BLENDTEXTUREALPHAPM", static_cast<D3DTEXTUREOP>(kReferenceOpBlendTextureAlphaPM),
           [](const Sources& s, int c) { return s.t0[c] + s.d[c] * (1 - s.t0[3]); }),
        // On stage 0 CURRENT is the diffuse colour.
        op("BLENDCURRENTALPHA", static_cast<D3DTEXTUREOP>(kReferenceOpBlendCurrentAlpha),
           [](const Sources& s, int c) { return s.t0[c] * s.d[3] + s.d[c] * (1 - s.d[3]); }),
        op("MULTIPLYADD", D3DTOP_MULTIPLYADD, [](const Sources& s, int c) { return s.f[c] + s.t0[c] * s.d[c]; }),
        op("LERP", D3DTOP_LERP, [](const Sources& s, int c) { return s.f[c] * s.t0[c] + (1 - s.f[c]) * s.d[c]; }),
    };
    // The four colour-only operations, with SELECTARG1 (texture alpha) on alpha.
    auto colorOnly = [&](const char* name, DWORD operation, std::function<float(const Sources&, int)> f) {
        // Alpha selects the texture's alpha, so channel 3 expects t0[3] and f is asked for the
        // three colour channels only.
        return StageRow{name,
                        {{operation, T, D, F, D3DTOP_SELECTARG1, T, D, F}},
                        perChannel([f](const Sources& s, int c) { return c < 3 ? f(s, c) : s.t0[3]; })};
    };
    // In this and the next three rows the alpha in the formula is that of arg1, here the texture's
    // 0.6. For texture 0.298 and diffuse 0.498 this one expects 0.298 + 0.6 * 0.498, about 0.597.
    rows.push_back(colorOnly("MODULATEALPHA_ADDCOLOR", kReferenceOpModulateAlphaAddColor,
                             [](const Sources& s, int c) { return s.t0[c] + s.t0[3] * s.d[c]; }));
    rows.push_back(colorOnly("MODULATECOLOR_ADDALPHA", kReferenceOpModulateColorAddAlpha,
                             [](const Sources& s, int c) { return s.t0[c] * s.d[c] + s.t0[3]; }));
    rows.push_back(colorOnly("MODULATEINVALPHA_ADDCOLOR", kReferenceOpModulateInvAlphaAddColor,
                             [](const Sources& s, int c) { return (1 - s.t0[3]) * s.d[c] + s.t0[c]; }));
    rows.push_back(colorOnly("MODULATEINVCOLOR_ADDALPHA", kReferenceOpModulateInvColorAddAlpha,
                             [](const Sources& s, int c) { return (1 - s.t0[c]) * s.d[c] + s.t0[3]; }));
    // DOTPRODUCT3 puts its result into alpha too, whatever ALPHAOP says.
    rows.push_back({"DOTPRODUCT3 replicated into alpha",
                    {{D3DTOP_DOTPRODUCT3, T, D, F, D3DTOP_SELECTARG1, D, D, D}},
                    [](const Sources& s) {
                        float dot = 0;
                        for (int c = 0; c < 3; ++c)
                            dot += (s.t0[c] - 0.5f) * (s.d[c] - 0.5f);
                        // The factor 4 undoes the halved range of both operands: 4(a - 0.5)(b -
                        // 0.5) equals (2a - 1)(2b - 1). With these colours the sum is about -0.25,
                        // so all four channels expect 0, while the row's alpha operation alone
                        // would give the diffuse alpha of 0.4.
                        const float v = Saturate(4 * dot);
                        return Color{v, v, v, v};
                    }});
    rows.push_back({"COMPLEMENT and ALPHAREPLICATE on TFACTOR, CONSTANT and SPECULAR",
                    {{D3DTOP_MODULATE, D3DTA_TFACTOR | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE,
                      kReferenceArgConstant, F, D3DTOP_ADD, D3DTA_SPECULAR | D3DTA_COMPLEMENT,
                      kReferenceArgConstant | D3DTA_ALPHAREPLICATE, F}},
                    [](const Sources& s) {
                        // The replicated and complemented factor is 1 - 217/255, about 0.149, in
                        // every colour channel. Products of values in 0 to 1 need no clamp, but
                        // the alpha sum can pass 1; here it is 1 - 0.353 + 0.196, about 0.843.
                        return Color{(1 - s.f[3]) * s.k[0], (1 - s.f[3]) * s.k[1], (1 - s.f[3]) * s.k[2],
                                     Saturate(1 - s.s[3] + s.k[3])};
                    }});
    rows.push_back({"stage 0 disabled writes the diffuse colour",
                    {Same(D3DTOP_DISABLE, T, D)},
                    [](const Sources& s) { return s.d; }});
    // On stage 0 CURRENT starts as the diffuse colour, so the alpha kept is the diffuse 0.4 and
    // not the texture's 0.6.
    rows.push_back({"a disabled alpha operation keeps CURRENT's alpha",
                    {{D3DTOP_SELECTARG1, T, D, F, D3DTOP_DISABLE, T, D, F}},
                    [](const Sources& s) { return Color{s.t0[0], s.t0[1], s.t0[2], s.d[3]}; }});
    // Stage 1 needs both registers at once: TEMP holds the texture and CURRENT must still hold the
    // diffuse colour. Where these are 0.8 and 0.2 the result is 0.6.
    rows.push_back({"RESULTARG TEMP keeps CURRENT for the next stage, which reads TEMP",
                    {{D3DTOP_SELECTARG1, T, D, F, D3DTOP_SELECTARG1, T, D, F, D3DTA_TEMP},
                     Same(D3DTOP_SUBTRACT, D3DTA_TEMP, D3DTA_CURRENT)},
                    perChannel([](const Sources& s, int c) { return s.t0[c] - s.d[c]; })});
    rows.push_back({"the second stage reads its own texture and the first stage's result",
                    {Same(D3DTOP_MODULATE, T, D), Same(D3DTOP_ADDSIGNED, T, D3DTA_CURRENT)},
                    perChannel([](const Sources& s, int c) { return s.t1[c] + s.t0[c] * s.d[c] - 0.5f; })});
    // The counterpart of the stage 0 row: CURRENT now holds the texture factor, so the weight is
    // its alpha, about 0.851, instead of the diffuse 0.4.
    rows.push_back({"BLENDCURRENTALPHA on stage 1 takes stage 0's alpha",
                    {Same(D3DTOP_SELECTARG1, F, D),
                     Same(static_cast<D3DTEXTUREOP>(kReferenceOpBlendCurrentAlpha), T, D)},
                    perChannel([](const Sources& s, int c) { return s.t1[c] * s.f[3] + s.d[c] * (1 - s.f[3]); })});
    // Only the colour operation is PREMODULATE; alpha uses SELECTARG1, so stage 1's texture alpha
    // is expected unmultiplied.
    rows.push_back({"PREMODULATE multiplies the next stage's texture by its result",
                    {{kReferenceOpPremodulate, D, D, F, D3DTOP_SELECTARG1, D, D, F}, Same(D3DTOP_SELECTARG1, T, D)},
                    perChannel([](const Sources& s, int c) { return c < 3 ? s.t1[c] * s.d[c] : s.t1[3]; })});
    rows.push_back({"SPECULARENABLE adds the specular colour after the stages",
                    {Same(D3DTOP_MODULATE, T, D)},
                    perChannel([](const Sources& s, int c) {
                        // The stage result is clamped before the specular colour is added, and
                        // perChannel clamps the sum again. Alpha gets no specular term.
                        return c < 3 ? Saturate(s.t0[c] * s.d[c]) + s.s[c] : s.t0[3] * s.d[3];
                    }),
                    true});

    const std::vector<FixedTestVertex> quad = Quad(2.0f, 0.0f, 1.0f);
    const Sources sources;
    for (const StageRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Only the stages the row lists are set; later ones may still hold the settings of a
        // longer row.
        for (DWORD stage = 0; stage < row.stages.size(); ++stage)
            SetStage(stage, row.stages[stage]);
        // Ends the chain right after the row's last stage. Without it a one-stage row that follows
        // a two-stage row would run the old stage 1 too.
        device->SetTextureStageState(static_cast<DWORD>(row.stages.size()), D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetRenderState(D3DRS_SPECULARENABLE, row.specularEnable ? 1 : 0);
        // Clearing before each draw keeps a pixel of the previous row from passing as this row's
        // result.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        ASSERT_EQ(DrawFixed(D3DPT_TRIANGLESTRIP, 2, quad), D3D_OK);
        const Color expected = row.expected(sources);
        for (int y = 0; y < 2; ++y)
        {
            for (int x = 0; x < 2; ++x)
            {
                const std::vector<float> pixel = PixelValues(x, y);
                // The tolerance is one step of an eight-bit channel, which leaves room for
                // rounding in the target.
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(pixel[c], expected[c], 1.0f / 255.0f)
                        << "pixel (" << x << ", " << y << ") channel " << c;
            }
        }
    }
}

// Follows each pixel through the whole chain at once: texel lookup, two stages, specular and fog.
// The expectation repeats these steps in that order, clamping between them.
TEST_F(ReferenceTextureStagesTest, ATexturedQuadShowsItsTexelsModulatedAndFogged)
{
    SetUpFixedFunction(8, 8);
    const D3DMATRIX projection = ScreenProjection();
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, kFactor);
    const std::vector<D3DCOLOR> texels = {0xFF2040C0u, 0x80C08040u, 0x40FFFFFFu, 0xFF000000u};
    BindTexture(0, 2, 2, texels);
    SetStage(0, Same(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE));
    // arg0 is the weight, here the diffuse alpha of 0.4 in every channel: the result is 0.4 of the
    // texture factor plus 0.6 of stage 0's result.
    SetStage(1, Same(D3DTOP_LERP, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE));
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRS_SPECULARENABLE, 1);
    // Vertex fog through the fixed-function pipeline: linear over the quad's depth of 0.5.
    device->SetRenderState(D3DRS_FOGENABLE, 1);
    device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(140), D3DFOG_LINEAR);
    // Render states are DWORDs, so the fog distances are passed as the bit patterns of their
    // floats, not as converted integers.
    device->SetRenderState(D3DRS_FOGSTART, FloatBits(0.0f));
    device->SetRenderState(D3DRS_FOGEND, FloatBits(2.0f));
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFF00FF00u);

    // u runs from 1/32 to 1 + 1/32 over the 8 pixels, so texel edges fall between centres.
    ASSERT_EQ(DrawFixed(D3DPT_TRIANGLESTRIP, 2, Quad(8.0f, 1.0f / 32.0f, 1.0f + 1.0f / 32.0f)), D3D_OK);
    const Sources s;
    // Linear fog is (end - depth) / (end - start), so (2 - 0.5) / (2 - 0) = 0.75 of the colour
    // remains and 0.25 comes from the fog colour.
    const float fog = (2.0f - 0.5f) / 2.0f;
    const Color fogColor = ColorValues(0xFF00FF00u);
    for (int y = 0; y < 8; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            // The texels are stored row by row, and each covers a block of 4 x 4 pixels. Pixel (5,
            // 2) takes index 0 + 1, the second texel.
            const Color t = ColorValues(texels[(y < 4 ? 0 : 2) + (x < 4 ? 0 : 1)]);
            Color expected;
            for (int c = 0; c < 4; ++c)
            {
                const float modulated = Saturate(t[c] * s.d[c]);
                float value = Saturate(s.d[3] * s.f[c] + (1 - s.d[3]) * modulated);
                // Specular comes before fog, and alpha takes part in neither. For the black texel,
                // the middle channel is 0.4 * 0.749 = 0.300 from the stages, 0.535 with specular,
                // then 0.75 * 0.535 + 0.25 = 0.651 after fog.
                if (c < 3)
                    value = fog * Saturate(value + s.s[c]) + (1 - fog) * fogColor[c];
                expected[c] = value;
            }
            const std::vector<float> pixel = PixelValues(x, y);
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(pixel[c], expected[c], 1.0f / 255.0f) << "pixel (" << x << ", " << y << ") channel " << c;
        }
    }
}

// Stage 0 reads an offset from a one-texel bump map and moves stage 1's lookup by it. Since every
// environment texel has its own colour, a wrong offset shows as a wrong colour.
TEST_F(ReferenceTextureStagesTest, BumpMappingMovesTheNextStagesCoordinatesAndScalesItsColour)
{
    SetUpFixedFunction(2, 2);
    const D3DMATRIX projection = ScreenProjection();
    device->SetTransform(D3DTS_PROJECTION, &projection);
    // Stage 1's environment: 4 x 4 texels, each its own colour, point sampled and wrapped.
    std::vector<D3DCOLOR> environment;
    // Pushed row by row, so texel (x, y) is at y * 4 + x, as the lookup below expects. The largest
    // channel values are 220, 240 and 200, so no channel spills into its neighbour when shifted.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            environment.push_back(0xC0000000u | static_cast<D3DCOLOR>(40 + 60 * x) << 16 |
                                  static_cast<D3DCOLOR>(30 + 70 * y) << 8 | static_cast<D3DCOLOR>(200 - 20 * (x + y)));
    BindTexture(1, 4, 4, environment);
    // Stage 0's bump map: one texel of (du, dv, luminance) in half floats, signed as bump maps are.
    IDirect3DTexture9* bumpMap = nullptr;
    // A half-float format can hold the negative du and dv of the rows, and a managed texture can
    // be locked again between draws.
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A16B16G16R16F, D3DPOOL_MANAGED, &bumpMap, nullptr), D3D_OK);
    textures.push_back(bumpMap);
    device->SetTexture(0, bumpMap);
    // Rewrites the one texel in place while the map stays bound to stage 0. With a single texel
    // there is no row pitch to follow.
    auto setBump = [&](float du, float dv, float luminance) {
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(bumpMap->LockRect(0, &locked, nullptr, 0), D3D_OK);
        const std::uint16_t texel[4] = {ReferenceHalfFromFloat(du), ReferenceHalfFromFloat(dv),
                                        ReferenceHalfFromFloat(luminance), ReferenceHalfFromFloat(1.0f)};
        std::memcpy(locked.pBits, texel, sizeof(texel));
        bumpMap->UnlockRect(0);
    };

    struct BumpRow
    {
        const char* name;
        DWORD op;
        float du, dv, luminance;
        float matrix[4]; // M00, M01, M10, M11
        float scale, offset;
    };
    // The full matrix row tells M01 from M10: u' = 0.375 + 0.25 + 0.25 = 0.875 and v' = 0.375 +
    // 0.5 - 0.25 = 0.625, texel (3, 2). With the two swapped, u' would stay at 0.375. New rows
    // must keep their offsets at multiples of 0.25.
    const BumpRow rows[] = {
        {"no offset from a zero matrix", kReferenceOpBumpEnvMap, 0.5f, -0.25f, 0.0f, {0, 0, 0, 0}, 0, 0},
        {"the identity moves by (du, dv)", kReferenceOpBumpEnvMap, 0.25f, 0.5f, 0.0f, {1, 0, 0, 1}, 0, 0},
        {"a full matrix mixes du and dv", kReferenceOpBumpEnvMap, 0.5f, -0.25f, 0.0f, {0.5f, 1.0f, -1.0f, 1.0f}, 0, 0},
        {"negative offsets wrap", kReferenceOpBumpEnvMap, -0.5f, -0.75f, 0.0f, {1, 0, 0, 1}, 0, 0},
        {"luminance scales the colour", kReferenceOpBumpEnvMapLuminance, 0.25f, 0.0f, 0.5f, {1, 0, 0, 1}, 0.8f, 0.2f},
        {"luminance saturates above 1", kReferenceOpBumpEnvMapLuminance, 0.0f, 0.25f, 1.0f, {1, 0, 0, 1}, 2.0f, 0.5f},
        {"luminance saturates below 0", kReferenceOpBumpEnvMapLuminance, 0.0f, 0.0f, 1.0f, {1, 0, 0, 1}, -1.0f, 0.25f},
    };
    // Stage 0 bumps (its alpha passes the diffuse alpha on); stage 1 modulates its texture by
    // CURRENT, which the bump stage left as the diffuse colour.
    SetStage(0, {kReferenceOpBumpEnvMap, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
                 D3DTA_DIFFUSE, D3DTA_DIFFUSE});
    SetStage(1, {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE,
                 D3DTA_CURRENT, D3DTA_CURRENT});
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    // Every pixel reads (u, v) = (0.375, 0.375), texel (1, 1)'s centre, before the offset;
    // the rows' offsets are whole texels, so the coordinates stay at centres.
    const std::vector<FixedTestVertex> quad = Quad(2.0f, 0.375f, 0.375f);
    const Color diffuse = ColorValues(kDiffuse);
    for (const BumpRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        setBump(row.du, row.dv, row.luminance);
        // Only the colour operation changes between rows; the arguments and the alpha operation
        // set before the loop stay in force.
        device->SetTextureStageState(0, D3DTSS_COLOROP, row.op);
        const D3DTEXTURESTAGESTATETYPE matrix[4] = {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01, D3DTSS_BUMPENVMAT10,
                                                    D3DTSS_BUMPENVMAT11};
        for (int k = 0; k < 4; ++k)
            device->SetTextureStageState(0, matrix[k], FloatBits(row.matrix[k]));
        device->SetTextureStageState(0, D3DTSS_BUMPENVLSCALE, FloatBits(row.scale));
        device->SetTextureStageState(0, D3DTSS_BUMPENVLOFFSET, FloatBits(row.offset));
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        ASSERT_EQ(DrawFixed(D3DPT_TRIANGLESTRIP, 2, quad), D3D_OK);

        // u' = u + M00 du + M10 dv, v' = v + M01 du + M11 dv, wrapped onto the 4 x 4 texels.
        const float u = 0.375f + row.matrix[0] * row.du + row.matrix[2] * row.dv;
        const float v = 0.375f + row.matrix[1] * row.du + row.matrix[3] * row.dv;
        // Subtracting the floor wraps negative coordinates as well: u = -0.125 becomes 0.875 and
        // selects column 3, where a plain cast would truncate towards zero.
        const int tx = static_cast<int>(std::floor((u - std::floor(u)) * 4.0f));
        const int ty = static_cast<int>(std::floor((v - std::floor(v)) * 4.0f));
        const Color texel = ColorValues(environment[ty * 4 + tx]);
        // The luminance rows give 0.5 * 0.8 + 0.2 = 0.6, then 2.5 clamped to 1 and -0.75 clamped
        // to 0. The plain rows have zero luminance, scale and offset, so applying luminance there
        // would turn the colour black.
        const float luminance =
            row.op == kReferenceOpBumpEnvMapLuminance ? Saturate(row.luminance * row.scale + row.offset) : 1.0f;
        for (int y = 0; y < 2; ++y)
        {
            for (int x = 0; x < 2; ++x)
            {
                const std::vector<float> pixel = PixelValues(x, y);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(pixel[c], texel[c] * luminance * diffuse[c], 1.0f / 255.0f)
                        << "pixel (" << x << ", " << y << ") channel " << c << " texel " << tx << ", " << ty;
                // Alpha is checked apart because luminance scales only the colour: even in the row
                // where the colour goes to 0, alpha stays at 192/255 * 0.4, about 0.301.
                EXPECT_NEAR(pixel[3], texel[3] * diffuse[3], 1.0f / 255.0f) << "pixel (" << x << ", " << y << ") alpha";
            }
        }
    }
}
