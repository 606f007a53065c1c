/*
 * Builds one mesh out of many in two stages. The first only reads the inputs: it totals vertices
 * and indices, notes which vertex channels occur, and returns with an error before anything in the
 * output has changed. The second clears the output, sizes each buffer from those totals, and fills
 * vertices, bind poses and indices in instance order. Indices stay triangle strips only when every
 * input sub-mesh is a strip; a single list among them turns all inputs into triangle lists. The
 * counting and writing loops must agree exactly, since the writes rely on the sizes counted.
 */
#include "Runtime/Filters/Mesh/Renderers/CombineMeshes.h"

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/TriangleStrips.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr const char* kCombinerSourceFile = "..\\..\\Runtime\\Filters\\Mesh\\MeshCombiner";

// Logs with the output mesh as the message's object. It does not stop the combine; each caller
// returns false itself.
void CombineError(const std::string& message, Mesh& output)
{
    LogMessageString(message, 0, kCombinerSourceFile, __LINE__, kLogModeError, &output);
}

bool IsOutside(int subMesh, const Mesh& mesh)
{
    return subMesh < 0 || subMesh >= mesh.GetSubMeshCount();
}

// The matrix's 3x3 part with each column scaled to unit length: its rotation without the
// scale. A column of zero length stays zero, so that directions through it come out zero.
void RotationColumns(const Matrix4x4f& matrix, float out[3][3])
{
    for (int column = 0; column < 3; ++column)
    {
        const float x = matrix.Get(0, column), y = matrix.Get(1, column), z = matrix.Get(2, column);
        const float length = std::sqrt(x * x + y * y + z * z);
        // A column (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8); the zero test avoids a
        // division by zero.
        const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
        out[column][0] = x * inverse;
        out[column][1] = y * inverse;
        out[column][2] = z * inverse;
    }
}

// Sums the columns weighted by x, y and z. The array is indexed column first, as RotationColumns
// fills it, and no translation is added, so it suits directions but not points.
Vector3f Rotate(const float columns[3][3], const Vector3f& v)
{
    return {columns[0][0] * v.x + columns[1][0] * v.y + columns[2][0] * v.z,
            columns[0][1] * v.x + columns[1][1] * v.y + columns[2][1] * v.z,
            columns[0][2] * v.x + columns[1][2] * v.y + columns[2][2] * v.z};
}

// What the first stage gathers from the inputs. A channel flag is set as soon as one input has
// that channel, and allStrips starts true and is cleared by the first list. Only one of the two
// index totals is used in the end, chosen by allStrips.
struct Totals
{
    bool normals = false, tangents = false, uv = false, uv1 = false, colors = false, skin = false;
    int vertices = 0;
    int bindPoses = 0;
    bool allStrips = true;
    int stripIndices = 0;
    int listIndices = 0;
};

// Weights without bind poses, or bind poses without weights, do not make the output skinned on
// their own; one input must have both.
bool HasSkin(const Mesh& mesh)
{
    return !mesh.m_Skin.empty() && !mesh.m_BindPose.empty();
}
} // namespace

bool CombineMeshes(std::span<const CombineInstance> instances, Mesh& output, bool mergeSubMeshes, bool useMatrices)
{
    Totals totals;
    for (const CombineInstance& instance : instances)
    {
        const Mesh* mesh = instance.mesh;
        if (mesh == nullptr)
            continue;
        if (mesh == &output)
        {
            CombineError("Output mesh can't be the same as one of the input meshes!", output);
            return false;
        }
        totals.normals |= !mesh->m_Normals.empty();
        totals.tangents |= !mesh->m_Tangents.empty();
        totals.uv |= !mesh->m_UV.empty();
        totals.uv1 |= !mesh->m_UV1.empty();
        totals.colors |= !mesh->m_Colors.empty();
        totals.skin |= HasSkin(*mesh);
        totals.vertices += mesh->GetVertexCount();
        // Once a list has been met the strip total no longer matters, so the remaining inputs are
        // only counted for vertices and channels. Their sub-mesh indices are checked in the list
        // stage instead.
        if (!totals.allStrips)
            continue;
        if (IsOutside(instance.subMeshIndex, *mesh))
        {
            CombineError("Submesh index out of range: " + std::to_string(instance.subMeshIndex) + "!", output);
            return false;
        }
        const SubMesh& subMesh = mesh->m_SubMeshes[static_cast<std::size_t>(instance.subMeshIndex)];
        if (subMesh.isTriStrip == 0)
            totals.allStrips = false;
        else if (subMesh.indexCount > 0)
        {
            // Room for the indices that join two strips: two, or three after an odd total. Strips
            // of 5 and 4 indices need 5 + 3 + 4 = 12. This has to match the joining code in the
            // write loop, because the index buffer is sized from it.
            if (totals.stripIndices != 0)
                totals.stripIndices += 2 + (totals.stripIndices % 2);
            totals.stripIndices += static_cast<int>(subMesh.indexCount);
        }
    }
    // Every input's bind poses are appended when the output is skinned, so all are counted
    // and later bone indices are raised by all the earlier ones.
    if (totals.skin)
        for (const CombineInstance& instance : instances)
            if (instance.mesh != nullptr)
                totals.bindPoses += static_cast<int>(instance.mesh->m_BindPose.size());

    // The indices of each input, as triangle lists unless every input is one strip.
    std::vector<std::vector<std::uint32_t>> lists;
    if (!totals.allStrips)
    {
        lists.reserve(instances.size());
        for (const CombineInstance& instance : instances)
        {
            // An input without a mesh still gets an empty list, so that lists[n] belongs to
            // instances[n].
            lists.emplace_back();
            if (instance.mesh == nullptr)
                continue;
            // Repeats the range check for every input, since the first loop stops checking after
            // the first list.
            if (IsOutside(instance.subMeshIndex, *instance.mesh))
            {
                CombineError("Submesh index out of range!", output);
                return false;
            }
            instance.mesh->GetSubMeshTriangles(lists.back(), instance.subMeshIndex);
            totals.listIndices += static_cast<int>(lists.back().size());
        }
    }
    if (totals.vertices > Mesh::kMaxVertexCount)
    {
        CombineError("Combined mesh would have " + std::to_string(totals.vertices) +
                         " vertices, more than 16-bit indices reach (65535)!",
                     output);
        return false;
    }

    const std::size_t vertexTotal = static_cast<std::size_t>(totals.vertices);
    const std::size_t indexTotal = static_cast<std::size_t>(totals.allStrips ? totals.stripIndices : totals.listIndices);
    // From here on the output is modified, so every check that can fail has to come before this
    // line. Clearing it loses no input data, as the output was refused as an input above.
    output.Clear();
    output.m_Use16BitIndices = 1;
    // Without merging there is one sub-mesh per instance, including instances without a mesh,
    // whose entries stay at their defaults. Sub-mesh n therefore always belongs to instance n.
    output.m_SubMeshes.assign(mergeSubMeshes ? 1 : instances.size(), SubMesh{});
    if (mergeSubMeshes)
    {
        SubMesh& merged = output.m_SubMeshes[0];
        merged.indexCount = static_cast<std::uint32_t>(indexTotal);
        merged.isTriStrip = totals.allStrips ? 1 : 0;
        // A strip's triangle count stays 0 for now, because it is taken from the written indices
        // at the end.
        merged.triangleCount = totals.allStrips ? 0 : static_cast<std::uint32_t>(indexTotal / 3);
    }
    output.m_IndexBuffer.assign(indexTotal * 2, 0);
    output.m_Vertices.resize(vertexTotal);
    // A channel is either empty or as long as the vertex array. Inputs lacking a channel that
    // another input has are filled with a default value in the loop below.
    output.m_Normals.resize(totals.normals ? vertexTotal : 0);
    output.m_Tangents.resize(totals.tangents ? vertexTotal : 0);
    output.m_UV.resize(totals.uv ? vertexTotal : 0);
    output.m_UV1.resize(totals.uv1 ? vertexTotal : 0);
    output.m_Colors.resize(totals.colors ? vertexTotal : 0);
    output.m_Skin.resize(totals.skin ? vertexTotal : 0);
    output.m_BindPose.clear();
    output.m_BindPose.reserve(static_cast<std::size_t>(totals.bindPoses));

    // Vertex channels, one input after the other.
    std::size_t offset = 0;
    for (const CombineInstance& instance : instances)
    {
        const Mesh* mesh = instance.mesh;
        if (mesh == nullptr)
            continue;
        const std::size_t count = static_cast<std::size_t>(mesh->GetVertexCount());
        float rotation[3][3];
        RotationColumns(instance.transform, rotation);
        for (std::size_t i = 0; i < count; ++i)
        {
            const std::size_t at = offset + i;
            output.m_Vertices[at] = useMatrices ? instance.transform.MultiplyPoint3(mesh->m_Vertices[i]) : mesh->m_Vertices[i];
            if (totals.normals)
            {
                const Vector3f normal = mesh->m_Normals.empty() ? Vector3f{0, 1, 0} : mesh->m_Normals[i];
                // Only an input's own normals are rotated; the default up vector is stored as it
                // is, whatever the matrix. Tangents follow the same rule.
                output.m_Normals[at] = useMatrices && !mesh->m_Normals.empty() ? Rotate(rotation, normal) : normal;
            }
            if (totals.tangents)
            {
                Vector4f tangent = mesh->m_Tangents.empty() ? Vector4f{1, 0, 0, 1} : mesh->m_Tangents[i];
                if (useMatrices && !mesh->m_Tangents.empty())
                {
                    const Vector3f xyz = Rotate(rotation, Vector3f{tangent.x, tangent.y, tangent.z});
                    // Only the direction is rotated. The w component carries the sign of the
                    // bitangent and is kept.
                    tangent = Vector4f{xyz.x, xyz.y, xyz.z, tangent.w};
                }
                output.m_Tangents[at] = tangent;
            }
            if (totals.uv)
                output.m_UV[at] = mesh->m_UV.empty() ? Vector2f{0, 0} : mesh->m_UV[i];
            if (totals.uv1)
                output.m_UV1[at] = mesh->m_UV1.empty() ? Vector2f{0, 0} : mesh->m_UV1[i];
            if (totals.colors)
                output.m_Colors[at] = mesh->m_Colors.empty() ? ColorRGBA32{255, 255, 255, 255} : mesh->m_Colors[i];
            if (totals.skin)
            {
                // An input without weights keeps the default influence in a skinned output.
                BoneInfluence influence;
                if (!mesh->m_Skin.empty())
                {
                    influence = mesh->m_Skin[i];
                    // An index from data that the offset would carry past the int range
                    // names no bone rather than wrapping round to one.
                    const std::int64_t bindPoseOffset = static_cast<std::int64_t>(output.m_BindPose.size());
                    // The output holds only the bind poses of earlier inputs at this point, so its
                    // size is the offset for this one: after 20 earlier poses, bone 2 becomes 22.
                    // The sum is formed in 64 bits so that it can be compared with the int limit
                    // before narrowing.
                    for (std::int32_t& bone : influence.boneIndex)
                    {
                        const std::int64_t raised = bone + bindPoseOffset;
                        bone = raised <= std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(raised) : -1;
                    }
                }
                output.m_Skin[at] = influence;
            }
        }
        // Appended only after the vertex loop, which reads the size of this array as the bone
        // offset. Bind poses of inputs without weights are added too, matching the count made
        // above.
        if (totals.skin)
            output.m_BindPose.insert(output.m_BindPose.end(), mesh->m_BindPose.begin(), mesh->m_BindPose.end());
        offset += count;
    }

    // Indices, raised by the vertex offset of their input.
    auto* indices = reinterpret_cast<std::uint16_t*>(output.m_IndexBuffer.data());
    std::size_t written = 0;
    std::uint32_t vertexOffset = 0;
    std::vector<std::uint32_t> strip;
    for (std::size_t n = 0; n < instances.size(); ++n)
    {
        const Mesh* mesh = instances[n].mesh;
        if (mesh == nullptr)
            continue;
        // The limit on the vertex total keeps the raised index within 16 bits for any index that
        // lies inside its own mesh.
        const auto place = [&](std::uint32_t index) { return static_cast<std::uint16_t>(index + vertexOffset); };
        SubMesh* own = mergeSubMeshes ? nullptr : &output.m_SubMeshes[n];
        if (totals.allStrips)
        {
            mesh->GetTriangleStrip(strip, instances[n].subMeshIndex);
            if (!strip.empty())
            {
                if (written > 0)
                {
                    // Degenerate triangles join this strip to the previous one; an odd
                    // count gets one more so that the winding continues.
                    const bool odd = written % 2 != 0;
                    // Repeats the last index and the new strip's first, giving triangles without
                    // area. After 5 indices three are added, so the next strip starts at position
                    // 8; an even start preserves its winding.
                    const std::uint16_t last = indices[written - 1];
                    indices[written++] = last;
                    indices[written++] = place(strip[0]);
                    if (odd)
                        indices[written++] = place(strip[0]);
                }
                if (own != nullptr)
                {
                    // Set after the joining indices are written, so an unmerged sub-mesh's range
                    // covers its own strip and none of the joint.
                    own->firstByte = static_cast<std::uint32_t>(written * 2);
                    own->indexCount = static_cast<std::uint32_t>(strip.size());
                    own->isTriStrip = 1;
                }
                const std::size_t first = written;
                for (std::uint32_t index : strip)
                    indices[written++] = place(index);
                if (own != nullptr)
                    own->triangleCount =
                        static_cast<std::uint32_t>(CountStripTriangles16(indices + first, static_cast<int>(strip.size())));
            }
        }
        else
        {
            const std::vector<std::uint32_t>& list = lists[n];
            if (own != nullptr)
            {
                own->firstByte = static_cast<std::uint32_t>(written * 2);
                own->indexCount = static_cast<std::uint32_t>(list.size());
                own->triangleCount = static_cast<std::uint32_t>(list.size() / 3);
            }
            for (std::uint32_t index : list)
                indices[written++] = place(index);
        }
        // Raised even when the input added no indices, because its vertices were copied all the
        // same.
        vertexOffset += static_cast<std::uint32_t>(mesh->GetVertexCount());
    }
    // The merged strip is counted as a whole, once all inputs and the joints between them are in
    // place.
    if (totals.allStrips && mergeSubMeshes)
        output.m_SubMeshes[0].triangleCount =
            static_cast<std::uint32_t>(CountStripTriangles16(indices, static_cast<int>(written)));

    // Comes last, when both vertices and indices have their final values.
    output.SetChannelsDirty(true, true);
    output.RecalculateBounds();
    return true;
}
