/*
 * Tests the memory side of ClientMemoryDynamicVBO without drawing. GetChunk grants room for
 * vertices and indices and locks the buffer; ReleaseChunk takes the counts really written, unlocks
 * it and either publishes channel pointers or clears the mask. The tests read the buffer's fields
 * and capacities after each step.
 */
#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/VertexBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The empty DrawChunk is there so that the class can be instantiated.
class ScratchBuffer : public ClientMemoryDynamicVBO
{
public:
    void DrawChunk(const ChannelAssigns&) override {}
};

// One vertex takes 24 bytes: 12 of position, 4 of colour and 8 of texture coordinate.
constexpr int kPositionColorUV =
    (1 << kShaderChannelVertex) | (1 << kShaderChannelColor) | (1 << kShaderChannelTexCoord0);
} // namespace

TEST(ClientMemoryDynamicVBO, ChunkMemoryFitsTheRequestAndNeverShrinks)
{
    ScratchBuffer buffer;
    void* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    // No vertices asked for still gives room for 8.
    ASSERT_TRUE(buffer.GetChunk(kPositionColorUV, 0, 0, kDynamicVBOTriangleStrip, &vertices, &indices));
    EXPECT_TRUE(buffer.locked);
    EXPECT_EQ(buffer.stride, 24);
    EXPECT_EQ(buffer.GetVertexCapacity(), 8u * 24u);
    ASSERT_NE(vertices, nullptr);
    // Writing the full grant lets a memory checker catch a block that is too short.
    std::memset(vertices, 1, 8 * 24);
    EXPECT_EQ(indices, nullptr);

    // Asks again without a release in between, which the buffer allows.
    ASSERT_TRUE(buffer.GetChunk(kPositionColorUV, 100, 300, kDynamicVBOIndexedTriangles, &vertices, &indices));
    ASSERT_NE(indices, nullptr);
    std::memset(vertices, 2, 100 * 24);
    std::memset(indices, 3, 300 * 2);
    void* const grown = vertices;

    // The smaller request gets the same block: the capacities stay at 2400 and 600 bytes, and only
    // the stride drops to 12 for position alone.
    ASSERT_TRUE(buffer.GetChunk(1 << kShaderChannelVertex, 10, 6, kDynamicVBOIndexedTriangles, &vertices, &indices));
    EXPECT_EQ(vertices, grown);
    EXPECT_EQ(buffer.GetVertexCapacity(), 100u * 24u);
    EXPECT_EQ(buffer.GetIndexCapacity(), 600u);
    EXPECT_EQ(buffer.stride, 12);
}

TEST(ClientMemoryDynamicVBO, ReleasedChunkPointsChannelsIntoTheVertexBlock)
{
    ScratchBuffer buffer;
    void* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    ASSERT_TRUE(buffer.GetChunk(kPositionColorUV, 4, 0, kDynamicVBOQuads, &vertices, &indices));
    buffer.ReleaseChunk(4, 0);
    EXPECT_FALSE(buffer.locked);
    EXPECT_EQ(buffer.channelMask, kPositionColorUV);
    EXPECT_EQ(buffer.vertexCount, 4);
    const auto* base = static_cast<const std::uint8_t*>(vertices);
    EXPECT_EQ(buffer.GetChannelData(kShaderChannelVertex), base);
    // Offsets add up the sizes of the channels before: position ends at 12 and colour at 16.
    EXPECT_EQ(buffer.GetChannelData(kShaderChannelColor), base + 12);
    EXPECT_EQ(buffer.GetChannelData(kShaderChannelTexCoord0), base + 16);
    EXPECT_EQ(buffer.GetChannelData(kShaderChannelNormal), nullptr);
}

TEST(ClientMemoryDynamicVBO, ChunksWithNothingToDrawOrPastTheirGrantClearTheMask)
{
    struct Case
    {
        int primitive, maxVertices, maxIndices, vertexCount, indexCount;
        bool drawn;
    };
    // Released counts are held against the grant, not the request: asking for 0 vertices grants 8,
    // so releasing 8 draws and 9 does not. Indexed triangles also need at least one index, while
    // strips and quads draw with none.
    const Case cases[] = {
        {kDynamicVBOIndexedTriangles, 4, 6, 4, 6, true},
        {kDynamicVBOIndexedTriangles, 4, 6, 4, 0, false},
        {kDynamicVBOTriangleStrip, 4, 0, 4, 0, true},
        {kDynamicVBOTriangleStrip, 4, 0, 0, 0, false},
        {kDynamicVBOQuads, 0, 0, 8, 0, true},
        {kDynamicVBOQuads, 0, 0, 9, 0, false},
        {kDynamicVBOTriangleStrip, 4, 0, 5, 0, false},
        {kDynamicVBOIndexedTriangles, 4, 6, 4, 7, false},
        {kDynamicVBOTriangleStrip, 4, 0, -1, 0, false},
    };
    for (const Case& c : cases)
    {
        ScratchBuffer buffer;
        void* vertices = nullptr;
        std::uint16_t* indices = nullptr;
        ASSERT_TRUE(buffer.GetChunk(kPositionColorUV, c.maxVertices, c.maxIndices, c.primitive, &vertices, &indices));
        buffer.ReleaseChunk(c.vertexCount, c.indexCount);
        EXPECT_EQ(buffer.channelMask != 0, c.drawn)
            << "primitive " << c.primitive << " released " << c.vertexCount << "/" << c.indexCount;
        EXPECT_EQ(buffer.GetChannelData(kShaderChannelVertex) != nullptr, c.drawn);
    }
}

TEST(ClientMemoryDynamicVBO, RefusesMasksAndCountsItCannotServe)
{
    ScratchBuffer buffer;
    // Both pointers start non-null, so the checks prove that a refused call writes null to them.
    void* vertices = &buffer;
    std::uint16_t* indices = reinterpret_cast<std::uint16_t*>(&buffer);
    EXPECT_FALSE(buffer.GetChunk(1 << kShaderChannelCount, 4, 0, kDynamicVBOQuads, &vertices, &indices));
    EXPECT_EQ(vertices, nullptr);
    EXPECT_EQ(indices, nullptr);
    // All bits set includes those past the last channel, so the mask is refused like the one
    // above.
    EXPECT_FALSE(buffer.GetChunk(-1, 4, 0, kDynamicVBOQuads, &vertices, &indices));
    EXPECT_FALSE(buffer.GetChunk(kPositionColorUV, -4, 0, kDynamicVBOQuads, &vertices, &indices));
    EXPECT_FALSE(buffer.GetChunk(kPositionColorUV, 4, -6, kDynamicVBOIndexedTriangles, &vertices, &indices));
    EXPECT_FALSE(buffer.locked);
    EXPECT_EQ(buffer.GetVertexCapacity(), 0u);
}
