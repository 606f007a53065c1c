#include "D3D9BufferTestHost.h"

#include "PlatformDependent/Win/d3d9/StandInResources.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// The source points into the vectors of the same object. Moving a mesh keeps those pointers valid,
// but a copy would still point at the original's data, and so would need its source set up again.
struct QuadStrip
{
    std::vector<float> positions;
    std::vector<float> uvs;
    std::vector<std::uint16_t> indices;
    VertexStreamSource source;
};

// A strip of quads: 2 x (quads + 1) vertices, 6 indices per quad.
QuadStrip MakeQuadStrip(int quads)
{
    QuadStrip mesh;
    const int vertices = 2 * (quads + 1);
    for (int i = 0; i < vertices; ++i)
    {
        // Vertices go in pairs, bottom then top, one unit apart in x: vertex 3 is at (1, 1, 0).
        mesh.positions.insert(mesh.positions.end(), {static_cast<float>(i / 2), static_cast<float>(i % 2), 0.0f});
        mesh.uvs.insert(mesh.uvs.end(), {0.5f * static_cast<float>(i), 0.25f});
    }
    for (int q = 0; q < quads; ++q)
    {
        // Each quad starts two vertices after the last and shares an edge with it. Quad 1 has b =
        // 2 and gives 2, 3, 4 and 3, 5, 4.
        const std::uint16_t b = static_cast<std::uint16_t>(2 * q);
        mesh.indices.insert(mesh.indices.end(), {b, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 2),
                                                 static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 3),
                                                 static_cast<std::uint16_t>(b + 2)});
    }
    mesh.source.channels[kShaderChannelVertex] = mesh.positions.data();
    mesh.source.channels[kShaderChannelTexCoord0] = mesh.uvs.data();
    mesh.source.vertexCount = vertices;
    mesh.source.indices = mesh.indices.data();
    mesh.source.indexCount = static_cast<int>(mesh.indices.size());
    mesh.source.indexSize = 2;
    return mesh;
}

struct D3D9VBOTest : ::testing::Test
{
    // Tests keep their buffer objects as locals, so these are destroyed before the host they were
    // made with.
    D3D9BufferTestHost host;
    ChannelAssigns channels;
};
} // namespace

TEST_F(D3D9VBOTest, StaticUploadInterleavesIntoAManagedBufferAndDrawsWithItsDeclaration)
{
    QuadStrip mesh = MakeQuadStrip(2);
    D3D9VBO vbo(host);
    vbo.UpdateVertexData(mesh.source);
    vbo.UpdateIndexData(mesh.source);
    EXPECT_EQ(vbo.GetChannelMask(), (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0));
    // Three position floats and two texture coordinate floats make 12 + 8 = 20 bytes a vertex.
    EXPECT_EQ(vbo.GetStride(), 20);
    EXPECT_EQ(vbo.GetVertexBufferSize(), 6 * 20);
    // Two quads have 12 indices of 2 bytes each.
    EXPECT_EQ(vbo.GetIndexBufferSize(), 24);
    EXPECT_FALSE(host.dynamicList.Contains(vbo));

    // The first index is given as a byte offset: 6 indices x 2 bytes = 12, which the device sees
    // as start index 6. That skips the first quad, so the recorded indices are those of the
    // second.
    vbo.DrawVBO(channels, 6 * 2, 6, false, 2, 0, 6);
    EXPECT_EQ(host.preparedDraws, 1);
    EXPECT_EQ(host.Recorder().GetValidationErrors(), 0);
    ASSERT_EQ(host.Recorder().draws.size(), 1u);
    const StandInDrawRecord& draw = host.Recorder().draws[0];
    EXPECT_TRUE(draw.indexed);
    EXPECT_EQ(draw.type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draw.start, 6u);
    EXPECT_EQ(draw.primitiveCount, 2u);
    EXPECT_EQ(draw.stride, 20u);
    EXPECT_EQ(draw.indices, std::vector<std::uint16_t>({2, 3, 4, 3, 5, 4}));
    ASSERT_EQ(draw.declaration.size(), 2u);
    EXPECT_EQ(draw.declaration[0].Usage, D3DDECLUSAGE_POSITION);
    EXPECT_EQ(draw.declaration[0].Type, D3DDECLTYPE_FLOAT3);
    EXPECT_EQ(draw.declaration[1].Usage, D3DDECLUSAGE_TEXCOORD);
    EXPECT_EQ(draw.declaration[1].Offset, 12);
}

TEST_F(D3D9VBOTest, StripsDrawTwoFewerPrimitivesThanIndices)
{
    QuadStrip mesh = MakeQuadStrip(3);
    mesh.indices = {0, 1, 2, 3, 4, 5, 6, 7};
    // The assignment above may move the vector's storage, so the pointer and the count are set
    // again.
    mesh.source.indices = mesh.indices.data();
    mesh.source.indexCount = 8;
    D3D9VBO vbo(host);
    vbo.UpdateVertexData(mesh.source);
    vbo.UpdateIndexData(mesh.source);
    // The triangle count is passed as 0, yet six primitives are drawn: for a strip the number
    // comes from the 8 indices, less 2.
    vbo.DrawVBO(channels, 0, 8, true, 0, 0, 8);
    ASSERT_EQ(host.Recorder().draws.size(), 1u);
    EXPECT_EQ(host.Recorder().draws[0].type, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(host.Recorder().draws[0].primitiveCount, 6u);
    EXPECT_EQ(host.Recorder().GetValidationErrors(), 0);
}

TEST_F(D3D9VBOTest, WithoutIndicesNothingIsDrawn)
{
    QuadStrip mesh = MakeQuadStrip(1);
    mesh.source.indices = nullptr;
    mesh.source.indexCount = 0;
    D3D9VBO vbo(host);
    vbo.UpdateVertexData(mesh.source);
    vbo.UpdateIndexData(mesh.source);
    EXPECT_EQ(vbo.GetIndexBufferSize(), 0);
    // The draw returns before the host prepares any state, so preparedDraws stays 0 too.
    vbo.DrawVBO(channels, 0, 6, false, 2, 0, 4);
    EXPECT_EQ(host.Recorder().GetCalls("DrawIndexedPrimitive"), 0);
    EXPECT_EQ(host.preparedDraws, 0);
}

TEST_F(D3D9VBOTest, DynamicBuffersLoseTheirVerticesAtAResetAndStaticOnesKeepThem)
{
    QuadStrip mesh = MakeQuadStrip(1);
    D3D9VBO dynamicVbo(host);
    // The hint is set before the first upload, as it decides which kind of buffer is created.
    dynamicVbo.usageHint = kVBOUsageDynamic;
    D3D9VBO staticVbo(host);
    for (D3D9VBO* vbo : {&dynamicVbo, &staticVbo})
    {
        vbo->UpdateVertexData(mesh.source);
        vbo->UpdateIndexData(mesh.source);
    }
    EXPECT_TRUE(host.dynamicList.Contains(dynamicVbo));
    EXPECT_EQ(host.dynamicList.Size(), 1u);
    // Uploading again keeps one entry.
    dynamicVbo.UpdateVertexData(mesh.source);
    EXPECT_EQ(host.dynamicList.Size(), 1u);
    // Only the dynamic vertex buffer is in the default pool; both index buffers and the static
    // vertex buffer are elsewhere.
    EXPECT_EQ(host.device->GetAliveDefaultPoolObjects(), 1);

    // Direct3D 9 cannot reset a device while default pool resources are alive, so the list drops
    // them first. Managed buffers survive a reset and are left alone.
    host.dynamicList.ReleaseVertexBuffers();
    EXPECT_TRUE(dynamicVbo.IsVertexBufferLost());
    EXPECT_FALSE(staticVbo.IsVertexBufferLost());
    EXPECT_EQ(host.device->GetAliveDefaultPoolObjects(), 0);

    CapturedOutput output;
    // A draw in the lost state only prints a message; the vertices have to be uploaded again
    // first.
    dynamicVbo.DrawVBO(channels, 0, 6, false, 2, 0, 4);
    EXPECT_EQ(output.Text(), "d3d: VB or IB is null\n");
    dynamicVbo.UpdateVertexData(mesh.source);
    EXPECT_FALSE(dynamicVbo.IsVertexBufferLost());
}

TEST_F(D3D9VBOTest, DynamicUploadsDiscardAndStaticUploadsDoNot)
{
    QuadStrip mesh = MakeQuadStrip(1);
    D3D9VBO vbo(host);
    vbo.usageHint = kVBOUsageDynamic;
    vbo.UpdateVertexData(mesh.source);
    // The second upload has the same size and reuses the buffer, so there are two creations in
    // all, one for each object. Direct3D 9 permits a discarding lock only on buffers created as
    // dynamic.
    vbo.UpdateVertexData(mesh.source);
    EXPECT_EQ(host.Recorder().GetValidationErrors(), 0);
    D3D9VBO staticVbo(host);
    staticVbo.UpdateVertexData(mesh.source);
    EXPECT_EQ(host.Recorder().GetValidationErrors(), 0);
    EXPECT_EQ(host.Recorder().GetCalls("CreateVertexBuffer"), 2);
}

TEST_F(D3D9VBOTest, FailedCreationsAndLocksPrintTheirErrorTexts)
{
    QuadStrip mesh = MakeQuadStrip(1);
    D3D9VBO vbo(host);
    {
        host.Recorder().failCreations = 1;
        CapturedOutput output;
        // Four vertices of 20 bytes make the 80 in the message.
        vbo.UpdateVertexData(mesh.source);
        EXPECT_EQ(output.Text(), "d3d: failed to create vertex buffer of size 80 [out of VRAM]\n");
        EXPECT_TRUE(vbo.IsVertexBufferLost());
    }
    {
        host.Recorder().failLocks = 1;
        CapturedOutput output;
        // The buffer is still missing after the failed creation, so this upload first creates it
        // and then fails at the lock.
        vbo.UpdateVertexData(mesh.source);
        EXPECT_NE(output.Text().find("d3d: failed to lock vertex buffer "), std::string::npos);
        EXPECT_NE(output.Text().find(" [invalid call]\n"), std::string::npos);
        // Mask and stride keep their previous values: none yet.
        EXPECT_EQ(vbo.GetChannelMask(), 0u);
    }
    {
        host.Recorder().failCreations = 1;
        CapturedOutput output;
        vbo.UpdateIndexData(mesh.source);
        EXPECT_EQ(output.Text(), "d3d: failed to create index buffer of size 12 [out of VRAM]\n");
        EXPECT_EQ(vbo.GetIndexBufferSize(), 0);
    }
    {
        // A different size re-creates the buffer; its failure names the old buffer.
        vbo.UpdateVertexData(mesh.source);
        QuadStrip larger = MakeQuadStrip(2);
        host.Recorder().failCreations = 1;
        CapturedOutput output;
        // The old buffer holds 80 bytes and the larger mesh needs 6 x 20 = 120, which forces a new
        // buffer.
        vbo.UpdateVertexData(larger.source);
        EXPECT_NE(output.Text().find("d3d: failed to resize vertex buffer "), std::string::npos);
        EXPECT_NE(output.Text().find(" to size 120 [out of VRAM]\n"), std::string::npos);
    }
}

TEST_F(D3D9VBOTest, MappingHandsOutTheInterleavedLayout)
{
    QuadStrip mesh = MakeQuadStrip(1);
    D3D9VBO vbo(host);
    VertexStreamSource mapping;
    {
        CapturedOutput output;
        // Before the first upload there is no buffer to map, so the call returns false and prints
        // a message.
        EXPECT_FALSE(vbo.MapVertexStream(mapping));
        EXPECT_EQ(output.Text(), "d3d: attempt to map null vertex buffer\n");
    }
    vbo.UpdateVertexData(mesh.source);
    ASSERT_TRUE(vbo.MapVertexStream(mapping));
    EXPECT_TRUE(vbo.mapped);
    ASSERT_NE(mapping.channels[kShaderChannelVertex], nullptr);
    // Channels point into one interleaved buffer, so texture coordinates begin 12 bytes after
    // positions, and both advance by the stride of 20.
    EXPECT_EQ(static_cast<std::uint8_t*>(mapping.channels[kShaderChannelTexCoord0]) -
                  static_cast<std::uint8_t*>(mapping.channels[kShaderChannelVertex]),
              12);
    EXPECT_EQ(mapping.strides[kShaderChannelVertex], 20);
    // Channels that were never uploaded come back as null, so a caller must check before writing
    // to them.
    EXPECT_EQ(mapping.channels[kShaderChannelNormal], nullptr);
    EXPECT_EQ(mapping.vertexCount, 4);
    // Mapping hands out vertices only; the index count is 0.
    EXPECT_EQ(mapping.indexCount, 0);
    // What was uploaded is there: the second vertex's x is 0 and y is 1.
    const float* second = reinterpret_cast<const float*>(static_cast<std::uint8_t*>(mapping.channels[0]) + 20);
    EXPECT_EQ(second[1], 1.0f);
    // Each successful map needs this call, which unlocks the buffer and clears the mapped flag.
    vbo.UnmapVertexStream();
    EXPECT_FALSE(vbo.mapped);
    EXPECT_EQ(host.Recorder().GetValidationErrors(), 0);
}

TEST_F(D3D9VBOTest, ObjectsAreFreedWithTheBuffers)
{
    {
        QuadStrip mesh = MakeQuadStrip(1);
        D3D9VBO vbo(host);
        vbo.usageHint = kVBOUsageDynamic;
        vbo.UpdateVertexData(mesh.source);
        vbo.UpdateIndexData(mesh.source);
        // The three objects are the vertex buffer, the index buffer and the vertex declaration,
        // which exists after the upload even without a draw.
        EXPECT_EQ(host.device->GetAliveObjects(), 3);
    }
    // The destructor also takes the object off the dynamic list, which would otherwise keep an
    // entry for a destroyed object.
    EXPECT_TRUE(host.dynamicList.Size() == 0);
    // The declaration stays cached until the device goes.
    EXPECT_EQ(host.device->GetAliveObjects(), 1);
}
