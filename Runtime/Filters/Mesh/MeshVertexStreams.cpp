/*
 * Hands the mesh's vertices, indices and bone weights to the graphics device and to skinning.
 * GetVertexStreams collects pointers into the mesh's own arrays, PrepareUploadedIndices replaces
 * 32-bit indices by a 16-bit copy, and the two upload methods pass the result to a vertex buffer.
 * GetVertexBuffer remembers what it uploaded and repeats the work only when data is dirty or a new
 * channel is wanted. The pointers hold only until the arrays behind them are resized.
 */
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshErrors.h"
#include "Runtime/GfxDevice/VertexBuffer.h"

#include <cstring>
#include <string>

void Mesh::GetVertexStreams(VertexStreamSource& out, int mask, int& missing)
{
    // The reset leaves channels that are not asked for, or have no data, at their defaults; the
    // latter are also flagged in missing. Positions are not flagged, even when there are none.
    out = VertexStreamSource();
    missing = 0;
    const int indexSize = GetIndexSize();
    out.indices = m_IndexBuffer.data();
    out.indexSize = indexSize;
    out.indexCount = static_cast<std::int32_t>(m_IndexBuffer.size() / indexSize);
    out.vertexCount = static_cast<std::int32_t>(m_Vertices.size());

    if (mask & kMeshChannelPosition)
        out.channels[kShaderChannelVertex] = m_Vertices.data();
    if (mask & kMeshChannelTangent)
    {
        if (m_Tangents.empty())
            missing |= kMeshChannelTangent;
        else
        {
            out.channels[kShaderChannelTangent] = m_Tangents.data();
            out.strides[kShaderChannelTangent] = 16;
        }
    }
    if (mask & kMeshChannelNormal)
    {
        if (m_Normals.empty())
            missing |= kMeshChannelNormal;
        else
        {
            out.channels[kShaderChannelNormal] = m_Normals.data();
            out.strides[kShaderChannelNormal] = 12;
        }
    }
    if (mask & kMeshChannelUV)
    {
        if (m_UV.empty())
            missing |= kMeshChannelUV;
        else
            out.channels[kShaderChannelTexCoord0] = m_UV.data();
    }
    if (mask & kMeshChannelUV1)
    {
        // The first set stands in for a missing second one.
        if (!m_UV1.empty())
            out.channels[kShaderChannelTexCoord1] = m_UV1.data();
        else if (!m_UV.empty())
            out.channels[kShaderChannelTexCoord1] = m_UV.data();
        else
            missing |= kMeshChannelUV1;
    }
    if (mask & kMeshChannelColor)
    {
        // White is written into the mesh itself, so later calls find the channel filled. It stays
        // empty only for a mesh without vertices, which is then reported as missing.
        if (m_Colors.empty())
            m_Colors.assign(m_Vertices.size(), ColorRGBA32{255, 255, 255, 255});
        if (m_Colors.empty())
            missing |= kMeshChannelColor;
        else
        {
            out.channels[kShaderChannelColor] = m_Colors.data();
            out.strides[kShaderChannelColor] = 4;
        }
    }
}

// The device draws 16-bit indices: a 32-bit buffer is narrowed into a copy, or, when an
// index does not fit, refused with an error rather than read as 16-bit data.
bool Mesh::PrepareUploadedIndices(VertexStreamSource& streams)
{
    if (m_Use16BitIndices)
        return true;
    const std::size_t count = GetIndexCount();
    // The copy is a member because the streams point into it and GetVertexBuffer uses it again
    // when only vertices change.
    m_NarrowedIndices.resize(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint32_t index = ReadIndex(i);
        if (index > 0xFFFFu)
        {
            MeshError(std::string("Mesh '") + GetName() +
                          "' has 32-bit indices above 65535, which the graphics device cannot draw; it is not drawn.",
                      this);
            m_NarrowedIndices.clear();
            return false;
        }
        m_NarrowedIndices[i] = static_cast<std::uint16_t>(index);
    }
    streams.indices = m_NarrowedIndices.data();
    streams.indexSize = 2;
    return true;
}

VBO* Mesh::GetVertexBuffer(int mask, int& missing)
{
    // The missing argument is written only when a buffer is returned.
    if (m_IndexBuffer.empty() || m_VBO == nullptr)
        return nullptr;
    // Channels add up over calls, so callers with different masks do not force uploads in turn.
    // After masks 3 and 8 the buffer holds 11, and asking for 3 again uploads nothing.
    const int wanted = mask | m_UploadedChannels;
    if (m_VerticesDirty || m_IndicesDirty || wanted != m_UploadedChannels)
    {
        VertexStreamSource streams;
        int found = 0;
        GetVertexStreams(streams, wanted, found);
        if (m_IndicesDirty)
            m_UploadedIndicesDrawable = PrepareUploadedIndices(streams);
        else if (!m_Use16BitIndices)
        {
            // GetVertexStreams has just pointed the streams at the 32-bit buffer, so they are
            // turned back to the copy made when the indices last changed.
            streams.indices = m_NarrowedIndices.data();
            streams.indexSize = 2;
        }
        if (m_VerticesDirty || wanted != m_UploadedChannels)
            m_VBO->UpdateVertexData(streams);
        if (m_IndicesDirty && m_UploadedIndicesDrawable)
            m_VBO->UpdateIndexData(streams);
        // The flags are cleared even when the indices were refused, so the error is not repeated
        // on each call; m_UploadedIndicesDrawable keeps the refusal until the indices change.
        m_VerticesDirty = false;
        m_IndicesDirty = false;
        m_UploadedChannels = wanted;
        m_MissingChannels = found;
    }
    if (!m_UploadedIndicesDrawable)
        return nullptr;
    // The stored mask covers all uploaded channels, and the caller hears only of those it asked
    // for.
    missing = m_MissingChannels & mask;
    return m_VBO;
}

// Uploads everything to the caller's buffer on each call and leaves the dirty flags and channel
// masks alone, so GetVertexBuffer's own buffer is still brought up to date later.
bool Mesh::UploadToVertexBuffer(int mask, int& missing, VBO& target)
{
    if (m_IndexBuffer.empty())
        return false;
    VertexStreamSource streams;
    GetVertexStreams(streams, mask, missing);
    if (!PrepareUploadedIndices(streams))
        return false;
    target.UpdateVertexData(streams);
    target.UpdateIndexData(streams);
    return true;
}

std::uint32_t Mesh::GetUploadedFirstByte(const SubMesh& subMesh) const
{
    // Narrowing halves every byte offset: a sub-mesh starting at index 6 has firstByte 24 in the
    // 32-bit buffer and 12 in the uploaded one.
    return m_Use16BitIndices ? subMesh.firstByte : subMesh.firstByte / 2;
}

const void* Mesh::GetSkinStream(int bonesPerVertex)
{
    if (m_Skin.empty())
        return nullptr;
    if (bonesPerVertex == 4)
        return m_Skin.data();
    if (bonesPerVertex == 2)
    {
        // The reduced forms are built once and kept while non-empty, so a change to m_Skin shows
        // in them only after the caches are cleared.
        if (m_CachedSkin2.empty())
        {
            m_CachedSkin2.resize(m_Skin.size());
            for (std::size_t i = 0; i < m_Skin.size(); ++i)
            {
                const BoneInfluence& source = m_Skin[i];
                BoneInfluence2& target = m_CachedSkin2[i];
                target.boneIndex0 = source.boneIndex[0];
                target.boneIndex1 = source.boneIndex[1];
                const float sum = source.weight[0] + source.weight[1];
                // Two zero weights leave the vertex wholly on its first bone.
                if (sum == 0.0f)
                {
                    target.weight0 = 1.0f;
                    target.weight1 = 0.0f;
                    continue;
                }
                // The first two influences are taken as stored, not the two heaviest, and rescaled
                // to add up to 1: weights 0.5 and 0.3 become 0.625 and 0.375.
                const float scale = 1.0f / sum;
                target.weight0 = source.weight[0] * scale;
                target.weight1 = source.weight[1] * scale;
            }
        }
        return m_CachedSkin2.data();
    }
    // Any count other than 4 or 2 gets the one-bone form, which holds just the first bone index
    // and no weight.
    if (m_CachedSkin1.empty())
    {
        m_CachedSkin1.resize(m_Skin.size());
        for (std::size_t i = 0; i < m_Skin.size(); ++i)
            m_CachedSkin1[i] = m_Skin[i].boneIndex[0];
    }
    return m_CachedSkin1.data();
}
