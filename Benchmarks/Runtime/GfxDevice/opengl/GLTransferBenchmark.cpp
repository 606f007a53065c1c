// The OpenGL device's data paths on Mesa's software rasterizer without a display, each
// against raw OpenGL doing the same work: 2048 × 2048 texture uploads with their mip
// chains (RGBA32; ARGB32 on a board without packed pixel types, converted by the blitter;
// DXT5), reading a 1024 × 1024 image back, a buffer-object upload of a million vertices,
// and 10 000 quads drawn through the dynamic chunk buffer. A frame into a copy-mode
// render texture is reported against the same frame into a framebuffer object.
// With --record it writes the figures to GLTransferBenchmark.csv beside this file.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImageBlitter.h"
#include "Runtime/GfxDevice/PixelLayout.h"
#include "Runtime/GfxDevice/VertexBuffer.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/opengl/TexturesGL.h"
#include "Runtime/Graphics/Image.h"

#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "Benchmarks/Runtime/GfxDevice/opengl/GLBenchmarkDevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// Times each device path beside a counterpart doing equal work, so that the ratio of their
// processor times shows what the device adds. The benchmarks share one window and one global
// device: those that call OpenGL directly go behind the device's back, and most of them call
// InvalidateState afterwards. Test data is built before each timed loop. main creates the device,
// checks that uploads keep their size, runs the benchmarks through a reporter that keeps medians
// by function name, then pairs those names to print and save ratios.
constexpr int kWindowSize = 1024;
constexpr int kTextureSize = 2048;
// Halving 2048 down to 1 gives 2048, 1024, ... 2, 1, which is 12 levels. This has to change
// together with kTextureSize, or the chain stops short or repeats the 1 × 1 level.
constexpr int kMipCount = 12;
// Equal to the window size, so a read-back covers the whole window and stays inside it.
constexpr int kReadbackSize = 1024;
constexpr int kVertexCount = 1000000;
constexpr int kQuads = 10000;
constexpr int kRenderTextureSize = 256;
// Texture names for each side; the device never makes names of its own.
constexpr int kDeviceTexture = 9001;
constexpr int kRawTexture = 9002;

// Set once in main before any benchmark runs; the benchmark functions use it without a null check.
GfxDeviceGL* gDevice = nullptr;

// Stored texture data: every level of a 2048 × 2048 chain, one after another.
std::vector<std::uint8_t> MakeChain(TextureFormat format)
{
    std::int64_t bytes = 0;
    // The std::max keeps a level from reaching size 0 if the count ever exceeds the chain. For
    // RGBA32 the sum is 4 × (2048² + 1024² + ... + 1) = 22,369,620 bytes.
    for (int level = 0, size = kTextureSize; level < kMipCount; ++level, size = std::max(size / 2, 1))
        bytes += GLTextureLevelBytes(format, size, size);
    std::vector<std::uint8_t> data(static_cast<size_t>(bytes));
    // The first term repeats every 256 bytes; the shift adds one for each further 2048 bytes, so
    // successive blocks differ. Byte 0 is 0, and byte 2048 is 0 + 1 = 1.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 131 + (i >> 11));
    return data;
}

// Bytes the upload hands over per iteration, for the MB/s figure.
std::int64_t ChainBytes(TextureFormat format)
{
    // Must add up the same levels as MakeChain, since the throughput figure assumes that the whole
    // buffer is handed over.
    std::int64_t bytes = 0;
    for (int level = 0, size = kTextureSize; level < kMipCount; ++level, size = std::max(size / 2, 1))
        bytes += GLTextureLevelBytes(format, size, size);
    return bytes;
}

// Shared body of the three device uploads. Building the chain lies outside the loop, so only
// UploadTexture2D is timed, and each iteration replaces the same texture name.
void UploadThroughDevice(benchmark::State& state, TextureFormat format, bool packedPixels)
{
    const std::vector<std::uint8_t> data = MakeChain(format);
    // The capability flag is global and read by the device, so the value found here is put back
    // after the loop; otherwise a run without packed pixels would change the path taken by later
    // benchmarks.
    const bool kept = gGraphicsCaps.hasPackedPixelFormats;
    gGraphicsCaps.hasPackedPixelFormats = packedPixels;
    for (auto _ : state)
        gDevice->UploadTexture2D(kDeviceTexture, kTexDim2D, data.data(), kTextureSize, kTextureSize, format, kMipCount,
                                 true, 0);
    gGraphicsCaps.hasPackedPixelFormats = kept;
    state.SetBytesProcessed(state.iterations() * ChainBytes(format));
}

// Binds the raw side's texture as a plain upload loop would.
void BindRawTexture()
{
    // The device is told first that its picture of the GL state no longer holds, because the calls
    // below change the active unit, the binding and the unpack settings without it.
    gDevice->InvalidateState();
    gGL.glActiveTextureARB(GL_TEXTURE0_ARB);
    gGL.glBindTexture(GL_TEXTURE_2D, kRawTexture);
    gGL.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Alignment 1 with row length 0 means tightly packed rows, which is how MakeChain lays out
    // each level.
    gGL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

void BM_UploadRGBA32ThroughDevice(benchmark::State& state)
{
    UploadThroughDevice(state, kTexFormatRGBA32, true);
}

// The plain counterpart of the RGBA32 upload: one glTexImage2D call per level, from the same
// bytes.
void BM_UploadRGBA32Raw(benchmark::State& state)
{
    const std::vector<std::uint8_t> data = MakeChain(kTexFormatRGBA32);
    BindRawTexture();
    for (auto _ : state)
    {
        const std::uint8_t* level = data.data();
        for (int mip = 0, size = kTextureSize; mip < kMipCount; ++mip, size = std::max(size / 2, 1))
        {
            gGL.glTexImage2D(GL_TEXTURE_2D, mip, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, level);
            // Steps to the next level by width × height × 4 bytes: 16,777,216 after level 0, then
            // 4,194,304 after level 1. The cast comes first so that the product is computed as
            // size_t.
            level += static_cast<size_t>(size) * size * 4;
        }
    }
    // The raw texture is still bound and the unpack settings are still changed here, so the device
    // must not rely on what it remembered before the loop.
    gDevice->InvalidateState();
    state.SetBytesProcessed(state.iterations() * ChainBytes(kTexFormatRGBA32));
}

// Passing false turns the packed-pixel capability off for the run, which forces the conversion
// that the raw counterpart performs by hand.
void BM_UploadARGB32WithoutPackedPixelsThroughDevice(benchmark::State& state)
{
    UploadThroughDevice(state, kTexFormatARGB32, false);
}

void BM_UploadARGB32WithoutPackedPixelsRaw(benchmark::State& state)
{
    const std::vector<std::uint8_t> data = MakeChain(kTexFormatARGB32);
    // Sized for the largest level and reused for all of them; smaller levels fill only its
    // beginning. Allocating it once keeps the allocation out of the timing.
    std::vector<std::uint8_t> converted(static_cast<size_t>(kTextureSize) * kTextureSize * 4);
    const PixelLayout argb = GetTextureFormatPixelLayout(kTexFormatARGB32);
    const PixelLayout rgba = GetTextureFormatPixelLayout(kTexFormatRGBA32);
    BindRawTexture();
    for (auto _ : state)
    {
        const std::uint8_t* level = data.data();
        for (int mip = 0, size = kTextureSize; mip < kMipCount; ++mip, size = std::max(size / 2, 1))
        {
            BlitSurface source, destination;
            // Init takes a writable pointer, hence the cast; the surface serves only as the source
            // of the blit. The row pitch is size × 4 because the levels have no padding.
            source.Init(size, size, size * 4, argb, const_cast<std::uint8_t*>(level));
            destination.Init(size, size, size * 4, rgba, converted.data());
            // The conversion stays inside the timed loop because the device side also converts on
            // every upload. Moving it out would compare different work.
            BlitImage(destination, source, kBlitCopy);
            gGL.glTexImage2D(GL_TEXTURE_2D, mip, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             converted.data());
            level += static_cast<size_t>(size) * size * 4;
        }
    }
    gDevice->InvalidateState();
    state.SetBytesProcessed(state.iterations() * ChainBytes(kTexFormatARGB32));
}

void BM_UploadDXT5ThroughDevice(benchmark::State& state)
{
    UploadThroughDevice(state, kTexFormatDXT5, true);
}

void BM_UploadDXT5Raw(benchmark::State& state)
{
    const std::vector<std::uint8_t> data = MakeChain(kTexFormatDXT5);
    BindRawTexture();
    for (auto _ : state)
    {
        const std::uint8_t* level = data.data();
        for (int mip = 0, size = kTextureSize; mip < kMipCount; ++mip, size = std::max(size / 2, 1))
        {
            // The size comes from the format helper and not from width × height, because DXT5
            // stores 16 bytes for each 4 × 4 block. The 2 × 2 and 1 × 1 levels still take a whole
            // block, and OpenGL rejects a compressed image whose byte count does not match.
            const GLsizei bytes = static_cast<GLsizei>(GLTextureLevelBytes(kTexFormatDXT5, size, size));
            gGL.glCompressedTexImage2DARB(GL_TEXTURE_2D, mip, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, size, size, 0, bytes,
                                          level);
            level += bytes;
        }
    }
    gDevice->InvalidateState();
    state.SetBytesProcessed(state.iterations() * ChainBytes(kTexFormatDXT5));
}

// Widened before multiplying so that the arithmetic is 64-bit; the value is 1024 × 1024 × 4 =
// 4,194,304 bytes.
constexpr std::int64_t kReadbackBytes = static_cast<std::int64_t>(kReadbackSize) * kReadbackSize * 4;

void BM_ReadbackThroughDevice(benchmark::State& state)
{
    // Allocated once outside the loop, so the figure covers the read-back and not the creation of
    // the image.
    Image image(kReadbackSize, kReadbackSize, kTexFormatARGB32);
    for (auto _ : state)
        if (!gDevice->ReadbackImage(image, 0, 0, kReadbackSize, kReadbackSize, 0, 0))
            state.SkipWithError("read-back refused");
    state.SetBytesProcessed(state.iterations() * kReadbackBytes);
}

void BM_ReadbackRaw(benchmark::State& state)
{
    std::vector<std::uint8_t> pixels(static_cast<size_t>(kReadbackBytes));
    gGL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // With this packed type the first component, blue, sits in the top byte of each 32-bit value.
    // On a little-endian machine the bytes in memory are therefore alpha, red, green, blue, the
    // order that ARGB32 names.
    for (auto _ : state)
        gGL.glReadPixels(0, 0, kReadbackSize, kReadbackSize, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, pixels.data());
    state.SetBytesProcessed(state.iterations() * kReadbackBytes);
}

// A mesh's separate channel arrays: position, normal, colour and one texture coordinate.
struct MeshArrays
{
    std::vector<float> positions = std::vector<float>(static_cast<size_t>(kVertexCount) * 3);
    std::vector<float> normals = std::vector<float>(static_cast<size_t>(kVertexCount) * 3);
    std::vector<std::uint32_t> colors = std::vector<std::uint32_t>(static_cast<size_t>(kVertexCount));
    std::vector<float> uvs = std::vector<float>(static_cast<size_t>(kVertexCount) * 2);

    // Fills the arrays with repeating, finite values: positions and normals run from 0 to 9.76 and
    // texture coordinates from 0 to 1. The normals are not unit length, which does not matter
    // because the mesh is only uploaded, not drawn.
    MeshArrays()
    {
        for (size_t i = 0; i < positions.size(); ++i)
            positions[i] = normals[i] = static_cast<float>(i % 977) * 0.01f;
        for (size_t i = 0; i < colors.size(); ++i)
            colors[i] = static_cast<std::uint32_t>(i * 2654435761u);
        for (size_t i = 0; i < uvs.size(); ++i)
            uvs[i] = static_cast<float>(i % 101) * 0.01f;
    }
};

// Bytes per interleaved vertex: position 12, normal 12, colour 4 and texture coordinate 8, which
// makes 36. One upload of a million vertices is 36,000,000 bytes.
constexpr int kMeshStride = 12 + 12 + 4 + 8;

void BM_VertexBufferUploadThroughDevice(benchmark::State& state)
{
    const MeshArrays mesh;
    // The source holds pointers into mesh, not copies made here, so mesh has to stay alive until
    // the last UpdateVertexData call.
    VertexStreamSource source;
    source.channels[kShaderChannelVertex] = const_cast<float*>(mesh.positions.data());
    source.channels[kShaderChannelNormal] = const_cast<float*>(mesh.normals.data());
    source.channels[kShaderChannelColor] = const_cast<std::uint32_t*>(mesh.colors.data());
    source.channels[kShaderChannelTexCoord0] = const_cast<float*>(mesh.uvs.data());
    source.vertexCount = kVertexCount;
    VBO* vbo = gDevice->CreateVBO();
    // The first upload makes a static buffer; the measured ones re-upload a dynamic one.
    vbo->UpdateVertexData(source);
    for (auto _ : state)
        vbo->UpdateVertexData(source);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kVertexCount) * kMeshStride);
    // The buffer belongs to this benchmark and is deleted through the device that made it.
    gDevice->DeleteVBO(vbo);
    gDevice->InvalidateState();
}

// Does by hand what a vertex buffer update has to do: allocate storage, map it and interleave four
// separate arrays.
void BM_VertexBufferUploadRaw(benchmark::State& state)
{
    const MeshArrays mesh;
    GLuint buffer = 0;
    gGL.glGenBuffersARB(1, &buffer);
    gGL.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    const GLsizeiptrARB bytes = static_cast<GLsizeiptrARB>(kVertexCount) * kMeshStride;
    for (auto _ : state)
    {
        // Passing null gives the buffer fresh storage with undefined contents, so the driver need
        // not wait for earlier use of the old storage. All 36 bytes of every vertex are written
        // below, so nothing undefined remains.
        gGL.glBufferDataARB(GL_ARRAY_BUFFER_ARB, bytes, nullptr, GL_DYNAMIC_DRAW_ARB);
        std::uint8_t* out = static_cast<std::uint8_t*>(gGL.glMapBufferARB(GL_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB));
        // The copies land at offsets 0, 12, 24 and 28 of each vertex, in line with the terms of
        // kMeshStride. Vertex 2, for example, starts at byte 72 and its colour at byte 96.
        for (int i = 0; i < kVertexCount; ++i, out += kMeshStride)
        {
            std::memcpy(out, &mesh.positions[static_cast<size_t>(i) * 3], 12);
            std::memcpy(out + 12, &mesh.normals[static_cast<size_t>(i) * 3], 12);
            std::memcpy(out + 24, &mesh.colors[static_cast<size_t>(i)], 4);
            std::memcpy(out + 28, &mesh.uvs[static_cast<size_t>(i) * 2], 8);
        }
        // The buffer has to be unmapped before OpenGL may draw from it, and the unmapping belongs
        // to the measured cost of an upload.
        gGL.glUnmapBufferARB(GL_ARRAY_BUFFER_ARB);
    }
    gGL.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    gGL.glDeleteBuffersARB(1, &buffer);
    gDevice->InvalidateState();
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kVertexCount) * kMeshStride);
}

// One quad of position, colour and texture coordinate (24 bytes a vertex), 4 pixels wide,
// laid out over the window.
constexpr int kQuadStride = 24;

// Writes four vertices, 96 bytes in all, to out, which must have room for them. Both quad
// benchmarks use it, so the cost of producing vertices is the same on each side.
void WriteQuad(std::uint8_t* out, int quad)
{
    // Taking the remainder by 1020 leaves room for the width of 4 inside the window. Quad 203
    // starts at x = 1015, quad 204 wraps to 0; y grows by 5 after every 200 quads, so quad 204 has
    // y = 5.
    const float x = static_cast<float>((quad * 5) % (kWindowSize - 4));
    const float y = static_cast<float>((quad / 200) * 5 % (kWindowSize - 4));
    const float corners[4][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    // The low byte varies with the quad number. On a little-endian machine the raw side's colour
    // array reads it as red, with green and alpha at 255 and blue at 0.
    const std::uint32_t color = 0xFF00FF00u | static_cast<std::uint32_t>(quad & 0xFF);
    for (const auto& corner : corners)
    {
        const float position[3] = {x + corner[0], y + corner[1], 0.0f};
        std::memcpy(out, position, 12);
        std::memcpy(out + 12, &color, 4);
        // The corner offset doubles as the texture coordinate, so coordinates run from 0 to 4.
        // Position, colour and coordinate start at bytes 0, 12 and 16.
        std::memcpy(out + 16, corner, 8);
        out += kQuadStride;
    }
}

void BM_DynamicQuadsThroughDevice(benchmark::State& state)
{
    gDevice->InvalidateState();
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    channels.Bind(kShaderChannelColor, kVertexCompColor);
    channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
    // The channels asked for must match both the bindings above and the vertex that WriteQuad
    // writes. Adding a channel here without changing kQuadStride would misplace the data.
    const int mask = (1 << kShaderChannelVertex) | (1 << kShaderChannelColor) | (1 << kShaderChannelTexCoord0);
    DynamicVBO& chunks = gDevice->GetDynamicVBO();
    for (auto _ : state)
    {
        for (int quad = 0; quad < kQuads; ++quad)
        {
            void* vertices = nullptr;
            // Asks for four vertices and no indices, one small chunk per quad on purpose: the
            // benchmark measures the overhead of many tiny draws. The order is fixed: get the
            // chunk, fill it, release it with the count written, then draw it.
            if (!chunks.GetChunk(mask, 4, 0, kDynamicVBOQuads, &vertices, nullptr))
            {
                state.SkipWithError("no chunk");
                return;
            }
            WriteQuad(static_cast<std::uint8_t*>(vertices), quad);
            chunks.ReleaseChunk(4, 0);
            chunks.DrawChunk(channels);
        }
        // Waits inside the timed region until the quads are rasterized, so that both sides pay for
        // the drawing and not just for queuing it.
        gGL.glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}

void BM_DynamicQuadsRaw(benchmark::State& state)
{
    gDevice->InvalidateState();
    // One quad's worth of client memory is enough: glDrawArrays has read the arrays by the time it
    // returns, so the next quad may overwrite them.
    std::vector<std::uint8_t> vertices(4 * kQuadStride);
    for (auto _ : state)
    {
        gGL.glEnableClientState(GL_VERTEX_ARRAY);
        gGL.glEnableClientState(GL_COLOR_ARRAY);
        gGL.glClientActiveTextureARB(GL_TEXTURE0_ARB);
        gGL.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        for (int quad = 0; quad < kQuads; ++quad)
        {
            WriteQuad(vertices.data(), quad);
            // The pointers are set again for every quad although they do not change, as the
            // counterpart of one chunk draw per quad. The offsets 0, 12 and 16 repeat the layout
            // in WriteQuad.
            gGL.glVertexPointer(3, GL_FLOAT, kQuadStride, vertices.data());
            gGL.glColorPointer(4, GL_UNSIGNED_BYTE, kQuadStride, vertices.data() + 12);
            gGL.glClientActiveTextureARB(GL_TEXTURE0_ARB);
            gGL.glTexCoordPointer(2, GL_FLOAT, kQuadStride, vertices.data() + 16);
            gGL.glDrawArrays(GL_QUADS, 0, 4);
        }
        gGL.glFinish();
    }
    gDevice->InvalidateState();
    state.SetItemsProcessed(state.iterations() * kQuads);
}

// Clears a 256 × 256 render texture with depth, draws 100 quads into it, then draws it on
// screen; the copy-mode pixel buffer copies its pixels into the texture on the way out.
void RenderTextureFrames(benchmark::State& state, bool framebufferObjects)
{
    // The flag decides which kind of render texture the device uses. It stays overridden until the
    // texture is destroyed, so that creation, use and destruction agree, and both exits restore
    // it.
    const bool kept = gGraphicsCaps.hasFramebufferObject;
    gGraphicsCaps.hasFramebufferObject = framebufferObjects;
    int bytes = 0;
    // Each mode has its own texture name, so neither reuses a texture the other one set up.
    const int textureID = framebufferObjects ? 9101 : 9102;
    RenderTextureHandle target = gDevice->CreateRenderTexture(textureID, kRenderTextureSize, kRenderTextureSize,
                                                              kDepthFormat16, true, false, false, kRTFormatARGB32, bytes);
    if (target == nullptr)
    {
        gGraphicsCaps.hasFramebufferObject = kept;
        state.SkipWithError("no render texture");
        return;
    }
    gDevice->InvalidateState();
    for (auto _ : state)
    {
        gDevice->SetActiveRenderTexture(target, 0);
        gDevice->SetViewport(0, 0, kRenderTextureSize, kRenderTextureSize);
        gDevice->Clear(true, true, ColorRGBAf{0.2f, 0.3f, 0.4f, 1.0f}, 1.0f);
        gDevice->ImmediateBegin(kPrimitiveQuads);
        // The quads form a 10 × 10 grid with a step of 25 and a side of 20. Quad 37 starts at x =
        // 175, y = 75.
        for (int quad = 0; quad < 100; ++quad)
        {
            const float x = static_cast<float>(quad % 10) * 25, y = static_cast<float>(quad / 10) * 25;
            gDevice->ImmediateColor(1.0f, static_cast<float>(quad) / 100.0f, 0.0f, 1.0f);
            gDevice->ImmediateVertex(x, y, 0);
            gDevice->ImmediateVertex(x + 20, y, 0);
            gDevice->ImmediateVertex(x + 20, y + 20, 0);
            gDevice->ImmediateVertex(x, y + 20, 0);
        }
        gDevice->ImmediateEnd();
        // The target must be left before its texture is sampled. In copy mode this is also the
        // moment when the pixels reach the texture, so the copy is inside the timed frame.
        gDevice->SetActiveRenderTexture(nullptr, 0);
        // The frame set a 256 × 256 viewport for the target; the window needs its own again before
        // the final quad, and later benchmarks draw with it too.
        gDevice->SetViewport(0, 0, kWindowSize, kWindowSize);
        gDevice->SetTexture(0, textureID, kTexDim2D, false);
        gDevice->ImmediateBegin(kPrimitiveQuads);
        gDevice->ImmediateTexCoordAll(0, 0, 0);
        gDevice->ImmediateVertex(0, 0, 0);
        gDevice->ImmediateTexCoordAll(1, 0, 0);
        gDevice->ImmediateVertex(kRenderTextureSize, 0, 0);
        gDevice->ImmediateTexCoordAll(1, 1, 0);
        gDevice->ImmediateVertex(kRenderTextureSize, kRenderTextureSize, 0);
        gDevice->ImmediateTexCoordAll(0, 1, 0);
        gDevice->ImmediateVertex(0, kRenderTextureSize, 0);
        gDevice->ImmediateEnd();
        // Turns texturing off again so that the next iteration's plain quads do not sample the
        // texture they are being drawn into.
        gDevice->DisableTextureUnit(0);
        gGL.glFinish();
    }
    // Receives the same byte count variable that was passed to the creation call.
    gDevice->DestroyRenderTexture(target, bytes);
    gGraphicsCaps.hasFramebufferObject = kept;
    state.SetItemsProcessed(state.iterations());
}

void BM_RenderTextureFrameCopyMode(benchmark::State& state)
{
    RenderTextureFrames(state, false);
}

void BM_RenderTextureFrameFramebuffer(benchmark::State& state)
{
    RenderTextureFrames(state, true);
}

// Processor time of the whole process (Mesa's rasterizer threads included): on a loaded
// machine the wall time mostly measures waiting for a processor.
#define QUARN_MEDIAN_OF_RUNS                                                                                  \
    Repetitions(15)->ReportAggregatesOnly(true)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)
// Each name registered here is also a lookup key in main's comparison table, so a renamed function
// must be renamed there as well. Only aggregates of the 15 repetitions are reported, among them
// the median that MedianReporter picks out.
BENCHMARK(BM_UploadRGBA32ThroughDevice)->QUARN_MEDIAN_OF_RUNS;
BENCHMARK(BM_UploadRGBA32Raw)->QUARN_MEDIAN_OF_RUNS;
BENCHMARK(BM_UploadARGB32WithoutPackedPixelsThroughDevice)->QUARN_MEDIAN_OF_RUNS;
BENCHMARK(BM_UploadARGB32WithoutPackedPixelsRaw)->QUARN_MEDIAN_OF_RUNS;
BENCHMARK(BM_UploadDXT5ThroughDevice)->QUARN_MEDIAN_OF_RUNS;
BENCHMARK(BM_UploadDXT5Raw)->QUARN_MEDIAN_OF_RUNS;
BENCHMARK(BM_ReadbackThroughDevice)->QUARN_MEDIAN_OF_RUNS;
BENCHMARK(BM_ReadbackRaw)->QUARN_MEDIAN_OF_RUNS;
BENCHMARK(BM_VertexBufferUploadThroughDevice)->QUARN_MEDIAN_OF_RUNS;
BENCHMARK(BM_VertexBufferUploadRaw)->QUARN_MEDIAN_OF_RUNS;
BENCHMARK(BM_DynamicQuadsThroughDevice)->QUARN_MEDIAN_OF_RUNS;
BENCHMARK(BM_DynamicQuadsRaw)->QUARN_MEDIAN_OF_RUNS;
BENCHMARK(BM_RenderTextureFrameCopyMode)->QUARN_MEDIAN_OF_RUNS;
BENCHMARK(BM_RenderTextureFrameFramebuffer)->QUARN_MEDIAN_OF_RUNS;

// Keeps the median processor time of each benchmark, in milliseconds.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
                milliseconds[run.run_name.function_name] = run.GetAdjustedCPUTime();
        // Passes the runs on so that the usual console table still appears.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> milliseconds;
};

// The device's upload must not be shrunk by the video-memory budget, or the two sides
// would not do the same work.
bool DeviceUploadKeepsFullSize()
{
    const std::vector<std::uint8_t> data = MakeChain(kTexFormatRGBA32);
    gDevice->UploadTexture2D(kDeviceTexture, kTexDim2D, data.data(), kTextureSize, kTextureSize, kTexFormatRGBA32,
                             kMipCount, true, 0);
    // Binds the uploaded texture to unit 0, where the query below looks for it.
    gDevice->SetTexture(0, kDeviceTexture, kTexDim2D, false);
    GLint width = 0;
    gGL.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    gDevice->DisableTextureUnit(0);
    // A level 0 width of 1024, for instance, would mean that the device had dropped the top level
    // and was uploading about a quarter of the data.
    return width == kTextureSize;
}

// One row of the final table. The first two members must be registered benchmark names; in the
// render-texture row the raw side is also the device, but with framebuffer objects.
struct Comparison
{
    const char* device;
    const char* raw;
    const char* what;
    // Speed of the device side over the raw side that is asked for; 0 when only reported.
    double goal;
};
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, GL_TRANSFER_BENCHMARK_FIGURES);
    // Has to come before the device is created, because SDL and Mesa read these variables when
    // they start up.
    glbench::SetSoftwareRendererEnvironment();
    gDevice = glbench::CreateDevice(kWindowSize);
    if (gDevice == nullptr)
    {
        std::fprintf(stderr, "No OpenGL device\n");
        return 1;
    }
    if (!DeviceUploadKeepsFullSize())
    {
        std::fprintf(stderr, "The video-memory budget (%.0f MB) shrinks the 2048 x 2048 upload\n",
                     static_cast<double>(gGraphicsCaps.videoMemoryMB));
        return 1;
    }
    // Gives the window defined pixels before the first read-back, since a new window's contents
    // are undefined.
    gDevice->Clear(true, true, ColorRGBAf{0.5f, 0.25f, 0.75f, 1.0f}, 1.0f);
    InitializeInterleavedBenchmarks(argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const Comparison comparisons[] = {
        {"BM_UploadRGBA32ThroughDevice", "BM_UploadRGBA32Raw", "2048^2 RGBA32 with mips, MB/s", 0.95},
        {"BM_UploadARGB32WithoutPackedPixelsThroughDevice", "BM_UploadARGB32WithoutPackedPixelsRaw",
         "2048^2 ARGB32 without packed pixels, MB/s", 0.9},
        {"BM_UploadDXT5ThroughDevice", "BM_UploadDXT5Raw", "2048^2 DXT5 with mips, MB/s", 0.97},
        {"BM_ReadbackThroughDevice", "BM_ReadbackRaw", "1024^2 ARGB32 read-back, MB/s", 0.95},
        {"BM_VertexBufferUploadThroughDevice", "BM_VertexBufferUploadRaw", "1 M vertex buffer upload, MB/s", 0.9},
        {"BM_DynamicQuadsThroughDevice", "BM_DynamicQuadsRaw", "10 000 dynamic-chunk quads", 0.9},
        {"BM_RenderTextureFrameCopyMode", "BM_RenderTextureFrameFramebuffer",
         "copy-mode render-texture frame against framebuffer object", 0.0},
    };
    for (const Comparison& c : comparisons)
        if (reporter.milliseconds.count(c.device) == 0 || reporter.milliseconds.count(c.raw) == 0)
            return 0; // a filtered or failed run prints its figures only

    // Reached only when every pair has both medians, so a partial run does not get as far as
    // writing a row.
    FILE* csv = figureFile.File();
    std::fprintf(csv, "figure,device processor ms,raw processor ms,speed ratio to raw,goal,met\n");
    std::printf("\n%-60s %10s %10s %8s %6s\n", "figure", "device cpu", "raw cpu", "x raw", "goal");
    for (const Comparison& c : comparisons)
    {
        const double device = reporter.milliseconds[c.device], raw = reporter.milliseconds[c.raw];
        // Time of the raw side over time of the device, so higher is better for the device: 20 ms
        // raw against 25 ms gives 0.8, which misses a goal of 0.9.
        const double ratio = raw / device;
        char goal[16] = "";
        if (c.goal > 0)
            std::snprintf(goal, sizeof goal, ">= %.2f", c.goal);
        // Compares the unrounded ratio, so 0.9497 prints as 0.950 and still counts as missing a
        // goal of 0.95. A goal of 0 leaves both the goal and the verdict blank.
        const char* met = c.goal <= 0 ? "" : ratio >= c.goal ? "yes" : "no";
        std::printf("%-60s %10.3f %10.3f %8.3f %6s %s\n", c.what, device, raw, ratio, goal, met);
        std::fprintf(csv, "%s,%.3f,%.3f,%.3f,%s,%s\n", c.what, device, raw, ratio, goal, met);
    }
    // The exit code reflects whether the figures could be finished, not whether the goals were
    // met.
    return figureFile.Finish() ? 0 : 1;
}
