// Meshes uploaded to the OpenGL device's buffer objects on Mesa's software rasterizer:
// the buffers read back hold the interleaved layout of the mesh's streams and its 16-bit
// indices, and a drawn sub-mesh covers the pixels its triangle covers, each coloured by
// the vertex colours interpolated at the pixel's centre (within 3/255 per channel).

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexBuffer.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengl/VertexBufferGL.h"
#include "Tests/Runtime/Filters/Mesh/MeshTestSupport.h"
#include "Tests/Runtime/GfxDevice/opengl/GLDrawingTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace mesh_test;

namespace
{
// Signatures for the two buffer read-back entry points, which are looked up by name at run time;
// the reinterpret_casts in ReadBoundBuffer rely on these parameter lists matching the GL
// functions.
typedef void (*GetBufferSubData)(GLenum, GLintptrARB, GLsizeiptrARB, void*);
typedef void (*GetBufferParameter)(GLenum, GLenum, GLint*);

// The bytes of the buffer bound to the target, from the offset to its end.
std::vector<std::uint8_t> ReadBoundBuffer(GLenum target, int offset)
{
    const auto getParameter = reinterpret_cast<GetBufferParameter>(GetGLProcAddress("glGetBufferParameterivARB"));
    const auto getData = reinterpret_cast<GetBufferSubData>(GetGLProcAddress("glGetBufferSubDataARB"));
    // A missing entry point gives an empty vector, so the caller's comparison fails instead of the
    // test calling through null.
    if (getParameter == nullptr || getData == nullptr)
        return {};
    // Starts at zero so that a query that writes nothing ends in the empty result below.
    GLint size = 0;
    getParameter(target, GL_BUFFER_SIZE_ARB, &size);
    // Also keeps the subtraction below from going negative, which the cast to size_t would turn
    // into a huge allocation.
    if (size <= offset)
        return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size - offset));
    getData(target, offset, static_cast<GLsizeiptrARB>(bytes.size()), bytes.data());
    return bytes;
}

// Two triangles as two sub-meshes, positions in window pixels, each vertex its own colour.
struct TwoTriangles
{
    // Both triangles run counter-clockwise with y up, so Edge gives them positive doubled areas:
    // 516 for the first, 744 for the second. They share no vertices and lie apart, so pixels of
    // one can't pass for the other.
    Vector3f positions[6] = {{4, 4, 0}, {28, 6, 0}, {10, 26, 0}, {30, 34, 0}, {60, 40, 0}, {36, 60, 0}};
    ColorRGBA32 colors[6] = {{255, 0, 0, 255},   {0, 255, 0, 255}, {0, 0, 255, 255},
                             {255, 255, 0, 255}, {0, 64, 255, 255}, {255, 0, 200, 255}};
    std::uint32_t first[3] = {0, 1, 2};
    std::uint32_t second[3] = {3, 4, 5};
};

ObjectHandle<Mesh> CreateTwoTriangleMesh(bool indices16)
{
    const TwoTriangles data;
    ObjectHandle<Mesh> mesh = CreateMesh("TwoTriangles");
    mesh->m_Use16BitIndices = indices16 ? 1 : 0;
    mesh->SetVertices(data.positions, 6);
    mesh->SetColors32(data.colors, 6);
    const Vector3f normals[6] = {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {0.6f, 0.8f, 0}};
    mesh->SetNormals(normals, 6);
    const Vector2f uv[6] = {{0, 0}, {1, 0}, {0, 1}, {0.25f, 0.5f}, {0.75f, 0.5f}, {0.5f, 1}};
    mesh->SetUV(uv, 6);
    // The count comes first because the calls below address sub-meshes 0 and 1.
    mesh->SetSubMeshCount(2);
    mesh->SetTriangles(data.first, 3, 0, false);
    mesh->SetTriangles(data.second, 3, 1, false);
    return mesh;
}

// Twice the signed area of (a, b, p): positive when p lies left of a→b.
float Edge(const Vector3f& a, const Vector3f& b, float x, float y)
{
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

// The channel must be 0 to 2, as alpha is left out of the array. The result stays on the 0 to 255
// scale of the pixels read back.
float Channel(const ColorRGBA32& color, int channel)
{
    const std::uint8_t values[3] = {color.r, color.g, color.b};
    return values[channel];
}

class MeshOnGL : public GLDrawingTest
{
};

TEST_F(MeshOnGL, UploadedBuffersHoldTheStreamsInterleavedAndTheIndicesAs16Bits)
{
    ASSERT_TRUE(gGraphicsCaps.hasVBO);
    for (bool indices16 : {true, false})
    {
        SCOPED_TRACE(indices16 ? "16-bit indices" : "32-bit indices");
        ObjectHandle<Mesh> mesh = CreateTwoTriangleMesh(indices16);
        const int mask = kMeshChannelPosition | kMeshChannelNormal | kMeshChannelColor | kMeshChannelUV |
                         kMeshChannelUV1;
        // Starts at a non-zero value so that the check for 0 shows the call wrote it. The mask
        // asks for UV1, which the mesh never sets, and still nothing may be reported missing.
        int missing = -1;
        GLVBO* vbo = dynamic_cast<GLVBO*>(mesh->GetVertexBuffer(mask, missing));
        ASSERT_NE(vbo, nullptr);
        EXPECT_EQ(missing, 0);
        // The upload leaves the mesh's buffers bound.
        const int leadBytes = vbo->GetChannelOffset(kShaderChannelVertex);
        const std::vector<std::uint8_t> vertices = ReadBoundBuffer(GL_ARRAY_BUFFER_ARB, leadBytes);
        // The indices are expected 8 bytes into the buffer, and reading to its end means any extra
        // trailing index fails the comparison too.
        const std::vector<std::uint8_t> indexBytes = ReadBoundBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 8);

        VertexStreamSource streams;
        mesh->GetVertexStreams(streams, mask, missing);
        // The expected bytes come from the mesh's own streams, interleaved in memory by
        // CopyVertexStreams, so this checks the upload against that routine rather than against a
        // hand-written layout.
        std::vector<std::uint8_t> expected(CalculateVertexDataSize(streams));
        const int stride = CopyVertexStreams(streams, expected.data());
        EXPECT_EQ(vbo->GetChannelStride(kShaderChannelVertex), stride);
        EXPECT_EQ(vbo->GetVertexCount(), 6);
        EXPECT_EQ(vertices, expected);

        std::vector<std::uint16_t> indices(indexBytes.size() / 2);
        std::memcpy(indices.data(), indexBytes.data(), indices.size() * 2);
        EXPECT_EQ(indices, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5}));
        // Three 16-bit indices precede the second sub-mesh, so 3 * 2 = 6 for both index settings;
        // the 8 leading bytes skipped above are not counted.
        EXPECT_EQ(mesh->GetUploadedFirstByte(mesh->m_SubMeshes[1]), 6u);
    }
}

TEST_F(MeshOnGL, ADrawnSubMeshShowsItsTriangleWithInterpolatedVertexColours)
{
    const TwoTriangles data;
    const Vector3f* corners = &data.positions[3];
    const ColorRGBA32* colors = &data.colors[3];
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    channels.Bind(kShaderChannelColor, kVertexCompColor);
    for (bool indices16 : {true, false})
    {
        SCOPED_TRACE(indices16 ? "16-bit indices" : "32-bit indices");
        // Clearing on each pass keeps the first pass's triangle from satisfying the second, and
        // gives the black expected outside the triangle.
        device().Clear(true, true, ColorRGBAf{0, 0, 0, 0}, 1.0f);
        ObjectHandle<Mesh> mesh = CreateTwoTriangleMesh(indices16);
        int missing = 0;
        VBO* vbo = mesh->GetVertexBuffer(kMeshChannelPosition | kMeshChannelColor, missing);
        ASSERT_NE(vbo, nullptr);
        const SubMesh& second = mesh->m_SubMeshes[1];
        // Drawing the second sub-mesh makes the byte offset matter: starting at 0 would paint the
        // first triangle, where black is expected.
        vbo->DrawVBO(channels, static_cast<int>(mesh->GetUploadedFirstByte(second)),
                     static_cast<int>(second.indexCount), false, 1, 0, 6);

        std::vector<std::uint8_t> pixels(kGLTestWindowSize * kGLTestWindowSize * 4);
        ASSERT_TRUE(device().ReadPixels(0, 0, kGLTestWindowSize, kGLTestWindowSize, pixels.data()));
        // This is the doubled area, 744 here; the factor of two cancels in the weights. It must be
        // positive for the square root below.
        const float area = Edge(corners[0], corners[1], corners[2].x, corners[2].y);
        int inside = 0, mismatches = 0;
        for (int y = 0; y < kGLTestWindowSize; ++y)
            for (int x = 0; x < kGLTestWindowSize; ++x)
            {
                const float px = x + 0.5f, py = y + 0.5f;
                // Barycentric weights of the pixel centre.
                const float w0 = Edge(corners[1], corners[2], px, py) / area;
                // Each weight uses the edge opposite its corner. For pixel (42, 44), centre (42.5,
                // 44.5), the weights are 242/744, 262/744 and 240/744, so green is about 0.325 *
                // 255 + 0.352 * 64 = 105.5.
                const float w1 = Edge(corners[2], corners[0], px, py) / area;
                const float w2 = 1.0f - w0 - w1;
                // Pixels within about a pixel of an edge may fall either way.
                const float margin = 1.5f / std::sqrt(area);
                // With a margin of about 0.055, the skipped band reaches roughly 1.3 to 1.5 pixels
                // either side of each edge. Inside needs all three weights to clear it, while one
                // clearly negative weight is enough for outside.
                const bool surelyInside = w0 > margin && w1 > margin && w2 > margin;
                const bool surelyOutside = w0 < -margin || w1 < -margin || w2 < -margin;
                if (!surelyInside && !surelyOutside)
                    continue;
                const std::uint8_t* pixel = &pixels[(static_cast<std::size_t>(y) * kGLTestWindowSize + x) * 4];
                for (int c = 0; c < 3; ++c)
                {
                    const float value =
                        surelyInside ? w0 * Channel(colors[0], c) + w1 * Channel(colors[1], c) + w2 * Channel(colors[2], c)
                                     : 0.0f;
                    // Counts channels, not pixels, so one wrong pixel can add up to three.
                    if (std::abs(pixel[c] - value) > 3.0f)
                        ++mismatches;
                }
                inside += surelyInside ? 1 : 0;
            }
        // Keeps the mismatch check from passing with hardly any pixels compared: the triangle
        // covers 372 pixels, and about 259 remain once the margin is taken off.
        EXPECT_GT(inside, 200);
        EXPECT_EQ(mismatches, 0);
    }
}
} // namespace
