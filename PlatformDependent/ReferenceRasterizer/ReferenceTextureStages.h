#pragma once
// Direct3D 9's texture stages, the pixel stage of draws without a pixel program: up to
// eight stages, each combining its arguments (DIFFUSE, CURRENT, TEXTURE, TFACTOR, SPECULAR,
// TEMP, CONSTANT, with COMPLEMENT and ALPHAREPLICATE) by its COLOROP and ALPHAOP into
// CURRENT or TEMP (RESULTARG), stopping at the first stage whose COLOROP is DISABLE; then
// the specular colour added when SPECULARENABLE is on. A bump-mapping stage (BUMPENVMAP,
// BUMPENVMAPLUMINANCE) reads its texture as (du, dv, luminance): the next stage fetches at
// its coordinates moved by BUMPENVMAT x (du, dv), and with luminance its texture colour is
// scaled by luminance x BUMPENVLSCALE + BUMPENVLOFFSET (saturated); the bump stage itself
// passes CURRENT's colour on.

#include "PlatformDependent/ReferenceRasterizer/ReferenceFixedVertex.h"
#include "PlatformDependent/Win/d3d9api/D3D9Types.h"

struct ReferenceDrawState;

// The texture operations past D3DTEXTUREOP's named ones, by Direct3D 9's numbers.
enum ReferenceTextureOp : DWORD
{
    kReferenceOpAddSmooth = 11,
    kReferenceOpBlendDiffuseAlpha = 12,
    kReferenceOpBlendTextureAlpha = 13,
    kReferenceOpBlendFactorAlpha = 14,
    kReferenceOpBlendTextureAlphaPM = 15,
    kReferenceOpBlendCurrentAlpha = 16,
    kReferenceOpPremodulate = 17,
    kReferenceOpModulateAlphaAddColor = 18,
    kReferenceOpModulateColorAddAlpha = 19,
    kReferenceOpModulateInvAlphaAddColor = 20,
    kReferenceOpModulateInvColorAddAlpha = 21,
    kReferenceOpBumpEnvMap = 22,
    kReferenceOpBumpEnvMapLuminance = 23,
};
// The stage's own constant colour (D3DTSS_CONSTANT) as an argument.
constexpr DWORD kReferenceArgConstant = 0x6;
constexpr DWORD kReferenceArgSelectMask = 0xF;

// The values one operation reads besides its arguments: the alphas the blend operations
// take (interpolated diffuse, this stage's texture, TFACTOR, CURRENT).
struct ReferenceStageInputs
{
    float diffuseAlpha = 0.0f;
    float textureAlpha = 0.0f;
    float factorAlpha = 0.0f;
    float currentAlpha = 0.0f;
};

// One colour operation on RGBA arguments (modifiers applied): writes red, green and blue,
// and alpha too for DOTPRODUCT3, which replicates its result into all four. Unsaturated.
void ReferenceColorOperation(DWORD op, const float arg0[4], const float arg1[4], const float arg2[4],
                             const ReferenceStageInputs& inputs, float out[4]);
// One alpha operation on the arguments' alphas. Unsaturated.
float ReferenceAlphaOperation(DWORD op, float arg0, float arg1, float arg2, const ReferenceStageInputs& inputs);

// What the stages read at one pixel: the interpolated colours and coordinate sets.
struct ReferenceStagePixel
{
    const float* diffuse;
    const float* specular;
    // Eight sets of four coordinates, the set each stage reads.
    const float* texcoords;
};

class ReferenceTextureStages
{
public:
    // Prepares a draw: the stages in use and whether any reads a texture. `fixedVertices`
    // tells that stage s's coordinates sit in set s (the fixed-function vertex pipeline put
    // them there); after a vertex program the stage reads the set its TEXCOORDINDEX names.
    void Begin(const ReferenceDrawState& state, bool fixedVertices);
    // Whether a stage fetches from a bound texture, so that fetches need the pixel's quad.
    bool ReadsTextures() const { return m_ReadsTextures; }

    // The colour of one pixel; fetch(sampler, coordinates[4], out[4]) samples a texture.
    template <class Fetch>
    void Run(const ReferenceDrawState& state, const ReferenceStagePixel& pixel, Fetch&& fetch, float out[4]) const
    {
        float current[4] = {pixel.diffuse[0], pixel.diffuse[1], pixel.diffuse[2], pixel.diffuse[3]};
        float temp[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        Carry carry;
        for (int stage = 0; stage < m_Stages; ++stage)
        {
            // A stage without a texture reads TEXTURE as opaque white.
            float texture[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            if (m_StageReadsTexture[stage] && HasTexture(state, stage))
            {
                float coordinates[4];
                StageCoordinates(state, pixel, stage, carry.offset, coordinates);
                fetch(stage, coordinates, texture);
            }
            Combine(state, stage, pixel, texture, carry, current, temp);
        }
        Finish(state, pixel, current, out);
    }

    // The coordinates Run would fetch at, in its order: record(sampler, coordinates[4]) for
    // each stage that fetches. Valid while no stage's coordinates depend on another's texture.
    template <class Record>
    void FetchCoordinates(const ReferenceDrawState& state, const ReferenceStagePixel& pixel, Record&& record) const
    {
        for (int stage = 0; stage < m_Stages; ++stage)
        {
            if (m_StageReadsTexture[stage] && HasTexture(state, stage))
            {
                // No stage is moved by a bump-mapping stage here: those depend on a texture.
                constexpr float kNoOffset[2] = {0.0f, 0.0f};
                float coordinates[4];
                StageCoordinates(state, pixel, stage, kNoOffset, coordinates);
                record(stage, coordinates);
            }
        }
    }

private:
    // What one stage hands the next stage's texture: a PREMODULATE stage's result to multiply
    // it by, a bump-mapping stage's coordinate offset and luminance. Reset after each stage.
    struct Carry
    {
        float premodulate[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        float offset[2] = {0.0f, 0.0f};
        float luminance = 1.0f;
    };
    static bool HasTexture(const ReferenceDrawState& state, int stage);
    // The stage's texture coordinates, a projected stage's divided by their fourth, then
    // moved by the offset a bump-mapping stage before it gave.
    void StageCoordinates(const ReferenceDrawState& state, const ReferenceStagePixel& pixel, int stage,
                          const float offset[2], float out[4]) const;
    // Runs one stage into CURRENT or TEMP, its texture first taking what the stage before
    // carried, and leaves in `carry` what this stage hands the next.
    void Combine(const ReferenceDrawState& state, int stage, const ReferenceStagePixel& pixel, float texture[4],
                 Carry& carry, float current[4], float temp[4]) const;
    // The specular sum.
    void Finish(const ReferenceDrawState& state, const ReferenceStagePixel& pixel, const float current[4],
                float out[4]) const;

    int m_Stages = 0;
    bool m_ReadsTextures = false;
    bool m_FixedVertices = false;
    bool m_StageReadsTexture[kReferenceStages] = {};
};
