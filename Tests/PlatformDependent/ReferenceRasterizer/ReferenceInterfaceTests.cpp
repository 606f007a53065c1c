// The rasteriser driven through its own terms alone, as any holder of Direct3D 9 state would
// drive it: a target and a texture in plain memory and programs of the test's own, with no
// device behind them.

#include "PlatformDependent/ReferenceRasterizer/ReferenceRasterizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
struct PlainVertex
{
    float position[4];
    float color[4];
    float texcoord[2];
};

const std::vector<D3DVERTEXELEMENT9> kPlainElements = {
    {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 16, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 32, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
};

// A program as the test writes it: what it is declared to read, and a body run on the
// registers the rasteriser fills.
template <class Body>
class TestProgram final : public ReferenceProgram
{
public:
    TestProgram(ReferenceProgramTraits traits, Body body) : m_Traits(std::move(traits)), m_Body(body) {}
    const ReferenceProgramTraits& GetTraits() const override { return m_Traits; }
    void Prepare() override { ++prepared; }
    ReferenceProgramRun& GetRun() override { return m_Run; }
    bool Run() override
    {
        ++runs;
        m_Body(m_Run);
        return true;
    }

    int prepared = 0;
    int runs = 0;

private:
    ReferenceProgramTraits m_Traits;
    Body m_Body;
    ReferenceProgramRun m_Run;
};

// v0 to the position, v1 to the diffuse colour, v2 to the first texture coordinate set.
auto MakePassThroughProgram()
{
    ReferenceProgramTraits traits;
    traits.inputs = {{0, D3DDECLUSAGE_POSITION, 0}, {1, D3DDECLUSAGE_COLOR, 0}, {2, D3DDECLUSAGE_TEXCOORD, 0}};
    return TestProgram(traits, [](ReferenceProgramRun& run) {
        std::memcpy(run.position, run.inputs[0], sizeof(run.position));
        std::memcpy(run.colors[0], run.inputs[1], sizeof(run.colors[0]));
        std::memcpy(run.texcoords[0], run.inputs[2], sizeof(run.texcoords[0]));
        run.written = 1 | 8 | 32;
    });
}

// A 2 x 2 A8R8G8B8 texture: red, green on the top row, blue, white below.
class TwoByTwoTexture final : public ReferenceTexture
{
public:
    TwoByTwoTexture() : ReferenceTexture(D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, 0, 1, 1)
    {
        ReferenceTextureLevel level = {2, 2, 1, 8, 16, {}};
        // Bytes blue, green, red, alpha.
        level.memory = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
        m_Levels.push_back(level);
    }
};

constexpr int kSize = 16;

struct ReferenceInterfaceTest : ::testing::Test
{
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kSize * kSize * 4, 0);
    ReferenceSurface target;
    DWORD renderStates[kReferenceRenderStates] = {};
    ReferenceDrawState state;
    ReferenceRasterizer rasterizer;

    ReferenceInterfaceTest()
    {
        target.format = D3DFMT_A8R8G8B8;
        target.width = target.height = kSize;
        target.bits = pixels.data();
        target.pitch = kSize * 4;
        renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
        renderStates[D3DRS_COLORWRITEENABLE] = 0xF;
        state.renderStates = renderStates;
        state.viewport = {0, 0, kSize, kSize, 0.0f, 1.0f};
        state.target = &target;
        state.declaration = &kPlainElements;
        state.stride = sizeof(PlainVertex);
    }

    // A vertex at screen position (x, y), pixel centres on integers.
    static PlainVertex At(float x, float y, const float color[4], float u, float v)
    {
        return {{x / kSize * 2.0f - 1.0f, 1.0f - y / kSize * 2.0f, 0.5f, 1.0f},
                {color[0], color[1], color[2], color[3]},
                {u, v}};
    }

    void Draw(D3DPRIMITIVETYPE type, UINT count, const std::vector<PlainVertex>& vertices)
    {
        state.vertices = reinterpret_cast<const std::uint8_t*>(vertices.data());
        state.vertexBytes = vertices.size() * sizeof(PlainVertex);
        ReferencePrimitives primitives;
        primitives.type = type;
        primitives.count = count;
        rasterizer.Draw(state, primitives);
    }

    // The pixel as 0xAARRGGBB.
    std::uint32_t Pixel(int x, int y) const
    {
        const std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * kSize + x) * 4;
        return static_cast<std::uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
    }
};
} // namespace

TEST_F(ReferenceInterfaceTest, ProgramsOfItsOwnDrawATriangleIntoPlainMemory)
{
    auto vertexProgram = MakePassThroughProgram();
    ReferenceProgramTraits pixelTraits;
    pixelTraits.colors = 1;
    auto pixelProgram = TestProgram(pixelTraits, [](ReferenceProgramRun& run) {
        std::memcpy(run.colorOut[0], run.inputs[0], sizeof(run.colorOut[0]));
    });
    state.vertexProgram = &vertexProgram;
    state.pixelProgram = &pixelProgram;
    // Corners on the pixel centres (2, 2), (12, 2) and (2, 12): the top and left edges are
    // drawn, the long edge (a right edge) is not.
    const float color[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    Draw(D3DPT_TRIANGLELIST, 1, {At(2, 2, color, 0, 0), At(12, 2, color, 0, 0), At(2, 12, color, 0, 0)});

    int inside = 0;
    for (int y = 0; y < kSize; ++y)
    {
        for (int x = 0; x < kSize; ++x)
        {
            const bool covered = x >= 2 && y >= 2 && x + y < 14;
            inside += covered ? 1 : 0;
            // 0.5 and 0.25 of 255, rounded to nearest.
            EXPECT_EQ(Pixel(x, y), covered ? 0xFFFF8040u : 0u) << "pixel " << x << ", " << y;
        }
    }
    const ReferenceCounters& counters = rasterizer.GetCounters();
    EXPECT_EQ(counters.draws, 1u);
    EXPECT_EQ(counters.drawsSkipped, 0u);
    EXPECT_EQ(counters.pixelsWritten, static_cast<std::uint64_t>(inside));
    EXPECT_EQ(vertexProgram.prepared, 1);
    EXPECT_EQ(vertexProgram.runs, 3);
    EXPECT_EQ(pixelProgram.prepared, 1);
    EXPECT_EQ(pixelProgram.runs, inside);
}

TEST_F(ReferenceInterfaceTest, AProgramFetchesFromATextureOfItsOwnThroughTheSampler)
{
    auto vertexProgram = MakePassThroughProgram();
    ReferenceProgramTraits pixelTraits;
    pixelTraits.textureSets = 1;
    pixelTraits.samples = true;
    pixelTraits.fetchesDirect = true;
    pixelTraits.directFetches = {ReferenceDirectFetch()};
    auto pixelProgram = TestProgram(pixelTraits, [](ReferenceProgramRun& run) {
        run.sampler(0, run.textureCoordinates[0], 0.0f, run.colorOut[0]);
    });
    const TwoByTwoTexture texture;
    state.vertexProgram = &vertexProgram;
    state.pixelProgram = &pixelProgram;
    state.textures[0] = &texture;
    // The whole target, u and v from 0 to 1 across it: with point sampling, the pixel centres
    // x = 0 to 7 (u below 1/2) read the left column, and likewise rows.
    const float white[4] = {1, 1, 1, 1};
    Draw(D3DPT_TRIANGLESTRIP, 2,
         {At(0, 0, white, 0, 0), At(kSize, 0, white, 1, 0), At(0, kSize, white, 0, 1),
          At(kSize, kSize, white, 1, 1)});

    const std::uint32_t texels[2][2] = {{0xFFFF0000u, 0xFF00FF00u}, {0xFF0000FFu, 0xFFFFFFFFu}};
    for (int y = 0; y < kSize; ++y)
    {
        for (int x = 0; x < kSize; ++x)
            EXPECT_EQ(Pixel(x, y), texels[y >= kSize / 2][x >= kSize / 2]) << "pixel " << x << ", " << y;
    }
    EXPECT_EQ(rasterizer.GetCounters().pixelsWritten, static_cast<std::uint64_t>(kSize * kSize));
}
