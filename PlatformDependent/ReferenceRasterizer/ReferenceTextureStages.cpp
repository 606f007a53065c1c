/*
 * Runs Direct3D 9's texture stage cascade for a pixel on the CPU. Begin scans the stage states
 * once per draw and settles how many stages run and which of them read a texture; it has to come
 * first, because StageCoordinates depends on the vertex mode it stores. For a stage,
 * StageCoordinates gives the place to sample, and Combine folds the sampled texel into the CURRENT
 * or TEMP register. Stages must be combined in ascending order, since a Carry takes bump offsets,
 * luminance and premodulation from one stage to the next. Finish then adds specular to the final
 * CURRENT value.
 */
#include "PlatformDependent/ReferenceRasterizer/ReferenceTextureStages.h"

#include "PlatformDependent/ReferenceRasterizer/ReferenceRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// D3DCOLOR packs alpha in the top byte, then red, green and blue, while the arrays here run red,
// green, blue, alpha. 0xFF804020 gives about (0.502, 0.251, 0.125, 1).
void StageColorOf(D3DCOLOR color, float out[4])
{
    out[0] = ((color >> 16) & 0xFF) / 255.0f;
    out[1] = ((color >> 8) & 0xFF) / 255.0f;
    out[2] = (color & 0xFF) / 255.0f;
    out[3] = (color >> 24) / 255.0f;
}

float StageSaturate(float value)
{
    // std::clamp hands a NaN back unchanged because its comparisons all fail, so NaN is caught
    // first and becomes 0. Infinities clamp normally.
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

// Operations that read a third argument (ARG0).
bool StageOpReadsArg0(DWORD op)
{
    return op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP;
}

// Operations that read this stage's texture alpha whatever their arguments.
bool StageOpReadsTextureAlpha(DWORD op)
{
    return op == kReferenceOpBlendTextureAlpha || op == kReferenceOpBlendTextureAlphaPM;
}

bool StageOpIsBump(DWORD op)
{
    return op == kReferenceOpBumpEnvMap || op == kReferenceOpBumpEnvMapLuminance;
}

// A float stage state (the bump-mapping matrix, scale and offset); not a number reads as 0.
float StageStateFloat(const DWORD* stageStates, DWORD type)
{
    float value;
    // The state array holds the float's bit pattern in a DWORD; copying the bytes recovers it
    // without a numeric conversion or an aliasing violation.
    std::memcpy(&value, &stageStates[type], sizeof(value));
    return std::isfinite(value) ? value : 0.0f;
}

// Unlike StageSaturate this keeps the range, so negative bump deltas survive and only NaN and
// infinities become 0.
float StageFinite(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// The value of one channel c (0-2 colour, 3 alpha) of one operation; a1 and a2 are whole
// arguments, so that the operations reading an argument's alpha find it.
float StageChannel(DWORD op, int c, const float arg0[4], const float a1[4], const float a2[4],
                   const ReferenceStageInputs& inputs)
{
    // Results are left unclamped here and may leave [0, 1]; Combine saturates them when it writes
    // the register.
    const float x = a1[c], y = a2[c];
    switch (op)
    {
        case D3DTOP_SELECTARG1: return x;
        case D3DTOP_SELECTARG2: return y;
        case D3DTOP_MODULATE: return x * y;
        case D3DTOP_MODULATE2X: return 2.0f * x * y;
        case D3DTOP_MODULATE4X: return 4.0f * x * y;
        case D3DTOP_ADD: return x + y;
        // The bias makes 0.5 the neutral value of an argument: 0.75 + 0.5 - 0.5 stays 0.75, and
        // anything below 0.5 darkens.
        case D3DTOP_ADDSIGNED: return x + y - 0.5f;
        case D3DTOP_ADDSIGNED2X: return 2.0f * (x + y - 0.5f);
        case D3DTOP_SUBTRACT: return x - y;
        // For arguments within [0, 1] the sum cannot exceed 1: 0.5 and 0.5 give 0.75.
        case kReferenceOpAddSmooth: return x + y - x * y;
        case kReferenceOpBlendDiffuseAlpha: return x * inputs.diffuseAlpha + y * (1.0f - inputs.diffuseAlpha);
        case kReferenceOpBlendTextureAlpha: return x * inputs.textureAlpha + y * (1.0f - inputs.textureAlpha);
        case kReferenceOpBlendFactorAlpha: return x * inputs.factorAlpha + y * (1.0f - inputs.factorAlpha);
        case kReferenceOpBlendCurrentAlpha: return x * inputs.currentAlpha + y * (1.0f - inputs.currentAlpha);
        // The first argument is not scaled by the texture alpha, as its colour is expected to be
        // multiplied by it already.
        case kReferenceOpBlendTextureAlphaPM: return x + y * (1.0f - inputs.textureAlpha);
        // The stage passes its first argument on; the next stage's texture is multiplied by it.
        case kReferenceOpPremodulate: return x;
        case kReferenceOpModulateAlphaAddColor: return x + a1[3] * y;
        case kReferenceOpModulateColorAddAlpha: return x * y + a1[3];
        case kReferenceOpModulateInvAlphaAddColor: return x + (1.0f - a1[3]) * y;
        case kReferenceOpModulateInvColorAddAlpha: return (1.0f - x) * y + a1[3];
        case D3DTOP_DOTPRODUCT3:
            // Each argument stores a signed vector biased by 0.5, and the factor 4 undoes the
            // halving of both. (1, 0.5, 0.5) with itself gives 4 * 0.25 = 1. The result does not
            // depend on c, so all colour channels get the same value.
            return 4.0f * ((a1[0] - 0.5f) * (a2[0] - 0.5f) + (a1[1] - 0.5f) * (a2[1] - 0.5f) +
                           (a1[2] - 0.5f) * (a2[2] - 0.5f));
        case D3DTOP_MULTIPLYADD: return arg0[c] + x * y;
        // ARG0 is the weight of the first argument: 0.25 with x = 1 and y = 0 gives 0.25.
        case D3DTOP_LERP: return arg0[c] * x + (1.0f - arg0[c]) * y;
        // Bump mapping acts on the next stage's fetch; the stages pass CURRENT on instead
        // of calling this.
        default: return x;
    }
}
} // namespace

// Alpha is written only for DOTPRODUCT3, which replicates its scalar into all four channels. For
// other operations out[3] is left untouched and the caller must fill it.
void ReferenceColorOperation(DWORD op, const float arg0[4], const float arg1[4], const float arg2[4],
                             const ReferenceStageInputs& inputs, float out[4])
{
    for (int c = 0; c < 3; ++c)
        out[c] = StageChannel(op, c, arg0, arg1, arg2, inputs);
    if (op == D3DTOP_DOTPRODUCT3)
        out[3] = out[0];
}

float ReferenceAlphaOperation(DWORD op, float arg0, float arg1, float arg2, const ReferenceStageInputs& inputs)
{
    // Alpha arguments are single values: every channel of the three holds them.
    const float a0[4] = {arg0, arg0, arg0, arg0}, a1[4] = {arg1, arg1, arg1, arg1}, a2[4] = {arg2, arg2, arg2, arg2};
    return StageChannel(op, 3, a0, a1, a2, inputs);
}

void ReferenceTextureStages::Begin(const ReferenceDrawState& state, bool fixedVertices)
{
    m_FixedVertices = fixedVertices;
    // Reset before the early return, so a draw without stage states runs no stages and keeps
    // nothing from the previous draw.
    m_Stages = 0;
    m_ReadsTextures = false;
    if (state.stageStates == nullptr)
        return;
    for (int stage = 0; stage < kReferenceStages; ++stage)
    {
        const DWORD* stageStates = state.stageStates[stage];
        const DWORD colorOp = stageStates[D3DTSS_COLOROP];
        // The first disabled colour operation ends the cascade: later stages are ignored even if
        // they are enabled. Entries of m_StageReadsTexture from m_Stages on are therefore not
        // refreshed and must not be read.
        if (colorOp == D3DTOP_DISABLE)
            break;
        // Masking to the source selector makes a complemented or alpha-replicated texture argument
        // count as a read too.
        auto reads = [&](DWORD argState) {
            return (stageStates[argState] & kReferenceArgSelectMask) == D3DTA_TEXTURE;
        };
        const DWORD alphaOp = stageStates[D3DTSS_ALPHAOP];
        bool texture = reads(D3DTSS_COLORARG1) || reads(D3DTSS_COLORARG2) ||
                       (StageOpReadsArg0(colorOp) && reads(D3DTSS_COLORARG0)) || StageOpReadsTextureAlpha(colorOp) ||
                       StageOpIsBump(colorOp);
        if (alphaOp != D3DTOP_DISABLE)
        {
            texture = texture || reads(D3DTSS_ALPHAARG1) || reads(D3DTSS_ALPHAARG2) ||
                      (StageOpReadsArg0(alphaOp) && reads(D3DTSS_ALPHAARG0)) || StageOpReadsTextureAlpha(alphaOp);
        }
        // A stage after PREMODULATE modulates its texture, so it fetches it.
        if (stage > 0 && state.stageStates[stage - 1][D3DTSS_COLOROP] == kReferenceOpPremodulate)
            texture = true;
        m_StageReadsTexture[stage] = texture;
        // The per-stage flag records that the operations want a texture, bound or not; the
        // draw-wide flag also requires one to be bound.
        m_ReadsTextures = m_ReadsTextures || (texture && state.textures[stage] != nullptr);
        m_Stages = stage + 1;
    }
}

bool ReferenceTextureStages::HasTexture(const ReferenceDrawState& state, int stage)
{
    return state.textures[stage] != nullptr;
}

void ReferenceTextureStages::StageCoordinates(const ReferenceDrawState& state, const ReferenceStagePixel& pixel,
                                              int stage, const float offset[2], float out[4]) const
{
    const DWORD* stageStates = state.stageStates[stage];
    // Fixed-function vertices have their coordinates laid out by stage, so the index state is not
    // consulted. Otherwise the low three bits pick one of eight sets, dropping the coordinate
    // generation flags held in the high bits; set 2 starts at texcoords + 8.
    const int set = m_FixedVertices ? stage : static_cast<int>(stageStates[D3DTSS_TEXCOORDINDEX] & 7);
    const float* in = pixel.texcoords + 4 * set;
    std::copy(in, in + 4, out);
    if ((stageStates[D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED) != 0)
    {
        // The divisor and the dividends come from the untouched input: (2, 4, 0, 2) becomes (1, 2,
        // 0, 1).
        const float q = in[3];
        for (int c = 0; c < 3; ++c)
            out[c] = in[c] / q;
        out[3] = 1.0f;
    }
    // The bump offset is added after the projection, so it is not divided by q.
    out[0] += offset[0], out[1] += offset[1];
    // A divisor of zero leaves coordinates that no texel answers: read the first instead.
    for (int c = 0; c < 4; ++c)
        out[c] = std::isfinite(out[c]) ? out[c] : 0.0f;
}

void ReferenceTextureStages::Combine(const ReferenceDrawState& state, int stage, const ReferenceStagePixel& pixel,
                                     float texture[4], Carry& carry, float current[4], float temp[4]) const
{
    const DWORD* stageStates = state.stageStates[stage];
    const DWORD* renderStates = state.renderStates;
    // The previous stage's effects are applied to the texel in place before anything reads it, so
    // texture arguments and the texture alpha used for blending both see the scaled values.
    for (int c = 0; c < 4; ++c)
        texture[c] *= carry.premodulate[c];
    // Luminance scales colour only; the texel's alpha keeps its value.
    for (int c = 0; c < 3; ++c)
        texture[c] *= carry.luminance;
    // What was carried in is used up by now. Resetting it limits each effect to a single stage,
    // and whatever is written to it below is meant for the next one.
    carry = Carry();
    float* premodulate = carry.premodulate;
    float factor[4], constant[4];
    StageColorOf(renderStates[D3DRS_TEXTUREFACTOR], factor);
    StageColorOf(stageStates[D3DTSS_CONSTANT], constant);

    // An argument's RGBA value: its source, then ALPHAREPLICATE and COMPLEMENT.
    auto argument = [&](DWORD arg, float value[4]) {
        const float* source = current;
        switch (arg & kReferenceArgSelectMask)
        {
            case D3DTA_DIFFUSE: source = pixel.diffuse; break;
            case D3DTA_CURRENT: source = current; break;
            case D3DTA_TEXTURE: source = texture; break;
            case D3DTA_TFACTOR: source = factor; break;
            case D3DTA_SPECULAR: source = pixel.specular; break;
            case D3DTA_TEMP: source = temp; break;
            case kReferenceArgConstant: source = constant; break;
            default: break;
        }
        // Replication comes before the complement, so with both flags a source alpha of 0.25
        // yields 0.75 in every channel.
        for (int c = 0; c < 4; ++c)
            value[c] = (arg & D3DTA_ALPHAREPLICATE) != 0 ? source[3] : source[c];
        if ((arg & D3DTA_COMPLEMENT) != 0)
        {
            for (int c = 0; c < 4; ++c)
                value[c] = 1.0f - value[c];
        }
    };
    ReferenceStageInputs inputs;
    inputs.diffuseAlpha = pixel.diffuse[3];
    inputs.textureAlpha = texture[3];
    inputs.factorAlpha = factor[3];
    inputs.currentAlpha = current[3];

    const DWORD colorOp = stageStates[D3DTSS_COLOROP];
    float arg0[4], arg1[4], arg2[4], result[4];
    if (StageOpIsBump(colorOp))
    {
        // The texture holds (du, dv, luminance); the matrix turns (du, dv) into the offset of
        // the next stage's coordinates: u' = u + M00 du + M10 dv, v' = v + M01 du + M11 dv.
        const float du = StageFinite(texture[0]), dv = StageFinite(texture[1]);
        // With M00 = 0.1, M10 = 0 and du = 0.5 the offset in u is 0.05.
        carry.offset[0] = StageStateFloat(stageStates, D3DTSS_BUMPENVMAT00) * du +
                          StageStateFloat(stageStates, D3DTSS_BUMPENVMAT10) * dv;
        carry.offset[1] = StageStateFloat(stageStates, D3DTSS_BUMPENVMAT01) * du +
                          StageStateFloat(stageStates, D3DTSS_BUMPENVMAT11) * dv;
        if (colorOp == kReferenceOpBumpEnvMapLuminance)
        {
            // A texel luminance of 0.5 with scale 1 and offset 0.25 gives 0.75, which multiplies
            // the next stage's texture colour.
            carry.luminance = StageSaturate(StageFinite(texture[2]) * StageStateFloat(stageStates, D3DTSS_BUMPENVLSCALE) +
                                            StageStateFloat(stageStates, D3DTSS_BUMPENVLOFFSET));
        }
        std::copy(current, current + 3, result);
    }
    else
    {
        argument(stageStates[D3DTSS_COLORARG0], arg0);
        argument(stageStates[D3DTSS_COLORARG1], arg1);
        argument(stageStates[D3DTSS_COLORARG2], arg2);
        ReferenceColorOperation(colorOp, arg0, arg1, arg2, inputs, result);
    }
    if (colorOp == kReferenceOpPremodulate)
        std::copy(result, result + 3, premodulate);
    const DWORD alphaOp = stageStates[D3DTSS_ALPHAOP];
    // DOTPRODUCT3 has already filled result[3], so this stage's alpha operation is skipped
    // entirely.
    if (colorOp != D3DTOP_DOTPRODUCT3)
    {
        // A disabled alpha operation under an enabled colour one keeps CURRENT's alpha, and so
        // do the bump-mapping operations, which have no alpha of their own.
        result[3] = current[3];
        if (alphaOp != D3DTOP_DISABLE && !StageOpIsBump(alphaOp))
        {
            argument(stageStates[D3DTSS_ALPHAARG0], arg0);
            argument(stageStates[D3DTSS_ALPHAARG1], arg1);
            argument(stageStates[D3DTSS_ALPHAARG2], arg2);
            result[3] = ReferenceAlphaOperation(alphaOp, arg0[3], arg1[3], arg2[3], inputs);
            if (alphaOp == kReferenceOpPremodulate)
                premodulate[3] = result[3];
        }
    }
    // Stage results are fixed-point colours: each saturates to [0, 1].
    float* destination = stageStates[D3DTSS_RESULTARG] == D3DTA_TEMP ? temp : current;
    // The result is built in a local array and stored last, because the arguments may read the
    // same register that is written. Any result argument other than TEMP goes to CURRENT, and the
    // register not chosen keeps its value for later stages.
    for (int c = 0; c < 4; ++c)
        destination[c] = StageSaturate(result[c]);
}

void ReferenceTextureStages::Finish(const ReferenceDrawState& state, const ReferenceStagePixel& pixel,
                                    const float current[4], float out[4]) const
{
    std::copy(current, current + 4, out);
    // Specular is added after the whole cascade and to colour only: 0.8 + 0.5 saturates to 1,
    // while alpha passes through unchanged.
    if (state.renderStates[D3DRS_SPECULARENABLE] != 0)
    {
        for (int c = 0; c < 3; ++c)
            out[c] = StageSaturate(out[c] + pixel.specular[c]);
    }
}
