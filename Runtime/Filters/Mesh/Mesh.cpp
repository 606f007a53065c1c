/*
 * Covers a mesh's life from creation through loading and saving to destruction. Transfer moves the
 * fields, either plain or through a CompressedMesh, and converts older stored versions. After a
 * load, AwakeOnLoadThread cooks the requested collision data into memory streams, and
 * AwakeAfterLoad later turns those streams into physics meshes. The mesh also keeps lists of its
 * users, whom the destructor informs before anything is released.
 */
#include "Runtime/Filters/Mesh/Mesh.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Runtime/Filters/Mesh/PhysicsMeshKit.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexBuffer.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/SwapEndianBytes.h"

#include <type_traits>

IMPLEMENT_OBJECT_CLASS(Mesh)

namespace
{
// Every stored field but the compression level carries this flag.
constexpr std::uint32_t kMeshFieldFlag = kHideInEditorFieldFlag;
} // namespace

Mesh::Mesh(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
    m_SubMeshes.resize(1);
    // Without a graphics device no buffer is created, and the destructor accordingly tests both
    // the buffer and the device.
    if (IsGfxDeviceCreated())
        m_VBO = GetGfxDevice().CreateVBO();
}

Mesh::~Mesh()
{
    // The users are told first, while the mesh's data and buffer still exist for their handlers.
    NotifyObjectUsers(kDidModifyMeshDelete);
    for (ListNode<MeshDrawOnceUser>* node = m_DrawOnceUsers.GetSentinel().GetNext();
         node != &m_DrawOnceUsers.GetSentinel();)
    {
        // Fetched before the call, since ClearMesh may take the node out of the list.
        ListNode<MeshDrawOnceUser>* next = node->GetNext();
        node->GetOwner()->ClearMesh();
        node = next;
    }
    // The shared meshes go back to the kit that created them; when there is no kit this step is
    // skipped.
    if (PhysicsMeshKit* kit = GetPhysicsMeshKit())
    {
        if (m_SharedTriangleMesh != nullptr)
            kit->ReleaseTriangleMesh(m_SharedTriangleMesh);
        if (m_SharedConvexMesh != nullptr)
            kit->ReleaseConvexMesh(m_SharedConvexMesh);
    }
    // A stream cooked on the loading thread that never became a physics mesh is only
    // memory of ours: the unique pointers delete it.
    if (m_VBO != nullptr && IsGfxDeviceCreated())
        GetGfxDevice().DeleteVBO(m_VBO);
    m_DrawOnceUsers.Clear();
    m_ObjectUsers.Clear();
}

// Sends the message to the users one by one, in list order. The successor is read before each
// call, so a handler may unlink its own node, but that successor has to stay in the list until the
// call returns.
void Mesh::NotifyObjectUsers(const MessageIdentifier& message)
{
    ListNode<Object>* sentinel = &m_ObjectUsers.GetSentinel();
    for (ListNode<Object>* node = sentinel->GetNext(); node != sentinel;)
    {
        ListNode<Object>* next = node->GetNext();
        MessageData data;
        SendMessageToObject(node->GetOwner(), message, data);
        node = next;
    }
}

// Cooked streams count as well, so a mesh between its two awake steps already answers true.
bool Mesh::HasSharedPhysicsMesh() const
{
    return m_SharedConvexMesh != nullptr || m_SharedTriangleMesh != nullptr || m_CookedConvexStream != nullptr ||
           m_CookedTriangleStream != nullptr;
}

void Mesh::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Both caches are emptied in every awake mode, because the mesh's data may just have been
    // replaced.
    m_CachedSkin2.clear();
    m_CachedSkin1.clear();
    // Collision data that exists already may no longer match after a change, so it is marked
    // dirty. An awake from file is exempt. The test comes before the block below, which uses up
    // the streams.
    if (HasSharedPhysicsMesh() && !HasAwakeMode(mode, AwakeMode::FromFile))
        m_CollisionMeshDirty = true;
    if (HasAwakeMode(mode, AwakeMode::OnLoadThread))
    {
        PhysicsMeshKit* kit = GetPhysicsMeshKit();
        if (m_CookedTriangleStream != nullptr)
        {
            // The stream is released whether or not a mesh came out of it; without a physics kit
            // the pointer becomes null.
            m_SharedTriangleMesh = kit != nullptr ? kit->CreateTriangleMesh(*m_CookedTriangleStream) : nullptr;
            m_CookedTriangleStream.reset();
        }
        if (m_CookedConvexStream != nullptr)
        {
            m_SharedConvexMesh = kit != nullptr ? kit->CreateConvexMesh(*m_CookedConvexStream) : nullptr;
            m_CookedConvexStream.reset();
        }
    }
}

// Does the cooking on the loading thread and leaves only the creation of the physics objects to
// AwakeAfterLoad. It writes to nothing but the mesh's own streams. The usage flags must have been
// read by then; both may be set, which gives two streams.
void Mesh::AwakeOnLoadThread()
{
    Super::AwakeOnLoadThread();
    // Cooked with an identity matrix, so no scale or rotation is baked into the shared data.
    Matrix4x4f identity;
    identity.SetIdentity();
    if (m_MeshUsageFlags & kWantsTrianglePhysicsMesh)
    {
        m_CookedTriangleStream = std::make_unique<PhysicsMemoryStream>();
        CookPhysicsMesh(*this, false, identity, 0, *m_CookedTriangleStream);
    }
    if (m_MeshUsageFlags & kWantsConvexPhysicsMesh)
    {
        m_CookedConvexStream = std::make_unique<PhysicsMemoryStream>();
        CookPhysicsMesh(*this, true, identity, 0, *m_CookedConvexStream);
    }
}

// Data of the first stored version kept its indices per level of detail; only the
// first level survives, as sub-meshes of 16-bit indices.
template <class TransferFunction>
void Mesh::TransferLegacyLODData(TransferFunction& transfer)
{
    std::vector<legacy_mesh::LOD> levels;
    transfer.Transfer(levels, "m_LODData", kMeshFieldFlag);
    // Set before the SetIndices calls below, which hand over 16-bit indices.
    m_Use16BitIndices = 1;
    // Replaces what Transfer read into these two fields. They are cleared before the check for
    // levels, so a record without any leaves the mesh with no indices and no sub-meshes.
    m_IndexBuffer.clear();
    m_SubMeshes.clear();
    if (levels.empty())
        return;
    const std::vector<legacy_mesh::MeshData>& records = levels.front().m_MeshData;
    // One sub-mesh per record; they must exist before SetIndices addresses them by number.
    SetSubMeshCount(static_cast<int>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        const legacy_mesh::MeshData& record = records[i];
        // Faces take precedence over strips. Each face adds three indices, so two faces give 6; a
        // record without faces passes its strip on as it is, even when that is empty.
        if (!record.faces.empty())
        {
            std::vector<std::uint16_t> indices;
            indices.reserve(record.faces.size() * 3);
            for (const legacy_mesh::Face& face : record.faces)
                indices.insert(indices.end(), {face.v1, face.v2, face.v3});
            SetIndices(indices.data(), static_cast<int>(indices.size()), static_cast<int>(i), kIndicesAre16Bit);
        }
        else
            SetIndices(record.strips.data(), static_cast<int>(record.strips.size()), static_cast<int>(i),
                       kIndicesAre16Bit | kIndicesAreStrip);
    }
}

// Runs for reading and writing alike, so the order of the calls is the stored layout. Both
// branches on m_MeshCompression go through the same fields in the same order, and a field added to
// one has to be added to the other.
template <class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A mesh holds no pointers to other objects.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else
    {
        // True only for the reader that converts stored data of another layout; the version checks
        // below matter to it alone.
        constexpr bool kConverting = std::is_same_v<TransferFunction, SafeBinaryRead>;
        transfer.SetClassVersion(kStoredVersion);
        // Read before anything else asks, since the fields below move the stack.
        const bool storedVersion1 = transfer.StoredVersionIs(1);
        const bool storedVersion2 = transfer.StoredVersionIs(2);
        const bool storedVersion4 = transfer.StoredVersionIs(4);

        transfer.Transfer(m_Use16BitIndices, "m_Use16BitIndices", kMeshFieldFlag);
        transfer.Transfer(m_SubMeshes, "m_SubMeshes", kMeshFieldFlag);
        // The converting reader takes the level from version 4 data only. For other versions it is
        // set to 0, which sends them through the plain branch below.
        if (kConverting && !storedVersion4)
            m_MeshCompression = 0;
        else
            transfer.Transfer(m_MeshCompression, "m_MeshCompression");
        transfer.Align();

        // Stays empty in the compressed branch; in the plain one it borrows the mesh's index
        // bytes.
        AlignedByteVector indexField;
        if (m_MeshCompression != 0)
        {
            // The plain channels are stored empty and read into throw-away arrays; the
            // compressed record carries them.
            std::vector<Vector3f> vertices, normals;
            std::vector<BoneInfluence> skin;
            std::vector<Vector2f> uv, uv1;
            std::vector<Vector4f> tangents;
            transfer.Transfer(indexField, "m_IndexBuffer", kMeshFieldFlag);
            transfer.Transfer(vertices, "m_Vertices", kMeshFieldFlag);
            transfer.Transfer(skin, "m_Skin", kMeshFieldFlag);
            // The bind poses go through the real member even here, as Compress does not pack them.
            transfer.Transfer(m_BindPose, "m_BindPose", kMeshFieldFlag);
            transfer.Transfer(uv, "m_UV", kMeshFieldFlag);
            transfer.Transfer(uv1, "m_UV1", kMeshFieldFlag);
            transfer.Transfer(tangents, "m_Tangents", kMeshFieldFlag);
            transfer.Transfer(normals, "m_Normals", kMeshFieldFlag);
            transfer.Align();

            CompressedMesh compressed;
            // The converting reader starts from the current arrays, so fields the stored
            // record lacks keep them.
            if (transfer.IsWriting() || kConverting)
                compressed.Compress(*this, m_MeshCompression);
            transfer.Transfer(compressed, "m_CompressedMesh", kMeshFieldFlag);
            // Runs after the index width was read above, which Decompress needs to rebuild the
            // index buffer. The arrays read before this point are discarded.
            if (transfer.IsReading())
                compressed.Decompress(*this);
        }
        else
        {
            // Swapping lends the bytes to the wrapper without copying them, and the second swap
            // returns them, on reading with the loaded contents.
            indexField.bytes.swap(m_IndexBuffer);
            transfer.Transfer(indexField, "m_IndexBuffer", kMeshFieldFlag);
            indexField.bytes.swap(m_IndexBuffer);
            // The indices travel as plain bytes, so their byte order is put right here, in units
            // of the index size: 12 bytes of 16-bit indices are swapped as 6 elements.
            if (transfer.IsReading() && transfer.ConvertEndianess())
            {
                const int indexSize = GetIndexSize();
                SwapEndianArray(m_IndexBuffer.data(), indexSize, m_IndexBuffer.size() / indexSize);
            }
            transfer.Transfer(m_Vertices, "m_Vertices", kMeshFieldFlag);
            transfer.Transfer(m_Skin, "m_Skin", kMeshFieldFlag);
            transfer.Transfer(m_BindPose, "m_BindPose", kMeshFieldFlag);
            transfer.Transfer(m_UV, "m_UV", kMeshFieldFlag);
            transfer.Transfer(m_UV1, "m_UV1", kMeshFieldFlag);
            transfer.Transfer(m_Tangents, "m_Tangents", kMeshFieldFlag);
            transfer.Transfer(m_Normals, "m_Normals", kMeshFieldFlag);
            transfer.Align();
            if constexpr (kConverting)
            {
                // The first two versions kept normals and tangents together.
                if (storedVersion1 || storedVersion2)
                {
                    std::vector<legacy_mesh::Tangent> tangentSpace;
                    transfer.Transfer(tangentSpace, "m_TangentSpace", kMeshFieldFlag);
                    // Replaces the normals and tangents transferred just above. Both arrays get
                    // the record's length, and the handedness becomes w of the tangent.
                    m_Normals.resize(tangentSpace.size());
                    m_Tangents.resize(tangentSpace.size());
                    for (std::size_t i = 0; i < tangentSpace.size(); ++i)
                    {
                        const legacy_mesh::Tangent& record = tangentSpace[i];
                        m_Normals[i] = record.normal;
                        m_Tangents[i] = Vector4f{record.tangent.x, record.tangent.y, record.tangent.z,
                                                 record.handedness};
                    }
                }
            }
            // Keeps the field's place in the record when nothing is compressed; on reading its
            // contents are thrown away.
            CompressedMesh unused;
            transfer.Transfer(unused, "m_CompressedMesh", kMeshFieldFlag);
        }

        transfer.Transfer(m_LocalAABB, "m_LocalAABB", kMeshFieldFlag);
        transfer.Transfer(m_Colors, "m_Colors", kMeshFieldFlag);
        TransferArrayOfUInt32(transfer, m_CollisionTriangles, "m_CollisionTriangles", kMeshFieldFlag);
        transfer.Transfer(m_CollisionVertexCount, "m_CollisionVertexCount", kMeshFieldFlag);
        transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kMeshFieldFlag);

        if constexpr (kConverting)
        {
            // Comes after the other fields because it replaces the sub-meshes and index buffer
            // they filled.
            if (storedVersion1)
                TransferLegacyLODData(transfer);
        }
        // Comes last, so that the check sees the final arrays, whether they were read plainly,
        // decompressed or converted from an older version.
        if (transfer.IsReading())
            ValidateLoadedData();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Mesh)
