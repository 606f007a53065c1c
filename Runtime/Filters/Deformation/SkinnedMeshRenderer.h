#pragma once
// The renderer of a mesh whose vertices follow a set of bone Transforms. Once a frame
// SkinAllRenderers skins every renderer on the skin list (visible ones, those updated off
// screen, and new ones once for their bounds) on the job scheduler, straight into each
// renderer's own vertex buffer; a renderer that must be drawn before it was skinned this
// frame is skinned at once on the main thread.

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/List.h"

#include <cstdint>
#include <vector>

class Animation;
class JobScheduler;
class Mesh;
class VBO;
struct SkinMeshInfo;

class SkinnedMeshRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(SkinnedMeshRenderer, Renderer, 137)
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int kStoredVersion = 2;

    SkinnedMeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;
    static void InitializeClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void Reset() override;
    void Activate(int mode) override;
    void Deactivate(int mode) override;

    void Render(int materialIndex) override;
    void GetWorldAABB(AABB& box) override;
    void GetLocalAABB(AABB& box) override;
    void UpdateVisibleRecord(VisibleRecord& record, int flags) override;

    // The per-frame skinning step on the engine's scheduler, and on a given one.
    static void SkinAllRenderers();
    static void SkinAllRenderers(JobScheduler& scheduler);
    // Renderers on the skin list.
    static int GetSkinListLength();

    // Fills records[index]; true when the renderer is to be skinned, and the record must
    // then be released with ReleaseSkinMeshInfo once its job ran.
    bool PrepareSkinMeshInfo(int channelsWanted, SkinMeshInfo* records, int index);
    void ReleaseSkinMeshInfo(const SkinMeshInfo& record);
    void SkinOnMainThread(int channelsWanted);
    void UpdateSkinListMembership(bool gameObjectActive);
    bool IsInSkinList() const { return m_SkinListNode.IsInList(); }
    void UpdateCachedMesh();

    // Script-facing.
    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    void SetMesh(Mesh* mesh);
    const std::vector<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void SetBones(const std::vector<PPtr<Transform>>& bones);
    int GetQuality() const { return m_Quality; }
    // Stored unchecked: bones per vertex other than 0, 1, 2 or 4 skin nothing.
    void SetQuality(int quality);
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetUpdateWhenOffscreen(bool update);
    bool GetSkinNormals() const { return m_SkinNormals; }
    void SetSkinNormals(bool skin);
    void SetBindPoses(const std::vector<Matrix4x4f>& poses) { m_BindPose = poses; }

    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    VBO* GetVertexBuffer() const { return m_VBO; }
    int GetChannelMask() const { return m_ChannelMask; }
    bool IsVisible() const { return m_Visible; }

    // Message handlers.
    void OnBecameVisible();
    void OnBecameInvisible();
    void OnDidModifyMeshDelete();
    void OnDidModifyMesh();

private:
    void SetSkinListMembership(bool member);
    bool IsGameObjectActive() const;
    // Creates the vertex buffer when a device exists and there is none yet.
    bool EnsureVertexBuffer();
    // The bone indices of the mesh's influences, as the layout for the bones per vertex
    // reads them, all name one of the renderer's bones; checked again after each change of
    // the mesh, its weights, the bones or the bones per vertex, with one error per change.
    bool BoneIndicesAreValid(int bonesPerVertex);
    void RebuildLayout(int mask);
    // Works out the world matrices of the bones the preparation left to the skinning.
    void CalculateBoneMatrices();
    // True when every such bone's chain of parents is cached, so that working out its
    // matrix only reads and can run on a worker thread.
    bool BoneChainsAreCached() const;
    // Works out the bone matrices, then skins the record.
    void SkinPrepared(const SkinMeshInfo& record);
    // A job of the per-frame step: skins the prepared records of the skin list, taking
    // them in turn with the other jobs until none is left.
    static void* SkinRecordsJob(void* list);

    PPtr<Mesh> m_Mesh;
    Mesh* m_CachedMesh = nullptr;
    std::vector<Matrix4x4f> m_BindPose;
    std::vector<PPtr<Transform>> m_Bones;
    AABB m_SkinnedBounds{};
    std::int32_t m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    bool m_SkinNormals = true;
    bool m_BoundsDirty = true;
    bool m_Visible = false;
    bool m_MeshChanged = true;
    bool m_SkinOnNextRender = false;
    VBO* m_VBO = nullptr;
    std::int32_t m_ChannelMask = 0;
    std::int32_t m_MissingChannels = 0;
    int m_JobIndex = -1;
    // The mesh's channels interleaved for the buffer's layout; grows, never shrinks.
    std::vector<std::uint8_t> m_SourceCopy;
    int m_SourceStride = 0;
    // Kept from frame to frame: bone world matrices, and the destination of a renderer
    // whose buffer holds nothing yet.
    std::vector<Matrix4x4f> m_BoneMatrices;
    // Per bone, set by the preparation: the Transform whose world matrix the skinning works
    // out, or null where the matrix is already there (a missing bone's identity, or one worked
    // out on the main thread).
    std::vector<Transform*> m_BoneTransforms;
    std::vector<std::uint8_t> m_HeapDestination;
    // Set for a rebuild's skinning while m_SkinNormals is off: the job writes into the heap
    // destination, and the release hands the vertices on to the mapped stream and keeps the
    // skinned normals and tangents in the source copy, so that the frames after it copy
    // that pose rather than the bind pose.
    std::uint8_t* m_MappedDestination = nullptr;
    // The bones per vertex the bone indices were last checked for (-1: check again).
    int m_CheckedBonesPerVertex = -1;
    bool m_BoneIndicesValid = false;
    // Of data stored before the class's version 2: the animation to animate only while
    // the renderer is seen, applied once the renderer is awake.
    PPtr<Animation> m_DisableAnimationWhenOffscreen;
    ListNode<Object> m_MeshUser;
    ListNode<SkinnedMeshRenderer> m_SkinListNode;
};
