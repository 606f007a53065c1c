// Builds a skinned mesh renderer from mutated input (see SkinnedMeshFuzzInput.h): a mesh
// with any vertices, weights (NaN, negative, summing to 0) and bone indices (negative, past
// the bones), bind-pose counts that differ from the bones, bone lists with missing, stray
// and repeated entries, any m_Quality; then turns its bones and skins 10 frames on the null
// device, once with no workers and once with 3, while bones are destroyed, the mesh deleted
// or the bones replaced as the flags say. Nothing may crash, hang or read out of bounds, and
// the bounds stay finite.

#include "Fuzz/Runtime/Filters/Deformation/SkinnedMeshFuzzInput.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Tests/TestSupport/NullGfxDeviceStart.h"
#include "Tools/fuzz/FuzzCheck.h"
#include "Tools/fuzz/NullDeviceFuzzSetUp.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Turns one byte string into a small skinned scene and drives it through the frames. A cursor
// hands out the fields in a fixed order (settings, then vertices, then bones), so the same bytes
// build the same scene for both worker counts. Run keeps the instance IDs of what it creates, mesh
// first; its clean-up walks that list backwards and looks each ID up again, because the frames may
// have destroyed some of the objects. The one-time set-up must come before the first input, since
// creating and skinning objects rely on it.
class Cursor
{
public:
    Cursor(const std::uint8_t* data, std::size_t size) : m_Data(data), m_Size(size) {}

    // A read that does not fit yields zero and moves to the end, so later reads yield zero too:
    // with 3 bytes left, a float gives 0 and drops them. m_At never passes m_Size, which keeps the
    // unsigned subtraction from wrapping.
    template <class T>
    T Read()
    {
        T value{};
        if (m_Size - m_At >= sizeof(T))
            std::memcpy(&value, m_Data + m_At, sizeof(T));
        m_At = m_Size - m_At >= sizeof(T) ? m_At + sizeof(T) : m_Size;
        return value;
    }

private:
    const std::uint8_t* m_Data;
    std::size_t m_Size;
    std::size_t m_At = 0;
};

// Takes an ID, not a pointer, because the object may be gone by now and a kept pointer would
// dangle. An ID that finds nothing is skipped.
void DestroyIfAlive(std::int32_t id)
{
    if (Object* object = FindLoadedObjectByInstanceID(id))
    {
        if (auto* gameObject = dynamic_cast<GameObject*>(object))
            DestroyGameObjectHierarchyImmediate(*gameObject);
        else
            DestroySingleObject(object);
    }
}

void CheckBounds(SkinnedMeshRenderer& renderer)
{
    AABB box;
    renderer.GetLocalAABB(box);
    FUZZ_CHECK(std::isfinite(box.m_Center.x) && std::isfinite(box.m_Center.y) && std::isfinite(box.m_Center.z));
    FUZZ_CHECK(std::isfinite(box.m_Extent.x) && std::isfinite(box.m_Extent.y) && std::isfinite(box.m_Extent.z));
}

void Run(const std::uint8_t* data, std::size_t size, int workers)
{
    Cursor in(data, size);
    const std::uint8_t flags = in.Read<std::uint8_t>();
    const std::int32_t quality = in.Read<std::int32_t>();
    const int vertexCount = in.Read<std::uint16_t>() % kSkinFuzzVertexLimit;
    const int boneCount = in.Read<std::uint16_t>() % kSkinFuzzBoneLimit;
    // The signed byte moves the pose count off the bone count, and the clamp stops it at zero: 2
    // bones and a byte of -5 give 0 poses, a byte of 3 gives 5.
    const int meshPoses = std::max(0, boneCount + in.Read<std::int8_t>());
    const int rendererPoses = std::max(0, boneCount + in.Read<std::int8_t>());
    const int channels = in.Read<std::uint8_t>() & 0x3F;

    std::vector<Vector3f> positions, normals;
    std::vector<BoneInfluence> skin;
    for (int v = 0; v < vertexCount; ++v)
    {
        Vector3f p, n;
        p.x = in.Read<float>(), p.y = in.Read<float>(), p.z = in.Read<float>();
        n.x = in.Read<float>(), n.y = in.Read<float>(), n.z = in.Read<float>();
        BoneInfluence influence;
        for (float& weight : influence.weight)
            weight = in.Read<float>();
        for (std::int32_t& index : influence.boneIndex)
            index = in.Read<std::int32_t>();
        positions.push_back(p);
        normals.push_back(n);
        skin.push_back(influence);
    }

    // The mesh's ID must stay first: the frame loop looks the mesh up by owned.front().
    std::vector<std::int32_t> owned;
    auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    owned.push_back(mesh->GetInstanceID());
    mesh->SetVertices(positions.data(), vertexCount);
    if (flags & kSkinFuzzMeshHasNormals)
        mesh->SetNormals(normals.data(), vertexCount);
    mesh->SetBoneWeights(skin.data(), vertexCount);
    std::vector<std::uint32_t> triangles;
    // Takes the vertices three at a time and drops the rest: 8 vertices give (0,1,2) and (3,4,5).
    for (int v = 0; v + 2 < vertexCount; v += 3)
        triangles.insert(triangles.end(), {std::uint32_t(v), std::uint32_t(v + 1), std::uint32_t(v + 2)});
    mesh->SetTriangles(triangles.data(), static_cast<int>(triangles.size()), 0, false);
    // Sized for the larger count, since the mesh and the renderer each take a prefix of this one
    // list.
    std::vector<Matrix4x4f> poses(static_cast<std::size_t>(std::max(meshPoses, rendererPoses)));
    // Pose i undoes the placement of bone i below: bone 2 stands at y = 1 and its pose moves by
    // -1.
    for (std::size_t i = 0; i < poses.size(); ++i)
        poses[i].SetTranslate(Vector3f{0.0f, -0.5f * static_cast<float>(i), 0.0f});
    // When the counts agree and no replacement is due, the mesh is given no poses and only the
    // renderer's own list is set.
    if (meshPoses != boneCount || (flags & kSkinFuzzReplaceTheBones))
        mesh->SetBindPoses(poses.data(), meshPoses);

    GameObject& owner = CreateGameObject("Skinned", "Transform", "SkinnedMeshRenderer", nullptr);
    owned.push_back(owner.GetInstanceID());
    SkinnedMeshRenderer& renderer = *owner.QueryComponent<SkinnedMeshRenderer>();
    std::vector<Transform*> boneTransforms;
    std::vector<PPtr<Transform>> bones;
    std::vector<float> turns;
    for (int bone = 0; bone < boneCount; ++bone)
    {
        GameObject& boneObject = CreateGameObject("Bone", "Transform", nullptr);
        owned.push_back(boneObject.GetInstanceID());
        Transform* transform = boneObject.QueryComponent<Transform>();
        transform->SetPosition(Vector3f{0.0f, 0.5f * static_cast<float>(bone), 0.0f});
        boneTransforms.push_back(transform);
        PPtr<Transform> entry;
        // Case 1 leaves the entry empty, case 2 stores the ID of the game object where a Transform
        // is expected, and the last repeats the entry before it, itself possibly empty or stray.
        // Bytes 1 then 3 give two empty entries.
        switch (in.Read<std::uint8_t>() % 4)
        {
        case 0: entry = PPtr<Transform>(transform); break;
        case 1: break;
        case 2: entry.SetInstanceID(boneObject.GetInstanceID()); break;
        default: entry = bones.empty() ? PPtr<Transform>(transform) : bones.back(); break;
        }
        bones.push_back(entry);
        turns.push_back(in.Read<float>());
    }
    renderer.SetBones(bones);
    renderer.SetBindPoses(std::vector<Matrix4x4f>(poses.begin(), poses.begin() + rendererPoses));
    renderer.SetQuality(quality);
    renderer.SetSkinNormals((flags & kSkinFuzzSkinNormals) != 0);
    renderer.SetUpdateWhenOffscreen((flags & kSkinFuzzUpdateWhenOffscreen) != 0);
    renderer.SetMesh(mesh);
    if (flags & kSkinFuzzVisible)
        renderer.OnBecameVisible();

    JobScheduler scheduler(workers, 2);
    for (int frame = 0; frame < kSkinFuzzFrames; ++frame)
    {
        // Skips the bone destroyed below and turns that are not finite. The remainder keeps large
        // finite angles small: a turn of 2 at frame 4 gives 8, set as 1.7.
        for (std::size_t bone = 0; bone < boneTransforms.size(); ++bone)
            if (boneTransforms[bone] != nullptr && std::isfinite(turns[bone]))
                boneTransforms[bone]->SetRotation(
                    AxisAngleToQuaternion(Vector3f{0, 0, 1}, std::fmod(turns[bone] * static_cast<float>(frame), 6.3f)));
        // The three changes fall on frames 3, 5 and 7, so when several flags are set, skinning
        // runs between one change and the next.
        if (frame == 3 && (flags & kSkinFuzzDestroyABone) && !boneTransforms.empty())
        {
            DestroyGameObjectHierarchyImmediate(*boneTransforms.front()->GetGameObject());
            // Cleared so that the rotation loop does not touch the destroyed transform on later
            // frames.
            boneTransforms.front() = nullptr;
        }
        // The reversed list still holds the entries made for the first bone, even when that bone
        // was destroyed at frame 3.
        if (frame == 5 && (flags & kSkinFuzzReplaceTheBones))
            renderer.SetBones(std::vector<PPtr<Transform>>(bones.rbegin(), bones.rend()));
        // The renderer must have dropped its cached mesh as soon as the deletion returns, before
        // any skinning runs.
        if (frame == 7 && (flags & kSkinFuzzDeleteTheMesh) && FindLoadedObjectByInstanceID(owned.front()))
        {
            DestroySingleObject(mesh);
            FUZZ_CHECK(renderer.GetCachedMesh() == nullptr);
        }
        SkinnedMeshRenderer::SkinAllRenderers(scheduler);
        // Frames 1, 4 and 7 also skin on the calling thread; on frame 7 this follows the deletion
        // of the mesh.
        if (frame % 3 == 1)
            renderer.SkinOnMainThread(channels);
        CheckBounds(renderer);
    }
    for (auto id = owned.rbegin(); id != owned.rend(); ++id)
        DestroyIfAlive(*id);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Meshes reach their renderers by messages (a deleted mesh among them): the messages
    // are numbered before the classes register their handlers.
    RegisterAllClasses();
    InitializeMessageNumbers();
    GetManagerContext().InitializeClassIDs();
    InitializeAllClasses();
    InitializeMessageHandlers();
    SetScriptLogCallback(&DiscardFuzzScriptLog);
    StartNullGfxDevice();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (int workers : {0, 3})
        Run(data, size, workers);
    return 0;
}
