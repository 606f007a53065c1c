/*
 * Gathers the vertices of a block in CPU-side arrays and draws them with one call when the block
 * ends. Color, Normal and TexCoord go through Set, which stores the attribute's current value and
 * marks it in m_Used; Vertex then copies the position and the current value of each marked
 * attribute. End turns the same mask into enabled client arrays, draws, and hands the last values
 * back to OpenGL. All of this relies on each marked channel holding four floats for every vertex
 * in m_Positions.
 */
#include "Runtime/GfxDevice/opengl/ImmediateBatchGL.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLBufferState.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"

#include <bit>

namespace
{
// 16 bytes from one value to the next. Normals need it spelled out: OpenGL reads three floats, and
// a stride of 0 would step by 12 bytes and drift off the stored values.
constexpr GLsizei kChannelStride = 4 * sizeof(float);

bool HasMultitexture()
{
    return gGraphicsCaps.hasMultitexture && gGraphicsCaps.maxTexCoords > 1;
}

// Later OpenGL calls about texture-coordinate set `set` go to that set.
void SelectClientSetGL(int set)
{
    if (HasMultitexture())
        gGL.glClientActiveTextureARB(GL_TEXTURE0_ARB + set);
}
} // namespace

void ImmediateBatchGL::Begin(unsigned int mode)
{
    m_Open = true;
    m_Mode = mode;
    m_Used = 0;
    // Clearing a vector keeps its capacity, so later blocks reuse the storage. The channels'
    // current values may stay stale, because Set overwrites them before Vertex can read them.
    m_Positions.clear();
    for (Channel& channel : m_Channels)
        channel.values.clear();
}

void ImmediateBatchGL::Vertex(float x, float y, float z)
{
    if (!m_Open)
        return;
    m_Positions.insert(m_Positions.end(), {x, y, z});
    // used & (used - 1) drops the lowest set bit, so only marked attributes are visited: a mask of
    // binary 101 gives attribute 0, then 2.
    for (std::uint32_t used = m_Used; used != 0; used &= used - 1)
    {
        Channel& channel = m_Channels[std::countr_zero(used)];
        channel.values.insert(channel.values.end(), channel.current, channel.current + 4);
    }
}

void ImmediateBatchGL::Color(float r, float g, float b, float a)
{
    Set(kColor, r, g, b, a);
}

void ImmediateBatchGL::Normal(float x, float y, float z)
{
    Set(kNormal, x, y, z, 0.0f);
}

void ImmediateBatchGL::TexCoord(int set, float x, float y, float z)
{
    // Set 8 would index one past the end of m_Channels.
    if (set < 0 || set >= kMaxTexCoordSets || (set > 0 && !HasMultitexture()))
        return;
    // A three-component texture coordinate has q = 1.
    Set(kTexCoord0 + set, x, y, z, 1.0f);
}

void ImmediateBatchGL::Set(int attribute, float x, float y, float z, float w)
{
    if (!m_Open)
        return;
    Channel& channel = m_Channels[attribute];
    const std::uint32_t bit = 1u << attribute;
    // An attribute first set after three vertices gets 12 floats of its earlier value here, which
    // keeps the channel in step with m_Positions. The new value is stored afterwards, so it
    // reaches later vertices only.
    if ((m_Used & bit) == 0)
    {
        m_Used |= bit;
        float before[4] = {};
        ReadCurrentGL(attribute, before);
        for (int vertex = 0; vertex < VertexCount(); ++vertex)
            channel.values.insert(channel.values.end(), before, before + 4);
    }
    channel.current[0] = x;
    channel.current[1] = y;
    channel.current[2] = z;
    channel.current[3] = w;
}

void ImmediateBatchGL::ReadCurrentGL(int attribute, float value[4]) const
{
    // Without earlier vertices there is nothing to fill in, so OpenGL is not queried.
    if (VertexCount() == 0)
        return;
    if (attribute == kColor)
    {
        gGL.glGetFloatv(GL_CURRENT_COLOR, value);
        return;
    }
    if (attribute == kNormal)
    {
        gGL.glGetFloatv(GL_CURRENT_NORMAL, value);
        return;
    }
    if (!HasMultitexture())
    {
        gGL.glGetFloatv(GL_CURRENT_TEXTURE_COORDS, value);
        return;
    }
    // The current texture coordinates read are those of the active (server) unit.
    GLint active = GL_TEXTURE0_ARB;
    gGL.glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    gGL.glActiveTextureARB(GL_TEXTURE0_ARB + (attribute - kTexCoord0));
    gGL.glGetFloatv(GL_CURRENT_TEXTURE_COORDS, value);
    gGL.glActiveTextureARB(static_cast<GLenum>(active));
}

void ImmediateBatchGL::End()
{
    if (!m_Open)
        return;
    m_Open = false;
    const GLsizei count = VertexCount();
    if (count == 0)
        return;

    // Positions are drawn in every block; the loop adds one slot for each attribute in m_Used.
    std::uint32_t slots = 1u << kVertexCompVertex;
    for (std::uint32_t used = m_Used; used != 0; used &= used - 1)
    {
        const int attribute = std::countr_zero(used);
        slots |= 1u << (attribute == kColor    ? kVertexCompColor
                        : attribute == kNormal ? kVertexCompNormal
                                               : kVertexCompTexCoord0 + (attribute - kTexCoord0));
    }
    SetClientArraysGL(slots, kVertexCompCount);
    gGL.glVertexPointer(3, GL_FLOAT, 0, m_Positions.data());
    for (std::uint32_t used = m_Used; used != 0; used &= used - 1)
        PointArrayGL(std::countr_zero(used));
    gGL.glDrawArrays(m_Mode, 0, count);
    // No array may go on pointing into storage the next block reuses.
    DisableAllClientArraysGL();
    // With an array enabled OpenGL leaves the current value undefined; immediate mode
    // leaves the last one given.
    for (std::uint32_t used = m_Used; used != 0; used &= used - 1)
        RestoreCurrentGL(std::countr_zero(used));
}

void ImmediateBatchGL::PointArrayGL(int attribute) const
{
    const float* values = m_Channels[attribute].values.data();
    if (attribute == kColor)
        gGL.glColorPointer(4, GL_FLOAT, kChannelStride, values);
    else if (attribute == kNormal)
        gGL.glNormalPointer(GL_FLOAT, kChannelStride, values);
    else
    {
        // glTexCoordPointer acts on the client-active set, so the set must be selected first.
        SelectClientSetGL(attribute - kTexCoord0);
        gGL.glTexCoordPointer(4, GL_FLOAT, kChannelStride, values);
    }
}

void ImmediateBatchGL::RestoreCurrentGL(int attribute) const
{
    const float* value = m_Channels[attribute].current;
    if (attribute == kColor)
        gGL.glColor4f(value[0], value[1], value[2], value[3]);
    else if (attribute == kNormal)
        gGL.glNormal3f(value[0], value[1], value[2]);
    else if (!HasMultitexture())
        gGL.glTexCoord3f(value[0], value[1], value[2]);
    else
        gGL.glMultiTexCoord3fARB(GL_TEXTURE0_ARB + (attribute - kTexCoord0), value[0], value[1], value[2]);
}
