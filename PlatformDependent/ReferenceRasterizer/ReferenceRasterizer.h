#pragma once
// A reference rasteriser written to Direct3D 9's documented rules, for whoever executes
// Direct3D 9 draws in software: it is handed each draw's state in its own terms (the
// structs below, ReferenceSurface, ReferenceTexture, ReferenceProgram) and knows nothing of
// who holds that state. Vertices fetched through the declaration and shaded by the
// vertex program, clipped to 0 <= z <= w inside a guard band, divided and mapped by the
// viewport (y down, MinZ to MaxZ), culled on their screen winding; triangles lit at
// pixel centres on integer coordinates with the top-left rule, lines along their major
// axis; attributes interpolated perspective-correct; the pixel program, fog, alpha test,
// depth test and blending into the bound target.

#include "PlatformDependent/ReferenceRasterizer/ReferenceOutput.h"
#include "PlatformDependent/ReferenceRasterizer/ReferenceProgram.h"
#include "PlatformDependent/ReferenceRasterizer/ReferenceSampler.h"
#include "PlatformDependent/ReferenceRasterizer/ReferenceSurface.h"
#include "PlatformDependent/ReferenceRasterizer/ReferenceTexture.h"
#include "PlatformDependent/ReferenceRasterizer/ReferenceTextureStages.h"
#include "PlatformDependent/Win/d3d9api/D3D9StateTypes.h"

#include <cstdint>
#include <optional>
#include <vector>

// Render states a draw hands over, indexed by D3DRENDERSTATETYPE.
constexpr int kReferenceRenderStates = 256;

// What the rasteriser did, summed over draws until reset, for tests and figures.
struct ReferenceCounters
{
    std::uint64_t draws = 0;
    // Draws it could not execute (no target, a type it does not draw, state missing).
    std::uint64_t drawsSkipped = 0;
    std::uint64_t verticesShaded = 0;
    std::uint64_t primitives = 0;
    // Primitives wholly outside the clip volume, or with a vertex that is not finite.
    std::uint64_t primitivesRejected = 0;
    // Primitives cut by a clip plane (near, far, the guard band).
    std::uint64_t primitivesClipped = 0;
    std::uint64_t trianglesCulled = 0;
    // Pixel centres inside a primitive and inside the viewport, scissor and target.
    std::uint64_t pixelsCovered = 0;
    std::uint64_t pixelsShaded = 0;
    std::uint64_t pixelsKilled = 0;
    std::uint64_t pixelsFailedAlphaTest = 0;
    std::uint64_t pixelsFailedStencilTest = 0;
    std::uint64_t pixelsFailedDepthTest = 0;
    std::uint64_t pixelsWritten = 0;
};

// Where the rasteriser's time went while stage timing is on (for figures): processor clock
// ticks in whole draws, in shading vertices, in the pixel stage (programs or texture stages,
// helper runs of quads included) and in the output stage (fog, tests, blending, writes);
// set-up, clipping and rasterisation are the rest of the draws' ticks. drawNanoseconds is
// the draws' time on the steady clock, to turn ticks into time.
struct ReferenceStageTimes
{
    std::uint64_t drawTicks = 0;
    std::uint64_t vertexTicks = 0;
    std::uint64_t pixelTicks = 0;
    std::uint64_t outputTicks = 0;
    std::uint64_t drawNanoseconds = 0;
};

// The pipeline state one draw runs with; the pointers stay valid for the draw.
struct ReferenceDrawState
{
    // Render states indexed by D3DRENDERSTATETYPE, kReferenceRenderStates of them.
    const DWORD* renderStates = nullptr;
    D3DVIEWPORT9 viewport = {};
    RECT scissor = {};
    ReferenceSurface* target = nullptr;
    // Null when no depth surface is bound.
    ReferenceSurface* depth = nullptr;

    const std::vector<D3DVERTEXELEMENT9>* declaration = nullptr;
    // Stream 0 from its offset; vertices past the end read as Direct3D's defaults.
    const std::uint8_t* vertices = nullptr;
    std::size_t vertexBytes = 0;
    UINT stride = 0;

    // The programs, with the constants they run with; null where the fixed-function
    // pipeline runs instead.
    ReferenceProgram* vertexProgram = nullptr;
    ReferenceProgram* pixelProgram = nullptr;
    // Table fog (FOGTABLEMODE other than NONE) measures depth as w rather than z: set when
    // the projection's w column is (0, 0, 1, 0), as a perspective projection's is.
    bool fogFromW = false;
    // The texture on each sampler (2D, cube or volume; null where none is: fetches there read
    // (0, 0, 0, 1)) and the sampler's states.
    static constexpr int kSamplers = 16;
    const ReferenceTexture* textures[kSamplers] = {};
    ReferenceSamplerState samplers[kSamplers];

    // Without a vertex program the fixed-function vertex pipeline runs with these; without
    // a pixel program the texture stages run with the stage states (eight stages).
    const ReferenceFixedFunction* fixedFunction = nullptr;
    const DWORD (*stageStates)[kReferenceStageStates] = nullptr;
};

// The primitives of one draw: vertices start, start + 1, … or, with indices, the indices
// (16 or 32 bits) plus baseVertex.
struct ReferencePrimitives
{
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    UINT count = 0;
    UINT start = 0;
    const void* indices = nullptr;
    bool indices32 = false;
    std::int64_t baseVertex = 0;
};

// A vertex after the vertex stage: its clip-space position and what it hands the pixel
// stage (diffuse, specular, eight texture coordinates, fog).
constexpr int kReferenceDiffuse = 0;
constexpr int kReferenceSpecular = 4;
constexpr int kReferenceTexcoords = 8;
constexpr int kReferenceFog = 40;
constexpr int kReferenceAttributes = 41;

struct ReferenceVertex
{
    float position[4];
    float attributes[kReferenceAttributes];
    // The size the vertex program gave a point (oPts); 0 where it gave none.
    float pointSize = 0.0f;
};

class ReferenceRasterizer
{
public:
    // The guard band, beyond which primitives are clipped rather than rasterised and
    // scissored: screen coordinates from -kGuardBandPixels to kGuardBandPixels at least
    // (the caps' GuardBand values), widened symmetrically about the viewport's centre.
    static constexpr float kGuardBandPixels = 8192.0f;

    void Draw(const ReferenceDrawState& state, const ReferencePrimitives& primitives);

    const ReferenceCounters& GetCounters() const { return m_Counters; }
    const ReferenceMipGenerator& GetMipGenerator() const { return m_MipGenerator; }
    void ResetCounters() { m_Counters = ReferenceCounters(); }
    // Stage timing costs a few clock reads per pixel; off unless asked for.
    void SetStageTiming(bool on) { m_StageTiming = on; }
    const ReferenceStageTimes& GetStageTimes() const { return m_StageTimes; }
    void ResetStageTimes() { m_StageTimes = ReferenceStageTimes(); }

    // A vertex after the divide and the viewport.
    struct ScreenVertex
    {
        float x, y, z, rhw;
        // Attributes multiplied by rhw, so that they interpolate linearly on the screen.
        float attributes[kReferenceAttributes];
    };

private:
    struct PixelArea;

    // The vertex program's inputs and the declaration's elements that fill them.
    void PrepareVertexInputs(const ReferenceDrawState& state);
    // The attributes the draw's pixel stage reads, which triangles interpolate per pixel.
    void PrepareInterpolation(const ReferenceDrawState& state);
    bool ShadeVertex(const ReferenceDrawState& state, std::int64_t index, ReferenceVertex& out);
    void DrawTriangle(const ReferenceDrawState& state, const ReferenceVertex* vertices[3]);
    void DrawLine(const ReferenceDrawState& state, const ReferenceVertex* vertices[2]);
    // A point: the pixels whose centres lie in the screen square of the point's size around
    // its position (one pixel at size 1), with the vertex's attributes.
    void DrawPoint(const ReferenceDrawState& state, const ReferenceVertex& vertex);
    void RasterizeTriangle(const ReferenceDrawState& state, const PixelArea& area, const ScreenVertex* vertices[3]);
    void RasterizeLine(const ReferenceDrawState& state, const PixelArea& area, const ScreenVertex& from,
                       const ScreenVertex& to);
    // Shades the covered pixels of the 2 x 2 quad whose top-left pixel is (x, y) (bit
    // 1 << (dx + 2 dy) of covered set for each) and writes them. Fetches take their level of
    // detail from the differences of their coordinates across the quad: the program first
    // runs on all four pixels with fetches from the base level to find those coordinates.
    void ShadeQuad(const ReferenceDrawState& state, int x, int y, unsigned covered,
                   float attributes[4][kReferenceAttributes], const float z[4]);
    // Shades and writes one pixel without neighbours (lines): fetches use the base level.
    void ShadePixel(const ReferenceDrawState& state, int x, int y, float z, float attributes[kReferenceAttributes]);
    // Runs the pixel stage on one pixel: false when the program killed it or failed.
    bool RunPixelStage(const ReferenceDrawState& state, float attributes[kReferenceAttributes], float color[4],
                       float& z);
    // The output stage's states, read once for the draw's pixels.
    void PrepareOutput(const ReferenceDrawState& state);
    // Fog, alpha test, depth test, blending and the write of one shaded pixel.
    void OutputPixel(const ReferenceDrawState& state, int x, int y, float z, const float attributes[kReferenceAttributes],
                     float color[4]);
    // What the interpreter's texture fetches call.
    void Fetch(const ReferenceDrawState& state, int sampler, const float coordinates[4], float bias, float out[4]);

    // One texture fetch's coordinates, as the first run over a quad saw them.
    struct QuadFetch
    {
        float coordinates[3];
    };
    enum class FetchMode
    {
        kBaseLevel,
        kRecord,
        kQuadDerivatives,
    };
    FetchMode m_FetchMode = FetchMode::kBaseLevel;
    std::vector<QuadFetch> m_QuadFetches[4];
    int m_QuadPixel = 0;
    int m_FetchIndex = 0;
    bool m_PixelSamples = false;
    // Whether a quad's fetch coordinates follow from the pixels' attributes alone (no fetch
    // depends on another's value), so that no run of the pixel stage is needed to find them.
    bool m_DirectHelpers = false;
    std::vector<ReferenceDirectFetch> m_DirectFetches;
    // The texture coordinate sets a 1.1 pixel shader reads projected (bit per set).
    unsigned m_ProjectedUnits = 0;
    int m_Interpolated[kReferenceAttributes] = {};
    int m_InterpolatedCount = 0;
    // The same attributes as groups of four channels (a colour, a texture coordinate set),
    // each by its first channel, and whether the fog factor is among them: triangles
    // interpolate a group's channels side by side.
    static constexpr int kAttributeGroups = kReferenceFog / 4;
    int m_InterpolatedGroups[kAttributeGroups] = {};
    int m_InterpolatedGroupCount = 0;
    bool m_InterpolatedFog = false;
    // The texture coordinate sets the pixel program names, which each run hands it.
    int m_ProgramSets[8] = {};
    int m_ProgramSetCount = 0;
    // Whether fog comes from the pixels' depth (FOGTABLEMODE) rather than the vertices.
    bool m_TableFog = false;

    // The coordinates a quad's pixels fetch at, found without running the pixel stage.
    void RecordDirectFetches(const ReferenceDrawState& state, const float attributes[kReferenceAttributes],
                             std::vector<QuadFetch>& fetches) const;

    ReferenceCounters m_Counters;
    bool m_StageTiming = false;
    ReferenceStageTimes m_StageTimes;
    ReferenceFixedVertexPipeline m_FixedVertex;
    ReferenceTextureStages m_TextureStages;
    // The levels each sampler's texture reads this draw, generated ones included.
    ReferenceMipGenerator m_MipGenerator;
    ReferenceTextureView m_Views[ReferenceDrawState::kSamplers];
    // Whether each sampler has a texture with a level to read (fetches elsewhere read
    // (0, 0, 0, 1)).
    bool m_Sampled[ReferenceDrawState::kSamplers] = {};
    ReferenceBlockCache m_BlockCache;
    struct VertexInput
    {
        int input;
        const D3DVERTEXELEMENT9* element;
    };
    std::vector<VertexInput> m_VertexInputs;
    bool m_PixelWritesDepth = false;
    struct OutputState
    {
        bool fog = false;
        float fogColor[4] = {};
        // Whether the target keeps colours in [0, 1].
        bool fixedPoint = true;
        bool alphaTest = false;
        DWORD alphaFunction = 0;
        std::uint32_t alphaReference = 0;
        // Present when a depth surface is bound.
        std::optional<ReferenceDepthStencilTest> depth;
        DWORD writeMask = 0;
        bool blend = false;
        float blendFactor[4] = {};
    };
    OutputState m_Output;
    // Whether the triangle being drawn runs counter-clockwise on the screen (two-sided stencil).
    bool m_BackFacing = false;
    std::vector<ReferenceVertex> m_Shaded;
    std::vector<std::int64_t> m_ShadedIndex;
    std::vector<ReferenceVertex> m_Clipped;
    std::vector<ReferenceVertex> m_ClipScratch;
    std::vector<ScreenVertex> m_Screen;
};
