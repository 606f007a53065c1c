// The immediate-mode GUI through Mono: event sequences posted to the GUI manager against
// what a script's controls return (clicks, focus, typing, Tab order, scrolling, window
// drags), GUILayout placement, "OnGUI" exceptions, and the GUI calls' edge cases.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Gui/Rendering/GUIManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/Runtime/Mono/RenderManagersSetup.h"
#include "Tests/Runtime/Mono/ScriptDomainFixture.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <string>
#include <vector>

namespace
{
constexpr std::uint16_t kKeyBackspace = 8;
constexpr std::uint16_t kKeyLeftArrow = 276;
constexpr std::uint16_t kKeyA = 97;
constexpr std::uint16_t kKeyEnd = 279;
} // namespace

class ImmediateGUITest : public BindingScriptsTest
{
protected:
    static constexpr const char* kScriptsIdentifier = "ImmediateGUIScripts.dll";

    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        s_ReloadResult = ReloadIdentified(*s_Manager, "Assemblies/ImmediateGUIScripts.dll", kScriptsIdentifier);
    }

    void SetUp() override
    {
        BindingScriptsTest::SetUp();
        InstallNullDeviceAndRenderManagers();
        GetRenderManager()->SetWindowRect(Rectf{0.0f, 0.0f, 640.0f, 480.0f});
        m_Time = CreateObjectOfClass(TimeManager::kClassID, 0, nullptr, ObjectCreationMode::Registered);
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        m_Time->AwakeAfterLoad(AwakeMode::None);
        GUIManager::Create();
        for (const char* name : {"GUIProbe", "ThrowingGUI", "LayoutProbe"})
        {
            auto* script = static_cast<MonoScript*>(
                CreateObjectOfClass(MonoScript::kClassID, 0, nullptr, ObjectCreationMode::Registered));
            script->SetName(name);
            script->SetScriptClassName(name);
            script->SetAssemblyIdentifier(kScriptsIdentifier);
            script->AwakeAfterLoad(AwakeMode::FromFile);
            m_Scripts.push_back(script);
        }
        CallScene("Reset");
    }

    void TearDown() override
    {
        DestroyAllRootGameObjects();
        for (Object* script : m_Scripts)
            DestroySingleObject(script);
        GUIManager::Destroy();
        SetManagerInContext(ManagerContext::kTimeManager, nullptr);
        DestroySingleObject(m_Time);
        RemoveRenderManagers();
        DestroyGfxDevice();
    }

    MonoObject* CallScene(const char* method, std::initializer_list<void*> arguments = {})
    {
        return CallStaticExpectingSuccess(ScriptsImage(), "ImmediateGUIScripts", "Scene", method, arguments);
    }

    std::string SceneText(const char* method)
    {
        MonoObject* result = CallScene(method);
        return result != nullptr ? ToStdString(reinterpret_cast<MonoString*>(result)) : std::string();
    }

    void Build(const char* script) { CallScene("Build", {Text(script)}); }

    // Posts the events, runs the frame's dispatch and a repaint, as the player loop does.
    void Frame(const std::vector<InputEvent>& events)
    {
        GUIManager& gui = *GetGUIManager();
        for (const InputEvent& event : events)
            gui.QueueEvent(event);
        gui.ProcessQueuedEvents();
        gui.Repaint();
    }

    static InputEvent Mouse(int type, float x, float y, float dx = 0.0f, float dy = 0.0f)
    {
        InputEvent event;
        event.type = type;
        event.mousePosition = Vector2f{x, y};
        event.delta = Vector2f{dx, dy};
        event.clickCount = 1;
        event.pressure = 1.0f;
        return event;
    }

    static InputEvent Key(std::uint16_t keyCode, std::uint16_t character, int modifiers = 0)
    {
        InputEvent event;
        event.type = InputEvent::kKeyDown;
        event.keyCode = keyCode;
        event.character = character;
        event.modifiers = modifiers;
        return event;
    }

    static std::vector<InputEvent> Click(float x, float y)
    {
        return {Mouse(InputEvent::kMouseDown, x, y), Mouse(InputEvent::kMouseUp, x, y)};
    }

    std::string State() { return SceneText("State"); }

    Object* m_Time = nullptr;
    std::vector<Object*> m_Scripts;
};

TEST_F(ImmediateGUITest, ButtonsFireOnReleaseInsideAfterAPressInside)
{
    Build("GUIProbe");
    Frame({});
    struct Case
    {
        const char* name;
        std::vector<InputEvent> events;
        int clicks;
    };
    const Case cases[] = {
        {"inside", Click(60.0f, 25.0f), 1},
        {"released outside", {Mouse(InputEvent::kMouseDown, 60.0f, 25.0f), Mouse(InputEvent::kMouseUp, 500.0f, 400.0f)}, 0},
        {"pressed outside", {Mouse(InputEvent::kMouseDown, 500.0f, 400.0f), Mouse(InputEvent::kMouseUp, 60.0f, 25.0f)}, 0},
        {"dragged out and back", {Mouse(InputEvent::kMouseDown, 60.0f, 25.0f), Mouse(InputEvent::kMouseDrag, 600.0f, 25.0f),
                                   Mouse(InputEvent::kMouseUp, 20.0f, 15.0f)}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CallScene("Reset");
        Frame(c.events);
        EXPECT_EQ(State().substr(0, 1), std::to_string(c.clicks));
    }
}

TEST_F(ImmediateGUITest, TextFieldsTakeFocusTypingPastingAndTab)
{
    Build("GUIProbe");
    Frame({});
    // A click gives the field the keyboard and the script the keyboard focus.
    Frame(Click(50.0f, 60.0f));
    EXPECT_EQ(State(), "0|||name|0|300 10|0");
    Frame({Key(0, 'A'), Key(0, 'b'), Key(0, 0xD83D), Key(0, 0xDE00), Key(0, 'c')});
    EXPECT_EQ(State(), "0|Ab\xF0\x9F\x98\x80" "c||name|0|300 10|0");
    // Backspace; the left arrow steps over the surrogate pair as one character.
    Frame({Key(kKeyBackspace, 0), Key(kKeyLeftArrow, 0), Key(kKeyBackspace, 0)});
    EXPECT_EQ(State(), "0|A\xF0\x9F\x98\x80||name|0|300 10|0");
    // Select all, typed over.
    Frame({Key(kKeyA, 0, InputEvent::kControl), Key(0, 'Z')});
    EXPECT_EQ(State(), "0|Z||name|0|300 10|0");
    // Tab moves to the other field, Shift-Tab back.
    Frame({Key(0, 9), Key(0, 'q')});
    EXPECT_EQ(State(), "0|Z|q|other|0|300 10|0");
    Frame({Key(0, 9, InputEvent::kShift), Key(kKeyEnd, 0), Key(0, 'x')});
    EXPECT_EQ(State(), "0|Zx|q|name|0|300 10|0");
    // A click elsewhere keeps the focus where it was; typing goes on there.
    Frame(Click(500.0f, 400.0f));
    Frame({Key(0, 'y')});
    EXPECT_EQ(State(), "0|Zxy|q|name|0|300 10|0");
}

TEST_F(ImmediateGUITest, ScrollViewsScrollByWheelAndWindowsMoveByDrag)
{
    Build("GUIProbe");
    Frame({});
    // Three notches over the view: 60 pixels; the content (300) less the view (60) bounds it.
    InputEvent wheel = Mouse(InputEvent::kScrollWheel, 50.0f, 150.0f, 0.0f, 3.0f);
    Frame({wheel});
    EXPECT_EQ(State(), "0||||60|300 10|0");
    wheel.delta = Vector2f{0.0f, 100.0f};
    Frame({wheel});
    EXPECT_EQ(State(), "0||||240|300 10|0");
    // The wheel outside the view does nothing.
    wheel.mousePosition = Vector2f{400.0f, 400.0f};
    Frame({wheel});
    EXPECT_EQ(State(), "0||||240|300 10|0");

    // The window's title drags it; its button works at its new place.
    Frame({Mouse(InputEvent::kMouseDown, 350.0f, 15.0f), Mouse(InputEvent::kMouseDrag, 380.0f, 55.0f, 30.0f, 40.0f),
           Mouse(InputEvent::kMouseUp, 380.0f, 55.0f)});
    Frame({});
    EXPECT_EQ(State(), "0||||240|330 50|0");
    Frame(Click(330.0f + 50.0f, 50.0f + 40.0f));
    EXPECT_EQ(State(), "0||||240|330 50|1");
}

TEST_F(ImmediateGUITest, LayoutPlacesControlsFromTheirMeasures)
{
    Build("LayoutProbe");
    Frame({});
    const struct
    {
        float x, y;
        const char* hits;
    } cases[] = {{120.0f, 60.0f, "A"}, {145.0f, 60.0f, ""}, {115.0f, 80.0f, "B"}, {200.0f, 80.0f, ""}, {375.0f, 80.0f, "C"}};
    for (const auto& c : cases)
    {
        Frame(Click(c.x, c.y));
        EXPECT_EQ(SceneText("TakeHits"), c.hits) << c.x << " " << c.y;
    }
}

TEST_F(ImmediateGUITest, ExceptionsInOnGUIAreLoggedUnlessTheyExitTheGUI)
{
    Build("ThrowingGUI");
    std::string logged;
    {
        CapturedOutput output(stderr);
        CapturedOutput out;
        Frame({});
        logged = output.Text() + out.Text();
    }
    EXPECT_NE(logged.find("broken GUI"), std::string::npos) << logged;

    CallScene("Reset");
    DestroyAllRootGameObjects();
    Build("GUIProbe");
    bool exit = true;
    CallScene("SetExit", {&exit});
    {
        CapturedOutput output(stderr);
        CapturedOutput out;
        Frame(Click(60.0f, 25.0f));
        logged = output.Text() + out.Text();
    }
    EXPECT_EQ(logged.find("Exception"), std::string::npos) << logged;
    EXPECT_EQ(State().substr(0, 1), "1");
}

TEST_F(ImmediateGUITest, EdgeCasesOfTheGUICalls)
{
    EXPECT_EQ(SceneText("Gizmos"), "True True");
    EXPECT_EQ(SceneText("CleanedStyle"), "raised");
    EXPECT_EQ(SceneText("NullEvent"), "raised");
    EXPECT_EQ(SceneText("CommandNames"), "Copy Paste");
    MonoObject* speed = CallScene("FlashSpeed");
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(*static_cast<float*>(mono_object_unbox(speed)), 2.0f);
    GetGUIManager()->SetHasKeyboardControl();
    EXPECT_TRUE(GetGUIManager()->GetHasKeyboardControl());
}
