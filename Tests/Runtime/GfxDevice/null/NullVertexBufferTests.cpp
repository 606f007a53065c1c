/*
 * Covers the two ways a NullVBO holds vertices. Without ownsVertexData a mapping hands back the
 * arrays the caller passed in; with it, the update fills an interleaved block of the buffer's own
 * and the mapping points into that. Indices stay the caller's array in both cases. The usual order
 * is update, map, write, unmap, and what was written is still there at the next mapping.
 */
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/null/NullVertexBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// A quad of two triangles. The buffer keeps pointers into these arrays, so the object has to
// outlive the mappings made from it.
struct SkinnedStreams
{
    float positions[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    float normals[4][3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};

    // The count can be smaller than the four vertices present, or negative, to try shrinking and
    // bad input; the index count stays 6.
    VertexStreamSource Source(int vertexCount = 4)
    {
        VertexStreamSource source;
        source.channels[kShaderChannelVertex] = positions;
        source.channels[kShaderChannelNormal] = normals;
        source.vertexCount = vertexCount;
        source.indices = indices;
        source.indexCount = 6;
        return source;
    }
};
} // namespace

TEST(NullVBO, WithoutOwnedDataMappingHandsOutTheCallersArrays)
{
    SkinnedStreams streams;
    NullVBO vbo;
    vbo.UpdateVertexData(streams.Source());
    vbo.UpdateIndexData(streams.Source());

    VertexStreamSource mapped;
    ASSERT_TRUE(vbo.MapVertexStream(mapped));
    EXPECT_TRUE(vbo.mapped);
    EXPECT_EQ(mapped.channels[kShaderChannelVertex], streams.positions);
    EXPECT_EQ(mapped.channels[kShaderChannelNormal], streams.normals);
    EXPECT_EQ(mapped.channels[kShaderChannelColor], nullptr);
    EXPECT_EQ(mapped.vertexCount, 4);
    EXPECT_EQ(mapped.indices, streams.indices);
    EXPECT_EQ(mapped.indexCount, 6);
    EXPECT_EQ(mapped.indexSize, 2);
    // With three floats a vertex, float 4 is 1 * 3 + 1, the y of vertex 1, and it lands in the
    // caller's own array.
    static_cast<float*>(mapped.channels[kShaderChannelVertex])[4] = 5.0f;
    vbo.UnmapVertexStream();
    EXPECT_FALSE(vbo.mapped);
    EXPECT_EQ(streams.positions[1][1], 5.0f);
    vbo.DrawVBO(ChannelAssigns(), 0, 6, false, 2, 0, 4);
}

TEST(NullVBO, OwnedDataIsInterleavedAndWritableThroughTheMapping)
{
    SkinnedStreams streams;
    NullVBO vbo;
    // Set before the update, because the update is where the data is copied.
    vbo.ownsVertexData = true;
    vbo.UpdateVertexData(streams.Source());

    VertexStreamSource mapped;
    ASSERT_TRUE(vbo.MapVertexStream(mapped));
    auto* position = static_cast<std::uint8_t*>(mapped.channels[kShaderChannelVertex]);
    auto* normal = static_cast<std::uint8_t*>(mapped.channels[kShaderChannelNormal]);
    ASSERT_NE(position, nullptr);
    // Position and normal take 12 bytes each, so the normal starts at byte 12 and a vertex is 24
    // bytes long.
    EXPECT_EQ(normal, position + 12);
    EXPECT_EQ(mapped.strides[kShaderChannelVertex], 24);
    EXPECT_EQ(mapped.strides[kShaderChannelNormal], 24);
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_EQ(std::memcmp(position + v * 24, streams.positions[v], 12), 0) << v;
        EXPECT_EQ(std::memcmp(normal + v * 24, streams.normals[v], 12), 0) << v;
    }
    // Skinning writes every vertex; the caller's arrays are not touched.
    const float moved[3] = {9, 9, 9};
    for (int v = 0; v < 4; ++v)
        std::memcpy(position + v * mapped.strides[kShaderChannelVertex], moved, sizeof(moved));
    vbo.UnmapVertexStream();
    EXPECT_EQ(streams.positions[3][0], 0.0f);
    ASSERT_TRUE(vbo.MapVertexStream(mapped));
    // Float 6 is byte 24, the x of vertex 1: the skinned value outlives the unmapping.
    EXPECT_EQ(static_cast<float*>(mapped.channels[kShaderChannelVertex])[6], 9.0f);
    vbo.UnmapVertexStream();

    // Fewer vertices: the memory follows the new size.
    vbo.UpdateVertexData(streams.Source(2));
    ASSERT_TRUE(vbo.MapVertexStream(mapped));
    EXPECT_EQ(mapped.vertexCount, 2);
    // Writes all 48 bytes of the smaller block, so a memory checker would notice one that is too
    // short.
    std::memset(mapped.channels[kShaderChannelVertex], 0, 2 * 24);
}

// A vertex update without indices leaves the earlier ones in place. Negative counts become 0, and
// mapping still succeeds.
TEST(NullVBO, VertexUpdatesKeepTheIndicesAndBadCountsKeepNothing)
{
    SkinnedStreams streams;
    NullVBO vbo;
    vbo.ownsVertexData = true;
    vbo.UpdateIndexData(streams.Source());
    VertexStreamSource vertexOnly = streams.Source();
    vertexOnly.indices = nullptr;
    vertexOnly.indexCount = 0;
    vbo.UpdateVertexData(vertexOnly);

    VertexStreamSource mapped;
    ASSERT_TRUE(vbo.MapVertexStream(mapped));
    EXPECT_EQ(mapped.indices, streams.indices);
    EXPECT_EQ(mapped.indexCount, 6);

    VertexStreamSource bad = streams.Source(-3);
    bad.indexCount = -6;
    vbo.UpdateVertexData(bad);
    vbo.UpdateIndexData(bad);
    ASSERT_TRUE(vbo.MapVertexStream(mapped));
    EXPECT_EQ(mapped.vertexCount, 0);
    EXPECT_EQ(mapped.indexCount, 0);
}

TEST(NullVBO, OwnedDataOfARefusedCombinationReadsAsZeros)
{
    // Normal, uv, uv2 and tangent start with 12 bytes but are no combination the copy serves.
    float normals[2][3] = {{1, 1, 1}, {1, 1, 1}};
    float uvs[2][2] = {{1, 1}, {1, 1}};
    float tangents[2][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}};
    VertexStreamSource source;
    source.channels[kShaderChannelNormal] = normals;
    source.channels[kShaderChannelTexCoord0] = uvs;
    source.channels[kShaderChannelTexCoord1] = uvs;
    source.channels[kShaderChannelTangent] = tangents;
    source.vertexCount = 2;
    std::uint8_t probe[2 * 44];
    // A result of 0 means that the copy refused this set of channels; without that the rest of the
    // test would prove nothing.
    ASSERT_EQ(CopyVertexStreams(source, probe), 0);

    NullVBO vbo;
    vbo.ownsVertexData = true;
    vbo.UpdateVertexData(source);
    VertexStreamSource mapped;
    ASSERT_TRUE(vbo.MapVertexStream(mapped));
    const auto* data = static_cast<const std::uint8_t*>(mapped.channels[kShaderChannelNormal]);
    ASSERT_NE(data, nullptr);
    // Normal 12, uv 8 and uv2 8 put the tangent at byte 28; its own 16 make the stride 44. The
    // layout is thus still worked out for a refused set.
    EXPECT_EQ(mapped.channels[kShaderChannelTangent], data + 28);
    EXPECT_EQ(mapped.strides[kShaderChannelTangent], 44);
    // The sources hold only 1.0, so a partial copy would leave bytes other than 0.
    for (int i = 0; i < 2 * 44; ++i)
        ASSERT_EQ(data[i], 0) << i;
}
