/*
 * Stores a SkinnedMeshRenderer in the layout of its class's version 1 under the "version1" key. A
 * stand-alone layout struct lists the old fields, borrowing a temporary engine object for the
 * Renderer part. The same Transfer method drives both the type tree and the binary data, so the
 * two describe the same fields in the same order.
 */
#include "Tools/DataWriter/Deformation/SkinnedRendererDescription.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/VectorCache.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/DataWriter/JsonDescription.h"

#include <memory>
#include <vector>

namespace
{
typedef nlohmann::ordered_json Json;

// The renderer of version 1: the Renderer part through the engine's own transfer, then
// the old fields under their old names.
struct SkinnedRendererVersion1
{
    // Not owned: it must be set before Transfer runs and outlive the layout.
    SkinnedMeshRenderer* renderer = nullptr;
    std::int32_t quality = 0;
    bool updateWhenOffscreen = false;
    bool skinNormals = true;
    PPtr<Animation> animation;
    PPtr<Mesh> mesh;
    std::vector<PPtr<Transform>> bones;
    std::vector<Matrix4x4f> bindPose;

    static const char* GetTypeString() { return "SkinnedMeshRenderer"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these calls is the stored layout. Moving or renaming a field changes both
        // the type tree and the bytes.
        renderer->Renderer::Transfer(transfer);
        transfer.SetClassVersion(1);
        transfer.Transfer(quality, "m_Quality", 0x800);
        transfer.Transfer(updateWhenOffscreen, "m_UpdateWhenOffscreen", 0x800);
        transfer.Transfer(skinNormals, "m_SkinNormals", 0x800);
        // The two one-byte flags before this leave the position off a four-byte boundary; aligning
        // pads it before the animation pointer.
        transfer.Align();
        transfer.Transfer(animation, "m_Animation");
        transfer.Transfer(mesh, "m_LodMesh");
        transfer.Transfer(bones, "m_Bones", 1);
        transfer.Transfer(bindPose, "m_BindPose", 1);
    }
};

// The "version1" value is not read, hence the unnamed parameter: the fields are written with the
// defaults below. The only failure reported here is an unregistered class.
bool WriteVersion1(const Json&, TypeTree& tree, Bytes& native, std::string& error)
{
    Object* object = CreateObjectOfClass(SkinnedMeshRenderer::kClassID, 0, nullptr, ObjectCreationMode::Unregistered);
    if (object == nullptr)
    {
        error = "the SkinnedMeshRenderer class is not registered";
        return false;
    }
    // Deletes the temporary object on return. Being declared before the layout, it outlives the
    // pointer the layout keeps.
    std::unique_ptr<Object, void (*)(Object*)> owner(object, &DeleteObjectWithAllocator);
    SkinnedRendererVersion1 layout;
    layout.renderer = static_cast<SkinnedMeshRenderer*>(object);
    // Takes the same flags as the writer below; different flags could make the tree disagree with
    // the bytes.
    BuildTypeTreeOfValue(layout, tree, kSerializeGameRelease);
    VectorCache cache(native);
    BinaryWrite writer(kSerializeGameRelease);
    writer.GetCachedWriter().Init(cache, 0);
    writer.Transfer(layout, "Base");
    writer.GetCachedWriter().End();
    return true;
}
} // namespace

void RegisterSkinnedMeshRendererDescription()
{
    // The renderer's own values follow in "values": the description holds no keys.
    RegisterCompactObjectWriter(SkinnedMeshRenderer::kClassID, "version1", &WriteVersion1,
                                {"version1", DescriptionValueKind::kObject,
                                 "{ }: the renderer stored as the first version of its class wrote it"});
}
