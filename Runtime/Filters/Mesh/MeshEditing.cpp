/*
 * Edits and reads a mesh's geometry on the CPU side. Setters check their input first, then change
 * the arrays, then raise dirty flags and message the mesh's users, so a refused call leaves the
 * geometry as it was. Two rules hold the arrays together: a vertex channel is either empty or as
 * long as m_Vertices, and sub-mesh ranges lie back to back in m_IndexBuffer in sub-mesh order.
 * Readers expand strips and lists into plain 32-bit triangles, which also feed normals and the
 * collision copy. The last functions build transformed copies and per-filter instances.
 */
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshErrors.h"
#include "Runtime/Filters/Mesh/TriangleStrips.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Utilities/BaseAllocator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Resizes a non-empty channel to the vertex count, padding with the value given.
template <class T>
void ResizeChannel(std::vector<T>& channel, std::size_t count, const T& padding)
{
    // An empty channel means the mesh lacks it, so it must stay empty instead of being filled with
    // padding.
    if (!channel.empty())
        channel.resize(count, padding);
}

template <class T>
void ResizeChannelWithLast(std::vector<T>& channel, std::size_t count)
{
    // The last element is copied out before the resize, so the padding value does not refer into
    // storage that may move.
    if (!channel.empty())
        channel.resize(count, T(channel.back()));
}

Vector3f NormalizeOrZero(const Vector3f& v)
{
    // A zero vector comes back unchanged, which avoids dividing by zero.
    const float squared = SquaredLength(v);
    return squared == 0.0f ? v : v * (1.0f / std::sqrt(squared));
}

bool IsOutside(int index, std::size_t count)
{
    // The cast turns a negative index into a huge one, so one comparison covers both ends: -1
    // becomes 4294967295.
    return static_cast<std::uint32_t>(index) >= count;
}
} // namespace

void Mesh::MarkChanged(bool vertices, bool indices, bool collision)
{
    SetDirty();
    // Flags are only ever raised here, so a change still waiting for upload is not lost. They are
    // raised before the message goes out, so a receiver already sees them.
    m_VerticesDirty |= vertices;
    m_IndicesDirty |= indices;
    NotifyObjectUsers(kDidModifyMesh);
    if (collision && HasSharedPhysicsMesh())
        m_CollisionMeshDirty = true;
}

std::uint32_t Mesh::ReadIndex(std::size_t position) const
{
    // The position counts indices, not bytes, and is not checked here; callers keep it below
    // GetIndexCount(). The copy through memcpy is needed because the buffer is a plain byte array.
    if (m_Use16BitIndices)
    {
        std::uint16_t index;
        std::memcpy(&index, m_IndexBuffer.data() + position * 2, 2);
        return index;
    }
    std::uint32_t index;
    std::memcpy(&index, m_IndexBuffer.data() + position * 4, 4);
    return index;
}

bool Mesh::SetVertices(const Vector3f* vertices, int count)
{
    // A negative count becomes a huge unsigned one, which differs from the current size and is
    // then refused by the maximum check below.
    const std::size_t newCount = static_cast<std::uint32_t>(count);
    const bool countChanged = newCount != m_Vertices.size();
    bool hadNoVertices = false;
    // With an unchanged count the stored indices and the other channels still fit, so the checks
    // and resizing are skipped.
    if (countChanged)
    {
        if (newCount > static_cast<std::size_t>(kMaxVertexCount))
        {
            MeshError("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", this);
            return false;
        }
        // The whole index buffer is scanned before anything is modified. A buffer whose highest
        // index is 5 needs at least 6 vertices; to shrink further, the caller must first replace
        // the triangles or call Clear.
        for (std::size_t i = 0, n = GetIndexCount(); i < n; ++i)
        {
            if (ReadIndex(i) >= newCount)
            {
                MeshError("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                          "referenced by the triangles array.",
                          this);
                return false;
            }
        }
        // Channels already present follow the new count: added vertices get zero UVs, white
        // colours, and a repeat of the last weight, tangent and normal. A count of 0 empties them
        // all.
        ResizeChannel(m_UV, newCount, Vector2f{0.0f, 0.0f});
        ResizeChannel(m_UV1, newCount, Vector2f{0.0f, 0.0f});
        ResizeChannel(m_Colors, newCount, ColorRGBA32{255, 255, 255, 255});
        ResizeChannelWithLast(m_Skin, newCount);
        ResizeChannelWithLast(m_Tangents, newCount);
        ResizeChannelWithLast(m_Normals, newCount);
        // Must be read before the assignment below. Bounds are recomputed only when an empty mesh
        // gets its first vertices; after later edits the caller has to ask for RecalculateBounds.
        hadNoVertices = m_Vertices.empty();
    }
    m_Vertices.assign(vertices, vertices + newCount);
    if (hadNoVertices)
        RecalculateBounds();
    MarkChanged(true, countChanged, true);
    return true;
}

namespace
{
template <class T, class Source, class Convert>
bool SetChannel(Mesh& mesh, std::vector<T>& channel, const Source* data, int count, const char* message,
                bool raiseVerticesDirty, Convert convert)
{
    if (count == 0 || data == nullptr)
    {
        channel.clear();
        return true;
    }
    // A negative count, once cast, cannot match the vertex count and is refused here as well.
    if (static_cast<std::uint32_t>(count) != mesh.m_Vertices.size())
    {
        MeshError(message, &mesh);
        return false;
    }
    channel.resize(static_cast<std::size_t>(count));
    // Each element goes through convert, which lets float colours land in the 8-bit colour channel
    // while the other setters pass Same.
    for (int i = 0; i < count; ++i)
        channel[i] = convert(data[i]);
    mesh.SetChannelsDirty(raiseVerticesDirty, false);
    return true;
}

template <class T>
T Same(const T& value)
{
    return value;
}
} // namespace

bool Mesh::SetUV(const Vector2f* uv, int count)
{
    return SetChannel(*this, m_UV, uv, count,
                      "Mesh.uv is out of bounds. The supplied array needs to be the same size as the Mesh.vertices "
                      "array.",
                      true, Same<Vector2f>);
}

bool Mesh::SetUV1(const Vector2f* uv, int count)
{
    return SetChannel(*this, m_UV1, uv, count,
                      "Mesh.uv1 is out of bounds. The supplied array needs to be the same size as the Mesh.vertices "
                      "array.",
                      true, Same<Vector2f>);
}

static const char* const kColorsOutOfBounds =
    "Mesh.colors is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.";

bool Mesh::SetColors(const ColorRGBAf* colors, int count)
{
    return SetChannel(*this, m_Colors, colors, count, kColorsOutOfBounds, true, [](const ColorRGBAf& color) {
        ColorRGBA32 converted;
        converted.FromColorRGBAf(color);
        return converted;
    });
}

bool Mesh::SetColors32(const ColorRGBA32* colors, int count)
{
    return SetChannel(*this, m_Colors, colors, count, kColorsOutOfBounds, true, Same<ColorRGBA32>);
}

bool Mesh::SetNormals(const Vector3f* normals, int count)
{
    return SetChannel(*this, m_Normals, normals, count,
                      "Mesh.normals is out of bounds. The supplied array needs to be the same size as the "
                      "Mesh.vertices array.",
                      true, Same<Vector3f>);
}

bool Mesh::SetTangents(const Vector4f* tangents, int count)
{
    return SetChannel(*this, m_Tangents, tangents, count,
                      "Mesh.tangents is out of bounds. The supplied array needs to be the same size as the "
                      "Mesh.vertices array.",
                      true, Same<Vector4f>);
}

bool Mesh::SetBoneWeights(const BoneInfluence* weights, int count)
{
    const bool set = SetChannel(*this, m_Skin, weights, count,
                                "Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as "
                                "the Mesh.vertices array.",
                                false, Same<BoneInfluence>);
    // The cached 2-bone and 1-bone layouts hold the previous weights, so they are dropped once new
    // ones are stored.
    if (set && count != 0 && weights != nullptr)
    {
        m_CachedSkin2.clear();
        m_CachedSkin1.clear();
    }
    return set;
}

void Mesh::SetBindPoses(const Matrix4x4f* poses, int count)
{
    // Null or a count of zero or less removes all poses. The number of poses is not tied to the
    // vertex count, so nothing is compared.
    if (poses == nullptr || count <= 0)
        m_BindPose.clear();
    else
        m_BindPose.assign(poses, poses + count);
    SetDirty();
}

// Replaces one sub-mesh's range inside the shared index buffer: validate everything, splice the
// range to its new length, move the later ranges, write the indices, then count triangles. The
// source must not point into m_IndexBuffer, because the splice can move those bytes before they
// are read.
bool Mesh::SetIndices(const void* indices, int count, int subMesh, int options)
{
    const bool source16 = (options & kIndicesAre16Bit) != 0;
    const bool strip = (options & kIndicesAreStrip) != 0;
    if (IsOutside(subMesh, m_SubMeshes.size()))
    {
        MeshError("Failed setting triangles. Submesh index is out of bounds.", this);
        return false;
    }
    // Only lists need whole triples; a strip may have a length such as 4 or 5.
    if (!strip && count % 3 != 0)
    {
        MeshError("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.", this);
        return false;
    }
    // The width of the source comes from the options and is independent of the width the mesh
    // stores, so both are handled separately.
    auto sourceIndex = [&](int i) -> std::uint32_t {
        if (source16)
            return static_cast<const std::uint16_t*>(indices)[i];
        return static_cast<const std::uint32_t*>(indices)[i];
    };
    // A negative count is no count of indices at all.
    bool outOfBounds = count < 0;
    // Every index is checked before the buffer is touched, so a bad one cannot leave a
    // half-written range.
    for (int i = 0; i < count && !outOfBounds; ++i)
        outOfBounds = sourceIndex(i) >= m_Vertices.size();
    if (outOfBounds)
    {
        MeshError("Failed setting triangles. Some indices are referencing out of bounds vertices.", this);
        return false;
    }

    const std::size_t e = static_cast<std::size_t>(GetIndexSize());
    // Only the difference in length is inserted or removed. With 16-bit indices, let sub-mesh 0
    // hold 6 indices at byte 0 and sub-mesh 1 start at byte 12. Giving sub-mesh 0 nine indices
    // inserts 6 bytes at byte 12, and sub-mesh 1 then starts at byte 18. Which old bytes are
    // erased when shrinking does not matter, since the whole range is rewritten.
    SubMesh& target = m_SubMeshes[subMesh];
    const std::size_t rangeStart = target.firstByte;
    const std::size_t oldBytes = target.indexCount * e;
    const std::size_t newBytes = static_cast<std::size_t>(count) * e;
    if (newBytes > oldBytes)
        m_IndexBuffer.insert(m_IndexBuffer.begin() + static_cast<std::ptrdiff_t>(rangeStart + oldBytes),
                             newBytes - oldBytes, 0);
    else if (newBytes < oldBytes)
        m_IndexBuffer.erase(m_IndexBuffer.begin() + static_cast<std::ptrdiff_t>(rangeStart),
                            m_IndexBuffer.begin() + static_cast<std::ptrdiff_t>(rangeStart + oldBytes - newBytes));

    target.indexCount = static_cast<std::uint32_t>(count);
    target.isTriStrip = strip ? 1 : 0;
    // Each later start is derived from the range before it, so this must follow the update of
    // target.indexCount and run in ascending order.
    for (std::size_t i = static_cast<std::size_t>(subMesh) + 1; i < m_SubMeshes.size(); ++i)
        m_SubMeshes[i].firstByte = m_SubMeshes[i - 1].firstByte + static_cast<std::uint32_t>(e) * m_SubMeshes[i - 1].indexCount;

    // Taken only after the splice, because inserting may reallocate the buffer.
    std::uint8_t* destination = m_IndexBuffer.data() + rangeStart;
    for (int i = 0; i < count; ++i)
    {
        const std::uint32_t index = sourceIndex(i);
        if (e == 2)
        {
            // Every index is below the vertex count, so with at most 65535 vertices the narrowing
            // loses nothing.
            const std::uint16_t narrow = static_cast<std::uint16_t>(index);
            std::memcpy(destination + i * 2, &narrow, 2);
        }
        else
            std::memcpy(destination + i * 4, &index, 4);
    }

    // A list has a third as many triangles as indices, 9 giving 3. A strip's number does not
    // follow from that division, so it is counted from the stored indices, copied into a properly
    // typed array first.
    if (!strip || count == 0)
        target.triangleCount = static_cast<std::uint32_t>(count / 3);
    else if (e == 2)
    {
        std::vector<std::uint16_t> stored(static_cast<std::size_t>(count));
        std::memcpy(stored.data(), destination, newBytes);
        target.triangleCount = static_cast<std::uint32_t>(CountStripTriangles16(stored.data(), count));
    }
    else
    {
        std::vector<std::uint32_t> stored(static_cast<std::size_t>(count));
        std::memcpy(stored.data(), destination, newBytes);
        target.triangleCount = static_cast<std::uint32_t>(CountStripTriangles32(stored.data(), count));
    }

    // Runs after the range is complete because it rereads all sub-meshes. It raises the collision
    // flag itself, which is why MarkChanged is told false for collision.
    if (options & kRebuildCollisionTriangles)
        UpdateCollisionTriangles();
    MarkChanged(false, true, false);
    return true;
}

bool Mesh::SetTriangles(const std::uint32_t* indices, int count, int subMesh, bool strip)
{
    // Both triangle setters always rebuild the collision triangles; a direct SetIndices call does
    // so only when the option is given.
    return SetIndices(indices, count, subMesh, strip ? kRebuildCollisionTriangles | kIndicesAreStrip
                                                     : kRebuildCollisionTriangles);
}

bool Mesh::SetTriangles16(const std::uint16_t* indices, int count, int subMesh, bool strip)
{
    return SetIndices(indices, count, subMesh,
                      kIndicesAre16Bit | kRebuildCollisionTriangles | (strip ? kIndicesAreStrip : 0));
}

bool Mesh::SetSubMeshCount(int count)
{
    if (count < 0)
    {
        MeshError("Failed setting the sub-mesh count. The count may not be negative.", this);
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(count);
    if (n == 0)
    {
        m_IndexBuffer.clear();
        m_SubMeshes.clear();
    }
    else if (n < m_SubMeshes.size())
    {
        // As ranges are contiguous, cutting at the first removed sub-mesh drops exactly the
        // removed indices. With starts at bytes 0, 12 and 30, a count of 1 cuts at byte 12. The
        // minimum keeps the resize from growing the buffer.
        m_IndexBuffer.resize(std::min<std::size_t>(m_SubMeshes[n].firstByte, m_IndexBuffer.size()));
        m_SubMeshes.resize(n);
    }
    else
    {
        while (m_SubMeshes.size() < n)
        {
            SubMesh added;
            // A new sub-mesh is an empty range at the end of the buffer, the place where
            // SetIndices will insert its indices.
            added.firstByte = static_cast<std::uint32_t>(m_IndexBuffer.size());
            m_SubMeshes.push_back(added);
        }
    }
    return true;
}

const void* Mesh::GetSubMeshIndexData(int subMesh) const
{
    // A start equal to the buffer size is accepted, as an empty last sub-mesh has one; nothing may
    // be read there. The pointer returned below lasts only until the index buffer is next resized.
    if (IsOutside(subMesh, m_SubMeshes.size()) || m_SubMeshes[subMesh].firstByte > m_IndexBuffer.size())
        return nullptr;
    return m_IndexBuffer.data() + m_SubMeshes[subMesh].firstByte;
}

void Mesh::Clear()
{
    // One empty sub-mesh remains, so triangles can be set on sub-mesh 0 straight after clearing.
    // Bind poses and local bounds are kept.
    m_SubMeshes.assign(1, SubMesh{});
    m_IndexBuffer.clear();
    // The width may change here because the buffer has just been emptied; existing bytes would
    // otherwise be read as indices of the wrong size.
    m_Use16BitIndices = 1;
    m_Vertices.clear();
    m_UV.clear();
    m_UV1.clear();
    m_Colors.clear();
    m_Tangents.clear();
    m_Normals.clear();
    m_Skin.clear();
    m_CollisionVertexCount = 0;
    m_CollisionTriangles.clear();
    MarkChanged(true, true, true);
}

void Mesh::GetTriangles(std::vector<std::uint32_t>& out) const
{
    out.clear();
    // Sub-meshes are appended in order, so triangle numbers run on from one sub-mesh to the next.
    for (int i = 0; i < GetSubMeshCount(); ++i)
        AppendSubMeshTriangles(out, i);
}

void Mesh::GetSubMeshTriangles(std::vector<std::uint32_t>& out, int subMesh) const
{
    out.clear();
    AppendSubMeshTriangles(out, subMesh);
}

void Mesh::AppendSubMeshTriangles(std::vector<std::uint32_t>& out, int subMesh) const
{
    // A bad sub-mesh number adds nothing and leaves what the caller already gathered.
    if (IsOutside(subMesh, m_SubMeshes.size()))
    {
        MeshError("Failed getting triangles. Submesh index is out of bounds.", const_cast<Mesh*>(this));
        return;
    }
    const SubMesh& range = m_SubMeshes[subMesh];
    const std::size_t e = static_cast<std::size_t>(GetIndexSize());
    // Turns the byte offset into an index position for ReadIndex: byte 12 is position 6 with
    // 16-bit indices and 3 with 32-bit ones.
    const std::size_t first = range.firstByte / e;
    if (range.isTriStrip)
    {
        // The strip is widened to 32 bits first, so one expansion routine serves both index
        // widths.
        std::vector<std::uint32_t> strip(range.indexCount);
        for (std::size_t i = 0; i < range.indexCount; ++i)
            strip[i] = ReadIndex(first + i);
        StripToTriangles(strip.data(), static_cast<int>(strip.size()), out);
        return;
    }
    out.reserve(out.size() + range.indexCount);
    for (std::size_t i = 0; i < range.indexCount; ++i)
        out.push_back(ReadIndex(first + i));
}

void Mesh::GetTriangleStrip(std::vector<std::uint32_t>& out, int subMesh) const
{
    out.clear();
    if (IsOutside(subMesh, m_SubMeshes.size()))
    {
        MeshError("Failed getting triangles. Submesh index is out of bounds.", const_cast<Mesh*>(this));
        return;
    }
    const SubMesh& range = m_SubMeshes[subMesh];
    // Lists are not converted on the fly; the output stays empty.
    if (!range.isTriStrip)
    {
        MeshError("Failed getting triangle strip, triangle indices are not stripified. use Optimize to stripify them.",
                  const_cast<Mesh*>(this));
        return;
    }
    const std::size_t first = range.firstByte / static_cast<std::size_t>(GetIndexSize());
    out.resize(range.indexCount);
    for (std::size_t i = 0; i < range.indexCount; ++i)
        out[i] = ReadIndex(first + i);
}

bool Mesh::GetTriangle(int triangle, std::uint32_t out[3]) const
{
    // Expands the whole mesh for a single triangle, so a caller walking many should call
    // GetTriangles once instead. The number counts across all sub-meshes with strips expanded, and
    // out is untouched on failure.
    std::vector<std::uint32_t> triangles;
    GetTriangles(triangles);
    if (IsOutside(triangle, triangles.size() / 3))
        return false;
    for (int i = 0; i < 3; ++i)
        out[i] = triangles[static_cast<std::size_t>(triangle) * 3 + i];
    return true;
}

void Mesh::RecalculateNormals()
{
    const std::size_t count = m_Vertices.size();
    // Creates the channel if the mesh had none, and empties it when there are no vertices.
    m_Normals.resize(count);
    if (count > 0)
    {
        std::vector<std::uint32_t> triangles;
        GetTriangles(triangles);
        std::fill(m_Normals.begin(), m_Normals.end(), Vector3f{});
        for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
        {
            const std::uint32_t i0 = triangles[t], i1 = triangles[t + 1], i2 = triangles[t + 2];
            // Loaded indices may exceed the vertex count; such a triangle is skipped, since it
            // would read and write outside the arrays.
            if (i0 >= count || i1 >= count || i2 >= count)
                continue;
            const Vector3f& p0 = m_Vertices[i0];
            // Unnormalised: larger triangles weigh more.
            const Vector3f face = CrossProduct(m_Vertices[i1] - p0, m_Vertices[i2] - p0);
            // Sums are kept per vertex index, not per position, so vertices duplicated along a
            // seam keep separate normals.
            m_Normals[i0] += face;
            m_Normals[i1] += face;
            m_Normals[i2] += face;
        }
        // A vertex that no triangle uses still has a zero sum and keeps a zero normal.
        for (Vector3f& normal : m_Normals)
            normal = NormalizeOrZero(normal);
    }
    MarkChanged(true, false, false);
}

void Mesh::RecalculateBounds()
{
    MinMaxAABB box;
    for (const Vector3f& v : m_Vertices)
        box.Encapsulate(v);
    AABB bounds;
    // Without vertices the box has enclosed nothing, so default bounds are stored instead of being
    // derived from it.
    if (!m_Vertices.empty())
        bounds.FromMinMaxAABB(box);
    SetBounds(bounds);
}

void Mesh::SetBounds(const AABB& bounds)
{
    m_LocalAABB = bounds;
    SetDirty();
    // Bounds have their own message, and no upload flag is raised because the vertex and index
    // data are unchanged.
    NotifyObjectUsers(kDidModifyMeshBounds);
}

// Turns triangle lists into strips, one sub-mesh at a time. Sub-meshes that are already strips are
// skipped, so a repeated call does not convert them again.
void Mesh::Optimize()
{
    RecalculateBounds();
    for (int i = 0; i < GetSubMeshCount(); ++i)
    {
        // Each pass reads the range afresh, because the previous SetIndices call may have moved
        // its start.
        const SubMesh& range = m_SubMeshes[i];
        if (range.isTriStrip || range.indexCount == 0)
            continue;
        std::vector<std::uint32_t> triangles;
        AppendSubMeshTriangles(triangles, i);
        std::vector<std::uint32_t> strip;
        // When no strip can be made, the sub-mesh simply stays a list.
        if (Stripify(triangles.data(), static_cast<int>(triangles.size()), strip))
            SetIndices(strip.data(), static_cast<int>(strip.size()), i, kIndicesAreStrip | kRebuildCollisionTriangles);
    }
    MarkChanged(false, true, false);
}

void Mesh::UpdateCollisionTriangles()
{
    GetTriangles(m_CollisionTriangles);
    std::uint32_t largest = 0;
    for (std::uint32_t index : m_CollisionTriangles)
        largest = std::max(largest, index);
    // The count is the highest index used plus one, not the size of m_Vertices: triangles 0 1 2
    // and 2 1 3 give 4. Having no triangles gives 0.
    m_CollisionVertexCount = m_CollisionTriangles.empty() ? 0 : static_cast<std::int32_t>(largest + 1);
    if (HasSharedPhysicsMesh())
        m_CollisionMeshDirty = true;
}

// Unlike MarkChanged, this never touches the collision flag; a caller that moves vertices in place
// raises m_CollisionMeshDirty itself, as TransformMeshVertices does.
void Mesh::SetChannelsDirty(bool vertices, bool indices)
{
    SetDirty();
    m_VerticesDirty |= vertices;
    m_IndicesDirty |= indices;
    NotifyObjectUsers(kDidModifyMesh);
}

void TransformMeshVertices(const Mesh& source, const Matrix4x4f& matrix, Mesh& destination)
{
    destination.m_Vertices.resize(source.m_Vertices.size());
    TransformPointArray3x4(matrix, source.m_Vertices.data(), destination.m_Vertices.data(),
                           static_cast<int>(source.m_Vertices.size()));
    Matrix3x3f normalMatrix;
    normalMatrix.FromMatrix4x4(matrix);
    // The inverse transpose keeps normals perpendicular under uneven scale. Scaling x by 2 turns
    // the surface direction (1,-1,0) into (2,-1,0), and the normal (1,1,0) into (0.5,1,0), whose
    // dot product with it is still 0. Lengths change, hence the normalising below.
    normalMatrix.InvertTranspose();
    destination.m_Normals.resize(source.m_Normals.size());
    for (std::size_t i = 0; i < source.m_Normals.size(); ++i)
        destination.m_Normals[i] = NormalizeSafe(normalMatrix.MultiplyVector3(source.m_Normals[i]));
    destination.m_Tangents.resize(source.m_Tangents.size());
    for (std::size_t i = 0; i < source.m_Tangents.size(); ++i)
    {
        const Vector4f& t = source.m_Tangents[i];
        const Vector3f xyz = NormalizeSafe(normalMatrix.MultiplyVector3(Vector3f{t.x, t.y, t.z}));
        // Only xyz is a direction; w is carried over unchanged.
        destination.m_Tangents[i] = Vector4f{xyz.x, xyz.y, xyz.z, t.w};
    }
    // Index width, bytes and sub-mesh ranges are copied together, because offsets and bytes have
    // meaning only with the matching width.
    destination.m_Use16BitIndices = source.m_Use16BitIndices;
    destination.m_IndexBuffer = source.m_IndexBuffer;
    destination.m_SubMeshes = source.m_SubMeshes;
    destination.m_Skin = source.m_Skin;
    destination.m_UV = source.m_UV;
    destination.m_UV1 = source.m_UV1;
    destination.m_Colors = source.m_Colors;
    destination.m_LocalAABB = source.m_LocalAABB;
    destination.m_CollisionVertexCount = source.m_CollisionVertexCount;
    destination.m_CollisionTriangles = source.m_CollisionTriangles;
    destination.SetChannelsDirty(true, true);
    if (destination.HasSharedPhysicsMesh())
        destination.m_CollisionMeshDirty = true;
}

Mesh* InstantiateMeshForFilter(Mesh* mesh, Object* filter)
{
    const std::int32_t filterID = filter != nullptr ? filter->GetInstanceID() : 0;
    // A mesh already made for this filter is returned as it is, so repeated calls do not pile up
    // copies. Without a filter the ID is 0, which matches a mesh that has no owner.
    if (mesh != nullptr && mesh->m_OwnerFilterID == filterID)
        return mesh;
    // This only logs; the copy is still made.
    if (!IsWorldPlaying())
        MeshError("Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. Please "
                  "use MeshFilter.sharedMesh instead.",
                  filter);
    Mesh* copy = static_cast<Mesh*>(
        CreateObjectOfClass(Mesh::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered));
    if (copy == nullptr)
        return nullptr;
    if (mesh != nullptr)
    {
        CopySerializedData(*mesh, *copy);
        // A mesh named Rock yields a copy named Rock Instance.
        copy->SetName((std::string(mesh->GetName()) + " Instance").c_str());
    }
    else if (filter != nullptr)
        copy->SetName(filter->GetName());
    // Set after the data copy, so the new mesh ends up with this filter's ID whatever was copied.
    // The test at the top relies on it in the next call.
    copy->m_OwnerFilterID = filterID;
    return copy;
}
