// GUI layers and elements, fonts and text meshes driven from C#, and the mouse messages
// that GUI elements get before colliders, over the null device with the render, physics,
// time and input managers of a level.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Filters/Misc/TextMesh/TextMesh.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNameTable.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/Runtime/Mono/RenderManagersSetup.h"
#include "Tests/Runtime/Mono/ScriptDomainFixture.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The level's managers that mouse messages reach beyond the render managers: slot and class.
const std::pair<int, int> kGUIManagers[] = {{ManagerContext::kTimeManager, TimeManager::kClassID},
                                            {ManagerContext::kPhysicsManager, PhysicsManager::kClassID},
                                            {ManagerContext::kInputManager, InputManager::kClassID}};
} // namespace

class GUIAndTextScriptsTest : public BindingScriptsTest
{
protected:
    static constexpr const char* kScriptsIdentifier = "GUIAndTextScripts.dll";

    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        s_ReloadResult = ReloadIdentified(*s_Manager, "Assemblies/GUIAndTextScripts.dll", kScriptsIdentifier);
    }

    void SetUp() override
    {
        BindingScriptsTest::SetUp();
        InstallNullDeviceAndRenderManagers();
        GetRenderManager()->SetWindowRect(Rectf{0.0f, 0.0f, 640.0f, 480.0f});
        for (const auto& [slot, classID] : kGUIManagers)
        {
            Object* manager = CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered);
            SetManagerInContext(slot, manager);
            manager->AwakeAfterLoad(AwakeMode::None);
        }
        auto* logger =
            static_cast<MonoScript*>(CreateObjectOfClass(MonoScript::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        logger->SetName("MouseLog");
        logger->SetScriptClassName("MouseLog");
        logger->SetAssemblyIdentifier(kScriptsIdentifier);
        logger->AwakeAfterLoad(AwakeMode::FromFile);
        m_Assets.push_back(logger);
    }

    void TearDown() override
    {
        DestroyAllRootGameObjects();
        for (Object* object : m_Assets)
            DestroySingleObject(object);
        for (const auto& manager : kGUIManagers)
        {
            DestroySingleObject(GetManagerFromContext(manager.first));
            SetManagerInContext(manager.first, nullptr);
        }
        PhysicsManager::CleanupClass();
        PhysicsManager::InitializeClass();
        RemoveRenderManagers();
        DestroyGfxDevice();
    }

    MonoObject* CallScene(const char* method, std::initializer_list<void*> arguments = {})
    {
        return CallStaticExpectingSuccess(ScriptsImage(), "GUIAndTextScripts", "Scene", method, arguments);
    }

    std::string CallSceneForText(const char* method, std::initializer_list<void*> arguments = {})
    {
        MonoObject* result = CallScene(method, arguments);
        return result != nullptr ? ToStdString(reinterpret_cast<MonoString*>(result)) : std::string();
    }

    // One frame of the player loop's share: the cameras render, the mouse messages go out,
    // the input of the frame is forgotten. The log of the frame's messages.
    std::string MouseFrame(float x, float y, bool held)
    {
        InputManager& input = *GetInputManager();
        input.m_MousePosition = Vector2f{x, y};
        input.SetKeyState(kMouseButton0, held);
        CallScene("Render");
        CallStaticExpectingSuccess(EngineImage(), "QuarnEngine", "SendMouseEvents", "DoSendMouseEvents", {});
        input.NextFrame();
        return CallSceneForText("TakeLog");
    }

    template <class T>
    T* MakeAsset()
    {
        auto* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        object->Reset();
        m_Assets.push_back(object);
        return object;
    }

    std::vector<Object*> m_Assets;
};

TEST_F(GUIAndTextScriptsTest, GUIElementsTakeTheMouseBeforeCollidersTopCameraFirst)
{
    CallScene("Build");
    // Cover lies over the box's middle; the box's left edge is bare. Under (depth 5, seen
    // by the eye) and Overlay (seen by the top camera only) share the right quarter.
    const struct
    {
        float x, y;
        bool held;
        const char* log;
    } frames[] = {
        {320, 240, false, "Enter Cover,Over Cover,"},
        {320, 240, true, "Over Cover,Down Cover,"},
        {285, 240, true, "Exit Cover,Enter Box,Over Box,Drag Cover,"},
        {285, 240, false, "Over Box,Up Cover,"},
        {520, 120, false, "Exit Box,Enter Overlay,Over Overlay,"},
        {10, 10, false, "Exit Overlay,"},
    };
    for (const auto& frame : frames)
        EXPECT_EQ(MouseFrame(frame.x, frame.y, frame.held), frame.log) << frame.x << " " << frame.y;

    // A disabled GUI layer finds nothing: the eye's layer below answers.
    CallScene("DisableTopLayer");
    EXPECT_EQ(MouseFrame(520, 120, false), "Enter Under,Over Under,");
}

TEST_F(GUIAndTextScriptsTest, ElementRectsAndLayerHitTests)
{
    EXPECT_EQ(CallSceneForText("Elements"), "null|300 220 40 40|140 100 40 40|True False True False|"
                                            "Cover Under null null Overlay null");
}

TEST_F(GUIAndTextScriptsTest, FontMaterialsCharactersAndOffsets)
{
    Font* font = MakeAsset<Font>();
    font->m_AsciiStartOffset = 32;
    font->AwakeAfterLoad(AwakeMode::FromFile);
    Material* material = MakeAsset<Material>();
    EXPECT_EQ(CallSceneForText("Fonts", {GetScriptWrapper(font), GetScriptWrapper(material)}),
              "True True True|True True False False|1.5 -2");
    EXPECT_EQ(font->GetDefaultMaterial().GetInstanceID(), material->GetInstanceID());
    EXPECT_EQ(font->GetHackedOffset(), (Vector2f{1.5f, -2.0f}));

    // A stored reference to an object of another class reads as no material.
    PPtr<Material> notAMaterial;
    notAMaterial.SetInstanceID(font->GetInstanceID());
    font->SetDefaultMaterial(notAMaterial);
    MonoObject* none = CallScene("HasNoMaterial", {GetScriptWrapper(font)});
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(*static_cast<std::uint8_t*>(mono_object_unbox(none)), 1);
}

TEST_F(GUIAndTextScriptsTest, TextMeshTextAndFont)
{
    Font* font = MakeAsset<Font>();
    font->AwakeAfterLoad(AwakeMode::FromFile);
    // Without a font, a text mesh shows the built-in default font, which this data folder lacks.
    ASSERT_EQ(GetDefaultFont(), nullptr);
    EXPECT_EQ(CallSceneForText("TextMeshes", {GetScriptWrapper(font)}), "h\u00e9llo\n\u0141|True True null|");
    std::vector<Object*> meshes;
    Object::FindAllDerivedObjectPointers(TextMesh::kClassID, &meshes);
    ASSERT_EQ(meshes.size(), 1u);
    auto* textMesh = static_cast<TextMesh*>(meshes[0]);
    EXPECT_EQ(textMesh->GetText(), "AB");
    EXPECT_EQ(textMesh->GetFont(), font);
    // Two quads of the grid font.
    EXPECT_EQ(textMesh->GetMesh()->m_Vertices.size(), 8u);
}
