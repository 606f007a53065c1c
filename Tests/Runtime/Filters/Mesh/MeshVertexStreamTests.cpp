// Vertex streams and the device buffer on the null device, and the skin layouts.

#include "Runtime/GfxDevice/VertexBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Tests/Runtime/Filters/Mesh/MeshTestSupport.h"
#include "Tests/TestSupport/NullGfxDeviceStart.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace mesh_test;

namespace
{
// A null device for the test's meshes, made and destroyed around each test.
class MeshOnNullDevice : public ::testing::Test
{
protected:
    // ASSERT_TRUE fails fatally here, so when the null device can't start, gtest skips the test
    // body instead of running it without a device.
    void SetUp() override
    {
        ASSERT_TRUE(StartNullGfxDevice());
    }
    // Mesh handles local to a test body are gone before this runs, so the meshes die while the
    // device still exists.
    void TearDown() override { DestroyGfxDevice(); }
};

// A buffer that records what it is given.
class RecordingVBO : public VBO
{
public:
    void UpdateVertexData(const VertexStreamSource& source) override
    {
        ++vertexUploads;
        // Copies the stream description, whose channel pointers still point at the caller's
        // arrays. The bytes themselves are kept in interleaved, which must have its full size
        // before CopyVertexStreams writes through the raw pointer.
        vertices = source;
        interleaved.assign(CalculateVertexDataSize(source), 0);
        CopyVertexStreams(source, interleaved.data());
    }
    void UpdateIndexData(const VertexStreamSource& source) override
    {
        ++indexUploads;
        // Indices are kept as raw bytes, so a test can check their width as well as their values:
        // six 2-byte indices give 12 bytes.
        indices.assign(static_cast<const std::uint8_t*>(source.indices),
                       static_cast<const std::uint8_t*>(source.indices) + source.indexCount * source.indexSize);
        indexSize = source.indexSize;
    }
    void DrawVBO(const ChannelAssigns&, int, int, bool, int, int, int) override {}
    bool MapVertexStream(VertexStreamSource&) override { return false; }
    void UnmapVertexStream() override {}
    bool IsVertexBufferLost() const override { return false; }

    int vertexUploads = 0, indexUploads = 0, indexSize = 0;
    VertexStreamSource vertices;
    std::vector<std::uint8_t> interleaved, indices;
};
} // namespace

TEST_F(MeshOnNullDevice, StreamsDescribeTheChannelsAskedFor)
{
    ObjectHandle<Mesh> mesh = CreateQuad();
    const Vector2f uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    mesh->SetUV(uv, 4);
    VertexStreamSource streams;
    int missing = -1;
    // The quad has positions and the UVs set above but no normals or tangents, so just those two
    // bits come back. Starting missing at -1 shows that the call overwrites it.
    mesh->GetVertexStreams(streams, kMeshChannelPosition | kMeshChannelUV1 | kMeshChannelNormal | kMeshChannelTangent,
                           missing);
    EXPECT_EQ(missing, kMeshChannelNormal | kMeshChannelTangent);
    // The streams point into the mesh's own arrays, so they hold only as long as those arrays are
    // not reallocated.
    EXPECT_EQ(streams.channels[kShaderChannelTexCoord1], mesh->m_UV.data());
    EXPECT_EQ(streams.channels[kShaderChannelVertex], mesh->m_Vertices.data());
    EXPECT_EQ(streams.vertexCount, 4);
    EXPECT_EQ(streams.indexCount, 6);
    EXPECT_EQ(streams.indexSize, 2);

    EXPECT_TRUE(mesh->m_Colors.empty());
    // Colours are the exception among absent channels: asking for them fills the mesh with opaque
    // white, one per vertex, so nothing is reported missing and m_Colors grows from 0 to 4.
    mesh->GetVertexStreams(streams, kMeshChannelColor, missing);
    EXPECT_EQ(missing, 0);
    ASSERT_EQ(mesh->m_Colors.size(), 4u);
    EXPECT_EQ(mesh->m_Colors[3], (ColorRGBA32{255, 255, 255, 255}));
    EXPECT_EQ(streams.strides[kShaderChannelColor], 4);

    // With no vertices there is nothing to fill, so colour is reported missing like any other
    // channel.
    ObjectHandle<Mesh> empty = CreateMesh();
    empty->GetVertexStreams(streams, kMeshChannelColor | kMeshChannelUV1, missing);
    EXPECT_EQ(missing, kMeshChannelColor | kMeshChannelUV1);
}

TEST_F(MeshOnNullDevice, TheBufferUploadsOnlyWhenSomethingChanged)
{
    ObjectHandle<Mesh> empty = CreateMesh();
    int missing = -7;
    // A mesh without vertices gets no buffer and missing is left untouched, so a caller must check
    // the pointer before reading the mask.
    EXPECT_EQ(empty->GetVertexBuffer(kMeshChannelPosition, missing), nullptr);
    EXPECT_EQ(missing, -7);

    ObjectHandle<Mesh> mesh = CreateQuad();
    VBO* vbo = mesh->GetVertexBuffer(kMeshChannelPosition | kMeshChannelNormal, missing);
    ASSERT_NE(vbo, nullptr);
    EXPECT_EQ(missing, kMeshChannelNormal);
    EXPECT_FALSE(mesh->m_VerticesDirty);
    EXPECT_FALSE(mesh->m_IndicesDirty);
    // The mask records the channels asked for, including the normals the mesh lacks.
    EXPECT_EQ(mesh->m_UploadedChannels, kMeshChannelPosition | kMeshChannelNormal);
    // Fewer channels reuse the upload; missing bits stay among those asked for.
    EXPECT_EQ(mesh->GetVertexBuffer(kMeshChannelPosition, missing), vbo);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(mesh->m_UploadedChannels, kMeshChannelPosition | kMeshChannelNormal);
    // The null device's buffer keeps what it was given.
    VertexStreamSource kept;
    ASSERT_TRUE(vbo->MapVertexStream(kept));
    vbo->UnmapVertexStream();
    EXPECT_EQ(kept.vertexCount, 4);
    // The null device's buffer holds the mesh's own pointer, not a copy of the positions.
    EXPECT_EQ(kept.channels[kShaderChannelVertex], mesh->m_Vertices.data());
}

TEST_F(MeshOnNullDevice, UploadsToAnotherBufferLeaveTheMeshFlags)
{
    ObjectHandle<Mesh> mesh = CreateQuad();
    RecordingVBO target;
    int missing = 0;
    ASSERT_TRUE(mesh->UploadToVertexBuffer(kMeshChannelPosition, missing, target));
    // The mesh's own buffer has received nothing yet. Clearing the flag here would let a later
    // GetVertexBuffer skip an upload it needs.
    EXPECT_TRUE(mesh->m_VerticesDirty);
    EXPECT_EQ(target.vertexUploads, 1);
    EXPECT_EQ(target.indices, mesh->m_IndexBuffer);
    // The interleaved copy holds the positions in order.
    ASSERT_EQ(target.interleaved.size(), 48u);
    // With position as the sole channel there is nothing to interleave: 4 vertices of 12 bytes
    // make the 48 bytes compared.
    EXPECT_EQ(std::memcmp(target.interleaved.data(), mesh->m_Vertices.data(), 48), 0);

    ObjectHandle<Mesh> empty = CreateMesh();
    EXPECT_FALSE(empty->UploadToVertexBuffer(kMeshChannelPosition, missing, target));
}

TEST_F(MeshOnNullDevice, ThirtyTwoBitIndicesAreNarrowedOrNotDrawn)
{
    ObjectHandle<Mesh> mesh = CreateMesh();
    const Vector3f vertices[3] = {};
    mesh->SetVertices(vertices, 3);
    // Set before SetTriangles, so that the triangles are stored with four bytes per index.
    mesh->m_Use16BitIndices = 0;
    mesh->SetSubMeshCount(2);
    const std::uint32_t triangle[] = {0, 1, 2};
    mesh->SetTriangles(triangle, 3, 0, false);
    mesh->SetTriangles(triangle, 3, 1, false);
    RecordingVBO target;
    int missing = 0;
    ASSERT_TRUE(mesh->UploadToVertexBuffer(kMeshChannelPosition, missing, target));
    EXPECT_EQ(target.indexSize, 2);
    // Each index becomes two bytes, low byte first: 0, 1, 2 is 0 0 1 0 2 0, once for each submesh.
    EXPECT_EQ(target.indices, (std::vector<std::uint8_t>{0, 0, 1, 0, 2, 0, 0, 0, 1, 0, 2, 0}));
    EXPECT_EQ(mesh->m_SubMeshes[1].firstByte, 12u);
    // firstByte counts in the stored 32-bit indices, 3 * 4 = 12, while the uploaded buffer holds
    // 16-bit ones, 3 * 2 = 6. Draws from the uploaded buffer need the second offset.
    EXPECT_EQ(mesh->GetUploadedFirstByte(mesh->m_SubMeshes[1]), 6u);
    EXPECT_NE(mesh->GetVertexBuffer(kMeshChannelPosition, missing), nullptr);

    // Data read from a file may name vertices past 65535.
    std::vector<Vector3f> many(70000);
    mesh->m_Vertices = many;
    SetIndexValues(*mesh, {0, 1, 69999});
    mesh->m_SubMeshes.resize(1);
    mesh->m_SubMeshes[0].indexCount = 3;
    // The fields were written directly, past the setters, and the GetVertexBuffer call above
    // already made a buffer. The flag makes the mesh look at its indices again.
    mesh->m_IndicesDirty = true;
    ReportRecorder reports;
    EXPECT_EQ(mesh->GetVertexBuffer(kMeshChannelPosition, missing), nullptr);
    EXPECT_FALSE(mesh->UploadToVertexBuffer(kMeshChannelPosition, missing, target));
    // 69999 does not fit in 16 bits, so both calls refuse, with one report each.
    EXPECT_EQ(reports.Get().size(), 2u);
}

TEST(MeshSkin, StreamsForFourTwoAndOneBones)
{
    ObjectHandle<Mesh> mesh = CreateMesh();
    EXPECT_EQ(mesh->GetSkinStream(4), nullptr);
    const Vector3f vertices[2] = {};
    mesh->SetVertices(vertices, 2);
    BoneInfluence skin[2];
    skin[0].weight[0] = 0.5f;
    skin[0].weight[1] = 0.25f;
    skin[0].weight[2] = 0.25f;
    skin[0].boneIndex[0] = 3;
    skin[0].boneIndex[1] = 4;
    skin[1].weight[2] = 1.0f;
    skin[1].boneIndex[0] = 8;
    mesh->SetBoneWeights(skin, 2);
    // The four-bone layout is the mesh's own array; the narrower ones are derived from it.
    EXPECT_EQ(mesh->GetSkinStream(4), mesh->m_Skin.data());
    const BoneInfluence2* two = static_cast<const BoneInfluence2*>(mesh->GetSkinStream(2));
    ASSERT_NE(two, nullptr);
    // The two weights kept are rescaled to sum to 1: 0.5 / (0.5 + 0.25) is 2/3.
    EXPECT_FLOAT_EQ(two[0].weight0, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(two[0].weight1, 1.0f / 3.0f);
    EXPECT_EQ(two[0].boneIndex1, 4);
    // Two zero weights put the vertex on its first bone.
    EXPECT_EQ(two[1].weight0, 1.0f);
    EXPECT_EQ(two[1].weight1, 0.0f);
    const std::int32_t* one = static_cast<const std::int32_t*>(mesh->GetSkinStream(1));
    // The one-bone stream is a bare index per vertex, taken from boneIndex[0] even though this
    // vertex's weight sits in the third slot.
    EXPECT_EQ(one[1], 8);
    // New weights rebuild the caches.
    skin[1].boneIndex[0] = 9;
    mesh->SetBoneWeights(skin, 2);
    // The stream is fetched again because a pointer from before SetBoneWeights may no longer be
    // valid.
    EXPECT_EQ(static_cast<const std::int32_t*>(mesh->GetSkinStream(1))[1], 9);
}
