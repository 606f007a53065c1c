// Vertex data drawn through buffer objects, client memory and the dynamic chunk buffer
// on Mesa's software rasterizer, with the array-binding cache counted.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/opengl/VertexBufferGL.h"
#include "Tests/Runtime/GfxDevice/opengl/GLCallCounter.h"
#include "Tests/Runtime/GfxDevice/opengl/GLDrawingTest.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestDevice.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestSupport.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Three floats, three floats and two floats give 32 bytes without gaps, so sizeof(Vertex) serves
// as the stride of every channel taken from it.
struct Vertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

// Two triangles over the lower-left quarter of the window and two over the upper-right.
const float kQuads[2][4] = {{0, 0, 32, 32}, {32, 32, 64, 64}};

// Each test starts with vertex and colour bound in m_Channels and with empty arrays. The tests
// fill a buffer, draw it through the device and judge the result by reading single pixels back or
// by counting GL calls.
class VertexBufferGL : public GLDrawingTest
{
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
        m_Channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        m_Channels.Bind(kShaderChannelColor, kVertexCompColor);
    }

    // Positions and colours of the two quads: the first red, the second green.
    void FillQuads(std::vector<float>& positions, std::vector<std::uint8_t>& colors, std::vector<std::uint16_t>& indices)
    {
        for (int quad = 0; quad < 2; ++quad)
        {
            const float* r = kQuads[quad];
            const float corners[4][2] = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
            // The vectors are appended to and not cleared, so the first new vertex is the number
            // of positions already there: 0 for the first quad and 4 for the second, whose indices
            // become 4, 5, 6, 4, 6, 7.
            const std::uint16_t base = static_cast<std::uint16_t>(positions.size() / 3);
            for (const auto& corner : corners)
            {
                positions.insert(positions.end(), {corner[0], corner[1], 0.0f});
                colors.insert(colors.end(), {static_cast<std::uint8_t>(quad == 0 ? 255 : 0),
                                             static_cast<std::uint8_t>(quad == 1 ? 255 : 0), 0, 255});
            }
            indices.insert(indices.end(), {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2),
                                           base, static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 3)});
        }
    }

    // The source only points into the fixture's vectors. They are members so that they are still
    // there when a buffer working from client memory draws after this returns. A second call
    // without clearing them appends another two quads.
    void Upload(VBO& vbo)
    {
        FillQuads(m_Positions, m_Colors, m_Indices);
        VertexStreamSource source;
        source.channels[kShaderChannelVertex] = m_Positions.data();
        source.channels[kShaderChannelColor] = m_Colors.data();
        source.vertexCount = static_cast<int>(m_Positions.size() / 3);
        source.indices = m_Indices.data();
        source.indexCount = static_cast<int>(m_Indices.size());
        vbo.UpdateVertexData(source);
        vbo.UpdateIndexData(source);
    }

    // Alpha is read but dropped, so the result compares directly with the RGB constants. (16, 16)
    // is the middle of the first quad and (48, 48) the middle of the second.
    std::array<int, 3> Pixel(int x, int y)
    {
        std::uint8_t rgba[4] = {};
        device().ReadPixels(x, y, 1, 1, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

    ChannelAssigns m_Channels;
    std::vector<float> m_Positions;
    std::vector<std::uint8_t> m_Colors;
    std::vector<std::uint16_t> m_Indices;
};

typedef std::array<int, 3> RGB;
const RGB kRed{255, 0, 0};
const RGB kGreen{0, 255, 0};
const RGB kBlack{0, 0, 0};

// The first channel starts at 32, behind the leading bytes. Three floats of position put the
// normal at 32 + 12 = 44, and three floats of normal put the texture coordinate at 44 + 12 = 56.
// The colour was not supplied and reports 0, which no supplied channel can have, since the leading
// bytes lie there.
TEST_F(VertexBufferGL, ABufferObjectInterleavesBehindItsLeadingBytes)
{
    ASSERT_TRUE(gGraphicsCaps.hasVBO);
    std::unique_ptr<VBO> vbo(device().CreateVBO());
    GLVBO* buffer = dynamic_cast<GLVBO*>(vbo.get());
    ASSERT_NE(buffer, nullptr);
    std::vector<Vertex> vertices(3);
    VertexStreamSource source;
    // Each channel points at its own member of the first vertex, and the stride of a whole Vertex
    // leads from there to the same member of the next one.
    source.channels[kShaderChannelVertex] = vertices[0].position;
    source.channels[kShaderChannelNormal] = vertices[0].normal;
    source.channels[kShaderChannelTexCoord0] = vertices[0].uv;
    for (int channel : {kShaderChannelVertex, kShaderChannelNormal, kShaderChannelTexCoord0})
        source.strides[channel] = sizeof(Vertex);
    source.vertexCount = 3;
    buffer->UpdateVertexData(source);
    EXPECT_EQ(buffer->GetChannelOffset(kShaderChannelVertex), 32);
    EXPECT_EQ(buffer->GetChannelOffset(kShaderChannelNormal), 44);
    EXPECT_EQ(buffer->GetChannelOffset(kShaderChannelTexCoord0), 56);
    EXPECT_EQ(buffer->GetChannelStride(kShaderChannelVertex), 32);
    EXPECT_EQ(buffer->GetChannelOffset(kShaderChannelColor), 0);
    EXPECT_EQ(buffer->GetVertexCount(), 3);
}

// Static on the first upload, dynamic when uploaded again; the skinning hint is always
// dynamic.
TEST_F(VertexBufferGL, UsageFollowsTheHintAndTheUploadCount)
{
    typedef void (*GetBufferParameter)(GLenum, GLenum, GLint*);
    const GetBufferParameter getParameter =
        reinterpret_cast<GetBufferParameter>(GetGLProcAddress("glGetBufferParameterivARB"));
    ASSERT_NE(getParameter, nullptr);
    // The expected usages, first upload then second, are static then dynamic for the default hint,
    // dynamic twice for kVBOUsageDynamic, and static twice for the value 2.
    for (int hint : {static_cast<int>(kVBOUsageDefault), static_cast<int>(kVBOUsageDynamic), 2})
    {
        // A new buffer for each hint, because the usage depends on how often this very object was
        // uploaded.
        GLVBO vbo;
        vbo.usageHint = hint;
        std::vector<float> positions(9, 0.0f);
        VertexStreamSource source;
        source.channels[kShaderChannelVertex] = positions.data();
        source.vertexCount = 3;
        GLint first = 0, second = 0;
        vbo.UpdateVertexData(source);
        // The query names a target and not a buffer, so it answers for whatever is bound to
        // GL_ARRAY_BUFFER_ARB. It relies on UpdateVertexData leaving its own buffer bound, and
        // nothing may bind another in between.
        getParameter(GL_ARRAY_BUFFER_ARB, GL_BUFFER_USAGE_ARB, &first);
        vbo.UpdateVertexData(source);
        getParameter(GL_ARRAY_BUFFER_ARB, GL_BUFFER_USAGE_ARB, &second);
        EXPECT_EQ(first, hint == kVBOUsageDynamic ? GL_DYNAMIC_DRAW_ARB : GL_STATIC_DRAW_ARB) << hint;
        EXPECT_EQ(second, hint == 2 ? GL_STATIC_DRAW_ARB : GL_DYNAMIC_DRAW_ARB) << hint;
    }
}

// The range is given as a byte offset and an index count. Indices take two bytes, so offset 12 is
// index 6, the start of the second quad, and its six indices end at byte 24.
TEST_F(VertexBufferGL, BufferObjectsDrawTheirIndexRanges)
{
    std::unique_ptr<VBO> vbo(device().CreateVBO());
    Upload(*vbo);
    // The second quad only: indices 6 to 11.
    vbo->DrawVBO(m_Channels, 12, 6, false, 2, 0, 8);
    EXPECT_EQ(Pixel(16, 16), kBlack);
    EXPECT_EQ(Pixel(48, 48), kGreen);
    vbo->DrawVBO(m_Channels, 0, 12, false, 4, 0, 8);
    EXPECT_EQ(Pixel(16, 16), kRed);
}

// A range past the uploaded indices would read past them: nothing is drawn.
TEST_F(VertexBufferGL, RangesBeyondTheUploadedIndicesDrawNothing)
{
    for (bool bufferObjects : {true, false})
    {
        ScopedCaps caps;
        // The capability decides what CreateVBO returns: a GLVBO when it is set, an ArrayVBO when
        // it is not. Both must refuse the same ranges.
        gGraphicsCaps.hasVBO = bufferObjects;
        std::unique_ptr<VBO> vbo(device().CreateVBO());
        // Upload appends, so without clearing, the second pass would hold 24 indices, and the
        // ranges meant to lie past the end would be valid.
        m_Positions.clear();
        m_Colors.clear();
        m_Indices.clear();
        Upload(*vbo);
        GLCallCounter counter;
        // Twelve indices fill 24 bytes. Seven from byte 12 would end at 26, one from byte 24 would
        // also end at 26, and the other two calls have a negative offset or count. The later draw
        // of six from byte 12 ends exactly at 24 and must go through.
        vbo->DrawVBO(m_Channels, 12, 7, false, 2, 0, 8);
        vbo->DrawVBO(m_Channels, 24, 1, false, 0, 0, 8);
        vbo->DrawVBO(m_Channels, -2, 6, false, 2, 0, 8);
        vbo->DrawVBO(m_Channels, 0, -1, false, 2, 0, 8);
        EXPECT_EQ(counter.Calls(kGLEntry_glDrawElements), 0) << bufferObjects;
        vbo->DrawVBO(m_Channels, 12, 6, false, 2, 0, 8);
        EXPECT_EQ(counter.Calls(kGLEntry_glDrawElements), 1) << bufferObjects;
        // The buffer goes back to the device that made it; release() gives up the pointer first so
        // that the unique_ptr does not delete it as well.
        device().DeleteVBO(vbo.release());
    }
}

// The new source has ten vertices and no colour, so taking over its layout before the map
// succeeded would show as a changed colour offset and a count of 10 instead of 8.
TEST_F(VertexBufferGL, AFailedMapKeepsTheOldLayout)
{
    GLVBO vbo;
    Upload(vbo);
    const int colorOffset = vbo.GetChannelOffset(kShaderChannelColor);
    const PFNGLMAPBUFFERARBPROC map = gGL.glMapBufferARB;
    const PFNGLMAPBUFFERRANGEPROC mapRange = gGL.glMapBufferRange;
    // Both ways of mapping are replaced, so the failure occurs whichever of them the buffer uses.
    // The lambdas capture nothing, which is what lets them convert to plain function pointers.
    gGL.glMapBufferARB = [](GLenum, GLenum) -> void* { return nullptr; };
    gGL.glMapBufferRange = [](GLenum, GLintptr, GLsizeiptr, GLbitfield) -> void* { return nullptr; };
    std::vector<float> positions(30, 0.0f);
    VertexStreamSource source;
    source.channels[kShaderChannelVertex] = positions.data();
    source.vertexCount = 10;
    vbo.UpdateVertexData(source);
    VertexStreamSource mapped;
    const bool opened = vbo.MapVertexStream(mapped);
    vbo.mapped = false;
    // The table of entry points is global, so the real functions must be back before anything else
    // maps a buffer.
    gGL.glMapBufferARB = map;
    gGL.glMapBufferRange = mapRange;
    EXPECT_FALSE(opened);
    EXPECT_EQ(vbo.GetChannelOffset(kShaderChannelColor), colorOffset);
    EXPECT_EQ(vbo.GetVertexCount(), 8);
}

TEST_F(VertexBufferGL, MappedVerticesAreDrawn)
{
    GLVBO vbo;
    Upload(vbo);
    VertexStreamSource mapped;
    ASSERT_TRUE(vbo.MapVertexStream(mapped));
    EXPECT_TRUE(vbo.mapped);
    ASSERT_EQ(mapped.vertexCount, 8);
    // Move the first quad onto the second's place.
    for (int i = 0; i < 8; ++i)
    {
        float* position = reinterpret_cast<float*>(static_cast<std::uint8_t*>(mapped.channels[kShaderChannelVertex]) +
                                                   i * mapped.strides[kShaderChannelVertex]);
        // i % 4 + 4 runs through 4, 5, 6, 7 twice, so vertices 0 to 3 and 4 to 7 both receive the
        // corners of the second quad. The colours stay with their vertices, which is why drawing
        // the first six indices shows red at (48, 48).
        const float* source = &m_Positions[static_cast<size_t>(i % 4 + 4) * 3];
        std::memcpy(position, source, sizeof(float) * 3);
        // Colours are written again for all eight vertices, so the test does not depend on the
        // mapped memory still holding what was uploaded.
        std::memcpy(static_cast<std::uint8_t*>(mapped.channels[kShaderChannelColor]) +
                        i * mapped.strides[kShaderChannelColor],
                    &m_Colors[static_cast<size_t>(i) * 4], 4);
    }
    // OpenGL refuses to draw from a buffer object that is mapped, so the unmap has to come before
    // the draw.
    vbo.UnmapVertexStream();
    EXPECT_FALSE(vbo.mapped);
    vbo.DrawVBO(m_Channels, 0, 6, false, 2, 0, 8);
    EXPECT_EQ(Pixel(16, 16), kBlack);
    EXPECT_EQ(Pixel(48, 48), kRed);
}

// With buffer objects turned off, CreateVBO falls back to ArrayVBO. The counter starts after the
// upload, so the single lock expected belongs to the draw, and none is expected where compiled
// vertex arrays are lacking.
TEST_F(VertexBufferGL, ClientMemoryDrawsAndLocksWithoutAVertexProgram)
{
    ScopedCaps caps;
    gGraphicsCaps.hasVBO = false;
    std::unique_ptr<VBO> vbo(device().CreateVBO());
    ASSERT_NE(dynamic_cast<ArrayVBO*>(vbo.get()), nullptr);
    Upload(*vbo);
    GLCallCounter counter;
    vbo->DrawVBO(m_Channels, 0, 12, false, 4, 0, 8);
    EXPECT_EQ(Pixel(16, 16), kRed);
    EXPECT_EQ(Pixel(48, 48), kGreen);
    EXPECT_EQ(counter.Calls(kGLEntry_glLockArraysEXT), gGraphicsCaps.hasCompiledVertexArrays ? 1 : 0);
}

TEST_F(VertexBufferGL, ClientMemoryOwningItsVerticesCopiesThem)
{
    ScopedCaps caps;
    gGraphicsCaps.hasVBO = false;
    ArrayVBO vbo;
    // Has to be set before Upload, since the copy is made while the vertex data is handed over.
    vbo.ownsVertexData = true;
    Upload(vbo);
    // The caller's arrays may change afterwards.
    std::fill(m_Colors.begin(), m_Colors.end(), 0);
    VertexStreamSource mapped;
    ASSERT_TRUE(vbo.MapVertexStream(mapped));
    // The copy is interleaved: 12 bytes of position and 4 of colour make the stride of 16. Had the
    // buffer kept the caller's pointers, the zeroed colours would turn the quad black.
    EXPECT_EQ(mapped.strides[kShaderChannelVertex], 16);
    vbo.UnmapVertexStream();
    vbo.DrawVBO(m_Channels, 0, 12, false, 4, 0, 8);
    EXPECT_EQ(Pixel(16, 16), kRed);
}

TEST_F(VertexBufferGL, DynamicChunksDrawQuadsStripsAndIndexedTriangles)
{
    DynamicVBO& dynamic = device().GetDynamicVBO();
    const std::uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
    // The chunk is filled by plain memcpy, so the members must match the channels in the mask in
    // order and size: 12 bytes of position, then 4 of colour.
    struct ChunkVertex
    {
        float position[3];
        std::uint8_t color[4];
    };
    const ChunkVertex quad[4] = {{{0, 0, 0}, {255, 0, 0, 255}},
                                 {{32, 0, 0}, {255, 0, 0, 255}},
                                 {{32, 32, 0}, {255, 0, 0, 255}},
                                 {{0, 32, 0}, {255, 0, 0, 255}}};
    void* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    ASSERT_TRUE(dynamic.GetChunk(static_cast<int>(mask), 4, 0, kDynamicVBOQuads, &vertices, &indices));
    std::memcpy(vertices, quad, sizeof(quad));
    dynamic.ReleaseChunk(4, 0);
    dynamic.DrawChunk(m_Channels);
    EXPECT_EQ(Pixel(16, 16), kRed);

    // A strip of the same corners in strip order, green.
    ASSERT_TRUE(dynamic.GetChunk(static_cast<int>(mask), 4, 0, kDynamicVBOTriangleStrip, &vertices, &indices));
    // The corners run round the square, but a strip needs them in zigzag. Order 0, 1, 3, 2 gives
    // the triangles (0, 1, 3) and (1, 3, 2), which cover the square; the plain order would leave
    // its left side open.
    const int order[4] = {0, 1, 3, 2};
    for (int i = 0; i < 4; ++i)
    {
        ChunkVertex v = quad[order[i]];
        v.color[0] = 0;
        v.color[1] = 255;
        std::memcpy(static_cast<std::uint8_t*>(vertices) + i * sizeof(ChunkVertex), &v, sizeof(v));
    }
    dynamic.ReleaseChunk(4, 0);
    {
        GLCallCounter sameLayout;
        dynamic.DrawChunk(m_Channels);
        // The second chunk of the same channels finds the buffers unbound and its arrays on.
        EXPECT_EQ(sameLayout.Calls(kGLEntry_glBindBufferARB), 0);
        EXPECT_EQ(sameLayout.Calls(kGLEntry_glEnableClientState) + sameLayout.Calls(kGLEntry_glDisableClientState),
                  0);
    }
    EXPECT_EQ(Pixel(16, 16), kGreen);

    // Indexed triangles without indices draw nothing; with them, they draw.
    ASSERT_TRUE(dynamic.GetChunk(static_cast<int>(mask), 4, 6, kDynamicVBOIndexedTriangles, &vertices, &indices));
    std::memcpy(vertices, quad, sizeof(quad));
    // Six indices were asked for but none is reported as written. The count given at release is
    // what matters, and the draw then makes no GL call at all.
    dynamic.ReleaseChunk(4, 0);
    GLCallCounter counter;
    dynamic.DrawChunk(m_Channels);
    EXPECT_EQ(counter.TotalGLCalls(), 0);
    ASSERT_TRUE(dynamic.GetChunk(static_cast<int>(mask), 4, 6, kDynamicVBOIndexedTriangles, &vertices, &indices));
    ASSERT_NE(indices, nullptr);
    std::memcpy(vertices, quad, sizeof(quad));
    const std::uint16_t list[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(indices, list, sizeof(list));
    dynamic.ReleaseChunk(4, 6);
    // Drawn as the chunk's vertex range, so the driver need not scan the indices.
    counter.Reset();
    dynamic.DrawChunk(m_Channels);
    EXPECT_EQ(counter.Calls(kGLEntry_glDrawRangeElements), 1);
    EXPECT_EQ(counter.Calls(kGLEntry_glDrawElements), 0);
    EXPECT_EQ(Pixel(16, 16), kRed);
}

TEST_F(VertexBufferGL, ArrayStatesAndBindingsReachOpenGLOnlyOnAChange)
{
    std::unique_ptr<VBO> vbo(device().CreateVBO());
    Upload(*vbo);
    vbo->DrawVBO(m_Channels, 0, 12, false, 4, 0, 8);
    GLCallCounter counter;
    vbo->DrawVBO(m_Channels, 0, 12, false, 4, 0, 8);
    EXPECT_EQ(counter.Calls(kGLEntry_glEnableClientState), 0);
    EXPECT_EQ(counter.Calls(kGLEntry_glDisableClientState), 0);
    EXPECT_EQ(counter.Calls(kGLEntry_glBindBufferARB), 0);
    // The reset forgets them: every array is set explicitly again.
    device().InvalidateState();
    counter.Reset();
    vbo->DrawVBO(m_Channels, 0, 12, false, 4, 0, 8);
    // Two enables, one for the position and one for the colour array. The arrays that are not used
    // are disabled explicitly too, because after the reset their state counts as unknown; their
    // number is left open.
    EXPECT_EQ(counter.Calls(kGLEntry_glEnableClientState), 2);
    EXPECT_GT(counter.Calls(kGLEntry_glDisableClientState), 0);
    EXPECT_EQ(counter.Calls(kGLEntry_glBindBufferARB), 2);
}

// The texture coordinates are supplied and assigned, but to the target that names no unit. The
// draw must warn and leave that array out, and still draw the quad with its other channels.
TEST_F(VertexBufferGL, TheUnspecifiedTexCoordTargetBindsNothing)
{
    ChannelAssigns channels = m_Channels;
    channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord);
    // Two floats for each of the eight vertices.
    std::vector<float> uv(16, 0.5f);
    std::unique_ptr<VBO> vbo(device().CreateVBO());
    FillQuads(m_Positions, m_Colors, m_Indices);
    VertexStreamSource source;
    source.channels[kShaderChannelVertex] = m_Positions.data();
    source.channels[kShaderChannelColor] = m_Colors.data();
    source.channels[kShaderChannelTexCoord0] = uv.data();
    source.vertexCount = 8;
    source.indices = m_Indices.data();
    source.indexCount = 12;
    vbo->UpdateVertexData(source);
    vbo->UpdateIndexData(source);
    CapturedOutput output;
    GLCallCounter counter;
    vbo->DrawVBO(channels, 0, 12, false, 4, 0, 8);
    EXPECT_NE(output.Text().find("Warning: unspecified texcoord bound"), std::string::npos);
    EXPECT_EQ(counter.Calls(kGLEntry_glTexCoordPointer), 0);
    EXPECT_EQ(Pixel(16, 16), kRed);
}
} // namespace
