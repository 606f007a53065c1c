/*
 * Packs a mesh's channels into bit-packed vectors and unpacks them again. Compress picks bit
 * widths from the level, gathers each channel into one scratch array of floats and packs it;
 * Decompress goes the other way, taking the vertex count from the positions and sizing the
 * per-vertex channels by it. What can be derived is left out of the stored data: z of a normal or
 * tangent comes back from the unit length and a sign bit, and the fourth skin weight from the
 * other three. The weight writer and the reading loop at the end of Decompress share one
 * variable-length layout, so the two must change together.
 */
#include "Runtime/Filters/Mesh/CompressedMesh.h"

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
struct LevelWidths
{
    // Bits per stored component of each channel.
    int vertices, uv, normals, tangents;
};

LevelWidths WidthsOfLevel(int level)
{
    // Levels 1 to 3 share one set of widths, so the choice among them makes no difference here.
    if (level >= 1 && level <= 3)
        return {20, 16, 8, 8};
    return {0, 0, 0, 0};
}

// Weights in 5 bits, 31 standing for 1. Weights outside [0, 1] are clamped so that the
// conversion stays defined.
std::uint32_t QuantiseWeight(float weight)
{
    // The fraction is cut off, not rounded: 0.5 gives 15.5 and is stored as 15. BuildWeightStreams
    // makes up the loss so that a vertex still adds up to 31.
    const float scaled = weight * 31.0f;
    // Written as a negated comparison so that NaN also ends up as 0 and does not reach the cast.
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 31.0f ? 31u : static_cast<std::uint32_t>(scaled);
}

// Appends between one and three weights per vertex, and as many bone indices or one more. There is
// no count in the stream: a vertex ends where its weights reach 31 or after its third weight.
// Weights 0.5 and 0.5 become 15 and 15, and the last one is raised to 16 to close the vertex. Four
// weights of 0.25 become 7, 7, 7 and four indices, the fourth weight being read back as 10/31.
void BuildWeightStreams(const std::vector<BoneInfluence>& skin, std::size_t vertexCount,
                        std::vector<std::uint32_t>& weights, std::vector<std::uint32_t>& indices)
{
    // Vertices past the end of the skin array add nothing; on reading, the streams run out there
    // and those vertices keep a default influence.
    for (std::size_t v = 0; v < vertexCount && v < skin.size(); ++v)
    {
        const BoneInfluence& influence = skin[v];
        // Finds the last slot in use, so that zero weights after it take no space while a zero
        // between two used slots is kept. With all four at zero it stays 0, and the vertex is
        // stored as weight 31 on its first bone.
        int last = 0;
        for (int slot = 1; slot < 4; ++slot)
        {
            if (influence.weight[slot] != 0.0f)
                last = slot;
        }
        std::uint32_t sum = 0;
        int appended = 0;
        for (int slot = 0; slot < 3 && slot <= last && sum < 31; ++slot)
        {
            const std::uint32_t w = QuantiseWeight(influence.weight[slot]);
            weights.push_back(w);
            indices.push_back(static_cast<std::uint32_t>(influence.boneIndex[slot]));
            sum += w;
            ++appended;
        }
        // The vertex has closed itself. With weights such as 10, 10 and 11 no fourth index may
        // follow, since the reader would take it for the first index of the next vertex.
        if (sum >= 31)
            continue;
        // The fourth weight is implied as what is left of 31.
        if (appended == 3)
            indices.push_back(static_cast<std::uint32_t>(influence.boneIndex[3]));
        else
            weights.back() += 31 - sum;
    }
}

void ReportDroppedVector(const Mesh& mesh, const char* field, const char* defect)
{
    ErrorStringObject(std::string("Mesh '") + mesh.GetName() + "': the compressed " + field + " " + defect +
                          "; it is dropped.",
                      const_cast<Mesh*>(&mesh));
}

// z from the unit-length condition; a pair longer than 1 is normalised in the plane.
Vector3f FromXYAndSign(float x, float y, bool positive)
{
    // For x = 0.6 and y = 0 this is 0.64, giving z = 0.8. Quantised x and y can come out slightly
    // longer than 1, which makes it negative and would give the square root no real result.
    const float s = 1.0f - x * x - y * y;
    Vector3f result{x, y, 0.0f};
    if (s >= 0.0f)
        result.z = std::sqrt(s);
    else
        result = NormalizeSafe(result);
    if (!positive)
        result.z = -result.z;
    return result;
}

// The vector must have passed IsWellFormed; the callers in Decompress test it first.
std::vector<std::uint32_t> UnpackAll(const PackedIntVector& vector)
{
    std::vector<std::uint32_t> values(vector.m_NumItems);
    vector.UnpackUInt32(values.data());
    return values;
}
} // namespace

// Channels the mesh lacks are skipped without clearing their vectors, so the call expects a
// freshly made CompressedMesh. Mesh::Transfer makes a new one for each transfer.
void CompressedMesh::Compress(const Mesh& mesh, int level)
{
    const LevelWidths widths = WidthsOfLevel(level);
    const std::size_t c = mesh.m_Vertices.size();

    // One scratch array serves all float channels; four floats per vertex is the largest need,
    // reached when both UV sets are present.
    std::vector<float> floats;
    floats.reserve(c * 4);
    for (const Vector3f& v : mesh.m_Vertices)
        floats.insert(floats.end(), {v.x, v.y, v.z});
    m_Vertices.PackFloats(floats.data(), floats.size(), widths.vertices, false);

    const std::size_t indexSize = static_cast<std::size_t>(mesh.GetIndexSize());
    // The index buffer holds raw bytes, so the number of indices depends on their size: 12 bytes
    // are 6 indices of two bytes or 3 of four.
    const std::size_t indexCount = mesh.m_IndexBuffer.size() / indexSize;
    if (indexSize == 2)
    {
        // The bytes are copied into a typed array before packing. The copy is skipped for an empty
        // buffer, whose data pointer may be null, which memcpy does not allow even for zero bytes.
        std::vector<std::uint16_t> indices(indexCount);
        if (indexCount != 0)
            std::memcpy(indices.data(), mesh.m_IndexBuffer.data(), indexCount * 2);
        m_Triangles.PackUInt16(indices.data(), indexCount);
    }
    else
    {
        std::vector<std::uint32_t> indices(indexCount);
        if (indexCount != 0)
            std::memcpy(indices.data(), mesh.m_IndexBuffer.data(), indexCount * 4);
        m_Triangles.PackUInt32(indices.data(), indexCount);
    }

    // A channel shorter than the vertex count reads as zeros past its end.
    auto appendUV = [&](const std::vector<Vector2f>& uv) {
        for (std::size_t i = 0; i < c; ++i)
        {
            const Vector2f value = i < uv.size() ? uv[i] : Vector2f{};
            floats.insert(floats.end(), {value.x, value.y});
        }
    };
    if (!mesh.m_UV.empty())
    {
        // The second set follows the whole of the first and is not interleaved with it. With 100
        // vertices one set gives 200 floats and two give 400, and that total is how Decompress
        // tells whether a second set is there.
        floats.clear();
        appendUV(mesh.m_UV);
        if (!mesh.m_UV1.empty())
            appendUV(mesh.m_UV1);
        m_UV.PackFloats(floats.data(), floats.size(), widths.uv, true);
    }
    else if (!mesh.m_UV1.empty())
    {
        ErrorString("Mesh compression doesn't work on Meshes wich only have a UV1 channel but no UV0 channel. UVs "
                    "will be dropped.");
    }

    if (!mesh.m_Normals.empty())
    {
        floats.clear();
        std::vector<std::uint32_t> signs(c);
        for (std::size_t i = 0; i < c; ++i)
        {
            const Vector3f n = i < mesh.m_Normals.size() ? mesh.m_Normals[i] : Vector3f{};
            floats.insert(floats.end(), {n.x, n.y});
            // A z of exactly 0 counts as not positive.
            signs[i] = n.z > 0.0f ? 1u : 0u;
        }
        m_Normals.PackFloats(floats.data(), floats.size(), widths.normals, false);
        m_NormalSigns.PackUInt32(signs.data(), signs.size());
    }

    if (!mesh.m_Tangents.empty())
    {
        floats.clear();
        // Two signs per tangent, z at the even position and w at the odd one. Only the sign of w
        // is kept, so it is read back as 1 or -1 whatever its size was.
        std::vector<std::uint32_t> signs(c * 2);
        for (std::size_t i = 0; i < c; ++i)
        {
            const Vector4f t = i < mesh.m_Tangents.size() ? mesh.m_Tangents[i] : Vector4f{};
            floats.insert(floats.end(), {t.x, t.y});
            signs[i * 2] = t.z > 0.0f ? 1u : 0u;
            signs[i * 2 + 1] = t.w > 0.0f ? 1u : 0u;
        }
        m_Tangents.PackFloats(floats.data(), floats.size(), widths.tangents, false);
        m_TangentSigns.PackUInt32(signs.data(), signs.size());
    }

    if (!mesh.m_Skin.empty())
    {
        std::vector<std::uint32_t> weights, indices;
        BuildWeightStreams(mesh.m_Skin, c, weights, indices);
        m_Weights.PackUInt32(weights.data(), weights.size());
        m_BoneIndices.PackUInt32(indices.data(), indices.size());
    }
}

// The mesh's index size must be set before the call, since it decides how the indices are laid
// out. A UV, bind pose, normal, tangent or weight vector without items leaves the mesh's array as
// it was, whereas empty indices or positions clear theirs.
void CompressedMesh::Decompress(Mesh& mesh) const
{
    const std::size_t indexSize = static_cast<std::size_t>(mesh.GetIndexSize());
    if (!m_Triangles.IsWellFormed())
        ReportDroppedVector(mesh, "indices", "have fewer bytes than items or a width above 32 bits");
    else if (m_Triangles.m_NumItems == 0)
        mesh.m_IndexBuffer.clear();
    else
    {
        mesh.m_IndexBuffer.assign(static_cast<std::size_t>(m_Triangles.m_NumItems) * indexSize, 0);
        if (indexSize == 2)
        {
            std::vector<std::uint16_t> indices(m_Triangles.m_NumItems);
            m_Triangles.UnpackUInt16(indices.data());
            std::memcpy(mesh.m_IndexBuffer.data(), indices.data(), mesh.m_IndexBuffer.size());
        }
        else
        {
            const std::vector<std::uint32_t> indices = UnpackAll(m_Triangles);
            std::memcpy(mesh.m_IndexBuffer.data(), indices.data(), mesh.m_IndexBuffer.size());
        }
    }

    // Number of vertices, set from the positions and used to size the per-vertex channels below.
    // It stays 0 when the positions are dropped, which leaves those channels empty too.
    std::size_t c = 0;
    std::vector<float> floats;
    if (!m_Vertices.IsWellFormed())
    {
        ReportDroppedVector(mesh, "vertices", "have fewer bytes than items or a width above 32 bits");
        mesh.m_Vertices.clear();
    }
    else
    {
        // Only whole triples count: 7 items give 2 vertices, and the odd one is not unpacked.
        c = m_Vertices.m_NumItems / 3;
        floats.resize(c * 3);
        m_Vertices.UnpackFloats(floats.data(), 0, static_cast<long>(c * 3));
        mesh.m_Vertices.resize(c);
        for (std::size_t i = 0; i < c; ++i)
            mesh.m_Vertices[i] = Vector3f{floats[i * 3], floats[i * 3 + 1], floats[i * 3 + 2]};
    }

    if (m_UV.m_NumItems != 0)
    {
        if (!m_UV.IsWellFormed())
            ReportDroppedVector(mesh, "UVs", "have fewer bytes than items or a width above 32 bits");
        else if (m_UV.m_NumItems < c * 2)
            ReportDroppedVector(mesh, "UVs", "have fewer items than two per vertex");
        else
        {
            // Sized by the stored items and not by the vertex count, because the call below passes
            // -1 instead of a count.
            floats.resize(m_UV.m_NumItems);
            m_UV.UnpackFloats(floats.data(), 0, -1);
            mesh.m_UV.resize(c);
            for (std::size_t i = 0; i < c; ++i)
                mesh.m_UV[i] = Vector2f{floats[i * 2], floats[i * 2 + 1]};
            // Only an exact match means a second set. For 100 vertices, 300 items fill the first
            // set and the rest is ignored.
            if (m_UV.m_NumItems == c * 4)
            {
                mesh.m_UV1.resize(c);
                for (std::size_t i = 0; i < c; ++i)
                    mesh.m_UV1[i] = Vector2f{floats[c * 2 + i * 2], floats[c * 2 + i * 2 + 1]};
            }
        }
    }

    if (m_BindPoses.m_NumItems != 0)
    {
        if (!m_BindPoses.IsWellFormed())
            ReportDroppedVector(mesh, "bind poses", "have fewer bytes than items or a width above 32 bits");
        else
        {
            // 16 floats per matrix; an incomplete matrix at the end is left out.
            const std::size_t poses = m_BindPoses.m_NumItems / 16;
            floats.resize(poses * 16);
            m_BindPoses.UnpackFloats(floats.data(), 0, static_cast<long>(poses * 16));
            mesh.m_BindPose.resize(poses);
            for (std::size_t i = 0; i < poses; ++i)
                std::memcpy(mesh.m_BindPose[i].m_Data, floats.data() + i * 16, 16 * sizeof(float));
        }
    }

    if (m_Normals.m_NumItems != 0)
    {
        if (!m_Normals.IsWellFormed() || !m_NormalSigns.IsWellFormed())
            ReportDroppedVector(mesh, "normals", "have fewer bytes than items or a width above 32 bits");
        else
        {
            floats.resize(m_Normals.m_NumItems);
            m_Normals.UnpackFloats(floats.data(), 0, -1);
            const std::vector<std::uint32_t> signs = UnpackAll(m_NormalSigns);
            // Starts with zero vectors for all vertices, so that a vector with fewer pairs than
            // vertices leaves the remainder at zero and the array still matches the positions.
            mesh.m_Normals.assign(c, Vector3f{});
            const std::size_t filled = std::min<std::size_t>(c, m_Normals.m_NumItems / 2);
            for (std::size_t i = 0; i < filled; ++i)
            {
                // A normal without a stored sign is taken to point towards positive z.
                const bool positive = i >= signs.size() || signs[i] != 0;
                mesh.m_Normals[i] = FromXYAndSign(floats[i * 2], floats[i * 2 + 1], positive);
            }
        }
    }

    if (m_Tangents.m_NumItems != 0)
    {
        if (!m_Tangents.IsWellFormed() || !m_TangentSigns.IsWellFormed())
            ReportDroppedVector(mesh, "tangents", "have fewer bytes than items or a width above 32 bits");
        else
        {
            floats.resize(m_Tangents.m_NumItems);
            m_Tangents.UnpackFloats(floats.data(), 0, -1);
            const std::vector<std::uint32_t> signs = UnpackAll(m_TangentSigns);
            mesh.m_Tangents.assign(c, Vector4f{});
            const std::size_t filled = std::min<std::size_t>(c, m_Tangents.m_NumItems / 2);
            // Unlike the normals, a tangent needs both of its signs; from the first incomplete
            // pair on, the tangents stay zero.
            for (std::size_t i = 0; i < filled && i * 2 + 1 < signs.size(); ++i)
            {
                const Vector3f xyz = FromXYAndSign(floats[i * 2], floats[i * 2 + 1], signs[i * 2] != 0);
                mesh.m_Tangents[i] = Vector4f{xyz.x, xyz.y, xyz.z, signs[i * 2 + 1] != 0 ? 1.0f : -1.0f};
            }
        }
    }

    if (m_Weights.m_NumItems != 0)
    {
        if (!m_Weights.IsWellFormed() || !m_BoneIndices.IsWellFormed())
            ReportDroppedVector(mesh, "skin weights", "have fewer bytes than items or a width above 32 bits");
        else
        {
            mesh.m_Skin.assign(c, BoneInfluence{});
            const std::vector<std::uint32_t> weights = UnpackAll(m_Weights);
            const std::vector<std::uint32_t> indices = UnpackAll(m_BoneIndices);
            // Weights and indices have separate cursors because a vertex with four bones uses
            // three weights but four indices, so the two streams drift apart.
            std::size_t weightItem = 0, indexItem = 0, vertex = 0;
            int slot = 0;
            std::uint32_t sum = 0;
            auto nextVertex = [&]() {
                ++vertex;
                slot = 0;
                sum = 0;
            };
            // Ends as soon as either stream or the vertices run out. The slot stays below 3 at
            // this point, since the third weight closes the vertex.
            while (weightItem < weights.size() && indexItem < indices.size() && vertex < c)
            {
                BoneInfluence& influence = mesh.m_Skin[vertex];
                const std::uint32_t w = weights[weightItem++];
                influence.weight[slot] = static_cast<float>(w) / 31.0f;
                influence.boneIndex[slot] = static_cast<std::int32_t>(indices[indexItem++]);
                sum += w;
                ++slot;
                // Tested before the slot count, so that a third weight which completes 31 does not
                // consume a fourth index, just as the writer stored none.
                if (sum >= 31)
                    nextVertex();
                else if (slot == 3)
                {
                    if (indexItem < indices.size())
                    {
                        influence.weight[3] = static_cast<float>(31 - sum) / 31.0f;
                        influence.boneIndex[3] = static_cast<std::int32_t>(indices[indexItem++]);
                    }
                    nextVertex();
                }
            }
        }
    }
}
