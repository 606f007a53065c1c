#include "D3D9BufferTestHost.h"

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/d3d/DynamicVertexBufferD3D9.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Position, normal: 24 bytes a vertex.
constexpr int kMask24 = (1 << kShaderChannelVertex) | (1 << kShaderChannelNormal);
constexpr int kMaskPosition = 1 << kShaderChannelVertex;

struct D3D9DynamicVBOTest : ::testing::Test
{
    D3D9BufferTestHost host;
    // Built from host and declared after it, so it is also destroyed before it.
    D3D9DynamicVBO vbo{host};
    ChannelAssigns channels;

    // Requests a chunk, writes zeros into what was granted and releases the counts.
    bool WriteChunk(int mask, int maxVertices, int maxIndices, int primitive, int vertices, int indices)
    {
        void* vertexMemory = nullptr;
        std::uint16_t* indexMemory = nullptr;
        if (!vbo.GetChunk(mask, maxVertices, maxIndices, primitive, &vertexMemory, &indexMemory))
            return false;
        // GetChunk has set stride from the mask by now, 12 bytes for positions alone and 24 with
        // normals, so the size can be worked out only after the request.
        std::memset(vertexMemory, 0, static_cast<std::size_t>(vertices) * vbo.stride);
        // Indices cycle through the written vertices to stay in range; the 1 avoids a modulo by
        // zero when there are none.
        for (int i = 0; i < indices; ++i)
            indexMemory[i] = static_cast<std::uint16_t>(i % (vertices > 0 ? vertices : 1));
        vbo.ReleaseChunk(vertices, indices);
        return true;
    }
};
} // namespace

TEST_F(D3D9DynamicVBOTest, ChunksFollowEachOtherWithoutOverwriteAndWrapWithADiscard)
{
    ASSERT_TRUE(WriteChunk(kMask24, 100, 300, kDynamicVBOIndexedTriangles, 100, 300));
    // Offsets are in bytes: 100 vertices of 24 make 2400, and 300 indices of 2 make 600.
    EXPECT_EQ(vbo.GetStartVertex(), 0);
    EXPECT_EQ(vbo.GetVertexOffset(), 2400);
    EXPECT_EQ(vbo.GetIndexOffset(), 600);
    vbo.DrawChunk(channels);
    ASSERT_TRUE(WriteChunk(kMaskPosition, 10, 30, kDynamicVBOIndexedTriangles, 10, 30));
    // 2400 bytes are 200 vertices of 12 bytes.
    EXPECT_EQ(vbo.GetStartVertex(), 200);
    // 600 bytes of 16-bit indices lie before this chunk, hence index 300.
    EXPECT_EQ(vbo.GetStartIndex(), 300);
    vbo.DrawChunk(channels);
    ASSERT_EQ(host.Recorder().draws.size(), 2u);
    EXPECT_EQ(host.Recorder().draws[1].baseVertex, 200);
    EXPECT_EQ(host.Recorder().draws[1].start, 300u);
    EXPECT_EQ(host.Recorder().draws[1].primitiveCount, 10u);
    EXPECT_EQ(host.Recorder().GetValidationErrors(), 0);

    // 6 bytes below the end: raised to the next multiple of 24, 2400 more bytes pass the
    // capacity, so the buffer is discarded and the chunk starts at vertex 0.
    vbo.SetVertexOffsetForTests(D3D9DynamicVBO::kInitialVertexCapacity - 6);
    ASSERT_TRUE(WriteChunk(kMask24, 100, 300, kDynamicVBOIndexedTriangles, 100, 300));
    EXPECT_EQ(vbo.GetStartVertex(), 0);
    EXPECT_EQ(vbo.GetVertexOffset(), 2400);
    EXPECT_EQ(host.Recorder().GetValidationErrors(), 0);
}

TEST_F(D3D9DynamicVBOTest, ALargerRequestGrowsTheCapacityToTwiceItsSize)
{
    ASSERT_TRUE(WriteChunk(kMaskPosition, 4, 6, kDynamicVBOIndexedTriangles, 4, 6));
    const int createdBefore = host.Recorder().GetCalls("CreateVertexBuffer");
    const int vertices = 100000;
    // 100000 vertices of 12 bytes need 1200000 bytes, more than the first 1048576, so one new
    // buffer of 2400000 replaces the old.
    ASSERT_TRUE(WriteChunk(kMaskPosition, vertices, 3, kDynamicVBOIndexedTriangles, vertices, 3));
    EXPECT_EQ(vbo.GetVertexCapacity(), 2 * 12 * vertices);
    EXPECT_EQ(host.Recorder().GetCalls("CreateVertexBuffer"), createdBefore + 1);
    EXPECT_EQ(vbo.GetStartVertex(), 0);
    // Growth follows the 40000 indices requested, 80000 bytes doubled to 160000, though only 6 are
    // written.
    ASSERT_TRUE(WriteChunk(kMaskPosition, 4, 40000, kDynamicVBOIndexedTriangles, 4, 6));
    EXPECT_EQ(vbo.GetIndexCapacity(), 2 * 2 * 40000);
    // Only the dynamic buffers and the declarations are alive.
    EXPECT_EQ(host.device->GetAliveDefaultPoolObjects(), 2);
}

TEST_F(D3D9DynamicVBOTest, QuadsDrawFromTheSharedPatternAtTheChunkStart)
{
    ASSERT_TRUE(WriteChunk(kMaskPosition, 8, 0, kDynamicVBOQuads, 8, 0));
    ASSERT_TRUE(WriteChunk(kMaskPosition, 8, 0, kDynamicVBOQuads, 8, 0));
    vbo.DrawChunk(channels);
    ASSERT_EQ(host.Recorder().draws.size(), 1u);
    const StandInDrawRecord& draw = host.Recorder().draws[0];
    // The pattern counts from 0 and the base vertex moves it to the second chunk, so one index
    // buffer serves chunks at different places. Eight vertices are 2 quads, 4 triangles and 12
    // indices.
    EXPECT_EQ(draw.baseVertex, 8);
    EXPECT_EQ(draw.minIndex, 0u);
    EXPECT_EQ(draw.vertexCount, 8u);
    EXPECT_EQ(draw.start, 0u);
    EXPECT_EQ(draw.primitiveCount, 4u);
    EXPECT_EQ(draw.indices, std::vector<std::uint16_t>({1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4}));
    EXPECT_EQ(host.Recorder().GetValidationErrors(), 0);
    // The pattern is made once, in the managed pool.
    vbo.DrawChunk(channels);
    EXPECT_EQ(host.Recorder().GetCalls("CreateIndexBuffer"), 1);
}

TEST_F(D3D9DynamicVBOTest, QuadsBeyondTheSharedPatternDrawInBatches)
{
    // A batch holds 16380 quads, so these 16385 have 65540 vertices, more than 16-bit indices can
    // reach from one base. The second draw moves the base to vertex 65520 and draws the remaining
    // 5 quads as 10 triangles.
    const int quads = D3D9DynamicVBO::kQuadsPerBatch + 5;
    ASSERT_TRUE(WriteChunk(kMaskPosition, 4 * quads, 0, kDynamicVBOQuads, 4 * quads, 0));
    vbo.DrawChunk(channels);
    ASSERT_EQ(host.Recorder().draws.size(), 2u);
    EXPECT_EQ(host.Recorder().draws[0].primitiveCount, 2u * D3D9DynamicVBO::kQuadsPerBatch);
    EXPECT_EQ(host.Recorder().draws[1].baseVertex, 4 * D3D9DynamicVBO::kQuadsPerBatch);
    EXPECT_EQ(host.Recorder().draws[1].primitiveCount, 10u);
    EXPECT_EQ(host.Recorder().GetValidationErrors(), 0);
}

TEST_F(D3D9DynamicVBOTest, StripsDrawWithoutIndices)
{
    ASSERT_TRUE(WriteChunk(kMaskPosition, 5, 0, kDynamicVBOTriangleStrip, 5, 0));
    vbo.DrawChunk(channels);
    ASSERT_EQ(host.Recorder().draws.size(), 1u);
    EXPECT_FALSE(host.Recorder().draws[0].indexed);
    EXPECT_EQ(host.Recorder().draws[0].type, D3DPT_TRIANGLESTRIP);
    // A strip of n vertices has n - 2 triangles.
    EXPECT_EQ(host.Recorder().draws[0].primitiveCount, 3u);
    EXPECT_EQ(host.Recorder().GetCalls("CreateIndexBuffer"), 0);
}

TEST_F(D3D9DynamicVBOTest, EmptyAndOverlongReleases)
{
    // Releasing with no vertices clears the channel mask, and DrawChunk then leaves before it
    // prepares a draw.
    ASSERT_TRUE(WriteChunk(kMaskPosition, 4, 6, kDynamicVBOIndexedTriangles, 0, 0));
    EXPECT_EQ(vbo.channelMask, 0);
    vbo.DrawChunk(channels);
    EXPECT_EQ(host.Recorder().GetCalls("DrawIndexedPrimitive"), 0);
    EXPECT_EQ(host.preparedDraws, 0);

    // Counts beyond the reservation are clamped, so the draw stays inside what was written.
    void* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    // Requested directly because WriteChunk would write as many vertices and indices as it
    // releases, far past this reservation.
    ASSERT_TRUE(vbo.GetChunk(kMaskPosition, 4, 6, kDynamicVBOIndexedTriangles, &vertices, &indices));
    std::memset(vertices, 0, 4 * 12);
    for (int i = 0; i < 6; ++i)
        indices[i] = static_cast<std::uint16_t>(i % 4);
    vbo.ReleaseChunk(1000, 9000);
    EXPECT_EQ(vbo.vertexCount, 4);
    EXPECT_EQ(vbo.indexCount, 6);
    vbo.DrawChunk(channels);
    EXPECT_EQ(host.Recorder().GetValidationErrors(), 0);
    EXPECT_EQ(host.Recorder().GetCalls("DrawIndexedPrimitive"), 1);
}

TEST_F(D3D9DynamicVBOTest, FailedCreationsGiveNoMemory)
{
    // The declaration exists first, so the injected failure hits the buffer.
    ASSERT_NE(host.GetVertexDeclaration(kMaskPosition), nullptr);
    host.Recorder().failCreations = 1;
    // Starts non-null, so the check below proves that a failed request clears the pointer.
    void* vertices = reinterpret_cast<void*>(1);
    std::uint16_t* indices = nullptr;
    CapturedOutput output;
    EXPECT_FALSE(vbo.GetChunk(kMaskPosition, 4, 6, kDynamicVBOIndexedTriangles, &vertices, &indices));
    EXPECT_EQ(vertices, nullptr);
    EXPECT_FALSE(vbo.locked);
    EXPECT_EQ(output.Text(), "d3d: failed to create dynamic vertex buffer of size 1048576 [out of VRAM]\n");

    // The index buffer fails: the vertex buffer is unlocked again.
    host.Recorder().failCreations = 1;
    EXPECT_FALSE(vbo.GetChunk(kMaskPosition, 4, 6, kDynamicVBOIndexedTriangles, &vertices, &indices));
    EXPECT_EQ(vertices, nullptr);
    EXPECT_EQ(indices, nullptr);
    // A full request works after the failures, so they left no lock in the way.
    EXPECT_TRUE(WriteChunk(kMaskPosition, 4, 6, kDynamicVBOIndexedTriangles, 4, 6));
    EXPECT_EQ(host.Recorder().GetValidationErrors(), 0);
}

TEST(D3D9QuadIndices, PatternOfTheFirstQuadsAndTheLast)
{
    std::vector<std::uint16_t> indices(6 * D3D9DynamicVBO::kQuadsPerBatch);
    FillD3D9QuadIndices(indices.data(), D3D9DynamicVBO::kQuadsPerBatch);
    EXPECT_EQ(std::vector<std::uint16_t>(indices.begin(), indices.begin() + 6),
              std::vector<std::uint16_t>({1, 2, 0, 2, 3, 0}));
    // The last quad is number 16379 and starts at vertex 4 * 16379 = 65516; its highest index,
    // 65519, still fits in 16 bits.
    EXPECT_EQ(std::vector<std::uint16_t>(indices.end() - 6, indices.end()),
              std::vector<std::uint16_t>({65517, 65518, 65516, 65518, 65519, 65516}));
    EXPECT_EQ(indices.size() * 2, 196560u);
}
