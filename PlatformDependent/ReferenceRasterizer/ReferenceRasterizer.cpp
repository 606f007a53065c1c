#include "PlatformDependent/ReferenceRasterizer/ReferenceRasterizer.h"

#include "PlatformDependent/ReferenceRasterizer/ReferenceClipper.h"
#include "PlatformDependent/ReferenceRasterizer/ReferenceOutput.h"
#include "PlatformDependent/ReferenceRasterizer/ReferenceVertexFetch.h"
#include "Runtime/Math/FloatLanes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace
{
// Screen positions snap to 1/256 pixel before the edge functions, which then are exact
// integers: the guard band keeps coordinates below 2^23 in these units, products below 2^47.
constexpr int kReferenceSubPixelBits = 8;
constexpr std::int64_t kReferenceSubPixelScale = std::int64_t(1) << kReferenceSubPixelBits;
// The vertex cache covers index ranges up to this many vertices; larger ranges shade each
// use of a vertex.
constexpr std::int64_t kReferenceMaxCachedRange = 1 << 20;
// D3DSHADEMODE's flat shading: colours from the first vertex of each primitive.
constexpr DWORD kReferenceShadeFlat = 1;

float ReferenceStateFloat(const DWORD* states, DWORD state)
{
    float value;
    std::memcpy(&value, &states[state], sizeof(value));
    return value;
}

void ReferenceColorOf(D3DCOLOR color, float out[4])
{
    out[0] = ((color >> 16) & 0xFF) / 255.0f;
    out[1] = ((color >> 8) & 0xFF) / 255.0f;
    out[2] = (color & 0xFF) / 255.0f;
    out[3] = (color >> 24) / 255.0f;
}

std::int64_t ReferenceFloorDiv(std::int64_t value, std::int64_t divisor)
{
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

// Adds the clock ticks of its own lifetime to a stage's sum when timing is on.
class ReferenceStageClock
{
public:
    ReferenceStageClock(bool on, std::uint64_t& sum) : m_Sum(on ? &sum : nullptr), m_Start(on ? Ticks() : 0) {}
    ~ReferenceStageClock()
    {
        if (m_Sum != nullptr)
            *m_Sum += Ticks() - m_Start;
    }
    ReferenceStageClock(const ReferenceStageClock&) = delete;
    ReferenceStageClock& operator=(const ReferenceStageClock&) = delete;

    // The time-stamp counter where there is one (a few cycles to read), else the steady
    // clock's nanoseconds. The compiler's built-in reads it: the intrinsics header would push
    // and pop the compiler's options, and with the sanitized tree's precompiled header the
    // options popped are the header's, not this library's own (see CMakeLists.txt).
    static std::uint64_t Ticks()
    {
#if defined(__x86_64__) || defined(__i386__)
        return __builtin_ia32_rdtsc();
#else
        return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
    }

private:
    std::uint64_t* m_Sum;
    std::uint64_t m_Start;
};

// Adds the steady clock's nanoseconds of its own lifetime to a sum when timing is on.
class ReferenceDrawClock
{
public:
    ReferenceDrawClock(bool on, std::uint64_t& sum)
        : m_Sum(on ? &sum : nullptr), m_Start(on ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point())
    {
    }
    ~ReferenceDrawClock()
    {
        if (m_Sum != nullptr)
            *m_Sum += static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_Start).count());
    }
    ReferenceDrawClock(const ReferenceDrawClock&) = delete;
    ReferenceDrawClock& operator=(const ReferenceDrawClock&) = delete;

private:
    std::uint64_t* m_Sum;
    std::chrono::steady_clock::time_point m_Start;
};

// Whether a stage's texture coordinates may depend on an earlier stage's texture (the bump
// mapping operations perturb the next stage's coordinates).
bool ReferenceStageFetchesDependOnValues(const ReferenceDrawState& state)
{
    for (int stage = 0; stage < kReferenceStages; ++stage)
    {
        const DWORD colorOp = state.stageStates[stage][D3DTSS_COLOROP];
        if (colorOp == D3DTOP_DISABLE)
            return false;
        if (colorOp == kReferenceOpBumpEnvMap || colorOp == kReferenceOpBumpEnvMapLuminance)
            return true;
    }
    return false;
}

// The texture units whose coordinates a 1.1 pixel shader reads divided by their fourth
// component: those whose stage asks for projected coordinates (later versions ignore the
// stage flag and divide in the fetch instruction).
unsigned ReferenceProjectedUnits(const ReferenceDrawState& state)
{
    if (state.pixelProgram == nullptr || state.stageStates == nullptr ||
        !state.pixelProgram->GetTraits().pixelVersion1)
        return 0;
    unsigned units = 0;
    for (int stage = 0; stage < kReferenceStages; ++stage)
    {
        if ((state.stageStates[stage][D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED) != 0)
            units |= 1u << stage;
    }
    return units;
}
} // namespace

// The pixels a draw may touch, half open: the viewport, the scissor and the surfaces.
struct ReferenceRasterizer::PixelArea
{
    int left, top, right, bottom;
};

bool ReferenceRasterizer::ShadeVertex(const ReferenceDrawState& state, std::int64_t index, ReferenceVertex& out)
{
    const ReferenceStageClock clock(m_StageTiming, m_StageTimes.vertexTicks);
    if (state.vertexProgram == nullptr)
    {
        ++m_Counters.verticesShaded;
        m_FixedVertex.Shade(state, index, out);
        return true;
    }
    ReferenceProgramRun& run = state.vertexProgram->GetRun();
    std::memset(run.inputs, 0, sizeof(run.inputs));
    for (const VertexInput& vertexInput : m_VertexInputs)
    {
        const D3DVERTEXELEMENT9& element = *vertexInput.element;
        float* input = run.inputs[vertexInput.input];
        const std::int64_t at = index * state.stride + element.Offset;
        const UINT size = ReferenceDeclTypeSize(element.Type);
        // Vertices past the stream's end read as an element of zeros.
        if (index < 0 || at < 0 || static_cast<std::size_t>(at) + size > state.vertexBytes)
            input[0] = input[1] = input[2] = 0.0f, input[3] = 1.0f;
        else
            FetchReferenceVertexElement(state.vertices + at, element.Type, input);
    }
    run.written = 0;
    run.killed = false;
    ++m_Counters.verticesShaded;
    if (!state.vertexProgram->Run() || (run.written & 1) == 0)
    {
        out.position[0] = out.position[1] = out.position[2] = out.position[3] = NAN;
        return false;
    }
    std::memcpy(out.position, run.position, sizeof(out.position));
    // Colours leave the vertex stage clamped to [0, 1]; so does the fog factor, which
    // is 1 (no fog) when the program does not write it.
    for (int c = 0; c < 4; ++c)
    {
        out.attributes[kReferenceDiffuse + c] = std::clamp(run.colors[0][c], 0.0f, 1.0f);
        out.attributes[kReferenceSpecular + c] = std::clamp(run.colors[1][c], 0.0f, 1.0f);
    }
    std::memcpy(out.attributes + kReferenceTexcoords, run.texcoords, sizeof(run.texcoords));
    out.attributes[kReferenceFog] = (run.written & 2) != 0 ? std::clamp(run.fog, 0.0f, 1.0f) : 1.0f;
    out.pointSize = (run.written & 4) != 0 ? run.pointSize : 0.0f;
    return true;
}

void ReferenceRasterizer::PrepareVertexInputs(const ReferenceDrawState& state)
{
    // Each input the program declares, in its order, with every stream-0 element of the
    // declaration that matches its usage (a later one overwriting an earlier one).
    m_VertexInputs.clear();
    for (const ReferenceProgramInput& input : state.vertexProgram->GetTraits().inputs)
    {
        for (const D3DVERTEXELEMENT9& element : *state.declaration)
        {
            if (element.Usage == input.usage && element.UsageIndex == input.usageIndex && element.Stream == 0)
                m_VertexInputs.push_back({input.input, &element});
        }
    }
}

void ReferenceRasterizer::PrepareInterpolation(const ReferenceDrawState& state)
{
    // Of the colours, both for the texture stages and those a pixel program names; the fog
    // factor where fog comes from the vertices; of the texture coordinate sets, those the
    // pixel program names (all of them if it indexes them) or those the texture stages read.
    unsigned sets = 0;
    unsigned colors = 3;
    if (state.pixelProgram != nullptr)
    {
        const ReferenceProgramTraits& traits = state.pixelProgram->GetTraits();
        sets = traits.textureSets;
        colors = traits.colors;
        m_ProgramSetCount = 0;
        for (int set = 0; set < 8; ++set)
        {
            if ((sets & (1u << set)) != 0)
                m_ProgramSets[m_ProgramSetCount++] = set;
        }
    }
    else if (state.stageStates != nullptr)
    {
        for (int stage = 0; stage < kReferenceStages; ++stage)
        {
            const DWORD* stageStates = state.stageStates[stage];
            if (stageStates[D3DTSS_COLOROP] == D3DTOP_DISABLE)
                break;
            sets |= 1u << stage | 1u << (stageStates[D3DTSS_TEXCOORDINDEX] & 7);
        }
        if (ReferenceStageFetchesDependOnValues(state))
            sets = 0xFF;
    }
    const DWORD* states = state.renderStates;
    m_TableFog = states[D3DRS_FOGENABLE] != 0 && states[D3DRS_FOGTABLEMODE] != D3DFOG_NONE;
    const bool vertexFog = states[D3DRS_FOGENABLE] != 0 && !m_TableFog;
    m_InterpolatedCount = 0;
    for (int c = 0; c < kReferenceAttributes; ++c)
    {
        bool read = false;
        if (c < kReferenceTexcoords)
            read = (colors & (1u << (c / 4))) != 0;
        else if (c < kReferenceFog)
            read = (sets & (1u << ((c - kReferenceTexcoords) / 4))) != 0;
        else
            read = vertexFog;
        if (read)
            m_Interpolated[m_InterpolatedCount++] = c;
    }
    // Colours and texture coordinate sets are read whole, so the attributes form groups.
    m_InterpolatedGroupCount = 0;
    m_InterpolatedFog = false;
    for (int k = 0; k < m_InterpolatedCount; ++k)
    {
        const int c = m_Interpolated[k];
        if (c == kReferenceFog)
            m_InterpolatedFog = true;
        else if (c % 4 == 0)
            m_InterpolatedGroups[m_InterpolatedGroupCount++] = c;
    }
}

void ReferenceRasterizer::Draw(const ReferenceDrawState& state, const ReferencePrimitives& primitives)
{
    const ReferenceDrawClock drawTime(m_StageTiming, m_StageTimes.drawNanoseconds);
    const ReferenceStageClock drawClock(m_StageTiming, m_StageTimes.drawTicks);
    ++m_Counters.draws;
    const bool lines = primitives.type == D3DPT_LINELIST || primitives.type == D3DPT_LINESTRIP;
    const bool triangles = primitives.type == D3DPT_TRIANGLELIST || primitives.type == D3DPT_TRIANGLESTRIP ||
                           primitives.type == D3DPT_TRIANGLEFAN;
    const bool points = primitives.type == D3DPT_POINTLIST;
    const bool fixedVertices = state.vertexProgram == nullptr;
    if ((fixedVertices && (state.fixedFunction == nullptr || state.stageStates == nullptr)) ||
        state.target == nullptr || state.target->bits == nullptr || !IsReferenceTargetFormat(state.target->format) ||
        (!lines && !triangles && !points) ||
        state.renderStates == nullptr || state.declaration == nullptr || primitives.count == 0)
    {
        ++m_Counters.drawsSkipped;
        return;
    }
    const ReferenceProgramTraits* pixelTraits =
        state.pixelProgram != nullptr ? &state.pixelProgram->GetTraits() : nullptr;
    m_PixelWritesDepth = pixelTraits != nullptr && pixelTraits->writesDepth;
    // The programs are set up once for the draw's vertices and pixels.
    if (state.vertexProgram != nullptr)
    {
        state.vertexProgram->Prepare();
        PrepareVertexInputs(state);
    }
    if (state.pixelProgram != nullptr)
    {
        state.pixelProgram->GetRun().sampler = [this, &state](int sampler, const float coordinates[4], float bias,
                                                              float out[4]) {
            Fetch(state, sampler, coordinates, bias, out);
        };
        state.pixelProgram->Prepare();
    }
    m_FetchMode = FetchMode::kBaseLevel;
    m_PixelSamples = pixelTraits != nullptr && pixelTraits->samples;
    m_DirectFetches.clear();
    m_DirectHelpers = pixelTraits != nullptr && pixelTraits->fetchesDirect;
    if (m_DirectHelpers)
        m_DirectFetches = pixelTraits->directFetches;
    m_ProjectedUnits = ReferenceProjectedUnits(state);
    for (ReferenceDirectFetch& fetch : m_DirectFetches)
        fetch.projected = fetch.projected || (m_ProjectedUnits & (1u << fetch.set)) != 0;
    if (fixedVertices && !m_FixedVertex.Begin(state))
    {
        ++m_Counters.drawsSkipped;
        return;
    }
    if (state.pixelProgram == nullptr && state.stageStates != nullptr)
    {
        m_TextureStages.Begin(state, fixedVertices);
        m_PixelSamples = m_TextureStages.ReadsTextures();
        m_DirectHelpers = !ReferenceStageFetchesDependOnValues(state);
    }
    PrepareInterpolation(state);
    PrepareOutput(state);
    // The textures do not change while the draw runs; between draws they may.
    m_BlockCache.Clear();
    for (int sampler = 0; sampler < ReferenceDrawState::kSamplers; ++sampler)
    {
        m_Views[sampler] = state.textures[sampler] != nullptr ? m_MipGenerator.View(*state.textures[sampler])
                                                              : ReferenceTextureView();
        m_Views[sampler].blocks = &m_BlockCache;
        m_Sampled[sampler] = m_Views[sampler].GetLevel(0, 0) != nullptr;
    }

    UINT vertexCount = 0;
    switch (primitives.type)
    {
        case D3DPT_POINTLIST: vertexCount = primitives.count; break;
        case D3DPT_LINELIST: vertexCount = primitives.count * 2; break;
        case D3DPT_LINESTRIP: vertexCount = primitives.count + 1; break;
        case D3DPT_TRIANGLELIST: vertexCount = primitives.count * 3; break;
        default: vertexCount = primitives.count + 2; break;
    }
    auto indexAt = [&](UINT k) -> std::int64_t {
        if (primitives.indices == nullptr)
            return static_cast<std::int64_t>(primitives.start) + k;
        const std::int64_t stored = primitives.indices32 ? static_cast<const std::uint32_t*>(primitives.indices)[k]
                                                         : static_cast<const std::uint16_t*>(primitives.indices)[k];
        return stored + primitives.baseVertex;
    };
    std::int64_t lowest = indexAt(0), highest = lowest;
    for (UINT k = 1; k < vertexCount; ++k)
    {
        lowest = std::min(lowest, indexAt(k));
        highest = std::max(highest, indexAt(k));
    }
    const bool cached = highest - lowest < kReferenceMaxCachedRange;
    if (cached)
    {
        m_ShadedIndex.assign(static_cast<std::size_t>(highest - lowest + 1), 0);
        m_Shaded.resize(m_ShadedIndex.size());
    }
    else
    {
        m_Shaded.resize(3);
    }
    // Vertex k of the draw, shaded once per draw when the range is cached.
    auto vertexAt = [&](UINT k, int slot) -> const ReferenceVertex* {
        const std::int64_t index = indexAt(k);
        if (!cached)
        {
            ShadeVertex(state, index, m_Shaded[slot]);
            return &m_Shaded[slot];
        }
        const std::size_t at = static_cast<std::size_t>(index - lowest);
        if (m_ShadedIndex[at] == 0)
        {
            ShadeVertex(state, index, m_Shaded[at]);
            m_ShadedIndex[at] = 1;
        }
        return &m_Shaded[at];
    };

    for (UINT p = 0; p < primitives.count; ++p)
    {
        if (points)
        {
            DrawPoint(state, *vertexAt(p, 0));
            continue;
        }
        if (lines)
        {
            const UINT first = primitives.type == D3DPT_LINELIST ? 2 * p : p;
            const ReferenceVertex* ends[2] = {vertexAt(first, 0), vertexAt(first + 1, 1)};
            DrawLine(state, ends);
            continue;
        }
        UINT k[3];
        if (primitives.type == D3DPT_TRIANGLELIST)
            k[0] = 3 * p, k[1] = 3 * p + 1, k[2] = 3 * p + 2;
        else if (primitives.type == D3DPT_TRIANGLESTRIP)
        {
            // Every other triangle of a strip is taken in reverse, so all keep the strip's
            // winding; each starts at its first vertex, whose colours flat shading takes.
            if (p % 2 == 0)
                k[0] = p, k[1] = p + 1, k[2] = p + 2;
            else
                k[0] = p, k[1] = p + 2, k[2] = p + 1;
        }
        else
            k[0] = p + 1, k[1] = p + 2, k[2] = 0;
        const ReferenceVertex* corners[3] = {vertexAt(k[0], 0), vertexAt(k[1], 1), vertexAt(k[2], 2)};
        DrawTriangle(state, corners);
    }
}

namespace
{
// The pixels of the viewport, narrowed by the scissor when it is on and by the surfaces.
void ReferencePixelAreaOf(const ReferenceDrawState& state, int& left, int& top, int& right, int& bottom)
{
    const ReferenceSurface& target = *state.target;
    std::int64_t l = state.viewport.X, t = state.viewport.Y;
    std::int64_t r = l + state.viewport.Width, b = t + state.viewport.Height;
    if (state.renderStates[D3DRS_SCISSORTESTENABLE] != 0)
    {
        l = std::max<std::int64_t>(l, state.scissor.left), t = std::max<std::int64_t>(t, state.scissor.top);
        r = std::min<std::int64_t>(r, state.scissor.right), b = std::min<std::int64_t>(b, state.scissor.bottom);
    }
    r = std::min<std::int64_t>(r, target.width), b = std::min<std::int64_t>(b, target.height);
    if (state.depth != nullptr && state.depth->depthValues != nullptr)
    {
        r = std::min<std::int64_t>(r, state.depth->width);
        b = std::min<std::int64_t>(b, state.depth->height);
    }
    left = static_cast<int>(std::max<std::int64_t>(l, 0)), top = static_cast<int>(std::max<std::int64_t>(t, 0));
    right = static_cast<int>(std::max<std::int64_t>(r, left)), bottom = static_cast<int>(std::max<std::int64_t>(b, top));
}

// Half the guard band's extent around the viewport's centre in x and y: it reaches
// kGuardBandPixels beyond the screen's origin on the left and top, as the device's caps
// report, and as far on the other side of the centre.
void ReferenceGuardHalfExtents(const D3DVIEWPORT9& viewport, float& centreX, float& centreY, float& halfX,
                               float& halfY)
{
    centreX = static_cast<float>(viewport.X) + 0.5f * static_cast<float>(viewport.Width);
    centreY = static_cast<float>(viewport.Y) + 0.5f * static_cast<float>(viewport.Height);
    halfX = ReferenceRasterizer::kGuardBandPixels + centreX;
    halfY = ReferenceRasterizer::kGuardBandPixels + centreY;
}

ReferenceClipVolume ReferenceClipVolumeOf(const D3DVIEWPORT9& viewport)
{
    float centreX, centreY, halfX, halfY;
    ReferenceGuardHalfExtents(viewport, centreX, centreY, halfX, halfY);
    ReferenceClipVolume volume;
    volume.guardX = halfX / std::max(0.5f * viewport.Width, 0.5f);
    volume.guardY = halfY / std::max(0.5f * viewport.Height, 0.5f);
    return volume;
}
// Table fog: the pixel's fog factor from its depth (z, or w for a perspective projection)
// by FOGTABLEMODE, replacing the vertex's factor.
void ReferenceTableFog(const ReferenceDrawState& state, float z, float w, float attributes[kReferenceAttributes])
{
    const DWORD* states = state.renderStates;
    const DWORD mode = states[D3DRS_FOGTABLEMODE];
    if (states[D3DRS_FOGENABLE] == 0 || mode == D3DFOG_NONE)
        return;
    const float depth = state.fogFromW ? w : z;
    const float density = ReferenceStateFloat(states, D3DRS_FOGDENSITY);
    float factor = 1.0f;
    if (mode == D3DFOG_LINEAR)
    {
        const float start = ReferenceStateFloat(states, D3DRS_FOGSTART);
        const float end = ReferenceStateFloat(states, D3DRS_FOGEND);
        factor = (end - depth) / (end - start);
        // Start and end together: fog begins right there.
        if (std::isnan(factor))
            factor = depth < end ? 1.0f : 0.0f;
    }
    else if (mode == D3DFOG_EXP)
        factor = std::exp(-density * depth);
    else if (mode == D3DFOG_EXP2)
        factor = std::exp(-(density * depth) * (density * depth));
    attributes[kReferenceFog] = std::isnan(factor) ? 1.0f : std::clamp(factor, 0.0f, 1.0f);
}

// Whether a screen vertex lies inside the guard band (with a pixel to spare for rounding)
// and has a finite, positive rhw.
bool ReferenceInsideGuardBand(const ReferenceRasterizer::ScreenVertex& vertex, const D3DVIEWPORT9& viewport)
{
    float centreX, centreY, halfX, halfY;
    ReferenceGuardHalfExtents(viewport, centreX, centreY, halfX, halfY);
    return vertex.x >= centreX - halfX - 1.0f && vertex.x <= centreX + halfX + 1.0f &&
           vertex.y >= centreY - halfY - 1.0f && vertex.y <= centreY + halfY + 1.0f &&
           std::isfinite(vertex.z) && vertex.rhw > 0.0f && std::isfinite(vertex.rhw);
}
} // namespace

void ReferenceRasterizer::DrawTriangle(const ReferenceDrawState& state, const ReferenceVertex* vertices[3])
{
    ++m_Counters.primitives;
    if (!IsFiniteReferencePosition(vertices[0]->position) || !IsFiniteReferencePosition(vertices[1]->position) ||
        !IsFiniteReferencePosition(vertices[2]->position) || IsOutsideReferenceVolume(vertices, 3))
    {
        ++m_Counters.primitivesRejected;
        return;
    }
    PixelArea area;
    ReferencePixelAreaOf(state, area.left, area.top, area.right, area.bottom);
    if (area.left >= area.right || area.top >= area.bottom)
        return;
    m_Clipped.assign({*vertices[0], *vertices[1], *vertices[2]});
    if (state.renderStates[D3DRS_SHADEMODE] == kReferenceShadeFlat)
    {
        for (ReferenceVertex& vertex : m_Clipped)
            std::copy(vertices[0]->attributes, vertices[0]->attributes + kReferenceTexcoords, vertex.attributes);
    }
    bool clipped = false;
    if (!ClipReferencePolygon(m_Clipped, m_ClipScratch, ReferenceClipVolumeOf(state.viewport), clipped))
    {
        ++m_Counters.primitivesRejected;
        return;
    }
    if (clipped)
        ++m_Counters.primitivesClipped;

    // The divide and the viewport: y grows downwards, z spans MinZ to MaxZ.
    const D3DVIEWPORT9& viewport = state.viewport;
    const float halfWidth = 0.5f * viewport.Width, halfHeight = 0.5f * viewport.Height;
    std::vector<ScreenVertex>& screen = m_Screen;
    screen.resize(m_Clipped.size());
    for (std::size_t i = 0; i < m_Clipped.size(); ++i)
    {
        const ReferenceVertex& in = m_Clipped[i];
        ScreenVertex& out = screen[i];
        out.rhw = 1.0f / in.position[3];
        out.x = viewport.X + (1.0f + in.position[0] * out.rhw) * halfWidth;
        out.y = viewport.Y + (1.0f - in.position[1] * out.rhw) * halfHeight;
        out.z = viewport.MinZ + in.position[2] * out.rhw * (viewport.MaxZ - viewport.MinZ);
        // Only the attributes the pixels interpolate.
        for (int k = 0; k < m_InterpolatedCount; ++k)
            out.attributes[m_Interpolated[k]] = in.attributes[m_Interpolated[k]] * out.rhw;
    }

    // Clipping keeps coordinates inside the guard band; a vertex that left it anyway
    // (rounding at the largest floats) drops the primitive rather than reach the
    // fixed-point edge functions.
    for (const ScreenVertex& vertex : screen)
    {
        if (!ReferenceInsideGuardBand(vertex, viewport))
        {
            ++m_Counters.primitivesRejected;
            return;
        }
    }

    // Winding on the screen (y down): a positive doubled area runs clockwise.
    double doubledArea = 0.0;
    for (std::size_t i = 0; i < screen.size(); ++i)
    {
        const ScreenVertex& a = screen[i];
        const ScreenVertex& b = screen[(i + 1) % screen.size()];
        doubledArea += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    const DWORD cull = state.renderStates[D3DRS_CULLMODE];
    if ((cull == D3DCULL_CW && doubledArea > 0.0) || (cull == D3DCULL_CCW && doubledArea < 0.0))
    {
        ++m_Counters.trianglesCulled;
        return;
    }
    m_BackFacing = doubledArea < 0.0;
    for (std::size_t i = 1; i + 1 < screen.size(); ++i)
    {
        const ScreenVertex* fan[3] = {&screen[0], &screen[i], &screen[i + 1]};
        RasterizeTriangle(state, area, fan);
    }
}

void ReferenceRasterizer::RasterizeTriangle(const ReferenceDrawState& state, const PixelArea& area,
                                            const ScreenVertex* vertices[3])
{
    std::int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i)
    {
        X[i] = std::llround(static_cast<double>(vertices[i]->x) * kReferenceSubPixelScale);
        Y[i] = std::llround(static_cast<double>(vertices[i]->y) * kReferenceSubPixelScale);
    }
    std::int64_t doubledArea = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (doubledArea == 0)
        return;
    const ScreenVertex* v[3] = {vertices[0], vertices[1], vertices[2]};
    if (doubledArea < 0)
    {
        std::swap(v[1], v[2]), std::swap(X[1], X[2]), std::swap(Y[1], Y[2]);
        doubledArea = -doubledArea;
    }

    // Edge i runs from vertex i+1 to vertex i+2 and weighs vertex i. Inside is where each
    // edge function is positive; a centre on an edge belongs to the triangle only when the
    // edge is a top edge (horizontal, running right) or a left edge (running up).
    std::int64_t stepX[3], stepY[3], offset[3], tieBias[3];
    for (int i = 0; i < 3; ++i)
    {
        const int a = (i + 1) % 3, b = (i + 2) % 3;
        const std::int64_t dx = X[b] - X[a], dy = Y[b] - Y[a];
        stepX[i] = -dy;
        stepY[i] = dx;
        const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
        tieBias[i] = topLeft ? 0 : -1;
        offset[i] = tieBias[i] - X[a] * stepX[i] - Y[a] * stepY[i];
    }

    const std::int64_t minX = ReferenceFloorDiv(std::min({X[0], X[1], X[2]}) + kReferenceSubPixelScale - 1, kReferenceSubPixelScale);
    const std::int64_t maxX = ReferenceFloorDiv(std::max({X[0], X[1], X[2]}), kReferenceSubPixelScale);
    const std::int64_t minY = ReferenceFloorDiv(std::min({Y[0], Y[1], Y[2]}) + kReferenceSubPixelScale - 1, kReferenceSubPixelScale);
    const std::int64_t maxY = ReferenceFloorDiv(std::max({Y[0], Y[1], Y[2]}), kReferenceSubPixelScale);
    const int left = static_cast<int>(std::max<std::int64_t>(minX, area.left));
    const int right = static_cast<int>(std::min<std::int64_t>(maxX + 1, area.right));
    const int top = static_cast<int>(std::max<std::int64_t>(minY, area.top));
    const int bottom = static_cast<int>(std::min<std::int64_t>(maxY + 1, area.bottom));
    if (left >= right || top >= bottom)
        return;

    // DEPTHBIAS plus SLOPESCALEDEPTHBIAS times the larger screen slope of z.
    const float x1 = v[1]->x - v[0]->x, y1 = v[1]->y - v[0]->y, z1 = v[1]->z - v[0]->z;
    const float x2 = v[2]->x - v[0]->x, y2 = v[2]->y - v[0]->y, z2 = v[2]->z - v[0]->z;
    const float floatArea = x1 * y2 - x2 * y1;
    float bias = ReferenceStateFloat(state.renderStates, D3DRS_DEPTHBIAS);
    const float slopeScale = ReferenceStateFloat(state.renderStates, D3DRS_SLOPESCALEDEPTHBIAS);
    if (slopeScale != 0.0f && floatArea != 0.0f)
    {
        const float dzdx = (z1 * y2 - z2 * y1) / floatArea;
        const float dzdy = (z2 * x1 - z1 * x2) / floatArea;
        bias += slopeScale * std::max(std::fabs(dzdx), std::fabs(dzdy));
    }
    if (!std::isfinite(bias))
        bias = 0.0f;

    // Pixels go in 2 x 2 quads aligned to even coordinates, so that fetches can compare
    // their coordinates with the neighbours'; pixels outside the triangle only help.
    const double inverseArea = 1.0 / static_cast<double>(doubledArea);
    // The attributes the pixel stage reads, the corners' side by side, so that each pixel
    // interpolates them in one run; the others stay zero.
    const int groups = m_InterpolatedGroupCount;
    FloatLanes corners[3][kAttributeGroups];
    float cornerFog[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        for (int g = 0; g < groups; ++g)
            corners[i][g] = LoadFloatLanes(v[i]->attributes + m_InterpolatedGroups[g]);
        if (m_InterpolatedFog)
            cornerFog[i] = v[i]->attributes[kReferenceFog];
    }
    float attributes[4][kReferenceAttributes] = {};
    float depths[4];
    for (int quadY = top & ~1; quadY < bottom; quadY += 2)
    {
        for (int quadX = left & ~1; quadX < right; quadX += 2)
        {
            std::int64_t edges[4][3];
            unsigned covered = 0;
            for (int p = 0; p < 4; ++p)
            {
                const int x = quadX + (p & 1), y = quadY + (p >> 1);
                const std::int64_t px = static_cast<std::int64_t>(x) * kReferenceSubPixelScale;
                const std::int64_t py = static_cast<std::int64_t>(y) * kReferenceSubPixelScale;
                for (int i = 0; i < 3; ++i)
                    edges[p][i] = offset[i] + stepX[i] * px + stepY[i] * py;
                if ((edges[p][0] | edges[p][1] | edges[p][2]) >= 0 && x >= left && x < right && y >= top &&
                    y < bottom)
                    covered |= 1u << p;
            }
            if (covered == 0)
                continue;
            for (int p = 0; p < 4; ++p)
            {
                if ((covered & (1u << p)) == 0 && !m_PixelSamples)
                    continue;
                // Barycentric weights from the edge functions without the tie-breaking bias.
                const float w0 = static_cast<float>(static_cast<double>(edges[p][0] - tieBias[0]) * inverseArea);
                const float w1 = static_cast<float>(static_cast<double>(edges[p][1] - tieBias[1]) * inverseArea);
                const float w2 = static_cast<float>(static_cast<double>(edges[p][2] - tieBias[2]) * inverseArea);
                const float rhw = w0 * v[0]->rhw + w1 * v[1]->rhw + w2 * v[2]->rhw;
                const float z = w0 * v[0]->z + w1 * v[1]->z + w2 * v[2]->z;
                depths[p] = z + bias;
                const float toAttribute = 1.0f / rhw;
                // Each channel as (w0 a0 + w1 a1 + w2 a2) / rhw, four side by side.
                for (int g = 0; g < groups; ++g)
                    StoreFloatLanes((w0 * corners[0][g] + w1 * corners[1][g] + w2 * corners[2][g]) * toAttribute,
                                      attributes[p] + m_InterpolatedGroups[g]);
                if (m_InterpolatedFog)
                    attributes[p][kReferenceFog] =
                        (w0 * cornerFog[0] + w1 * cornerFog[1] + w2 * cornerFog[2]) * toAttribute;
                if (m_TableFog)
                    ReferenceTableFog(state, z, toAttribute, attributes[p]);
            }
            ShadeQuad(state, quadX, quadY, covered, attributes, depths);
        }
    }
}

void ReferenceRasterizer::DrawLine(const ReferenceDrawState& state, const ReferenceVertex* vertices[2])
{
    ++m_Counters.primitives;
    if (!IsFiniteReferencePosition(vertices[0]->position) || !IsFiniteReferencePosition(vertices[1]->position) ||
        IsOutsideReferenceVolume(vertices, 2))
    {
        ++m_Counters.primitivesRejected;
        return;
    }
    PixelArea area;
    ReferencePixelAreaOf(state, area.left, area.top, area.right, area.bottom);
    if (area.left >= area.right || area.top >= area.bottom)
        return;
    ReferenceVertex from = *vertices[0], to = *vertices[1];
    if (state.renderStates[D3DRS_SHADEMODE] == kReferenceShadeFlat)
        std::copy(from.attributes, from.attributes + kReferenceTexcoords, to.attributes);
    bool clipped = false;
    if (!ClipReferenceLine(from, to, ReferenceClipVolumeOf(state.viewport), clipped))
    {
        ++m_Counters.primitivesRejected;
        return;
    }
    if (clipped)
        ++m_Counters.primitivesClipped;
    const D3DVIEWPORT9& viewport = state.viewport;
    ScreenVertex ends[2];
    const ReferenceVertex* in[2] = {&from, &to};
    for (int i = 0; i < 2; ++i)
    {
        ScreenVertex& out = ends[i];
        out.rhw = 1.0f / in[i]->position[3];
        out.x = viewport.X + (1.0f + in[i]->position[0] * out.rhw) * 0.5f * viewport.Width;
        out.y = viewport.Y + (1.0f - in[i]->position[1] * out.rhw) * 0.5f * viewport.Height;
        out.z = viewport.MinZ + in[i]->position[2] * out.rhw * (viewport.MaxZ - viewport.MinZ);
        for (int c = 0; c < kReferenceAttributes; ++c)
            out.attributes[c] = in[i]->attributes[c] * out.rhw;
    }
    if (!ReferenceInsideGuardBand(ends[0], viewport) || !ReferenceInsideGuardBand(ends[1], viewport))
    {
        ++m_Counters.primitivesRejected;
        return;
    }
    m_BackFacing = false;
    RasterizeLine(state, area, ends[0], ends[1]);
}

void ReferenceRasterizer::DrawPoint(const ReferenceDrawState& state, const ReferenceVertex& vertex)
{
    ++m_Counters.primitives;
    // A point whose centre lies outside the view volume in depth, or beyond the guard band,
    // is dropped whole; otherwise the pixel area cuts it.
    const float* position = vertex.position;
    const ReferenceClipVolume volume = ReferenceClipVolumeOf(state.viewport);
    if (!IsFiniteReferencePosition(position) || !(position[3] >= 1e-6f) || !(position[2] >= 0.0f) ||
        !(position[2] <= position[3]) || std::fabs(position[0]) > volume.guardX * position[3] ||
        std::fabs(position[1]) > volume.guardY * position[3])
    {
        ++m_Counters.primitivesRejected;
        return;
    }
    PixelArea area;
    ReferencePixelAreaOf(state, area.left, area.top, area.right, area.bottom);
    if (area.left >= area.right || area.top >= area.bottom)
        return;
    const D3DVIEWPORT9& viewport = state.viewport;
    const float rhw = 1.0f / position[3];
    const float x = viewport.X + (1.0f + position[0] * rhw) * 0.5f * viewport.Width;
    const float y = viewport.Y + (1.0f - position[1] * rhw) * 0.5f * viewport.Height;
    const float z = viewport.MinZ + position[2] * rhw * (viewport.MaxZ - viewport.MinZ);

    // The program's size, else POINTSIZE, between POINTSIZE_MIN and POINTSIZE_MAX (at most
    // the caps' 64 pixels).
    const DWORD* states = state.renderStates;
    float size = vertex.pointSize > 0.0f ? vertex.pointSize : ReferenceStateFloat(states, D3DRS_POINTSIZE);
    // States that are not numbers count as their defaults (64 and 1), a size that is not
    // one as the smallest.
    const float maximum = ReferenceStateFloat(states, D3DRS_POINTSIZE_MAX);
    const float largest = std::isnan(maximum) ? 64.0f : std::clamp(maximum, 0.0f, 64.0f);
    const float minimum = ReferenceStateFloat(states, D3DRS_POINTSIZE_MIN);
    const float smallest = std::isnan(minimum) ? std::min(1.0f, largest) : std::clamp(minimum, 0.0f, largest);
    size = std::isnan(size) ? smallest : std::clamp(size, smallest, largest);
    // Pixel centres in [x - size / 2, x + size / 2) and likewise in y: one pixel at size 1.
    const int left = static_cast<int>(std::max<double>(std::ceil(x - 0.5 * size), area.left));
    const int right = static_cast<int>(std::min<double>(std::ceil(x + 0.5 * size), area.right));
    const int top = static_cast<int>(std::max<double>(std::ceil(y - 0.5 * size), area.top));
    const int bottom = static_cast<int>(std::min<double>(std::ceil(y + 0.5 * size), area.bottom));
    float attributes[kReferenceAttributes];
    const float bias = ReferenceStateFloat(states, D3DRS_DEPTHBIAS);
    m_BackFacing = false;
    for (int py = top; py < bottom; ++py)
    {
        for (int px = left; px < right; ++px)
        {
            std::copy(vertex.attributes, vertex.attributes + kReferenceAttributes, attributes);
            ReferenceTableFog(state, z, position[3], attributes);
            ShadePixel(state, px, py, z + (std::isfinite(bias) ? bias : 0.0f), attributes);
        }
    }
}

void ReferenceRasterizer::RasterizeLine(const ReferenceDrawState& state, const PixelArea& area,
                                        const ScreenVertex& from, const ScreenVertex& to)
{
    const float dx = to.x - from.x, dy = to.y - from.y;
    if (dx == 0.0f && dy == 0.0f)
        return;
    // Along the major axis, each pixel whose centre lies from the start up to the end is
    // lit (the end too when LASTPIXEL is on); the minor coordinate rounds to the nearest
    // centre, halves going up.
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const float start = xMajor ? from.x : from.y, end = xMajor ? to.x : to.y;
    const float minorStart = xMajor ? from.y : from.x, minorEnd = xMajor ? to.y : to.x;
    const bool lastPixel = state.renderStates[D3DRS_LASTPIXEL] != 0;
    double first, last;
    if (end > start)
    {
        first = std::ceil(start);
        last = lastPixel ? std::floor(end) : std::ceil(end) - 1.0;
    }
    else
    {
        first = lastPixel ? std::ceil(end) : std::floor(end) + 1.0;
        last = std::floor(start);
    }
    const double majorLow = xMajor ? area.left : area.top, majorHigh = (xMajor ? area.right : area.bottom) - 1;
    first = std::max(first, majorLow);
    last = std::min(last, majorHigh);
    const float bias = ReferenceStateFloat(state.renderStates, D3DRS_DEPTHBIAS);
    float attributes[kReferenceAttributes];
    for (double m = first; m <= last; m += 1.0)
    {
        const float t = static_cast<float>((m - start) / (end - start));
        const double minor = std::floor(minorStart + t * (minorEnd - minorStart) + 0.5);
        const double x = xMajor ? m : minor, y = xMajor ? minor : m;
        if (!(x >= area.left && x < area.right && y >= area.top && y < area.bottom))
            continue;
        const float rhw = from.rhw + t * (to.rhw - from.rhw);
        const float z = from.z + t * (to.z - from.z);
        for (int c = 0; c < kReferenceAttributes; ++c)
            attributes[c] = (from.attributes[c] + t * (to.attributes[c] - from.attributes[c])) / rhw;
        ReferenceTableFog(state, z, 1.0f / rhw, attributes);
        ShadePixel(state, static_cast<int>(x), static_cast<int>(y), z + (std::isfinite(bias) ? bias : 0.0f),
                   attributes);
    }
}

void ReferenceRasterizer::Fetch(const ReferenceDrawState& state, int sampler, const float coordinates[4], float bias,
                                float out[4])
{
    const ReferenceTextureView* view =
        sampler >= 0 && sampler < ReferenceDrawState::kSamplers && m_Sampled[sampler] ? &m_Views[sampler] : nullptr;
    if (view == nullptr)
    {
        out[0] = out[1] = out[2] = 0.0f, out[3] = 1.0f;
        return;
    }
    // Without neighbours a fetch magnifies the base level.
    float lod = -INFINITY;
    if (m_FetchMode == FetchMode::kRecord)
    {
        m_QuadFetches[m_QuadPixel].push_back({{coordinates[0], coordinates[1], coordinates[2]}});
    }
    else if (m_FetchMode == FetchMode::kQuadDerivatives)
    {
        // The same fetch of the pixel beside in x and of the pixel above or below in y.
        const std::size_t k = static_cast<std::size_t>(m_FetchIndex++);
        const std::vector<QuadFetch>& self = m_QuadFetches[m_QuadPixel];
        const std::vector<QuadFetch>& besideX = m_QuadFetches[m_QuadPixel ^ 1];
        const std::vector<QuadFetch>& besideY = m_QuadFetches[m_QuadPixel ^ 2];
        if (k < self.size())
        {
            const float* at = self[k].coordinates;
            lod = ReferenceTextureLevelOfDetail(*view, at, k < besideX.size() ? besideX[k].coordinates : at,
                                                k < besideY.size() ? besideY[k].coordinates : at);
        }
    }
    SampleReferenceTexture(*view, state.samplers[sampler], coordinates, lod + bias, out);
}

void ReferenceRasterizer::RecordDirectFetches(const ReferenceDrawState& state,
                                              const float attributes[kReferenceAttributes],
                                              std::vector<QuadFetch>& fetches) const
{
    // What a run of the pixel stage would record: the fetches from samplers with a texture,
    // in order, at the coordinates they would be given.
    fetches.clear();
    auto record = [&](int sampler, const float coordinates[4]) {
        if (sampler >= 0 && sampler < ReferenceDrawState::kSamplers && m_Sampled[sampler])
            fetches.push_back({{coordinates[0], coordinates[1], coordinates[2]}});
    };
    if (state.pixelProgram == nullptr)
    {
        const ReferenceStagePixel pixel = {attributes + kReferenceDiffuse, attributes + kReferenceSpecular,
                                           attributes + kReferenceTexcoords};
        m_TextureStages.FetchCoordinates(state, pixel, record);
        return;
    }
    for (const ReferenceDirectFetch& fetch : m_DirectFetches)
    {
        const float* set = attributes + kReferenceTexcoords + 4 * fetch.set;
        float coordinates[4];
        for (int c = 0; c < 4; ++c)
            coordinates[c] = set[(fetch.swizzle >> (2 * c)) & 3];
        if (fetch.projected)
        {
            for (int c = 0; c < 3; ++c)
                coordinates[c] /= coordinates[3];
        }
        record(fetch.sampler, coordinates);
    }
}

bool ReferenceRasterizer::RunPixelStage(const ReferenceDrawState& state, float attributes[kReferenceAttributes],
                                        float color[4], float& z)
{
    const ReferenceStageClock clock(m_StageTiming, m_StageTimes.pixelTicks);
    if (state.pixelProgram == nullptr)
    {
        if (state.stageStates == nullptr)
        {
            std::memcpy(color, attributes + kReferenceDiffuse, sizeof(float) * 4);
            return true;
        }
        const ReferenceStagePixel pixel = {attributes + kReferenceDiffuse, attributes + kReferenceSpecular,
                                           attributes + kReferenceTexcoords};
        m_TextureStages.Run(
            state, pixel,
            [this, &state](int sampler, const float coordinates[4], float out[4]) {
                Fetch(state, sampler, coordinates, 0.0f, out);
            },
            color);
        return true;
    }
    ReferenceProgramRun& run = state.pixelProgram->GetRun();
    std::memcpy(run.inputs[0], attributes + kReferenceDiffuse, sizeof(float) * 4);
    std::memcpy(run.inputs[1], attributes + kReferenceSpecular, sizeof(float) * 4);
    // The program reads no other set. A 1.1 program reads the sets of projecting stages
    // divided by their fourth component.
    for (int k = 0; k < m_ProgramSetCount; ++k)
    {
        const int set = m_ProgramSets[k];
        float* coordinates = run.textureCoordinates[set];
        std::memcpy(coordinates, attributes + kReferenceTexcoords + 4 * set, sizeof(float) * 4);
        if ((m_ProjectedUnits & (1u << set)) == 0)
            continue;
        // A divisor of zero leaves coordinates that no texel answers: read the first instead.
        for (int c = 0; c < 3; ++c)
        {
            coordinates[c] /= coordinates[3];
            coordinates[c] = std::isfinite(coordinates[c]) ? coordinates[c] : 0.0f;
        }
        coordinates[3] = 1.0f;
    }
    run.killed = false;
    if (!state.pixelProgram->Run() || run.killed)
        return false;
    std::memcpy(color, run.colorOut[0], sizeof(float) * 4);
    if (m_PixelWritesDepth)
        z = run.depth;
    return true;
}

void ReferenceRasterizer::ShadeQuad(const ReferenceDrawState& state, int x, int y, unsigned covered,
                                    float attributes[4][kReferenceAttributes], const float z[4])
{
    if (m_PixelSamples && m_DirectHelpers)
    {
        for (int p = 0; p < 4; ++p)
            RecordDirectFetches(state, attributes[p], m_QuadFetches[p]);
        m_FetchMode = FetchMode::kQuadDerivatives;
    }
    else if (m_PixelSamples)
    {
        m_FetchMode = FetchMode::kRecord;
        for (int p = 0; p < 4; ++p)
        {
            float color[4];
            float depth = z[p];
            m_QuadPixel = p;
            m_QuadFetches[p].clear();
            RunPixelStage(state, attributes[p], color, depth);
        }
        m_FetchMode = FetchMode::kQuadDerivatives;
    }
    for (int p = 0; p < 4; ++p)
    {
        if ((covered & (1u << p)) == 0)
            continue;
        ++m_Counters.pixelsCovered;
        ++m_Counters.pixelsShaded;
        m_QuadPixel = p;
        m_FetchIndex = 0;
        float color[4];
        float depth = z[p];
        if (!RunPixelStage(state, attributes[p], color, depth))
        {
            ++m_Counters.pixelsKilled;
            continue;
        }
        OutputPixel(state, x + (p & 1), y + (p >> 1), depth, attributes[p], color);
    }
    m_FetchMode = FetchMode::kBaseLevel;
}

void ReferenceRasterizer::ShadePixel(const ReferenceDrawState& state, int x, int y, float z,
                                     float attributes[kReferenceAttributes])
{
    ++m_Counters.pixelsCovered;
    ++m_Counters.pixelsShaded;
    float color[4];
    if (!RunPixelStage(state, attributes, color, z))
    {
        ++m_Counters.pixelsKilled;
        return;
    }
    OutputPixel(state, x, y, z, attributes, color);
}

void ReferenceRasterizer::PrepareOutput(const ReferenceDrawState& state)
{
    const DWORD* states = state.renderStates;
    OutputState& output = m_Output;
    output.fog = states[D3DRS_FOGENABLE] != 0;
    ReferenceColorOf(states[D3DRS_FOGCOLOR], output.fogColor);
    output.fixedPoint = IsReferenceFixedPointFormat(state.target->format);
    output.alphaTest = states[D3DRS_ALPHATESTENABLE] != 0;
    output.alphaFunction = states[D3DRS_ALPHAFUNC];
    output.alphaReference = states[D3DRS_ALPHAREF] & 0xFF;
    output.depth.reset();
    if (state.depth != nullptr)
        output.depth.emplace(states, *state.depth);
    output.writeMask = states[D3DRS_COLORWRITEENABLE] & 0xF;
    output.blend = states[D3DRS_ALPHABLENDENABLE] != 0;
    ReferenceColorOf(states[D3DRS_BLENDFACTOR], output.blendFactor);
}

void ReferenceRasterizer::OutputPixel(const ReferenceDrawState& state, int x, int y, float z,
                                      const float attributes[kReferenceAttributes], float color[4])
{
    const ReferenceStageClock clock(m_StageTiming, m_StageTimes.outputTicks);
    const OutputState& output = m_Output;
    if (output.fog)
    {
        // The factor (interpolated from the vertices, or table fog's) blends towards FOGCOLOR.
        const float factor = std::clamp(attributes[kReferenceFog], 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c)
            color[c] = factor * color[c] + (1.0f - factor) * output.fogColor[c];
    }

    ReferenceSurface& target = *state.target;
    if (output.fixedPoint)
        StoreFloatLanes(HoldFloatLanes(LoadFloatLanes(color), 0.0f, 1.0f), color);

    if (output.alphaTest)
    {
        const float alpha = std::isnan(color[3]) ? 0.0f : std::clamp(color[3], 0.0f, 1.0f);
        const std::uint32_t alpha8 = static_cast<std::uint32_t>(alpha * 255.0f + 0.5f);
        if (!ReferenceComparePasses(output.alphaFunction, alpha8, output.alphaReference))
        {
            ++m_Counters.pixelsFailedAlphaTest;
            return;
        }
    }

    if (output.depth.has_value())
    {
        const ReferenceDepthStencilResult result = output.depth->Test(m_BackFacing, x, y, z);
        if (result != ReferenceDepthStencilResult::kPassed)
        {
            ++(result == ReferenceDepthStencilResult::kFailedStencil ? m_Counters.pixelsFailedStencilTest
                                                                     : m_Counters.pixelsFailedDepthTest);
            return;
        }
    }

    if (output.writeMask == 0)
        return;
    if (output.blend)
    {
        float destination[4], blended[4];
        ReadReferenceTarget(target, x, y, destination);
        BlendReferencePixel(state.renderStates, output.blendFactor, color, destination, blended);
        std::memcpy(color, blended, sizeof(blended));
    }
    WriteReferenceTarget(target, x, y, color, output.writeMask);
    ++m_Counters.pixelsWritten;
}
