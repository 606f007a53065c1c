// The static bindings of the player's services as scripts use them: input, the clocks,
// the application, the machine's graphics and the profiler.

#include "PlatformDependent/Win/FilePaths.h"
#include "PlatformDependent/WinPlayer/AppDataPath.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Input/GetInputDX.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNameTable.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/CaptureScreenshot/CaptureScreenshot.h"
#include "Runtime/Misc/PlayerLoop/LevelLoadRequest.h"
#include "Runtime/Misc/Behaviours/BuildSettings.h"
#include "Runtime/Misc/Behaviours/EngineVersion.h"
#include "Runtime/Misc/PlayerLoop/PlayerPause.h"
#include "Runtime/Misc/Loading/PlayerSettings.h"
#include "Runtime/Misc/Loading/PreloadManager.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/ScriptExceptionLog.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/NullGfxDeviceStart.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
// The text a call yields when the script throws: the exception's full type name, a bar and its
// message. It comes back through the same string as an ordinary answer, so the tables below can
// mix both kinds of result.
constexpr const char* kInvalidKeyCode = "QuarnEngine.QuarnException|Invalid KeyCode enum.";

// A manager of the class made for the test and put in its slot; removed and destroyed
// afterwards.
template <class T>
class SlotManager
{
public:
    // The slot has to be the one meant for T, as nothing here compares the two. What the slot held
    // before is not saved; the destructor leaves it null.
    explicit SlotManager(int slot) : m_Slot(slot)
    {
        // The class ID is taken from T itself, which is what makes the downcast of the created
        // object valid.
        m_Manager = static_cast<T*>(
            CreateObjectOfClass(T::GetClassIDStatic(), 0, &GetDefaultAllocator(), ObjectCreationMode::Registered));
        SetManagerInContext(slot, m_Manager);
    }
    ~SlotManager()
    {
        // The slot is emptied first, so the context never hands out a manager that is already
        // destroyed.
        SetManagerInContext(m_Slot, nullptr);
        DestroySingleObject(m_Manager);
    }
    // A copy would clear the same slot and destroy the same manager a second time.
    SlotManager(const SlotManager&) = delete;
    SlotManager& operator=(const SlotManager&) = delete;
    T& operator*() const { return *m_Manager; }
    T* operator->() const { return m_Manager; }

private:
    int m_Slot;
    T* m_Manager;
};

// Shorthand for calls into the test scripts, where class and method are given by name. The answers
// come back as one string per call, often with several values joined by bars.
class ServiceBindingsTest : public BindingScriptsTest
{
protected:
    // Numbers are passed by address and strings as script objects, which is how the runtime takes
    // arguments; the parameter outlives the call, so its address stays valid.
    std::string Answer(const char* method, std::int32_t code) { return CallForString("Inputs", method, {&code}); }
    std::string Answer(const char* method, const char* name) { return CallForString("Inputs", method, {Text(name)}); }
    // Copies the script's float array into a vector at once, so the result does not depend on the
    // array staying alive. A null result becomes an empty vector, which fails the comparison in
    // the test instead of crashing it.
    std::vector<float> ReadClocks()
    {
        MonoArray* values = reinterpret_cast<MonoArray*>(Call("Clocks", "Read"));
        const float* first = values != nullptr ? ScriptArrayElements<float>(values) : nullptr;
        return first != nullptr ? std::vector<float>(first, first + ScriptArrayLength(values)) : std::vector<float>();
    }
};

// Both sides of the upper limit are tried: kKeyCodeCount - 1 answers, kKeyCodeCount raises. Code 0
// is inside the table but never counts as a key.
TEST_F(ServiceBindingsTest, KeyCodesOutsideTheTableRaiseAndCodeZeroIsUp)
{
    SlotManager<InputManager> input(ManagerContext::kInputManager);
    input->SetKeyState(kKeyCodeCount - 1, true);
    // Code 0 is set down on purpose: its "False" below then cannot come from a state nobody
    // touched.
    input->SetKeyState(0, true);
    struct Case
    {
        std::int32_t code;
        const char* answer;
    };
    const Case cases[] = {
        {0, "False"}, {kKeyCodeCount - 1, "True"}, {kKeyCodeCount, kInvalidKeyCode}, {-1, kInvalidKeyCode},
        {1 << 30, kInvalidKeyCode},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Answer("Key", c.code), c.answer);
        EXPECT_EQ(Answer("KeyDown", c.code), c.answer);
        // The last key was pressed and not released, so it is held and down but not up. The other
        // codes give the same answer to all three questions.
        EXPECT_EQ(Answer("KeyUp", c.code), c.code == kKeyCodeCount - 1 ? "False" : c.answer);
    }
}

// Follows two keys over a frame boundary: space is pressed and stays down, while "a" goes down and
// up before NextFrame. The questions by code and by name read the same state.
TEST_F(ServiceBindingsTest, KeysThroughTheFrame)
{
    SlotManager<InputManager> input(ManagerContext::kInputManager);
    const int space = KeyNameToCode("space");
    const int a = KeyNameToCode("a");
    input->SetKeyState(space, true);
    // Pressed and released within one frame: held for the whole of it.
    input->SetKeyState(a, true);
    input->SetKeyState(a, false);
    EXPECT_TRUE(CallFor<bool>("Inputs", "SpaceHeld"));
    EXPECT_EQ(Answer("Key", a), "True");
    EXPECT_EQ(Answer("KeyDown", a), "True");
    EXPECT_EQ(Answer("KeyUp", a), "True");
    EXPECT_EQ(Answer("NamedKey", "space"), "True");
    EXPECT_EQ(Answer("NamedKeyDown", "space"), "True");
    EXPECT_EQ(Answer("NamedKeyUp", "space"), "False");

    // The new frame drops the presses and releases of the old one. "a" is no longer held, while
    // space is still held but no longer newly down.
    input->NextFrame();
    EXPECT_EQ(Answer("Key", a), "False");
    EXPECT_EQ(Answer("NamedKey", "space"), "True");
    EXPECT_EQ(Answer("NamedKeyDown", "space"), "False");
    input->SetKeyState(space, false);
    // Space was pressed in an earlier frame, so its release shows at once. Only a press and
    // release inside the same frame keep a key held until NextFrame.
    EXPECT_EQ(Answer("NamedKey", "space"), "False");
    EXPECT_EQ(Answer("NamedKeyUp", "space"), "True");

    for (const char* method : {"NamedKey", "NamedKeyDown", "NamedKeyUp"})
    {
        // An unknown name raises in all three methods, unlike a key that is merely up. The empty
        // name is unknown too and leaves two spaces in the message.
        EXPECT_EQ(Answer(method, "no such key"), "QuarnEngine.QuarnException|Input Key named: no such key is unknown");
        EXPECT_EQ(Answer(method, ""), "QuarnEngine.QuarnException|Input Key named:  is unknown");
    }
}

// Button n is read as key code kMouseButton0 + n, so button 1 is code 324. Since only the key
// table limits the sum, large button numbers reach keys that are no mouse buttons.
TEST_F(ServiceBindingsTest, MouseButtonsAreKeysFrom323WithoutARangeTest)
{
    SlotManager<InputManager> input(ManagerContext::kInputManager);
    input->SetKeyState(kMouseButton0 + 1, true);
    input->SetKeyState(kKeyCodeCount - 1, true);
    // Button -323 adds up to code 0; with that code set down, its "False" in the loop shows that
    // code 0 itself is refused.
    input->SetKeyState(0, true);
    EXPECT_EQ(Answer("Mouse", 1), "True");
    EXPECT_EQ(Answer("MouseDown", 1), "True");
    EXPECT_EQ(Answer("MouseUp", 1), "False");
    EXPECT_EQ(Answer("Mouse", 0), "False");
    // With the last code at 529 and button 0 at 323 this is button 206, the highest that still
    // reaches the table.
    EXPECT_EQ(Answer("Mouse", kKeyCodeCount - 1 - kMouseButton0), "True");
    // Buttons whose codes lie outside 1 to 529 are up, never an exception.
    for (std::int32_t button : {-kMouseButton0, -1000, kKeyCodeCount - kMouseButton0, 0x7fffffff,
                                static_cast<std::int32_t>(0x80000000)})
    {
        // The buttons stand for code 0, a negative code, the first code past the table and the two
        // ends of the 32-bit range. 0x7fffffff + 323 does not fit in 32 bits; wrapped, it would be
        // negative and still outside the table.
        SCOPED_TRACE(button);
        EXPECT_EQ(Answer("Mouse", button), "False");
        EXPECT_EQ(Answer("MouseDown", button), "False");
        EXPECT_EQ(Answer("MouseUp", button), "False");
    }
}

TEST_F(ServiceBindingsTest, MouseTextAxesAndJoysticks)
{
    SlotManager<InputManager> input(ManagerContext::kInputManager);
    EXPECT_EQ(CallForString("Inputs", "State"), "0,0,0|False|False|");
    input->m_MousePosition = {12.5f, 40.0f};
    // The accented letter is two bytes in UTF-8, so the comparison below also shows that the text
    // survives the way into a script string and back.
    input->m_InputString = "h\xc3\xa9";
    // The order matters: the axes must exist and the key must be down before UpdateAxes, which
    // works out the axis values from them. One update with 1.0 is enough to bring "Horizontal" to
    // its full value of 1.
    input->CreateDefaultAxes();
    input->SetKeyState(KeyNameToCode("right"), true);
    input->UpdateAxes(1.0f);
    EXPECT_EQ(CallForString("Inputs", "State"), "12.5,40,0|True|True|h\xc3\xa9");
    EXPECT_EQ(CallForString("Inputs", "Axes", {Text("Horizontal")}), "1|1|True|True|False");
    // An unknown axis reads as zero and not pressed, whereas an unknown key name raises.
    EXPECT_EQ(CallForString("Inputs", "Axes", {Text("Nothing")}), "0|0|False|False|False");

    // The expected text is built from the joysticks of the machine that runs the test: "0:" with
    // none, "2:A,B" with two named A and B.
    std::ostringstream names;
    const std::vector<std::string> joysticks = GetJoystickNames();
    names << joysticks.size() << ":";
    for (std::size_t i = 0; i < joysticks.size(); ++i)
        names << (i != 0 ? "," : "") << joysticks[i];
    EXPECT_EQ(CallForString("Inputs", "Joysticks"), names.str());

    // The right key was never released, so the zeros below are the work of the reset alone.
    Call("Inputs", "Reset");
    EXPECT_EQ(CallForString("Inputs", "Axes", {Text("Horizontal")}), "0|0|False|False|False");
}

TEST_F(ServiceBindingsTest, InputWithoutAnInputManagerReadsAsIdle)
{
    // The rest only means something with an empty slot, so a manager left behind by another test
    // ends this one here.
    ASSERT_EQ(GetInputManager(), nullptr);
    EXPECT_EQ(Answer("Key", KeyNameToCode("space")), "False");
    // The range of the code is checked even without a manager, so a bad code still raises while a
    // valid one reads as up.
    EXPECT_EQ(Answer("Key", -1), kInvalidKeyCode);
    EXPECT_EQ(Answer("Mouse", 0), "False");
    EXPECT_EQ(CallForString("Inputs", "State"), "0,0,0|False|False|");
    // Quitting needs the input manager's flag; without one it does nothing.
    Call("Applications", "Quit");
}

TEST_F(ServiceBindingsTest, LayerNamesAndNumbers)
{
    RegisterLayer(kFirstUserLayer + 3, "Water \xc3\xa9");
    struct Case
    {
        std::int32_t layer;
        const char* name;
    };
    // An unnamed layer and a number outside the table both give the empty name, with no exception.
    // The other direction, below, answers -1 for a name that no layer has.
    const Case cases[] = {{0, "Default"}, {kFirstUserLayer + 3, "Water \xc3\xa9"}, {kFirstUserLayer + 4, ""},
                          {-1, ""}, {kLayerCount, ""}, {0x7fffffff, ""}};
    for (const Case& c : cases)
    {
        // The call takes the address of a value it may write to, and c is const, so a local copy
        // is passed.
        std::int32_t layer = c.layer;
        EXPECT_EQ(CallForString("Layers", "Name", {&layer}), c.name) << c.layer;
    }
    EXPECT_EQ(CallFor<std::int32_t>("Layers", "Number", {Text("Water \xc3\xa9")}), kFirstUserLayer + 3);
    EXPECT_EQ(CallFor<std::int32_t>("Layers", "Number", {Text("Default")}), 0);
    EXPECT_EQ(CallFor<std::int32_t>("Layers", "Number", {Text("Nowhere")}), -1);
    // The registered name belongs to no object of this test and would outlive it, so the defaults
    // are registered again.
    RegisterDefaultTagsAndLayers();
}

// The order has to match the values the script's Read puts in its array. Clocks kept as doubles
// and the frame counts are narrowed to float here as well, so the vectors can be compared exactly.
std::vector<float> ExpectedClocks(const TimeManager& time)
{
    return {static_cast<float>(time.GetCurTime()),
            static_cast<float>(time.GetTimeSinceLevelLoad()),
            time.GetDeltaTime(),
            time.GetSmoothDeltaTime(),
            static_cast<float>(time.GetFixedTime()),
            time.GetFixedDeltaTime(),
            time.GetTimeScale(),
            static_cast<float>(time.GetFrameCount()),
            static_cast<float>(time.GetRenderFrameCount()),
            static_cast<float>(time.GetCaptureFramerate())};
}

TEST_F(ServiceBindingsTest, ScriptsReadTheDrivenClocks)
{
    // Without a time manager all ten values read as zero, the time scale included.
    EXPECT_EQ(ReadClocks(), std::vector<float>(10, 0.0f));
    SlotManager<TimeManager> time(ManagerContext::kTimeManager);
    // The clock is set before the manager takes it over, so level time starts at 50 and not at
    // whatever an earlier test left.
    gTestClock = 50.0;
    time->SetRealtimeClock(&TestClock);
    time->RestartLevelTime();
    for (double step : {0.0, 0.25, 0.1})
    {
        gTestClock += step;
        time->Update();
        // Uses up the fixed steps that are due after each update, so the fixed time follows the
        // frame time.
        while (time->AdvanceFixedStep())
        {
        }
    }
    // Moves the start of the level away from the start of the clock: 0.35 seconds have passed by
    // now and 0.05 follow. Current time and time since the level load then differ, so a binding
    // that mixed them up would be noticed.
    time->ResetLevelLoadTime();
    gTestClock += 0.05;
    time->Update();
    ASSERT_GT(time->GetFrameCount(), 0);
    ASSERT_NE(time->GetCurTime(), time->GetTimeSinceLevelLoad());
    EXPECT_EQ(ReadClocks(), ExpectedClocks(*time));
    EXPECT_FLOAT_EQ(CallFor<float>("Clocks", "Realtime"), static_cast<float>(time->RealtimeSinceStartup()));
}

TEST_F(ServiceBindingsTest, ScriptsSetTheClocksThroughTheTimeManagersRules)
{
    SlotManager<TimeManager> time(ManagerContext::kTimeManager);
    float scale = 0.5f;
    Call("Clocks", "SetTimeScale", {&scale});
    EXPECT_EQ(time->GetTimeScale(), 0.5f);
    {
        // Recording begins after the valid change above, so the single entry belongs to the
        // refused value.
        LogRecorder log;
        scale = 100.0f;
        Call("Clocks", "SetTimeScale", {&scale});
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, "Time.timeScale is out of range. Needs to be between 0.01 and 100.");
    }
    // The refused scale is not clamped: the earlier 0.5 stays. The value 100 itself already counts
    // as out of range.
    EXPECT_EQ(time->GetTimeScale(), 0.5f);

    // Unlike the time scale, a fixed step outside the range is moved to the nearest limit: 20
    // becomes 10 and 0 becomes 0.0001.
    float step = 20.0f;
    Call("Clocks", "SetFixedDeltaTime", {&step});
    EXPECT_EQ(time->GetFixedDeltaTime(), 10.0f);
    step = 0.0f;
    Call("Clocks", "SetFixedDeltaTime", {&step});
    EXPECT_EQ(time->GetFixedDeltaTime(), 0.0001f);

    // Stored as given, without validation.
    std::int32_t rate = -5;
    Call("Clocks", "SetCaptureFramerate", {&rate});
    EXPECT_EQ(time->GetCaptureFramerate(), -5);
}

TEST_F(ServiceBindingsTest, QuitSetsAndCancelQuitClearsTheQuitFlag)
{
    SlotManager<InputManager> input(ManagerContext::kInputManager);
    Call("Applications", "Quit");
    EXPECT_TRUE(input->m_QuitRequested);
    // A second request leaves the flag set; it is not a toggle.
    Call("Applications", "Quit");
    EXPECT_TRUE(input->m_QuitRequested);
    Call("Applications", "CancelQuit");
    EXPECT_FALSE(input->m_QuitRequested);
}

// The levels "Main" and "Second" (files "mainData" and "level0"), level 0 loaded, in a
// scratch base folder that holds the files the test writes.
class LevelsTest : public ServiceBindingsTest
{
protected:
    void SetUp() override
    {
        ServiceBindingsTest::SetUp();
        // The base folder and the level request belong to the whole process, so the folder is
        // saved here and both are put back in TearDown.
        m_SavedBaseFolder = GetBaseFolder();
        SetBaseFolder(m_Folder.Path());
        GetLevelLoadRequest().Reset();
        m_Settings->levels = {"Assets/Main.unity", "Assets/Sub/Second.unity"};
        m_Settings->m_Version = "2.5.1f3";
        m_Settings->AwakeAfterLoad(AwakeMode::None);
    }
    void TearDown() override
    {
        // Runs before the members are destroyed, so the base folder no longer points into the
        // scratch folder when that goes away.
        GetLevelLoadRequest().Reset();
        SetBaseFolder(m_SavedBaseFolder);
    }

    // Asks all the level questions in one call: the index serves those by index, the name those by
    // name. LevelQueries lists the order of the answers.
    std::string Levels(std::int32_t index, const char* name)
    {
        return CallForString("Applications", "Levels", {&index, Text(name)});
    }

    ScratchFolder m_Folder;
    std::string m_SavedBaseFolder;
    // As a member it fills its slot before SetUp runs, which is why SetUp can already write to it.
    SlotManager<BuildSettings> m_Settings{ManagerContext::kBuildSettings};
};

TEST_F(LevelsTest, LevelQueries)
{
    // Count | loaded | its name | progress by index | by name | loadable by index | by name | streamed | loading
    EXPECT_EQ(Levels(1, "Second"), "2|0|Main|1|1|True|False|0|False");
    // There are two levels, so index 2 is past the end: no progress and not loadable. Progress by
    // name is 1 even for a name that no level has.
    EXPECT_EQ(Levels(2, "Nope"), "2|0|Main|0|1|False|False|0|False");
    EXPECT_EQ(Levels(-1, ""), "2|0|Main|0|1|False|False|0|False");
    // By name, "Second" was not loadable while its file was missing. With "level0" in place it is,
    // and the lookup ignores case.
    WriteFileBytes(m_Folder.File("level0"), "level");
    EXPECT_EQ(Levels(0, "second"), "2|0|Main|1|1|True|True|0|False");

    GetLevelLoadRequest().SetLoadedLevelIndex(1);
    EXPECT_EQ(Levels(0, "Main"), "2|1|Second|1|1|True|False|0|False");
}

// A script's load call only leaves a request: the loaded level stays 0 and the last field,
// loading, turns true.
TEST_F(LevelsTest, LevelChangesGoThroughThePlayersRequests)
{
    WriteFileBytes(m_Folder.File("level0"), "level");
    std::int32_t index = 1;
    Call("Applications", "LoadLevel", {&index});
    EXPECT_EQ(GetLevelLoadRequest().GetRequestedIndex(), 1);
    EXPECT_FALSE(GetLevelLoadRequest().IsRequestAdditive());
    EXPECT_EQ(Levels(0, "Main"), "2|0|Main|1|1|True|False|0|True");

    // The newer request replaces the pending one. The name finds the same level 1 in spite of its
    // case, and only the additive flag changes.
    Call("Applications", "LoadLevelAdditiveByName", {Text("SECOND")});
    EXPECT_EQ(GetLevelLoadRequest().GetRequestedIndex(), 1);
    EXPECT_TRUE(GetLevelLoadRequest().IsRequestAdditive());

    // Made after the requests that succeed, so the two entries checked below come from the two
    // that fail.
    LogRecorder log;
    index = 5;
    Call("Applications", "LoadLevel", {&index});
    EXPECT_TRUE(CallFor<bool>("Applications", "LoadLevelAsyncIsNull", {Text("Missing")}));
    ASSERT_EQ(log.Entries().size(), 2u);
    // rfind with position 0 can match only at the start, so this tests the beginning of the
    // message and leaves its remainder open.
    EXPECT_EQ(log.Entries()[0].message.rfind("Level 5 couldn't be loaded because it is not added", 0), 0u);
    EXPECT_EQ(log.Entries()[1].message, "Level Missing couldn't be loaded because it has not been added to the build "
                                        "settings.\nTo add a level to the build settings use the menu File->Build "
                                        "Settings...");
    // A failed request does not disturb the pending one, which still asks for level 1.
    EXPECT_EQ(GetLevelLoadRequest().GetRequestedIndex(), 1);
}

TEST_F(LevelsTest, ObjectsKeptAcrossLevelLoads)
{
    GameObject* kept = static_cast<GameObject*>(
        CreateObjectOfClass(GameObject::GetClassIDStatic(), 0, nullptr, ObjectCreationMode::Registered));
    Call("Applications", "KeepOnLoad", {GetScriptWrapper(kept)});
    // The kept object is remembered by its instance ID and not by its pointer.
    EXPECT_EQ(GetLevelLoadRequest().GetKeptObjects().count(kept->GetInstanceID()), 1u);
    DestroySingleObject(kept);
}

TEST_F(LevelsTest, VersionsAndIdentity)
{
    EXPECT_EQ(CallFor<std::int32_t>("Applications", "NumericVersion", {Text("2.6.0a1")}), 0x02604001);
    EXPECT_EQ(CallFor<std::int32_t>("Applications", "NumericVersion", {Text("")}), 0);
    // The version this player is, the version the data was built with, the data folder
    // and, without player settings, no web page.
    const std::string identity = CallForString("Applications", "Identity");
    // The first three fields are cut at the bars; the last getline takes everything left, bars
    // included. Two empty fields therefore appear as a single "|".
    std::istringstream parts(identity);
    std::string version, buildVersion, dataPath, rest;
    std::getline(parts, version, '|');
    std::getline(parts, buildVersion, '|');
    std::getline(parts, dataPath, '|');
    std::getline(parts, rest);
    // Only the top byte, the major version, is compared, so any 2.x player passes: 0x02604001
    // masked this way is 0x02000000.
    EXPECT_EQ(CallFor<std::int32_t>("Applications", "NumericVersion", {Text(version)}) & 0xFF000000, 0x02000000)
        << version;
    EXPECT_EQ(buildVersion, std::to_string(VersionStringToNumber("2.5.1f3"))) << identity;
    EXPECT_EQ(dataPath, GetAppDataPath());
    EXPECT_EQ(rest, "|");
}

TEST_F(ServiceBindingsTest, PlayerSettingsAndPacingFromScripts)
{
    EXPECT_FALSE(CallFor<bool>("Applications", "RunInBackground"));
    {
        // The settings exist only inside this block; the same calls after it meet an empty slot.
        SlotManager<PlayerSettings> settings(ManagerContext::kPlayerSettings);
        settings->srcValue = "game.unity3d";
        settings->absoluteURL = "http://example.com/game.html";
        bool value = true;
        Call("Applications", "SetRunInBackground", {&value});
        EXPECT_TRUE(settings->GetRunInBackground());
        EXPECT_TRUE(CallFor<bool>("Applications", "RunInBackground"));
        const std::string identity = CallForString("Applications", "Identity");
        // Only the tail is compared, because the fields before it depend on the player's version
        // and data folder.
        EXPECT_EQ(identity.substr(identity.size() - std::string("|game.unity3d|http://example.com/game.html").size()),
                  "|game.unity3d|http://example.com/game.html");
    }
    // Without player settings the flag cannot be stored and reads false.
    bool value = true;
    Call("Applications", "SetRunInBackground", {&value});
    EXPECT_FALSE(CallFor<bool>("Applications", "RunInBackground"));

    // The frame rate, and the thread priority below, live outside the managers of this test and
    // are put back by hand.
    const int savedRate = GetTargetFrameRate();
    std::int32_t rate = 30;
    // The script sets the value and returns what it then reads, so one call covers both
    // directions.
    EXPECT_EQ(CallFor<std::int32_t>("Applications", "TargetFrameRate", {&rate}), 30);
    EXPECT_EQ(GetTargetFrameRate(), 30);
    SetTargetFrameRate(savedRate);

    const int savedPriority = GetPreloadManager().GetThreadPriority();
    std::int32_t priority = 4;
    EXPECT_EQ(CallFor<std::int32_t>("Applications", "LoadingPriority", {&priority}), 4);
    EXPECT_EQ(GetPreloadManager().GetThreadPriority(), 4);
    GetPreloadManager().SetThreadPriority(savedPriority);

    Call("Applications", "CaptureScreenshot", {Text("Shot \xc3\xa9.png")});
    EXPECT_EQ(GetRequestedScreenshotFileName(), "Shot \xc3\xa9.png");
    // The call above only notes a file name; the empty name takes its place so that the request
    // does not outlast the test.
    RequestScreenshot("");
}

// The line of the test scripts' file that holds the text; -1 when none does.
int ScriptLine(const std::string& text)
{
    std::ifstream file(std::string(MONO_TEST_SOURCE_FOLDER) + "/Assemblies/ServiceScripts.cs");
    std::string line;
    // Lines count from 1, as in the log's file reference. A file that cannot be opened ends the
    // loop at once and gives -1, which makes the search for the line fail.
    for (int number = 1; std::getline(file, line); ++number)
    {
        if (line.find(text) != std::string::npos)
            return number;
    }
    return -1;
}

TEST_F(ServiceBindingsTest, TheLogCallbackSeesEntriesWhileRegistered)
{
    // Held in an optional so that the capture can end before the checks; their failure messages
    // then reach the real output.
    std::optional<CapturedOutput> output(std::in_place);
    // Supplies the script stack trace, from which the warning gets its file and line. The engine's
    // own error has no script on the stack and is recorded with "none".
    SetLogPreprocessCallback(ExtractScriptStackTraceForLog);
    Call("Applications", "StartRecording");
    Call("Applications", "Warn", {Text("careful")});
    ErrorString("from the engine");
    // Threads the script runtime does not know never run the callback.
    std::thread worker([] { LogString("from a worker"); });
    // The worker has to finish before recording stops; otherwise its entry could be missing just
    // because it came too late.
    worker.join();
    const std::string seen = CallForString("Applications", "StopRecording");
    Call("Applications", "Warn", {Text("unseen")});
    // StopRecording returns the collected text again, so an unchanged result shows that "unseen"
    // did not reach the callback.
    const std::string after = CallForString("Applications", "StopRecording");
    SetLogPreprocessCallback(nullptr);
    const std::string printed = output->Text();
    output.reset();
    EXPECT_EQ(seen, "Warning:careful@trace;Error:from the engine@none;");
    EXPECT_EQ(after, seen);
    // The script's warning is reported at the script's own file and line.
    EXPECT_NE(printed.find("(Filename: Assemblies/ServiceScripts.cs Line: " +
                           std::to_string(ScriptLine("Debug.LogWarning(text); }")) + ")"),
              std::string::npos)
        << printed;

    // An exception in the callback stays out of the script that logged.
    Call("Applications", "LogWithThrowingCallback", {Text("thrown at")});
    // The throwing callback is still registered and would otherwise run for every later log entry.
    SetScriptLogCallback(nullptr);
}

class GraphicsInfoTest : public ServiceBindingsTest
{
protected:
    // The device, the capability record and the render texture switch are global, so each goes
    // back to its default. The device is destroyed even after a test that started none.
    void TearDown() override
    {
        DestroyGfxDevice();
        gGraphicsCaps = GraphicsCaps();
        RenderTexture::SetEnabled(true);
    }
};

TEST_F(GraphicsInfoTest, TheCapabilityRecordAnswers)
{
    gGraphicsCaps.rendererString = "Renderer \xc3\xa9";
    gGraphicsCaps.vendorString = "Vendor";
    gGraphicsCaps.fullVersionString = "OpenGL 2.1 [2.1.2]";
    gGraphicsCaps.versionString = "2.1.2";
    // The fraction is cut off, not rounded: scripts read 255.
    gGraphicsCaps.videoMemoryMB = 255.9f;
    gGraphicsCaps.shaderCaps = 20;
    gGraphicsCaps.hasVertexPrograms = true;
    EXPECT_EQ(CallForString("GraphicsInfo", "Describe"), "Renderer \xc3\xa9|Vendor|OpenGL 2.1 [2.1.2]|255|20|True");
}

TEST_F(GraphicsInfoTest, RenderTargetsNeedADeviceRenderTexturesAndTheFeature)
{
    // Everything supported, but no device: no render textures.
    gGraphicsCaps.hasRenderToTexture = true;
    gGraphicsCaps.hasFragmentPrograms = true;
    gGraphicsCaps.hasTextureRect = true;
    gGraphicsCaps.hasRenderToRectTexture = true;
    for (bool& format : gGraphicsCaps.supportsRenderTextureFormat)
        format = true;
    EXPECT_EQ(CallForString("GraphicsInfo", "RenderTargets"), "False|False|False|False|False|False");

    // The null device has none.
    ASSERT_TRUE(StartNullGfxDevice());
    EXPECT_EQ(CallForString("GraphicsInfo", "RenderTargets"), "False|False|False|False|False|False");
    EXPECT_EQ(CallForString("GraphicsInfo", "Describe"), "Null Device|Quarn Technologies|NULL 1.0 [1.0]|64|5|False");

    // Render targets | shadows | image effects | ARGB32 | depth | an unknown format
    gGraphicsCaps.hasRenderToTexture = true;
    gGraphicsCaps.supportsRenderTextureFormat[kRTFormatARGB32] = true;
    EXPECT_EQ(CallForString("GraphicsInfo", "RenderTargets"), "True|False|False|True|False|False");
    gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth] = true;
    // The depth format alone does not give shadows; they appear in the next step, once fragment
    // programs and rectangle textures are there. Image effects wait for rendering to rectangle
    // textures as well.
    EXPECT_EQ(CallForString("GraphicsInfo", "RenderTargets"), "True|False|False|True|True|False");
    gGraphicsCaps.hasFragmentPrograms = true;
    gGraphicsCaps.hasTextureRect = true;
    EXPECT_EQ(CallForString("GraphicsInfo", "RenderTargets"), "True|True|False|True|True|False");
    gGraphicsCaps.hasRenderToRectTexture = true;
    EXPECT_EQ(CallForString("GraphicsInfo", "RenderTargets"), "True|True|True|True|True|False");
    // Switched off, render textures are gone for every answer.
    RenderTexture::SetEnabled(false);
    EXPECT_EQ(CallForString("GraphicsInfo", "RenderTargets"), "False|False|False|False|False|False");
}

// Using the missing profiler does not throw: the script gets False and null, and each of its two
// uses logs one error.
TEST_F(ServiceBindingsTest, TheProfilerIsAbsent)
{
    LogRecorder log;
    EXPECT_EQ(CallForString("Profiling", "Use"), "False|null");
    ASSERT_EQ(log.Entries().size(), 2u);
    for (const LoggedEntry& entry : log.Entries())
    {
        EXPECT_EQ(entry.message, "Profiler is not supported in this build");
        EXPECT_EQ(entry.mode, kLogModeError);
    }
}
} // namespace
