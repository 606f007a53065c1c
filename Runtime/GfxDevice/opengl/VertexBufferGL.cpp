/*
 * Feeds mesh vertices and indices to OpenGL from three kinds of storage: buffer objects, client
 * memory that may be a private copy, and short-lived chunks. Each draw builds a table of channel
 * pointers and strides, lets BindChannelArraysGL point GL's arrays at the channels the shader's
 * assigns ask for, calls BeforeDrawCall and then issues the draw. The vertex buffer binding has to
 * be settled before the pointers are set, because GL reads a pointer as an offset while a buffer
 * is bound and as an address otherwise. Updates store the offsets, strides and counts that later
 * draws and maps rely on.
 */
#include "Runtime/GfxDevice/opengl/VertexBufferGL.h"

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLBufferState.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengl/GLExtensions.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// Leading bytes of the buffer objects that are never written.
constexpr int kVertexBufferLead = 32;
// Because the data starts past the lead, an offset of 0 can stand for "nothing there", which the
// draw and map methods test for. A lead of 0 would make the first channel and the indices look
// absent. This one must also stay even to keep the 16-bit indices aligned.
constexpr int kIndexBufferLead = 8;

// Components per source channel, used for texture coordinates and generic attributes. Position,
// colour and normal targets have fixed counts instead.
const GLint kChannelComponents[kShaderChannelCount] = {3, 3, 4, 2, 2, 4};

GLenum ChannelType(int channel)
{
    return channel == kShaderChannelColor ? GL_UNSIGNED_BYTE : GL_FLOAT;
}

// While a buffer is bound, GL takes the pointer argument as a byte offset into it; the result must
// not be dereferenced.
const std::uint8_t* AtOffset(std::int64_t offset)
{
    return reinterpret_cast<const std::uint8_t*>(static_cast<std::intptr_t>(offset));
}

// Whether [firstIndexByte, + indexCount 16-bit indices) lies within the uploaded ones.
bool IndexRangeFits(int firstIndexByte, int indexCount, int uploadedIndices)
{
    // An odd byte offset would start in the middle of a 16-bit index.
    if (firstIndexByte < 0 || indexCount < 0 || (firstIndexByte & 1) != 0)
        return false;
    // With 12 indices uploaded, byte 12 and a count of 6 give 6 + 6 = 12 and fit, while byte 14
    // gives 13 and does not. The sum is 64-bit so that a huge count cannot wrap around and pass.
    return static_cast<std::int64_t>(firstIndexByte / 2) + indexCount <= uploadedIndices;
}

bool VertexProgramBound()
{
    return GetGfxDevice().IsShaderActive(kGpuProgramStageVertex);
}

// Maps the bound vertex buffer of SIZE bytes for rewriting all of it. Invalidating the
// mapped range tells the driver the old contents are not needed: it need not wait for draws
// still reading them, and it keeps the store, where orphaning it through glBufferData makes
// some drivers (Mesa's software rasteriser among them) allocate and clear a new one on every
// map. Without range mapping, or when that map fails, the store is orphaned.
void* MapVertexBufferForRewrite(std::int64_t size, bool canInvalidate)
{
    if (canInvalidate)
        if (void* memory = gGL.glMapBufferRange(GL_ARRAY_BUFFER_ARB, 0, static_cast<GLsizeiptr>(size),
                                                GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT))
            return memory;
    // Giving the buffer a new store of the same size detaches the old one, which draws in flight
    // can go on reading. The result of the map below can still be null.
    gGL.glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(size), nullptr, GL_DYNAMIC_DRAW_ARB);
    return gGL.glMapBufferARB(GL_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB);
}
} // namespace

// The entries of data are addresses or buffer offsets, depending on what the caller has bound.
// channelMask says which entries are valid; a target whose source is not in it gets no pointer and
// is left out of the final mask.
void BindChannelArraysGL(const ChannelAssigns& channels, const void* const data[kShaderChannelCount],
                         const int strides[kShaderChannelCount], std::uint32_t channelMask)
{
    const GraphicsCaps& caps = gGraphicsCaps;
    // Collects the targets whose pointer was really set. Each skipped target leaves the loop body
    // through continue before its bit is added.
    std::uint32_t bound = 0;
    const std::uint32_t targets = channels.GetTargetMask();
    for (int target = kVertexCompVertex; target < kVertexCompCount; ++target)
    {
        if ((targets & (1u << target)) == 0)
            continue;
        const int source = channels.GetSourceForTarget(target);
        // The range test protects both the shift and the table accesses below.
        if (source < 0 || source >= kShaderChannelCount || (channelMask & (1u << source)) == 0)
            continue;
        const void* pointer = data[source];
        const GLsizei stride = strides[source];
        if (target == kVertexCompVertex)
            gGL.glVertexPointer(3, GL_FLOAT, stride, pointer);
        else if (target == kVertexCompColor)
            gGL.glColorPointer(4, GL_UNSIGNED_BYTE, stride, pointer);
        else if (target == kVertexCompNormal)
            gGL.glNormalPointer(GL_FLOAT, stride, pointer);
        else if (target == kVertexCompTexCoord)
        {
            // This target names no texture unit, so there is nothing to point at; the numbered
            // targets after it are the usable ones.
            LogString("Warning: unspecified texcoord bound\n");
            continue;
        }
        else if (target <= kVertexCompTexCoord7)
        {
            const int unit = target - kVertexCompTexCoord0;
            // At least unit 0 is accepted, even when the board reports no texture coordinate sets.
            if (unit >= std::max(caps.maxTexCoords, 1))
                continue;
            // glTexCoordPointer acts on the active client unit, so the unit has to be selected
            // first. With a single unit there is nothing to switch.
            if (caps.maxTexCoords > 1)
                gGL.glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
            gGL.glTexCoordPointer(kChannelComponents[source], ChannelType(source), stride, pointer);
        }
        else
        {
            const int attribute = target - kVertexCompAttrib0;
            if (!caps.hasVertexPrograms || attribute >= caps.maxVertexAttributes)
                continue;
            // GL_TRUE normalises integer data: colour bytes from 0 to 255 reach the shader as 0 to
            // 1. Float channels are unaffected.
            gGL.glVertexAttribPointerARB(static_cast<GLuint>(attribute), kChannelComponents[source],
                                         ChannelType(source), GL_TRUE, stride, pointer);
        }
        bound |= 1u << target;
    }
    // Gives the first target past the attributes in use: with 8 attributes the limit is
    // kVertexCompAttrib0 + 8, and without vertex programs kVertexCompAttrib0 itself.
    const int attributes = caps.hasVertexPrograms ? std::clamp(caps.maxVertexAttributes, 0, 16) : 0;
    SetClientArraysGL(bound, kVertexCompAttrib0 + attributes);
}

GLVBO::~GLVBO()
{
    // Without buffer object support the entry point is null and there is nothing to delete.
    if (gGL.glDeleteBuffersARB == nullptr)
        return;
    if (m_VertexBuffer != 0)
    {
        gGL.glDeleteBuffersARB(1, &m_VertexBuffer);
        // GL may hand the freed name out again, so a record of it as the bound buffer must not
        // survive the deletion.
        ForgetDeletedBufferGL(m_VertexBuffer);
    }
    if (m_IndexBuffer != 0)
    {
        gGL.glDeleteBuffersARB(1, &m_IndexBuffer);
        ForgetDeletedBufferGL(m_IndexBuffer);
    }
}

// Allocates the store anew, copies the streams in behind the lead, and records where each channel
// starts. DrawVBO and MapVertexStream work from these records and never see the source again.
void GLVBO::UpdateVertexData(const VertexStreamSource& source)
{
    // With the default hint the first upload is static and any later one dynamic, since a second
    // upload shows that the data changes. This has to be worked out before the buffer name is
    // generated below.
    const bool dynamic = usageHint == kVBOUsageDynamic || (usageHint == kVBOUsageDefault && m_VertexBuffer != 0);
    if (m_VertexBuffer == 0)
        gGL.glGenBuffersARB(1, &m_VertexBuffer);
    // Needs both the entry point and the extension: a non-null function pointer alone does not
    // prove that the context supports the call.
    m_CanInvalidateOnMap = gGL.glMapBufferRange != nullptr && QueryGLExtension("GL_ARB_map_buffer_range");
    BindVertexBufferGL(m_VertexBuffer);
    // For 3200 bytes of vertex data the store takes 3232.
    const std::int64_t size = kVertexBufferLead + static_cast<std::int64_t>(CalculateVertexDataSize(source));
    gGL.glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(size), nullptr,
                        dynamic ? GL_DYNAMIC_DRAW_ARB : GL_STATIC_DRAW_ARB);
    void* memory = gGL.glMapBufferARB(GL_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB);
    if (memory == nullptr)
        return;
    m_VertexBufferSize = size;
    // All channels share the one stride returned here, so a vertex's channels lie together and
    // differ only in their offset.
    const int stride = CopyVertexStreams(source, static_cast<std::uint8_t*>(memory) + kVertexBufferLead);
    m_VertexCount = std::max(source.vertexCount, 0);
    const std::uint32_t mask = source.GetChannelMask();
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        const bool present = (mask & (1u << channel)) != 0;
        // An absent channel gets 0, which cannot clash with a present one, as those start at
        // kVertexBufferLead or later.
        m_ChannelOffsets[channel] = present ? kVertexBufferLead + VertexChannelOffset(mask, channel) : 0;
        m_ChannelStrides[channel] = present ? stride : 0;
    }
    // The buffer must be unmapped before a draw may read from it.
    gGL.glUnmapBufferARB(GL_ARRAY_BUFFER_ARB);
}

void GLVBO::UpdateIndexData(const VertexStreamSource& source)
{
    // There is no usage hint for indices: the first upload is static and later ones dynamic.
    const bool dynamic = m_IndexBuffer != 0;
    if (m_IndexBuffer == 0)
        gGL.glGenBuffersARB(1, &m_IndexBuffer);
    BindIndexBufferGL(m_IndexBuffer);
    // Draws use GL_UNSIGNED_SHORT, so any other index size is treated as having no indices.
    const bool hasIndices = source.indices != nullptr && source.indexCount > 0 && source.indexSize == 2;
    const std::int64_t bytes = hasIndices ? static_cast<std::int64_t>(source.indexSize) * source.indexCount : 0;
    m_IndexBufferSize = kIndexBufferLead + bytes;
    gGL.glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(m_IndexBufferSize), nullptr,
                        dynamic ? GL_DYNAMIC_DRAW_ARB : GL_STATIC_DRAW_ARB);
    // Cleared before the early returns, so that a missing index list or a failed map leaves a
    // state DrawVBO refuses to draw. The real values are set once the copy is complete.
    m_IndexOffset = 0;
    m_IndexCount = 0;
    if (!hasIndices)
        return;
    void* memory = gGL.glMapBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB);
    if (memory == nullptr)
        return;
    std::memcpy(static_cast<std::uint8_t*>(memory) + kIndexBufferLead, source.indices, static_cast<size_t>(bytes));
    gGL.glUnmapBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB);
    m_IndexOffset = kIndexBufferLead;
    m_IndexCount = source.indexCount;
}

// Draws nothing when no indices were uploaded or when the range runs past them. The last three
// parameters are ignored.
void GLVBO::DrawVBO(const ChannelAssigns& channels, int firstIndexByte, int indexCount, bool isStrip, int, int, int)
{
    if (m_IndexOffset == 0 || !IndexRangeFits(firstIndexByte, indexCount, m_IndexCount))
        return;
    // GL ties each array pointer to the buffer bound when the pointer is set, so this must come
    // before BindChannelArraysGL.
    BindVertexBufferGL(m_VertexBuffer);
    const void* data[kShaderChannelCount];
    std::uint32_t mask = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        data[channel] = AtOffset(m_ChannelOffsets[channel]);
        if (m_ChannelOffsets[channel] != 0)
            mask |= 1u << channel;
    }
    BindChannelArraysGL(channels, data, m_ChannelStrides, mask);
    GetGfxDevice().BeforeDrawCall(false);
    BindIndexBufferGL(m_IndexBuffer);
    // The byte offset counts from the first index, behind the lead: firstIndexByte 12 reads from
    // byte 20 of the buffer.
    gGL.glDrawElements(isStrip ? GL_TRIANGLE_STRIP : GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT,
                       AtOffset(m_IndexOffset + firstIndexByte));
}

// Hands out write pointers into the vertex buffer. The old contents are discarded, so the caller
// has to rewrite all vertices in all channels it receives and then call UnmapVertexStream.
bool GLVBO::MapVertexStream(VertexStreamSource& outData)
{
    mapped = true;
    if (m_VertexBuffer == 0)
        return false;
    BindVertexBufferGL(m_VertexBuffer);
    std::uint8_t* memory =
        static_cast<std::uint8_t*>(MapVertexBufferForRewrite(m_VertexBufferSize, m_CanInvalidateOnMap));
    if (memory == nullptr)
        return false;
    outData = VertexStreamSource();
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (m_ChannelOffsets[channel] == 0)
            continue;
        // The stored offset already includes the lead, so it is added to the start of the mapping
        // itself.
        outData.channels[channel] = memory + m_ChannelOffsets[channel];
        outData.strides[channel] = static_cast<std::uint16_t>(
            m_ChannelStrides[channel] != 0 ? m_ChannelStrides[channel] : VertexChannelDefaultSize(channel));
    }
    outData.vertexCount = m_VertexCount;
    // Index data is not mapped along with the vertices.
    outData.indexCount = 0;
    return true;
}

void GLVBO::UnmapVertexStream()
{
    mapped = false;
    // glUnmapBufferARB acts on the bound buffer, and another one may have been bound since the
    // map.
    BindVertexBufferGL(m_VertexBuffer);
    gGL.glUnmapBufferARB(GL_ARRAY_BUFFER_ARB);
}

// Replaces the vertex part of m_Source and keeps its index part. Without ownsVertexData it goes on
// pointing at the caller's arrays, which must then stay alive as long as this object draws from
// them.
void ArrayVBO::UpdateVertexData(const VertexStreamSource& source)
{
    // The indices come in through UpdateIndexData, so they are set aside before the whole struct
    // is overwritten.
    const void* indices = m_Source.indices;
    const std::int32_t indexCount = m_Source.indexCount, indexSize = m_Source.indexSize;
    m_Source = source;
    m_Source.indices = const_cast<void*>(indices);
    m_Source.indexCount = indexCount;
    m_Source.indexSize = indexSize;
    if (!ownsVertexData)
        return;
    const std::size_t size = CalculateVertexDataSize(source);
    // Memory is reused when the size is unchanged. A failed allocation yields null rather than an
    // exception and records size 0, so the next non-empty update tries again.
    if (size != m_OwnedSize)
    {
        m_OwnedVertices.reset(new (std::nothrow) std::uint8_t[size]);
        m_OwnedSize = m_OwnedVertices ? size : 0;
    }
    // A stride of 0 marks the failed allocation: all channels then become null, so no pointer to
    // the caller's arrays is left behind.
    const int stride = m_OwnedVertices ? CopyVertexStreams(source, m_OwnedVertices.get()) : 0;
    const std::uint32_t mask = source.GetChannelMask();
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        const bool present = stride != 0 && (mask & (1u << channel)) != 0;
        m_Source.channels[channel] = present ? m_OwnedVertices.get() + VertexChannelOffset(mask, channel) : nullptr;
        m_Source.strides[channel] = static_cast<std::uint16_t>(present ? stride : 0);
    }
}

// Keeps the caller's pointer even when the vertices are owned, so the index array must outlive the
// draws that use it.
void ArrayVBO::UpdateIndexData(const VertexStreamSource& source)
{
    m_Source.indices = source.indices;
    m_Source.indexCount = source.indexCount;
    m_Source.indexSize = source.indexSize;
}

void ArrayVBO::DrawVBO(const ChannelAssigns& channels, int firstIndexByte, int indexCount, bool isStrip, int, int,
                       int)
{
    if (m_Source.indices == nullptr || m_Source.indexSize != 2 ||
        !IndexRangeFits(firstIndexByte, indexCount, m_Source.indexCount))
        return;
    // With a buffer still bound, GL would take the client addresses below as offsets into it.
    UnbindVertexBuffersGL();
    const void* data[kShaderChannelCount];
    int strides[kShaderChannelCount];
    std::uint32_t mask = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        data[channel] = m_Source.channels[channel];
        strides[channel] = m_Source.strides[channel];
        // A null channel counts as absent here, where GLVBO uses a zero offset.
        if (data[channel] != nullptr)
            mask |= 1u << channel;
    }
    BindChannelArraysGL(channels, data, strides, mask);
    GetGfxDevice().BeforeDrawCall(false);
    // Locking lets the driver transform shared vertices once and reuse them. It is left out while
    // a vertex program is active.
    const bool lock = gGraphicsCaps.hasCompiledVertexArrays && gGL.glLockArraysEXT != nullptr && !VertexProgramBound();
    // Comes after the pointers are set, as it covers the arrays enabled at that moment; their
    // contents must not change until the unlock.
    if (lock)
        gGL.glLockArraysEXT(0, m_Source.vertexCount);
    gGL.glDrawElements(isStrip ? GL_TRIANGLE_STRIP : GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT,
                       static_cast<const std::uint8_t*>(m_Source.indices) + firstIndexByte);
    if (lock)
        gGL.glUnlockArraysEXT();
}

// Needs no GL call: the caller gets the very pointers that draws read from, so what it writes
// shows up in the next draw. Unlike the buffer version, the old contents are still there.
bool ArrayVBO::MapVertexStream(VertexStreamSource& outData)
{
    mapped = true;
    outData = m_Source;
    return true;
}

void ArrayVBO::UnmapVertexStream()
{
    mapped = false;
}

// Gets the chunk from the client-memory base class and remembers its index pointer, which
// DrawChunk needs later.
bool GLDynamicVBO::GetChunk(int newChannelMask, int maxVertices, int maxIndices, int newPrimitive,
                            void** outVertices, std::uint16_t** outIndices)
{
    // A local receives the pointer, so that it is recorded even when the caller passes null for
    // outIndices.
    std::uint16_t* indices = nullptr;
    const bool granted =
        ClientMemoryDynamicVBO::GetChunk(newChannelMask, maxVertices, maxIndices, newPrimitive, outVertices, &indices);
    m_Indices = indices;
    if (outIndices != nullptr)
        *outIndices = indices;
    return granted;
}

void GLDynamicVBO::DrawChunk(const ChannelAssigns& channels)
{
    // No channels means that there is no chunk to draw.
    if (channelMask == 0)
        return;
    UnbindVertexBuffersGL();
    const void* data[kShaderChannelCount];
    int strides[kShaderChannelCount];
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        data[channel] = GetChannelData(channel);
        // The chunk interleaves its channels, so one stride serves them all. Entries for channels
        // it lacks are harmless, as channelMask keeps them from being used.
        strides[channel] = stride;
    }
    BindChannelArraysGL(channels, data, strides, static_cast<std::uint32_t>(channelMask));
    GetGfxDevice().BeforeDrawCall(false);
    // Strips and quads take the vertices in the order they were written and use no indices; the
    // remaining primitives are drawn as indexed triangles.
    switch (primitive)
    {
    case kDynamicVBOTriangleStrip: gGL.glDrawArrays(GL_TRIANGLE_STRIP, 0, vertexCount); break;
    case kDynamicVBOQuads: gGL.glDrawArrays(GL_QUADS, 0, vertexCount); break;
    default:
        if (m_Indices == nullptr)
            break;
        // The chunk's indices address its own vertices only, so the range is known: with
        // it the driver copies just those vertices and need not scan the indices for their
        // bounds, which for client-memory arrays it does on every plain element draw.
        if (gGL.glDrawRangeElements != nullptr)
            gGL.glDrawRangeElements(GL_TRIANGLES, 0, static_cast<GLuint>(vertexCount - 1), indexCount,
                                    GL_UNSIGNED_SHORT, m_Indices);
        else
            gGL.glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, m_Indices);
        break;
    }
}
