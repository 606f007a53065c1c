// Meshes driven from scripts: a quad built in code and read back through every channel,
// copies rather than views, null arrays as each setter takes them, the refusals and
// exceptions of the mesh bindings, combining, mesh filters and immediate draws.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/MeshScriptTypes.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Mono/ManagedStructLayout.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"

class MeshScriptsTest : public BindingScriptsTest
{
protected:
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        s_ReloadResult = Reload(*s_Manager, {"Assemblies/MeshScripts.dll"});
    }

    std::string CallMeshes(const char* method)
    {
        return ToStdString(reinterpret_cast<MonoString*>(
            CallStaticExpectingSuccess(ScriptsImage(), "MeshScripts", "Meshes", method, {})));
    }
};

TEST_F(MeshScriptsTest, AQuadBuiltInCodeReadsBackThroughEveryChannel)
{
    // The strip draws both triangles with their windings: (3, 1, 2) and (2, 1, 0).
    EXPECT_EQ(CallMeshes("BuildQuad"), "4 1 [0,2,1,2,3,1] 1 1 1 n-1 c1,0 strip[3,1,2,0] list[3,1,2,2,1,0] v0 uv0 "
                                       "uv20 sub2[0,1,2]");
    MonoClass* scripts = mono_class_from_name(ScriptsImage(), "MeshScripts", "Meshes");
    MonoClassField* field = mono_class_get_field_from_name(scripts, "Built");
    MonoObject* managedMesh = nullptr;
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), scripts), field, &managedMesh);
    Mesh* mesh = ScriptWrapperToNativeOrNull<Mesh>(managedMesh);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 4);
    EXPECT_EQ(mesh->m_Colors[1], (ColorRGBA32{0, 255, 0, 255}));
    EXPECT_EQ(mesh->m_SubMeshes[0].isTriStrip, 1u);
}

TEST_F(MeshScriptsTest, RefusalsAndExceptions)
{
    EXPECT_EQ(CallMeshes("Refusals"), "System.NullReferenceException System.NullReferenceException 0 4 0 0 7 2 "
                                      "System.NullReferenceException");
}

TEST_F(MeshScriptsTest, CombineMeshesCrossesAsTheManagedLayoutAndRefusesLikeTheEngine)
{
    MonoClass* instance = mono_class_from_name(EngineImage(), "QuarnEngine", "CombineInstance");
    ASSERT_NE(instance, nullptr);
    std::string error;
    EXPECT_TRUE(CheckManagedStructLayout(instance, kScriptCombineInstanceFields, sizeof(ScriptCombineInstance), error))
        << error;
    // Merged: one sub-mesh, the second triangle lifted by 2; apart: two sub-meshes, not
    // moved; the output among the inputs and a destroyed output leave things as they were.
    EXPECT_EQ(CallMeshes("Combine"), "6 1 [0,1,2,3,4,5] 3 6 2 1 3 3 System.NullReferenceException");
}

TEST_F(MeshScriptsTest, AFilterHandsOutItsSharedMeshItsOwnCopyAndNeverAnotherClass)
{
    EXPECT_EQ(CallMeshes("FilterMeshes"), "True True True Shared Instance 3 True True True");

    // An ID of another class stored in the filter is no mesh to scripts.
    GameObject& owner = CreateGameObject("filter with a game object for a mesh", "MeshFilter", nullptr);
    auto* filter = owner.QueryComponent<MeshFilter>();
    filter->SetSharedMesh(owner.GetInstanceID());
    MonoObject* hasMesh = CallStaticExpectingSuccess(ScriptsImage(), "MeshScripts", "Meshes", "HasSharedMesh",
                                                     {GetScriptWrapper(filter)});
    ASSERT_NE(hasMesh, nullptr);
    EXPECT_EQ(*static_cast<std::uint8_t*>(mono_object_unbox(hasMesh)), 0);
    DestroyGameObjectHierarchyImmediate(owner);

    EXPECT_EQ(CallMeshes("DrawNullMesh"), "System.NullReferenceException System.NullReferenceException");
}

TEST_F(MeshScriptsTest, SkinnedRendererPropertiesRoundTripAndStrayBonesReadAsNull)
{
    // Bones (a null element kept as a missing bone, a null array as none), quality stored
    // unchecked, the shared mesh, and each switch read from its own field.
    EXPECT_EQ(CallMeshes("SkinnedRendererProperties"), "0 2 True True 0 3 -7 True True False False True False");

    // Entries naming a game object and a destroyed Transform count as missing bones; turning
    // on the update off screen puts the inactive renderer on the skin list.
    GameObject& owner = CreateGameObject("skinned", "Transform", "SkinnedMeshRenderer", nullptr);
    GameObject& bone = CreateGameObject("bone", "Transform", nullptr);
    GameObject& gone = CreateGameObject("gone", "Transform", nullptr);
    auto* renderer = owner.QueryComponent<SkinnedMeshRenderer>();
    std::vector<PPtr<Transform>> bones(3);
    bones[0] = PPtr<Transform>(bone.QueryComponent<Transform>());
    bones[1].SetInstanceID(bone.GetInstanceID());
    bones[2] = PPtr<Transform>(gone.QueryComponent<Transform>());
    renderer->SetBones(bones);
    DestroyGameObjectHierarchyImmediate(gone);
    owner.Deactivate(0);
    EXPECT_FALSE(renderer->IsInSkinList());
    MonoObject* nulls = CallStaticExpectingSuccess(ScriptsImage(), "MeshScripts", "Meshes", "NullBonesAfterUpdateOffscreen",
                                                   {GetScriptWrapper(renderer)});
    ASSERT_NE(nulls, nullptr);
    EXPECT_EQ(*static_cast<std::int32_t*>(mono_object_unbox(nulls)), 2);
    EXPECT_TRUE(renderer->IsInSkinList());
    DestroyGameObjectHierarchyImmediate(bone);
    DestroyGameObjectHierarchyImmediate(owner);
}
