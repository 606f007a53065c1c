// The immediate-mode GUI through Mono: event sequences posted to the GUI manager against
// what a script's controls return (clicks, focus, typing, Tab order, scrolling, window
// drags), GUILayout placement, "OnGUI" exceptions, and the GUI calls' edge cases; and
// textures drawn by GUI.DrawTexture on the OpenGL device.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Gui/Rendering/GUIManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Loading/ScreenManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestDevice.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/Runtime/Mono/RenderManagersSetup.h"
#include "Tests/Runtime/Mono/ScriptDomainFixture.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <array>
#include <cstdlib>
#include <sstream>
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
        InstallDevice();
        GetRenderManager()->SetWindowRect(Rectf{0.0f, 0.0f, 640.0f, 480.0f});
        m_Time = CreateObjectOfClass(TimeManager::kClassID, 0, nullptr, ObjectCreationMode::Registered);
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        m_Time->AwakeAfterLoad(AwakeMode::None);
        GUIManager::Create();
        for (const char* name : {"GUIProbe", "ThrowingGUI", "LayoutProbe", "SliderProbe", "OverloadProbe", "TextureProbe"})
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
        RemoveDevice();
    }

    virtual void InstallDevice() { InstallNullDeviceAndRenderManagers(); }
    virtual void RemoveDevice() { DestroyGfxDevice(); }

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

// The slider's track stretches over the area less its margins, 104 to 394, with a 12 pixel
// thumb: a click on the track puts the thumb's centre there, so 104 + 6 + 139 is the middle
// of the range and a click near the right end its end. In the padded area the track runs
// from 124 to 364 at y 307 to 323, its middle at 124 + 6 + 114.
TEST_F(ImmediateGUITest, LayoutSlidersStretchAsTheirStyleSays)
{
    Build("SliderProbe");
    Frame({});
    const struct
    {
        float x, y;
        float value, padded;
    } cases[] = {{249.0f, 60.0f, 0.5f, 0.0f},  {392.0f, 60.0f, 1.0f, 0.0f},  {110.0f, 60.0f, 0.0f, 0.0f},
                 {244.0f, 315.0f, 0.0f, 0.5f}, {362.0f, 315.0f, 0.0f, 1.0f}, {118.0f, 315.0f, 0.0f, 1.0f}};
    for (const auto& c : cases)
    {
        Frame(Click(c.x, c.y));
        MonoObject* values = CallScene("SliderValues");
        ASSERT_NE(values, nullptr);
        const float* read = static_cast<float*>(mono_object_unbox(values));
        EXPECT_NEAR(read[0], c.value, 1e-4f) << c.x << " " << c.y;
        EXPECT_NEAR(read[1], c.padded, 1e-4f) << c.x << " " << c.y;
    }
}

// Every form with a texture, a content or a style of the controls, groups, areas, scroll
// views and windows in one "OnGUI": each event's call runs to its end without an error,
// and the button laid out after them all takes the click at its place.
TEST_F(ImmediateGUITest, EveryControlFormRunsThroughAFrame)
{
    Build("OverloadProbe");
    std::string logged;
    {
        CapturedOutput output(stderr);
        CapturedOutput out;
        Frame({});
        Frame(Click(425.0f, 20.0f));
        logged = output.Text() + out.Text();
    }
    EXPECT_EQ(logged.find("Exception"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("rror"), std::string::npos) << logged;
    std::istringstream counts(SceneText("Overloads"));
    int started = 0, completed = 0, clicks = 0;
    counts >> started >> completed >> clicks;
    EXPECT_GE(started, 4);
    EXPECT_EQ(completed, started);
    EXPECT_EQ(clicks, 1);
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

// The GUI on the OpenGL device of Mesa's software rasterizer, its window 64 pixels square:
// GUI.DrawTexture's placements as TextureProbe draws them, each channel within 2/255, and
// pixels within one pixel of an edge not judged.
class ImmediateGUIPixelTest : public ImmediateGUITest
{
protected:
    static void SetUpTestSuite()
    {
        ImmediateGUITest::SetUpTestSuite();
        UseSoftwareOffscreenGL();
        s_HasDevice = GLTestDevice::Create();
    }

    static void TearDownTestSuite()
    {
        GLTestDevice::Destroy();
        gGraphicsCaps = GraphicsCaps();
        BindingScriptsTest::TearDownTestSuite();
    }

    // The screen is the device's window.
    class WindowScreen : public ScreenManager
    {
    protected:
        void GetClientSize(int& width, int& height) const override { width = height = kGLTestWindowSize; }
    };

    void SetUp() override
    {
        ImmediateGUITest::SetUp();
        GetRenderManager()->SetWindowRect(Rectf{0.0f, 0.0f, kGLTestWindowSize, kGLTestWindowSize});
        SetScreenManager(&m_Screen);
    }

    void TearDown() override
    {
        SetScreenManager(nullptr);
        ImmediateGUITest::TearDown();
    }

    void InstallDevice() override
    {
        ASSERT_TRUE(s_HasDevice);
        GLTestDevice::Device().InvalidateState();
        for (std::size_t i = 0; i < std::size(kRenderManagerSlots); ++i)
        {
            Object* manager = CreateObjectOfClass(kRenderManagerClasses[i], 0, nullptr, ObjectCreationMode::Registered);
            manager->Reset();
            SetManagerInContext(kRenderManagerSlots[i], manager);
        }
    }

    void RemoveDevice() override {}

    WindowScreen m_Screen;
    static bool s_HasDevice;
};
bool ImmediateGUIPixelTest::s_HasDevice = false;

namespace
{
struct ColoredBox
{
    float x0, y0, x1, y1;
    std::array<int, 3> rgb;
};

// Whether the centre of pixel (x, y) lies inside the box by more than a pixel (1), outside
// by more than a pixel (0), or too near an edge to judge (-1).
int InsideBox(const ColoredBox& box, int x, int y)
{
    const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
    if (cx > box.x0 + 1.0f && cx < box.x1 - 1.0f && cy > box.y0 + 1.0f && cy < box.y1 - 1.0f)
        return 1;
    if (cx < box.x0 - 1.0f || cx > box.x1 + 1.0f || cy < box.y0 - 1.0f || cy > box.y1 + 1.0f)
        return 0;
    return -1;
}
} // namespace

TEST_F(ImmediateGUIPixelTest, DrawTexturePlacesTheImageAsItsScaleModeSays)
{
    Build("TextureProbe");
    Frame({});
    const std::array<int, 3> red{255, 0, 0}, green{0, 255, 0}, halfGreen{0, 128, 0};
    // In GUI pixels, y down. The 4 x 2 image (aspect 2) fitted into 32 x 32 is 32 x 16 at
    // y = 8; covering 16 x 32 it is 64 x 32 centred on x = 40, cut to 32..48; stretched
    // over 64 x 16 in colour (1, 0.5, 1); inside the group from x = 48 it starts at 40 and
    // is cut at 48. The red half is the image's left half each time.
    const ColoredBox boxes[] = {
        {0, 8, 16, 24, red},       {16, 8, 32, 24, green},     // fitted
        {32, 0, 40, 32, red},      {40, 0, 48, 32, green},     // cropped
        {0, 40, 32, 56, red},      {32, 40, 64, 56, halfGreen}, // stretched, tinted
        {48, 0, 56, 32, red},      {56, 0, 64, 32, green},     // in the group
        // Along the bottom: the transparent red replaces the black without blending and
        // leaves it with blending; the square image is 8 x 8 at x = 44.
        {0, 56, 8, 64, red},       {8, 56, 16, 64, green},     {24, 56, 32, 64, green},
        {44, 56, 48, 64, red},     {48, 56, 52, 64, green},
    };
    int judged = 0, wrong = 0;
    std::string first;
    for (int y = 0; y < kGLTestWindowSize; ++y)
        for (int x = 0; x < kGLTestWindowSize; ++x)
        {
            std::array<int, 3> expected{0, 0, 0};
            bool judge = true;
            for (const ColoredBox& box : boxes)
            {
                const int inside = InsideBox(box, x, y);
                judge &= inside != -1;
                if (inside == 1)
                    expected = box.rgb;
            }
            if (!judge)
                continue;
            ++judged;
            std::uint8_t rgba[4] = {};
            // The device's rows run upwards.
            GLTestDevice::Device().ReadPixels(x, kGLTestWindowSize - 1 - y, 1, 1, rgba);
            for (int c = 0; c < 3; ++c)
            {
                if (std::abs(rgba[c] - expected[c]) > 2)
                {
                    if (wrong++ == 0)
                        first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(rgba[0]) +
                                " " + std::to_string(rgba[1]) + " " + std::to_string(rgba[2]);
                    break;
                }
            }
        }
    EXPECT_GT(judged, 2000);
    EXPECT_EQ(wrong, 0) << "first wrong pixel " << first;
}
