/*
 * Skins a mesh to its bones on the CPU and draws the result. Renderers whose pose is wanted stand
 * in one shared list; SkinAllRenderers prepares a record for each on the calling thread, lets
 * scheduler jobs work out bone matrices and vertices, then releases the records on the calling
 * thread again. Preparation may map the vertex buffer and release unmaps it, so a prepared record
 * must be released. Render and the bounds queries run the same steps for a single renderer when
 * its vertices or bounds are out of date. A changed mesh marks the layout stale, and the next
 * preparation rebuilds it.
 */
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/Skinning/SkinMeshInfo.h"
#include "Runtime/Filters/Skinning/SkinMeshJob.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshDrawing.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexBuffer.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeConversions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>

IMPLEMENT_OBJECT_CLASS(SkinnedMeshRenderer)
IMPLEMENT_OBJECT_SERIALIZE(SkinnedMeshRenderer)

// The mesh's influence layouts are the kernels' records.
static_assert(sizeof(BoneInfluence) == sizeof(SkinInfluence4) && sizeof(BoneInfluence2) == sizeof(SkinInfluence2));
// Equal sizes alone would still let indices and weights trade places, so the position of the
// indices is checked too.
static_assert(offsetof(BoneInfluence, boneIndex) == offsetof(SkinInfluence4, boneIndex));
static_assert(offsetof(BoneInfluence2, boneIndex0) == offsetof(SkinInfluence2, boneIndex));

namespace
{
const char* const kSkinnedMeshSourceFile = "..\\..\\Runtime\\Filters\\Deformation\\SkinnedMeshFilter";
const char* const kBindPoseMismatch = "Number of bind poses doesn't match number of bones in skinned mesh.";

void ReportError(const char* message, int line, Object* context)
{
    LogMessage(message, 0, kSkinnedMeshSourceFile, line, kLogModeError, context);
}

// The renderers whose skinning is wanted this frame, and the records of the last frame's
// batch, kept so that a steady scene allocates nothing per frame.
struct SkinList
{
    List<SkinnedMeshRenderer> renderers;
    // Parallel to owners: records[i] was prepared by owners[i], and the same renderer has to skin
    // and release it.
    std::vector<SkinMeshInfo> records;
    std::vector<SkinnedMeshRenderer*> owners;
    // The next record a job takes: every job writes it, so it has a cache line of its own
    // instead of invalidating the vectors' line that every job reads.
    alignas(64) std::atomic<std::size_t> next{0};
    char nextPadding[64 - sizeof(std::atomic<std::size_t>)];
};

// Built on first use, so it does not depend on the order in which static objects of different
// files are initialized.
SkinList& GetSkinList()
{
    static SkinList list;
    return list;
}

constexpr int kInitialRecordRoom = 8;
} // namespace

SkinnedMeshRenderer::SkinnedMeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode)
    : Renderer(allocator, mode), m_MeshUser(this), m_SkinListNode(this)
{
    EnsureVertexBuffer();
}

// The device may be gone before the last renderers are, and the buffer is then not deleted through
// it. Both list nodes are taken out, or the mesh's user list and the skin list would keep links
// into freed memory.
SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    if (m_VBO != nullptr && IsGfxDeviceCreated())
        GetGfxDevice().DeleteVBO(m_VBO);
    m_MeshUser.RemoveFromList();
    m_SkinListNode.RemoveFromList();
}

// The renames let data stored under m_LodMesh or m_Animation arrive in the fields that Transfer
// names today; dropping one would lose that reference when such data is loaded.
void SkinnedMeshRenderer::InitializeClass()
{
    RegisterFieldRename("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    RegisterFieldRename("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
    RegisterTypeNameEquivalence("PPtr<LodMesh>", "PPtr<Mesh>");
    REGISTER_MESSAGE_VOID(SkinnedMeshRenderer, kBecameVisible, OnBecameVisible);
    REGISTER_MESSAGE_VOID(SkinnedMeshRenderer, kBecameInvisible, OnBecameInvisible);
    REGISTER_MESSAGE_VOID(SkinnedMeshRenderer, kDidModifyMeshDelete, OnDidModifyMeshDelete);
    REGISTER_MESSAGE_VOID(SkinnedMeshRenderer, kDidModifyMesh, OnDidModifyMesh);
}

template <class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetClassVersion(kStoredVersion);
    // Remapping concerns references to other objects alone, so the plain values are passed over.
    if (transfer.IsRemappingPPtrs())
    {
        transfer.Transfer(m_Mesh, "m_Mesh");
        transfer.Transfer(m_Bones, "m_Bones");
        return;
    }
    // Read before anything else asks, since the fields below move the stack.
    const bool storedVersion1 = transfer.StoredVersionIs(1);
    transfer.Transfer(m_Quality, "m_Quality", 0x800);
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen", 0x800);
    transfer.Transfer(m_SkinNormals, "m_SkinNormals", 0x800);
    transfer.Align();
    if (storedVersion1)
        transfer.Transfer(m_DisableAnimationWhenOffscreen, "m_DisableAnimationWhenOffscreen");
    transfer.Transfer(m_Mesh, "m_Mesh", 0);
    transfer.Transfer(m_Bones, "m_Bones", 1);
    transfer.Transfer(m_BindPose, "m_BindPose", 1);
    // The bones or the mesh may name other bones now.
    m_CheckedBonesPerVertex = -1;
}

void SkinnedMeshRenderer::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    UpdateCachedMesh();
    // Version 1 data holds a reference to an Animation. It is turned into a setting on that
    // Animation, unless this renderer updates offscreen and so needs the animation to keep running
    // unseen. Clearing the reference makes the conversion happen once.
    if (m_DisableAnimationWhenOffscreen.GetInstanceID() != 0)
    {
        if (Animation* animation = m_DisableAnimationWhenOffscreen.Resolve(); animation && !m_UpdateWhenOffscreen)
            animation->SetAnimateOnlyIfVisible(true);
        m_DisableAnimationWhenOffscreen.SetInstanceID(0);
    }
    UpdateSkinListMembership(IsGameObjectActive());
}

void SkinnedMeshRenderer::Reset()
{
    Super::Reset();
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
}

void SkinnedMeshRenderer::Activate(int mode)
{
    Renderer::Activate(mode);
    UpdateSkinListMembership(true);
}

void SkinnedMeshRenderer::Deactivate(int mode)
{
    // Leaving the Scene delivers "OnBecameInvisible" to a visible renderer.
    Renderer::Deactivate(mode);
    // Dirty bounds alone no longer keep a deactivated renderer on the list, unlike in
    // UpdateSkinListMembership.
    SetSkinListMembership(m_UpdateWhenOffscreen || m_Visible);
}

bool SkinnedMeshRenderer::IsGameObjectActive() const
{
    const GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActive();
}

// A renderer belongs on the list while it updates offscreen, is visible, or still owes its bounds.
// An enabled but unseen renderer with dirty bounds therefore stays for one successful preparation:
// that clears m_BoundsDirty and calls this again, which takes it off.
void SkinnedMeshRenderer::UpdateSkinListMembership(bool gameObjectActive)
{
    SetSkinListMembership(m_UpdateWhenOffscreen || m_Visible || (m_BoundsDirty && GetEnabled() && gameObjectActive));
}

void SkinnedMeshRenderer::SetSkinListMembership(bool member)
{
    // Adding a node that is already linked is avoided here, so callers may ask for the same state
    // repeatedly.
    if (member == m_SkinListNode.IsInList())
        return;
    if (member)
        GetSkinList().renderers.PushBack(m_SkinListNode);
    else
        m_SkinListNode.RemoveFromList();
}

int SkinnedMeshRenderer::GetSkinListLength()
{
    return static_cast<int>(GetSkinList().renderers.size());
}

void SkinnedMeshRenderer::OnBecameVisible()
{
    m_Visible = true;
    if (!m_UpdateWhenOffscreen)
    {
        UpdateSkinListMembership(IsGameObjectActive());
        // While off the list its vertices kept an older pose. Render skins it on the spot if no
        // batch has prepared it by then; a preparation clears the flag. Renderers that update
        // offscreen never left the list for being unseen and need none of this.
        m_SkinOnNextRender = true;
    }
}

void SkinnedMeshRenderer::OnBecameInvisible()
{
    m_Visible = false;
    if (!m_UpdateWhenOffscreen)
        UpdateSkinListMembership(IsGameObjectActive());
}

// The cached pointer must go before the mesh does. With it null, Render draws nothing and
// preparation fails until UpdateCachedMesh finds a mesh again.
void SkinnedMeshRenderer::OnDidModifyMeshDelete()
{
    m_CachedMesh = nullptr;
    m_MeshUser.RemoveFromList();
}

// Marks the layout and the bone index check as outdated; the work waits for the next preparation,
// so several changes in a row cost one rebuild.
void SkinnedMeshRenderer::OnDidModifyMesh()
{
    m_MeshChanged = true;
    m_CheckedBonesPerVertex = -1;
}

// Follows m_Mesh to the object it names now and moves this renderer's node to that mesh's list of
// users. An unchanged mesh returns early, which keeps the built layout and the checked indices.
void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh.Resolve();
    if (mesh == m_CachedMesh)
        return;
    m_MeshChanged = true;
    m_CheckedBonesPerVertex = -1;
    m_CachedMesh = mesh;
    m_MeshUser.RemoveFromList();
    if (mesh != nullptr)
        mesh->GetObjectUsers().PushBack(m_MeshUser);
}

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    m_Mesh.SetInstanceID(mesh != nullptr ? mesh->GetInstanceID() : 0);
    UpdateCachedMesh();
    SetDirty();
}

void SkinnedMeshRenderer::SetBones(const std::vector<PPtr<Transform>>& bones)
{
    m_Bones = bones;
    m_CheckedBonesPerVertex = -1;
    SetDirty();
}

// The index check needs no reset here, because BoneIndicesAreValid compares the bone count it last
// checked with the one it is given.
void SkinnedMeshRenderer::SetQuality(int quality)
{
    m_Quality = quality;
    SetDirty();
}

void SkinnedMeshRenderer::SetSkinNormals(bool skin)
{
    // The source copy may hold normals of an earlier pose: the next skinning interleaves the
    // mesh's own again.
    if (skin && !m_SkinNormals)
        m_MeshChanged = true;
    m_SkinNormals = skin;
    SetDirty();
}

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool update)
{
    m_UpdateWhenOffscreen = update;
    UpdateSkinListMembership(IsGameObjectActive());
    SetDirty();
}

// Called again by each preparation that has channels to lay out, since the device may not have
// existed at construction. Without a buffer no layout is built, and skinning can still serve the
// bounds.
bool SkinnedMeshRenderer::EnsureVertexBuffer()
{
    if (m_VBO == nullptr && IsGfxDeviceCreated())
    {
        m_VBO = GetGfxDevice().CreateVBO();
        if (m_VBO != nullptr)
        {
            m_VBO->usageHint = kVBOUsageDynamic;
            m_VBO->ownsVertexData = true;
        }
    }
    return m_VBO != nullptr;
}

// Keeps the kernels from reading past the bone matrices: with 20 bones, indices 0 to 19 pass and
// 20 fails. The verdict is remembered per bonesPerVertex, so a steady mesh is scanned once and a
// bad one reported once, until the mesh, the bones or the count changes. Whoever changes those
// must set m_CheckedBonesPerVertex to -1.
bool SkinnedMeshRenderer::BoneIndicesAreValid(int bonesPerVertex)
{
    if (m_CheckedBonesPerVertex == bonesPerVertex)
        return m_BoneIndicesValid;
    m_CheckedBonesPerVertex = bonesPerVertex;
    m_BoneIndicesValid = true;
    // Other counts skin nothing, so they read no index.
    if (bonesPerVertex != 1 && bonesPerVertex != 2 && bonesPerVertex != 4)
        return true;
    // The layouts read the first one, two or four indices of each influence.
    const int indicesRead = bonesPerVertex;
    const std::int64_t boneCount = static_cast<std::int64_t>(m_Bones.size());
    for (std::size_t vertex = 0; vertex < m_CachedMesh->m_Skin.size() && m_BoneIndicesValid; ++vertex)
        for (int k = 0; k < indicesRead; ++k)
        {
            const std::int32_t index = m_CachedMesh->m_Skin[vertex].boneIndex[k];
            if (index < 0 || index >= boneCount)
            {
                ReportError(FormatString("The skinned mesh renderer '%s' is not skinned: its mesh names bone %d of "
                                         "vertex %d, but the renderer has %d bones.",
                                         GetName(), index, static_cast<int>(vertex), static_cast<int>(boneCount))
                                .c_str(),
                            __LINE__, this);
                m_BoneIndicesValid = false;
                break;
            }
        }
    return m_BoneIndicesValid;
}

// Uploads the mesh with the channels of `mask` and keeps an interleaved copy of the same vertices
// in m_SourceCopy, from which later skinning reads. m_SourceStride is zeroed first and set last:
// if the upload fails it stays 0, which makes preparation skin positions into heap memory and
// Render draw nothing.
void SkinnedMeshRenderer::RebuildLayout(int mask)
{
    m_ChannelMask = mask;
    m_MeshChanged = false;
    int missing = 0;
    m_SourceStride = 0;
    if (!m_CachedMesh->UploadToVertexBuffer(mask, missing, *m_VBO))
        return;
    m_MissingChannels = missing;
    VertexStreamSource streams;
    m_CachedMesh->GetVertexStreams(streams, mask, missing);
    const std::size_t size = CalculateVertexDataSize(streams);
    // The copy grows but does not shrink, so switching between meshes settles without further
    // allocation.
    if (m_SourceCopy.size() < size)
        m_SourceCopy.resize(size);
    m_SourceStride = CopyVertexStreams(streams, m_SourceCopy.data());
}

// Fills records[index] for one skinning pass, or returns false with nothing mapped. The checks
// that can fail therefore come before the mapping, or undo it. The record points into this
// renderer and its mesh, so neither may change until ReleaseSkinMeshInfo. On success the caller
// must run SkinPrepared and then the release.
bool SkinnedMeshRenderer::PrepareSkinMeshInfo(int channelsWanted, SkinMeshInfo* records, int index)
{
    m_JobIndex = -1;
    m_SkinOnNextRender = false;
    Mesh* mesh = m_CachedMesh;
    // Influences that do not cover the vertices cannot be skinned either.
    if (mesh == nullptr || mesh->m_Skin.empty() || mesh->m_Skin.size() != mesh->m_Vertices.size())
    {
        m_SkinnedBounds = AABB{Vector3f::zero, Vector3f::zero};
        return false;
    }

    // Positions are always skinned, so a layout always holds them.
    const int mask = channelsWanted | m_ChannelMask;
    bool rebuilt = false;
    if (mask != 0 && EnsureVertexBuffer() &&
        (m_MeshChanged || mask != m_ChannelMask || m_VBO->IsVertexBufferLost()))
    {
        RebuildLayout(mask | kMeshChannelPosition);
        rebuilt = true;
    }

    // The bones' world matrices are worked out with the skinning, on a worker thread where
    // the bones' hierarchy allows it.
    const std::size_t boneCount = m_Bones.size();
    m_BoneMatrices.resize(boneCount);
    m_BoneTransforms.resize(boneCount);
    bool anyBone = false;
    // The bones are looked up a batch at a time and their objects fetched ahead of the
    // class checks, so the cache misses on objects scattered in memory overlap instead of
    // stalling the main thread once per bone.
    constexpr std::size_t kBoneBatch = 32;
    Object* objects[kBoneBatch];
    for (std::size_t first = 0; first < boneCount; first += kBoneBatch)
    {
        // With 70 bones the batches hold 32, 32 and 6.
        const std::size_t count = std::min(kBoneBatch, boneCount - first);
        for (std::size_t k = 0; k < count; ++k)
        {
            objects[k] = DereferencePPtr(m_Bones[first + k].GetInstanceID());
            // The object may be null here; prefetching is a hint and does not fault on such an
            // address.
            __builtin_prefetch(objects[k]);
        }
        for (std::size_t k = 0; k < count; ++k)
        {
            Object* object = objects[k];
            Transform* transform = object != nullptr && Object::IsDerivedFromClassID(object->GetClassID(), Transform::GetClassIDStatic())
                                       ? static_cast<Transform*>(object)
                                       : nullptr;
            m_BoneTransforms[first + k] = transform;
            // A missing bone gets its identity matrix now, because CalculateBoneMatrices skips
            // null transforms and would leave an old matrix in place.
            if (transform != nullptr)
                anyBone = true;
            else
                m_BoneMatrices[first + k].SetIdentity();
        }
    }
    if (!anyBone)
        return false;

    // A quality of 0 defers to the quality settings, and to four bones where there are none.
    const int bonesPerVertex = m_Quality != 0 ? m_Quality
                                              : (GetQualitySettings() ? GetQualitySettings()->GetCurrent().blendWeights : 4);

    const Matrix4x4f* bindPoses;
    // The mesh's own bind poses win over those stored with the renderer. Either set needs one
    // matrix per bone, as the kernels pair them by index.
    if (!mesh->m_BindPose.empty())
    {
        if (mesh->m_BindPose.size() != boneCount)
        {
            ReportError(kBindPoseMismatch, __LINE__, this);
            return false;
        }
        bindPoses = mesh->m_BindPose.data();
    }
    else
    {
        if (m_BindPose.size() != boneCount)
        {
            ReportError(kBindPoseMismatch, __LINE__, this);
            return false;
        }
        bindPoses = m_BindPose.data();
    }
    if (!BoneIndicesAreValid(bonesPerVertex))
        return false;

    // The channels the buffer really holds: those asked for, less those the mesh lacks. It is 0
    // when there is no layout, and the pass then serves the bounds.
    const int written = (m_SourceStride != 0 ? m_ChannelMask & ~m_MissingChannels : 0);
    VertexStreamSource mapped;
    if (written != 0)
    {
        // A layout whose interleaved copy is not the buffer's cannot be written into it.
        if (m_SourceStride != VertexStrideFromChannelMask(static_cast<std::uint32_t>(written)) ||
            !m_VBO->MapVertexStream(mapped))
            return false;
        if (mapped.channels[kShaderChannelVertex] == nullptr)
        {
            m_VBO->UnmapVertexStream();
            return false;
        }
    }

    SkinMeshInfo& record = records[index];
    record = SkinMeshInfo();
    Transform* ownTransform = GetTransform();
    if (ownTransform != nullptr)
        record.rootMatrix = ownTransform->GetWorldToLocalMatrixNoScale();
    else
        record.rootMatrix.SetIdentity();
    record.boneWorldMatrices = m_BoneMatrices.data();
    record.bindPoses = bindPoses;
    record.bonesPerVertex = bonesPerVertex;
    record.influences = mesh->GetSkinStream(bonesPerVertex == 1 || bonesPerVertex == 2 ? bonesPerVertex : 4);
    record.boneCount = static_cast<int>(boneCount);
    record.vertexCount = mesh->GetVertexCount();
    record.destinationIsMapped = written != 0;

    if (written != 0)
    {
        record.source = m_SourceCopy.data();
        record.destination = static_cast<std::uint8_t*>(mapped.channels[kShaderChannelVertex]);
        record.sourceStride = record.destinationStride = m_SourceStride;
        int offset = 0;
        // Walks the channels in layout order, adding up the sizes of those present, so an offset
        // is the number of bytes before its channel.
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            if (channel == kShaderChannelNormal)
                record.normalOffset = offset;
            if (channel == kShaderChannelTangent)
                record.tangentOffset = offset;
            if ((written & (1 << channel)) != 0)
                offset += VertexChannelDefaultSize(channel);
        }
        // Without m_SkinNormals, normals are skinned just once, after a rebuild, and later passes
        // copy that result.
        const bool transformNormals = (rebuilt || m_SkinNormals) && !mesh->m_Normals.empty();
        // What the kernels copy unchanged starts after the position and shrinks by what is
        // skinned. With position 12, normal 12, texture coordinates 8 and tangent 16 bytes, the
        // stride is 48: copying begins at 12 with 36 bytes, moves to 24 with 24 bytes for the
        // normals, and drops to 8 bytes for the tangent at the end.
        record.copyOffset = record.normalOffset;
        record.copySize = m_SourceStride - record.normalOffset;
        if (transformNormals && (written & kMeshChannelNormal) != 0)
        {
            record.skinNormals = true;
            record.copyOffset += 12;
            record.copySize -= 12;
            // Tangents are skinned only beside normals; without them the copy keeps the
            // tangent, which the kernels would otherwise neither skin nor copy.
            if ((written & kMeshChannelTangent) != 0)
            {
                record.skinTangents = true;
                record.copySize -= 16;
            }
            // This one pass goes to heap memory, because ReleaseSkinMeshInfo has to read the
            // skinned normals back into m_SourceCopy and should not read them from the mapped
            // buffer.
            if (!m_SkinNormals)
            {
                m_HeapDestination.resize(static_cast<std::size_t>(record.vertexCount) * m_SourceStride);
                m_MappedDestination = record.destination;
                record.destination = m_HeapDestination.data();
            }
        }
    }
    else
    {
        // Positions alone, 12 bytes each, straight from the mesh. The skinned vertices are not
        // drawn; the pass is run for the bounds.
        m_HeapDestination.resize(static_cast<std::size_t>(record.vertexCount) * 12);
        record.source = reinterpret_cast<const std::uint8_t*>(mesh->m_Vertices.data());
        record.destination = m_HeapDestination.data();
        record.sourceStride = record.destinationStride = 12;
        record.normalOffset = record.tangentOffset = 12;
    }

    // Bounds are worked out when owed, or on each pass for a renderer that updates offscreen;
    // otherwise the earlier ones stay. The flag is cleared before the kernel has run, so a bounds
    // query made during the release does not start a second skinning.
    if (m_BoundsDirty || m_UpdateWhenOffscreen)
    {
        record.boundsOutput = &m_SkinnedBounds;
        m_BoundsDirty = false;
        UpdateSkinListMembership(IsGameObjectActive());
    }
    m_JobIndex = index;
    return true;
}

// Finishes a pass after its skinning has ended: the buffer must not be unmapped while a job may
// still write to it.
void SkinnedMeshRenderer::ReleaseSkinMeshInfo(const SkinMeshInfo& record)
{
    // Set when normals are skinned once and kept. The finished vertices go to the mapped buffer,
    // then the normals and any skinned tangents replace those in m_SourceCopy, so that later
    // passes copy them along with the unskinned channels.
    if (m_MappedDestination != nullptr)
    {
        const std::size_t stride = static_cast<std::size_t>(record.sourceStride);
        std::memcpy(m_MappedDestination, record.destination, stride * static_cast<std::size_t>(record.vertexCount));
        const std::size_t normalOffset = static_cast<std::size_t>(record.normalOffset);
        const std::size_t tangentOffset = static_cast<std::size_t>(record.tangentOffset);
        for (std::size_t v = 0; v < static_cast<std::size_t>(record.vertexCount); ++v)
        {
            std::memcpy(m_SourceCopy.data() + v * stride + normalOffset, record.destination + v * stride + normalOffset, 12);
            if (record.skinTangents)
                std::memcpy(m_SourceCopy.data() + v * stride + tangentOffset, record.destination + v * stride + tangentOffset,
                            16);
        }
        m_MappedDestination = nullptr;
    }
    if (record.destinationIsMapped)
        m_VBO->UnmapVertexStream();
    if (record.boundsOutput != nullptr)
        UpdateSceneBounds();
    m_JobIndex = -1;
}

// Reads the transforms collected by the preparation and skips null ones, whose matrices are
// already final: identity for a missing bone, or worked out ahead by SkinAllRenderers.
void SkinnedMeshRenderer::CalculateBoneMatrices()
{
    for (std::size_t bone = 0; bone < m_BoneTransforms.size(); ++bone)
        if (const Transform* transform = m_BoneTransforms[bone])
            transform->GetLocalToWorldMatrixAndType(m_BoneMatrices[bone]);
}

bool SkinnedMeshRenderer::BoneChainsAreCached() const
{
    // A chain checked already ends the walk of a later bone below it: for bones listed
    // parent first, each check is one step.
    const Transform* checked = nullptr;
    for (const Transform* transform : m_BoneTransforms)
        if (transform != nullptr)
        {
            if (!transform->HasCachedParentChain(checked))
                return false;
            checked = transform;
        }
    return true;
}

// The matrices come first, since the record points at m_BoneMatrices and the kernel reads them
// from there. It writes to this renderer's own data, which lets jobs run it for different
// renderers at once.
void SkinnedMeshRenderer::SkinPrepared(const SkinMeshInfo& record)
{
    CalculateBoneMatrices();
    SkinMeshJob(record);
}

void* SkinnedMeshRenderer::SkinRecordsJob(void* data)
{
    SkinList& list = *static_cast<SkinList*>(data);
    const std::size_t count = list.records.size();
    // Each fetch_add hands out an index once, so no two jobs share a record. Every job stops at
    // its first index past the end: five records and three jobs leave the counter at 8.
    for (std::size_t i = list.next.fetch_add(1); i < count; i = list.next.fetch_add(1))
        list.owners[i]->SkinPrepared(list.records[i]);
    return nullptr;
}

void SkinnedMeshRenderer::SkinOnMainThread(int channelsWanted)
{
    SkinMeshInfo record;
    if (!PrepareSkinMeshInfo(channelsWanted, &record, 0))
        return;
    SkinPrepared(record);
    ReleaseSkinMeshInfo(record);
}

void SkinnedMeshRenderer::SkinAllRenderers()
{
    SkinAllRenderers(GetJobScheduler());
}

void SkinnedMeshRenderer::SkinAllRenderers(JobScheduler& scheduler)
{
    SkinList& list = GetSkinList();
    // Clearing keeps the capacity, so this matters for the first batches only.
    if (list.records.capacity() < kInitialRecordRoom)
        list.records.reserve(kInitialRecordRoom);
    list.records.clear();
    list.owners.clear();
    // Preparing a renderer can take it off the list: its successor is taken first.
    ListNode<SkinnedMeshRenderer>& sentinel = list.renderers.GetSentinel();
    for (ListNode<SkinnedMeshRenderer>* node = sentinel.GetNext(); node != &sentinel;)
    {
        ListNode<SkinnedMeshRenderer>* next = node->GetNext();
        SkinnedMeshRenderer& renderer = *node->GetOwner();
        list.records.emplace_back();
        // The record's address is taken anew for each renderer, because adding a record may move
        // the array. Jobs start after the last one is added.
        if (renderer.PrepareSkinMeshInfo(renderer.m_ChannelMask, list.records.data(),
                                         static_cast<int>(list.records.size()) - 1))
            list.owners.push_back(&renderer);
        else
            list.records.pop_back();
        node = next;
    }
    if (list.records.empty())
        return;
    // A renderer whose bones have a parent link still to be looked up (which may load)
    // works out its matrices here instead; since a load may change any hierarchy, the
    // check then runs again over all of them.
    for (bool allCached = false; !allCached;)
    {
        allCached = true;
        for (SkinnedMeshRenderer* owner : list.owners)
            if (!owner->BoneChainsAreCached())
            {
                owner->CalculateBoneMatrices();
                // Null transforms make the job leave these matrices alone and make the next check
                // pass for this owner. Each repeated round thus settles at least one more
                // renderer, and the loop ends.
                std::fill(owner->m_BoneTransforms.begin(), owner->m_BoneTransforms.end(), nullptr);
                allCached = false;
            }
    }

    // One job a thread, each taking records in turn until none is left: few submissions and
    // wake-ups however many renderers there are, and the records spread over the threads
    // as they come free. The calling thread takes one of the jobs while it waits.
    list.next.store(0);
    // With three workers, ten records make four jobs and two records make two.
    const int jobs = static_cast<int>(
        std::min<std::size_t>(list.records.size(), static_cast<std::size_t>(scheduler.GetWorkerCount()) + 1));
    const int group = scheduler.BeginGroup();
    for (int job = 0; job < jobs; ++job)
        if (group < 0 || !scheduler.SubmitJob(group, SkinRecordsJob, &list, nullptr))
            SkinRecordsJob(&list);
    if (group >= 0)
        scheduler.WaitForGroup(group);
    // Back on the calling thread once all jobs are done, since releasing unmaps vertex buffers and
    // updates the scene's bounds.
    for (std::size_t i = 0; i < list.records.size(); ++i)
        list.owners[i]->ReleaseSkinMeshInfo(list.records[i]);
    // The owners may be deleted before the next batch, so no pointers to them are kept.
    list.records.clear();
    list.owners.clear();
}

void SkinnedMeshRenderer::Render(int materialIndex)
{
    if (m_CachedMesh == nullptr)
        return;
    const Shader* shader = GetCurrentShaderObject();
    const int wanted = shader != nullptr ? static_cast<int>(shader->GetChannelsForSubShader(GetCurrentSubShaderIndex())) : 0;
    // Skins before drawing if the shader needs a channel the layout lacks, the renderer has just
    // become visible, or the mesh has changed. Otherwise the vertices of the last pass are drawn
    // as they are.
    if ((wanted | m_ChannelMask) != m_ChannelMask || m_SkinOnNextRender || m_MeshChanged)
        SkinOnMainThread(wanted);
    if (m_VBO != nullptr && m_SourceStride != 0 && m_CachedMesh != nullptr)
        DrawMeshVBOSubset(*m_VBO, *m_CachedMesh, materialIndex, static_cast<std::uint32_t>(m_MissingChannels));
}

// Dirty bounds are brought up to date by a full skinning pass on this thread. If preparation
// fails, the box is whatever m_SkinnedBounds then holds.
void SkinnedMeshRenderer::GetLocalAABB(AABB& box)
{
    if (m_BoundsDirty)
        SkinOnMainThread(m_ChannelMask);
    box = m_SkinnedBounds;
}

void SkinnedMeshRenderer::GetWorldAABB(AABB& box)
{
    if (m_BoundsDirty)
        SkinOnMainThread(m_ChannelMask);
    Transform* transform = GetTransform();
    if (transform == nullptr)
    {
        box = m_SkinnedBounds;
        return;
    }
    box = TransformAABBByQuaternion(m_SkinnedBounds, transform->GetRotation(), transform->GetPosition());
}

void SkinnedMeshRenderer::UpdateVisibleRecord(VisibleRecord& record, int flags)
{
    // The will-render bit as every renderer sets it; matrix and bounds are the skinned ones.
    Renderer::UpdateVisibleRecord(record, flags & ~(VisibleRecord::kMatrixDirty | VisibleRecord::kBoundsDirty));
    if ((flags & VisibleRecord::kMatrixDirty) != 0)
    {
        int scaleClass = 0;
        if (Transform* transform = GetTransform())
            scaleClass = transform->CalculateTRMatrixAndScaleType(record.worldMatrix);
        else
            record.worldMatrix.SetIdentity();
        // Only the mirrored bit is passed on: the matrix itself carries no scale, as the vertices
        // were skinned into an unscaled space.
        record.transformType = static_cast<std::uint16_t>(scaleClass & ScaleClassMirrored);
    }
    if ((flags & VisibleRecord::kBoundsDirty) != 0)
        record.bounds = m_SkinnedBounds;
}
