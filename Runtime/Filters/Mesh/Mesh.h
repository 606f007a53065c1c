#pragma once
// The triangle-geometry asset: vertex channels, an index buffer cut into sub-meshes, skin
// weights and bind poses, local bounds and the triangle soup physics cooks. It is read
// from data files (plainly or compressed), built by scripts and components, drawn through
// its device vertex buffer and tells the objects that use it of changes by messages.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Filters/Mesh/MeshRecords.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/List.h"

#include <cstdint>
#include <memory>
#include <vector>

class MessageIdentifier;
class PhysicsConvexMesh;
class PhysicsMemoryStream;
class PhysicsTriangleMesh;
class VBO;
struct VertexStreamSource;

// A one-frame renderer that draws a mesh; the mesh tells it to forget the mesh when it dies.
class MeshDrawOnceUser
{
public:
    virtual void ClearMesh() = 0;

protected:
    ~MeshDrawOnceUser() = default;
};

class Mesh : public NamedObject
{
    DECLARE_OBJECT_CLASS(Mesh, NamedObject, 43)
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int kStoredVersion = 4;
    // The most vertices a script or component may set (indices are drawn as 16 bits).
    static constexpr int kMaxVertexCount = 65535;

    // SetIndices options.
    enum : int
    {
        kIndicesAre16Bit = 1,
        kIndicesAreStrip = 2,
        kRebuildCollisionTriangles = 4,
    };

    // Usage flags.
    enum : int
    {
        kWantsConvexPhysicsMesh = 2,
        kWantsTrianglePhysicsMesh = 4,
    };

    Mesh(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Mesh() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    // On the loading thread, right after the read: cooks the physics meshes the usage flags
    // ask for into streams that AwakeAfterLoad turns into physics meshes.
    void AwakeOnLoadThread() override;
    // A reference walk meets a mesh as an object with nothing to follow.
    bool HoldsNoReferences() const override { return true; }

    // Sends the message to every object user, first to last; a receiver may unlink itself.
    void NotifyObjectUsers(const MessageIdentifier& message);
    List<Object>& GetObjectUsers() { return m_ObjectUsers; }
    List<MeshDrawOnceUser>& GetDrawOnceUsers() { return m_DrawOnceUsers; }

    // Channel setters: false, with the mesh unchanged, when the count differs from the
    // vertex count; a count of 0 (or null data) clears the channel.
    bool SetVertices(const Vector3f* vertices, int count);
    bool SetUV(const Vector2f* uv, int count);
    bool SetUV1(const Vector2f* uv, int count);
    bool SetColors(const ColorRGBAf* colors, int count);
    bool SetColors32(const ColorRGBA32* colors, int count);
    bool SetNormals(const Vector3f* normals, int count);
    bool SetTangents(const Vector4f* tangents, int count);
    bool SetBoneWeights(const BoneInfluence* weights, int count);
    void SetBindPoses(const Matrix4x4f* poses, int count);

    // Indices of one sub-mesh (see the options above); the indices are copied.
    bool SetIndices(const void* indices, int count, int subMesh, int options);
    bool SetTriangles(const std::uint32_t* indices, int count, int subMesh, bool strip);
    bool SetTriangles16(const std::uint16_t* indices, int count, int subMesh, bool strip);
    // False, logging, for a negative count.
    bool SetSubMeshCount(int count);
    int GetSubMeshCount() const { return static_cast<int>(m_SubMeshes.size()); }
    // The sub-mesh's first index in the index buffer; null outside the sub-meshes.
    const void* GetSubMeshIndexData(int subMesh) const;
    void Clear();

    // Triangle readers: every output is emptied first (Append excepted).
    void GetTriangles(std::vector<std::uint32_t>& out) const;
    void GetSubMeshTriangles(std::vector<std::uint32_t>& out, int subMesh) const;
    void AppendSubMeshTriangles(std::vector<std::uint32_t>& out, int subMesh) const;
    void GetTriangleStrip(std::vector<std::uint32_t>& out, int subMesh) const;
    bool GetTriangle(int triangle, std::uint32_t out[3]) const;

    void RecalculateNormals();
    void RecalculateBounds();
    void SetBounds(const AABB& bounds);
    void Optimize();
    void UpdateCollisionTriangles();
    // For components that fill the arrays in place and keep the invariants themselves.
    void SetChannelsDirty(bool vertices, bool indices);

    // Describes the channels of the mask; fills white colours into the mesh when asked for
    // colours it lacks. Sets the channels asked for but not supplied in missing.
    void GetVertexStreams(VertexStreamSource& out, int mask, int& missing);
    // The device buffer ready to draw, uploaded when something changed or a new channel
    // is asked for; null when there are no indices or they cannot be drawn.
    VBO* GetVertexBuffer(int mask, int& missing);
    // Fills another buffer from the mesh's channels; false without indices.
    bool UploadToVertexBuffer(int mask, int& missing, VBO& target);
    // Byte offset of a sub-mesh inside the uploaded (16-bit) index data.
    std::uint32_t GetUploadedFirstByte(const SubMesh& subMesh) const;
    // Bone influences per vertex in the 4-, 2- or 1-bone layout; null without skin.
    const void* GetSkinStream(int bonesPerVertex);

    PhysicsConvexMesh* GetSharedConvexMesh();
    PhysicsTriangleMesh* GetSharedTriangleMesh();

    // Checks loaded data and drops the parts that break the record's invariants, logging
    // one error per defect; recomputes every sub-mesh's triangle count.
    void ValidateLoadedData();

    int GetVertexCount() const { return static_cast<int>(m_Vertices.size()); }
    int GetIndexSize() const { return m_Use16BitIndices ? 2 : 4; }

    std::uint8_t m_MeshCompression = 0;
    std::int32_t m_Use16BitIndices = 1;
    std::int32_t m_MeshUsageFlags = 0;
    std::vector<std::uint8_t> m_IndexBuffer;
    std::vector<SubMesh> m_SubMeshes;
    std::vector<Matrix4x4f> m_BindPose;
    std::vector<Vector3f> m_Vertices;
    std::vector<BoneInfluence> m_Skin;
    std::vector<BoneInfluence2> m_CachedSkin2;
    std::vector<std::int32_t> m_CachedSkin1;
    std::vector<Vector2f> m_UV;
    std::vector<Vector2f> m_UV1;
    std::vector<ColorRGBA32> m_Colors;
    std::vector<Vector3f> m_Normals;
    std::vector<Vector4f> m_Tangents;
    AABB m_LocalAABB;
    std::int32_t m_CollisionVertexCount = 0;
    std::vector<std::uint32_t> m_CollisionTriangles;
    std::int32_t m_OwnerFilterID = 0;

    std::int32_t m_UploadedChannels = 0;
    std::int32_t m_MissingChannels = 0;
    bool m_VerticesDirty = true;
    bool m_IndicesDirty = true;
    bool m_CollisionMeshDirty = false;

    // A physics slot holds a physics mesh or a cooked stream.
    bool HasSharedPhysicsMesh() const;

private:
    // Mark the object dirty, raise the flags, tell the users; with collision, raise the
    // collision flag when a shared physics mesh exists.
    void MarkChanged(bool vertices, bool indices, bool collision);
    std::uint32_t ReadIndex(std::size_t position) const;
    std::size_t GetIndexCount() const { return m_IndexBuffer.size() / GetIndexSize(); }
    // The index data the device draws: the buffer itself, or its 16-bit narrowing.
    bool PrepareUploadedIndices(VertexStreamSource& streams);
    template <class TransferFunction>
    void TransferLegacyLODData(TransferFunction& transfer);

    List<Object> m_ObjectUsers;
    List<MeshDrawOnceUser> m_DrawOnceUsers;
    VBO* m_VBO = nullptr;
    // Between the loading-thread cooking and AwakeAfterLoad a slot holds its cooked stream.
    PhysicsConvexMesh* m_SharedConvexMesh = nullptr;
    PhysicsTriangleMesh* m_SharedTriangleMesh = nullptr;
    std::unique_ptr<PhysicsMemoryStream> m_CookedConvexStream;
    std::unique_ptr<PhysicsMemoryStream> m_CookedTriangleStream;
    // The 16-bit copy of a 32-bit index buffer handed to the device, and whether the
    // last uploaded indices could be drawn (a 32-bit index above 65535 cannot).
    std::vector<std::uint16_t> m_NarrowedIndices;
    bool m_UploadedIndicesDrawable = true;
};

// A copy of the source transformed by the matrix into the destination (normals and
// tangents by its inverse transpose).
void TransformMeshVertices(const Mesh& source, const Matrix4x4f& matrix, Mesh& destination);
// The mesh the filter is to own: the mesh itself when it was made for this filter, else a
// new copy (or a new empty mesh without one) owned by it.
Mesh* InstantiateMeshForFilter(Mesh* mesh, Object* filter);
