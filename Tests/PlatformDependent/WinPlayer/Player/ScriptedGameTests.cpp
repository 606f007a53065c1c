// The player on a game whose logic is C# scripts: script components written into the
// data folder with the script manager and the scripts they use, and the game's assembly
// compiled by the build. The scripts report through Debug.Log, so the test reads the log.
#include "PlatformDependent/Win/Registry.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Tests/PlatformDependent/WinPlayer/Player/DemoDarkroomLog.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/ScriptedMainData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <regex>

namespace
{
using namespace scripted_game;

// "Director: Update (frame 3)" and the like, in log order.
struct FrameEvent
{
    std::string name;
    int frame;
};

std::vector<FrameEvent> DirectorFrameEvents(const std::string& log)
{
    static const std::regex kEvent(R"(Director: (\w+) \(frame (\d+)\))");
    std::vector<FrameEvent> events;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), kEvent); it != std::sregex_iterator(); ++it)
        events.push_back({(*it)[1].str(), std::stoi((*it)[2].str())});
    return events;
}

// The heading, in degrees about the up axis, of a rotation curve about that axis whose keys
// (time, heading) all have flat slopes, at `time`: each quaternion component eases from key
// to key (3u² - 2u³ of the way at u of the span).
double FlatKeyHeading(const std::vector<std::pair<double, double>>& keys, double time)
{
    constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
    std::size_t next = 1;
    while (next + 1 < keys.size() && keys[next].first <= time)
        ++next;
    const auto& [fromTime, from] = keys[next - 1];
    const auto& [toTime, to] = keys[next];
    const double u = std::clamp((time - fromTime) / (toTime - fromTime), 0.0, 1.0);
    const double eased = u * u * (3.0 - 2.0 * u);
    const double y = std::sin(from * kRadiansPerDegree / 2) * (1 - eased) + std::sin(to * kRadiansPerDegree / 2) * eased;
    const double w = std::cos(from * kRadiansPerDegree / 2) * (1 - eased) + std::cos(to * kRadiansPerDegree / 2) * eased;
    return 2.0 * std::atan2(y, w) / kRadiansPerDegree;
}

int StageOf(const std::string& name)
{
    return name == "FixedUpdate" ? 0 : name == "Update" ? 1 : name == "LateUpdate" ? 2 : -1;
}

// The game of these checks: a director that drives everything, a mover under a parent at
// x = 10, and a receiver with two scripts that answer one message.
Json ScriptedGameData()
{
    ScriptedMainData mainData;
    for (const char* script : {"Director", "Echo", "Helper", "Mover", "Receiver", "ClassLibraryUser", "Watcher", "Eye",
                               "Watched"})
        mainData.AddScript(script);
    const int world = mainData.AddGameObject("World", {}, 0, Position(10, 0, 0));
    mainData.AddGameObject("Mover", {"Mover"}, world);
    mainData.AddGameObject("Receiver", {"Receiver", "Echo"});
    mainData.AddGameObject("Director", {"Director"});
    mainData.AddGameObject("Libraries", {"ClassLibraryUser"});
    mainData.AddGameObject("Watcher", {"Watcher"});
    return Json{{"files", {{"mainData", mainData.ToJson()}}}};
}

void CheckScriptsRunWithoutErrorsAndTheGameQuitsItself(const std::string& log)
{
    for (const char* unwanted : {"Exception", "Script error", "Loading script assembly", "couldn't", "gives up waiting"})
        EXPECT_EQ(log.find(unwanted), std::string::npos) << unwanted << "\n" << log;
    const std::size_t quits = log.find("Director: quits");
    ASSERT_NE(quits, std::string::npos) << log;
    EXPECT_LT(quits, log.find("Director: OnApplicationQuit")) << log;
    EXPECT_LT(log.find("Director: OnApplicationQuit"), log.find("Cleanup player")) << log;
    EXPECT_EQ(CountOccurrences(log, "Director: quits"), 1) << log;
}

void CheckLifeCycleRunsInOrder(const std::string& log)
{
    // Every script wakes before any starts; a script with "OnEnable" wakes as it registers.
    const std::size_t directorAwake = log.find("Director: Awake");
    const std::size_t directorEnable = log.find("Director: OnEnable");
    const std::size_t directorStart = log.find("Director: Start");
    ASSERT_NE(directorStart, std::string::npos) << log;
    EXPECT_LT(directorAwake, directorEnable) << log;
    EXPECT_LT(directorEnable, directorStart) << log;
    EXPECT_LT(log.find("Mover: Awake"), directorStart) << log;
    EXPECT_LT(directorAwake, log.find("Mover: Start")) << log;
    EXPECT_NE(log.find("Mover: Start"), std::string::npos) << log;

    // After "Start": frame by frame, fixed steps, then "Update", then "LateUpdate".
    const std::vector<FrameEvent> events = DirectorFrameEvents(log);
    ASSERT_GE(events.size(), 3u) << log;
    EXPECT_EQ(events[0].name, "Awake");
    EXPECT_EQ(events[1].name, "OnEnable");
    EXPECT_EQ(events[2].name, "Start");
    std::map<std::string, std::vector<int>> framesByEvent;
    for (std::size_t i = 3; i < events.size(); ++i)
    {
        const FrameEvent& event = events[i];
        ASSERT_NE(StageOf(event.name), -1) << event.name << "\n" << log;
        EXPECT_GE(event.frame, events[2].frame) << log;
        framesByEvent[event.name].push_back(event.frame);
        if (i > 3)
        {
            const FrameEvent& previous = events[i - 1];
            const bool inOrder = previous.frame < event.frame ||
                                 (previous.frame == event.frame && StageOf(previous.name) <= StageOf(event.name));
            EXPECT_TRUE(inOrder) << previous.name << " " << previous.frame << " then " << event.name << " "
                                 << event.frame << "\n"
                                 << log;
            EXPECT_FALSE(previous.name == event.name && event.name != "FixedUpdate" && previous.frame == event.frame)
                << log;
        }
    }
    const std::vector<int>& updates = framesByEvent["Update"];
    ASSERT_EQ(updates.size(), 6u) << log;
    EXPECT_EQ(framesByEvent["LateUpdate"], updates) << log;
    for (std::size_t i = 1; i < updates.size(); ++i)
        EXPECT_EQ(updates[i], updates[i - 1] + 1) << log;
    EXPECT_FALSE(framesByEvent["FixedUpdate"].empty()) << log;
}

void CheckCoroutinesAndInvokesResumeWhenDue(const std::string& log)
{
    EXPECT_LT(log.find("Director: Start"), log.find("Director: coroutine begins")) << log;
    EXPECT_NE(log.find("Director: coroutine resumed after 1 frame(s)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Director: coroutine waited long enough: True\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Director: Invoked, late enough: True\n"), std::string::npos) << log;
}

void CheckScriptsFindMoveAndMessageObjects(const std::string& log)
{
    EXPECT_NE(log.find("Director: found Mover and Receiver\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Director: found Nobody: False\n"), std::string::npos) << log;

    // The mover steps one unit a frame under a parent at x = 10.
    static const std::regex kMover(R"(Director: Mover at world x (-?[\d.]+) after (\d+) updates)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, kMover)) << log;
    const int steps = std::stoi(match[2].str());
    EXPECT_GE(steps, 1) << log;
    EXPECT_FLOAT_EQ(std::stof(match[1].str()), 10.0f + static_cast<float>(steps)) << log;
    // Placed at world (1, 2, 3), it sits at (-9, 2, 3) under its parent.
    EXPECT_NE(log.find("Director: Mover moved to local (-9, 2, 3)\n"), std::string::npos) << log;

    // One message reaches both components of the receiver, with its bool.
    const std::size_t answered = log.find("Director: ping answered True by Receiver and True by Echo\n");
    ASSERT_NE(answered, std::string::npos) << log;
    EXPECT_LT(log.find("Receiver: OnPing True\n"), answered) << log;
    EXPECT_LT(log.find("Echo: OnPing True\n"), answered) << log;
    EXPECT_EQ(CountOccurrences(log, "Receiver: OnPing"), 1) << log;
    EXPECT_EQ(CountOccurrences(log, "Echo: OnPing"), 1) << log;
}

void CheckScriptsAddAndDestroyComponents(const std::string& log)
{
    // A component added by a script wakes at once and starts later.
    const std::size_t added = log.find("Director: added a Helper\n");
    ASSERT_NE(added, std::string::npos) << log;
    EXPECT_LT(log.find("Helper: Awake"), added) << log;
    const std::size_t helperStart = log.find("Helper: Start");
    ASSERT_NE(helperStart, std::string::npos) << log;
    EXPECT_GT(helperStart, added) << log;
    EXPECT_LT(helperStart, log.find("Helper: Update")) << log;

    // Destroyed, it is disabled once and updates no more.
    const std::size_t destroying = log.find("Director: destroys the Helper\n");
    const std::size_t disabled = log.find("Helper: OnDisable");
    ASSERT_NE(disabled, std::string::npos) << log;
    EXPECT_LT(destroying, disabled) << log;
    EXPECT_EQ(CountOccurrences(log, "Helper: OnDisable"), 1) << log;
    EXPECT_EQ(log.find("Helper: Update", disabled), std::string::npos) << log;
    EXPECT_NE(log.find("Director: Helper gone: True\n"), std::string::npos) << log;
}

// The render loop's messages to scripts, frame by frame, as two cameras ("Left" renders
// first) turn away from a cube and back: the cube becomes visible and invisible once for
// all cameras, during the cull that first sees it or last loses it, and hears
// "OnWillRenderObject" after each cull that sees it, before that camera's render.
void CheckRenderLoopMessagesComeInOrder(const std::string& log)
{
    auto camera = [](const std::string& frame, const std::string& name, const std::vector<std::string>& cull) {
        std::vector<std::string> lines{frame + name + " OnPreCull"};
        for (const std::string& line : cull)
            lines.push_back(frame + line);
        lines.push_back(frame + name + " OnPreRender");
        lines.push_back(frame + name + " OnPostRender");
        return lines;
    };
    struct Frame
    {
        std::vector<std::string> leftCull;
        std::vector<std::string> rightCull;
    };
    const std::string seenByLeft = "Cube OnWillRenderObject for Left";
    const std::string seenByRight = "Cube OnWillRenderObject for Right";
    const Frame frames[] = {
        {{"Cube OnBecameVisible", seenByLeft}, {seenByRight}},  // both see it
        {{seenByLeft}, {}},                                      // Right turned away: still visible
        {{"Cube OnBecameInvisible"}, {}},                        // Left too: invisible to all
        {{}, {"Cube OnBecameVisible", seenByRight}},            // Right turned back
        {{seenByLeft}, {seenByRight}},                           // both again: no new visibility
    };
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < std::size(frames); ++i)
    {
        const std::string frame = std::to_string(i) + " ";
        for (const auto& lines : {camera(frame, "Left", frames[i].leftCull), camera(frame, "Right", frames[i].rightCull)})
            expected.insert(expected.end(), lines.begin(), lines.end());
    }
    static const std::regex kWatch(R"(Watch: ([^\n]*)\n)");
    std::vector<std::string> logged;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), kWatch); it != std::sregex_iterator(); ++it)
        logged.push_back((*it)[1].str());
    EXPECT_EQ(logged, expected) << log;
}

// One run of the player (each starts Mono, which takes seconds) serves every check.
TEST(ScriptedGame, RunsScriptComponentsThroughTheirLifeCycleAndQuitsItself)
{
    RegisterAllClasses();
    PlayerTestGame game("Scripted");
    std::string error;
    ASSERT_TRUE(game.WriteData(ScriptedGameData(), error)) << error;
    InstallTestScripts(game);

    PlayerProcess player(game.ExecutablePath(), {"-batchmode"});
    ASSERT_TRUE(player.Started());
    const bool ended = player.WaitForExit(kScriptedGameRunLimit);
    const std::string log = ReadFileText(game.LogPath());
    ASSERT_TRUE(ended) << log << player.Output() << player.Errors();
    ASSERT_TRUE(player.Exited()) << "signal " << player.TerminatingSignal() << "\n" << log;
    EXPECT_EQ(player.ExitCode(), 0) << log << player.Errors();
    const std::string unwanted = "Waiting on threads to park";
    EXPECT_EQ(log.find(unwanted), std::string::npos) << log;
    EXPECT_EQ((player.Output() + player.Errors()).find(unwanted), std::string::npos) << player.Errors();

    {
        SCOPED_TRACE("ScriptsRunWithoutErrorsAndTheGameQuitsItself");
        CheckScriptsRunWithoutErrorsAndTheGameQuitsItself(log);
    }
    {
        SCOPED_TRACE("LifeCycleRunsInOrder");
        CheckLifeCycleRunsInOrder(log);
    }
    {
        SCOPED_TRACE("CoroutinesAndInvokesResumeWhenDue");
        CheckCoroutinesAndInvokesResumeWhenDue(log);
    }
    {
        SCOPED_TRACE("ScriptsFindMoveAndMessageObjects");
        CheckScriptsFindMoveAndMessageObjects(log);
    }
    {
        SCOPED_TRACE("ScriptsAddAndDestroyComponents");
        CheckScriptsAddAndDestroyComponents(log);
    }
    {
        SCOPED_TRACE("RenderLoopMessagesComeInOrder");
        CheckRenderLoopMessagesComeInOrder(log);
    }
    {
        SCOPED_TRACE("ScriptsUseTheClassLibrariesOfTheirCompiler");
        EXPECT_EQ(log.find("Failed loading references"), std::string::npos) << log;
        EXPECT_NE(log.find("ClassLibraryUser: 3 distinct names, sum 12, stopwatch ran True"), std::string::npos)
            << log;
    }
}

// Points the player's preferences at a folder of the test while it exists.
class PreferenceFolder
{
public:
    explicit PreferenceFolder(const std::string& folder)
    {
        if (const char* previous = std::getenv("XDG_CONFIG_HOME"))
            m_Previous = previous;
        m_HadPrevious = std::getenv("XDG_CONFIG_HOME") != nullptr;
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~PreferenceFolder()
    {
        if (m_HadPrevious)
            setenv("XDG_CONFIG_HOME", m_Previous.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

private:
    std::string m_Previous;
    bool m_HadPrevious = false;
};

// The demo game, as the build writes it: its scripts change to the finale level after
// about five seconds and end the game there, so running it needs no time bound of its own.
// It runs without a sound device (the wave-file output without a file cannot open), as on
// a machine without one: the sound plays to nothing, silently.
// The demo's yard of machines against the values physics gives them.
void ExpectMechanicsAsComputed(const std::string& output)
{
    constexpr float kGravity = 9.81f;
    constexpr float kStep = 0.02f;
    constexpr float kPi = 3.14159265f;
    std::smatch match;
    // A 3 kg body on a joint that breaks at 10 N: its first step needs 29.43 N, and the
    // breaking impulse is that force over the step.
    static const std::regex kBreak(R"(Mechanic: the hook's joint broke in fixed step (\d+) with impulse ([0-9.]+)\n)");
    ASSERT_TRUE(std::regex_search(output, match, kBreak)) << output;
    EXPECT_EQ(match[1].str(), "1") << output;
    EXPECT_NEAR(std::stof(match[2].str()), 3.0f * kGravity * kStep, 0.1f * 3.0f * kGravity * kStep) << output;
    EXPECT_NE(output.find("Mechanic: the hook's joint is gone: True\n"), std::string::npos) << output;
    // A ball of radius 0.1 a metre below its hinge: T = 2π √(I / (m g d)), I = m (d² + 2/5 r²).
    static const std::regex kPeriod(R"(Mechanic: the pendulum swings with a period of ([0-9.]+) s\n)");
    ASSERT_TRUE(std::regex_search(output, match, kPeriod)) << output;
    const float period = 2.0f * kPi * std::sqrt((1.0f + 0.4f * 0.1f * 0.1f) / kGravity);
    EXPECT_NEAR(std::stof(match[1].str()), period, 0.02f * period) << output;
    // Step offset 0.3 and slope limit 45: the low step and the 27-degree ramp are climbed,
    // the 0.4 step is not.
    struct Walk
    {
        const char* goal;
        float rise;
    };
    for (const Walk& walk : {Walk{"the 0.25 step", 0.25f}, Walk{"the 0.4 step", 0.0f}, Walk{"the ramp", 0.5f}})
    {
        const std::regex rose(std::string("Mechanic: the walker at ") + walk.goal + R"( rose (-?[0-9.]+) and)");
        ASSERT_TRUE(std::regex_search(output, match, rose)) << walk.goal << "\n" << output;
        EXPECT_NEAR(std::stof(match[1].str()), walk.rise, 0.02f) << walk.goal << "\n" << output;
    }
    // A freely rolling wheel of radius 0.4 turns at 60 v / (2π r) per minute.
    static const std::regex kCoast(
        R"(Mechanic: the cart coasts at ([0-9.]+) m/s; its front wheel turns at ([0-9.]+) rpm\n)");
    ASSERT_TRUE(std::regex_search(output, match, kCoast)) << output;
    const float speed = std::stof(match[1].str());
    const float rpm = 60.0f * speed / (2.0f * kPi * 0.4f);
    EXPECT_GT(speed, 1.0f) << output;
    EXPECT_NEAR(std::stof(match[2].str()), rpm, 0.02f * rpm) << output;
}

// The demo's cameras, lights and render settings as its level stores them, and the point
// each camera is aimed at (the world origin) in the middle of its pixel rect, at its
// distance from the camera.
void ExpectCamerasAndLightsAsStored(const std::string& output)
{
    for (const char* expected :
         {"Cinematographer: fog True density 0.02 colour (0.60, 0.65, 0.75), ambient (0.25, 0.25, 0.30), skybox Sky\n",
          "Cinematographer: 2 cameras; sun Directional (1.00, 0.95, 0.80), lamp Point (0.40, 1.00, 0.40) range 10.00\n",
          "Cinematographer: corner view (0.70, 0.70, 0.30, 0.30) at depth 1.00 over the main view at depth 0.00\n",
          // The monitor's camera draws off screen, so the on-screen cameras above are two.
          "Cinematographer: monitor camera at depth -1.00 draws into Monitor Picture (256x256)\n",
          "Cinematographer: fog now False; sun (1.00, 0.50, 0.25), lamp (0.00, 0.00, 1.00)\n"})
        EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
    static const std::regex kAim(R"(Cinematographer: the (\w+) camera's pixel rect \((-?[0-9.]+), (-?[0-9.]+), ([0-9.]+), )"
                                 R"(([0-9.]+)\) shows the ground's centre at \((-?[0-9.]+), (-?[0-9.]+)\) ([0-9.]+) ahead\n)");
    // The main camera sits at (0, 3, -12), the corner camera circles at height 4 and radius 8.
    const std::map<std::string, float> distances{{"main", std::sqrt(9.0f + 144.0f)}, {"corner", std::sqrt(16.0f + 64.0f)}};
    std::map<std::string, int> reports;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), kAim); it != std::sregex_iterator(); ++it)
    {
        const std::smatch& match = *it;
        const std::string name = match[1].str();
        ASSERT_EQ(distances.count(name), 1u) << match.str();
        ++reports[name];
        // Screen points are counted on the pixel rect rounded to whole pixels.
        const float x = std::round(std::stof(match[2].str()));
        const float y = std::round(std::stof(match[3].str()));
        const float width = std::round(std::stof(match[4].str()));
        const float height = std::round(std::stof(match[5].str()));
        EXPECT_GT(width, 0.0f) << match.str();
        EXPECT_GT(height, 0.0f) << match.str();
        EXPECT_NEAR(std::stof(match[6].str()), x + width / 2, 0.02f) << match.str();
        EXPECT_NEAR(std::stof(match[7].str()), y + height / 2, 0.02f) << match.str();
        EXPECT_NEAR(std::stof(match[8].str()), distances.at(name), 0.02f) << match.str();
    }
    EXPECT_EQ(reports["main"], 1) << output;
    EXPECT_EQ(reports["corner"], 2) << output;
}

TEST(ScriptedGame, DemoGameQuitsItselfAfterItsScriptsRan)
{
    const ScopedEnvironmentVariable drivers("ALSOFT_DRIVERS", "wave");
    const ScopedEnvironmentVariable config("ALSOFT_CONF", "/dev/null");
    PlayerTestGame game("Demo");
    std::string error;
    ASSERT_TRUE(game.LinkDataEntries(DEMO_DATA_FOLDER, error)) << error;
    // The demo counts its runs in its preferences: this is its fifth.
    PreferenceFolder preferences(game.Folder() + "/config");
    {
        RegistryStore store;
        store.Open("Quarn", "Quarn Demo", kRegistryWrite);
        store.SetDword("demo runs", 4);
        ASSERT_TRUE(store.Flush());
    }

    PlayerProcess player(game.ExecutablePath(), {"-batchmode", "-nolog"});
    ASSERT_TRUE(player.Started());
    const bool ended = player.WaitForExit(kScriptedGameRunLimit);
    const std::string output = player.Output();
    ASSERT_TRUE(ended) << output << player.Errors();
    ASSERT_TRUE(player.Exited()) << "signal " << player.TerminatingSignal() << "\n" << output;
    EXPECT_EQ(player.ExitCode(), 0) << output << player.Errors();

    EXPECT_EQ(output.find("Exception"), std::string::npos) << output;
    EXPECT_NE(output.find("Director: welcome back, run 5\n"), std::string::npos) << output;
    {
        RegistryStore store;
        std::uint32_t runs = 0;
        EXPECT_TRUE(store.Open("Quarn", "Quarn Demo", kRegistryRead) && store.GetDword("demo runs", runs));
        EXPECT_EQ(runs, 5u);
    }
    // The scene's field values reach the scripts.
    for (const char* expected :
         {"Director: awake; 5 visits to the tower, then the finale\n",
          "Director: found Tower at height 5 and Ground 20 units wide\n",
          "Tower: turning at 45 degrees a second, painted red\n", "Tower: 3 waypoints: (0, 5, 0) (4, 5, 0) (4, 5, 4)\n",
          "Tower: 3 laps clockwise, motto \"ever onward\"\n", "Tower: my counter sits on World\n",
          "Tower: clip TowerSway lasts 2 s at 30 frames a second, wrap mode Loop\n",
          // Stored compressed: its last key, at 2.29 s, is kept in whole hundredths, truncated.
          "Tower: clip TowerTurn lasts 2.28 s at 30 frames a second, wrap mode Loop\n",
          // Immediate-mode drawing after the frame goes to the null device in batch mode.
          "QuadPainter: painting 5 quads after every frame\n",
          // The crate is stored compressed; the roof is built by the script.
          "Workshop: crate Crate has 24 vertices and 12 triangles, bounds centre (0, 0, 0) size (2, 2, 2)\n",
          "Workshop: roof has 6 vertices and 4 triangles, bounds centre (0, 0.5, 2) size (2, 1, 4), ridge normal "
          "(0, 1, 0)\n",
          // The movie, read from its stored bytes, plays with its sound's clip and loops on.
          "MovieScreen: playing DemoMovie (160x120, ready: True, playing: True, sound: DemoMovieSound)\n",
          "MovieScreen: loop 1 begins, playing: True\n",
          // Shaders by name through the script mapper (one by its old name), the stored
          // materials' values, queues and passes, the level of detail, a material from text.
          "Glazier: found Demo/Glass (supported: True), Demo/Frosted, and Transparent/Diffuse by its old name "
          "Alpha/Diffuse\n",
          "Glazier: Glass uses Demo/Glass in queue 3001 with 1 pass, glow 0.5, tint (0.5, 0.8, 1, 0.5)\n",
          "Glazier: glow now 0.75, sparkle 3\n", "Glazier: Frosted has 2 passes in queue 3001, glow 0.5\n",
          "Glazier: at level of detail 100 Frosted is in queue 3000\n",
          "Glazier: Frosted now uses Transparent/Diffuse and keeps queue 2500\n",
          "Glazier: made a material from shader text (supported: True) in queue 2000 with 1 pass\n",
          // Materials on built-in shaders, stored by their file IDs in the built-in resource
          // file, and one whose shader the scene names, found by that name; each shader
          // object's name as the file stores it.
          "Showroom: Showroom Bumped Specular uses Bumped Specular (supported: True)\n",
          "Showroom: Showroom Reflective uses Reflective/Diffuse (supported: True)\n",
          "Showroom: Showroom Transparent uses Transparent/Diffuse (supported: True)\n",
          "Showroom: Showroom Cut-out uses Transparent/Cutout/Diffuse (supported: True)\n",
          "Showroom: Showroom Self-Illumin uses Self-Illumin/Diffuse (supported: True)\n"})
        EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
    for (const char* expected : demo_darkroom::kLogLines)
        EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
    EXPECT_NE(output.find("Counter: after 1 s, "), std::string::npos) << output;
    // The director visits once a second. The tower's animation sways it 30 degrees by the
    // first visit (a key at 1 s); the second visit cross-fades to the turning clip, whose
    // event at 1.5 s, where its key faces 90 degrees, the tower reports. Each report gives
    // how far its clip had played by the game's clock, and the heading is the clip's at that
    // time: a loaded machine that runs long frames moves the visits off the keys, not the
    // pose off the clock.
    static const std::vector<std::pair<double, double>> kSwayKeys = {{0.0, 0.0}, {1.0, 30.0}, {2.0, 0.0}};
    static const std::vector<std::pair<double, double>> kTurnKeys = {{0.0, 0.0}, {1.5, 90.0}, {2.28, 180.0}};
    static const std::regex kVisit(
        R"(Tower: the director \(second (\d)\) finds me facing (\d+) degrees, TowerSway at ([0-9.]+) s\n)");
    std::vector<int> headings;
    std::vector<double> swayTimes;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), kVisit); it != std::sregex_iterator(); ++it)
    {
        EXPECT_EQ(std::stoi((*it)[1].str()), static_cast<int>(headings.size()) + 1) << output;
        headings.push_back(std::stoi((*it)[2].str()));
        swayTimes.push_back(std::stod((*it)[3].str()));
    }
    ASSERT_EQ(headings.size(), 5u) << output;
    // The first visit comes once a second of the game's clock has passed, with the pose of
    // a frame at most before or after it.
    EXPECT_NEAR(swayTimes[0], 1.0, TimeManager::kMaximumFrameStep) << output;
    EXPECT_NEAR(headings[0], FlatKeyHeading(kSwayKeys, swayTimes[0]), 3) << output;
    static const std::regex kTurnEvent(
        R"(Tower: turn event halfway, facing (\d+) degrees at height 5, TowerTurn at ([0-9.]+) s\n)");
    std::smatch turnEvent;
    ASSERT_TRUE(std::regex_search(output, turnEvent, kTurnEvent)) << output;
    EXPECT_NEAR(std::stoi(turnEvent[1].str()), FlatKeyHeading(kTurnKeys, std::stod(turnEvent[2].str())), 5) << output;
    EXPECT_LT(output.find("Tower: the director (second 2)"), static_cast<std::size_t>(turnEvent.position(0))) << output;
    EXPECT_EQ(output.find("Tower: turn event", turnEvent.position(0) + 1), std::string::npos) << output;
    // The crate's centre starts 2.5 above the ground's top, its bottom 2 above. The step
    // that first carries it 2 down (semi-implicit Euler: g dt² n(n+1)/2) leaves it touching,
    // which the next step's collision detection reports, or the step itself when the
    // shapes' margins meet first. It then rests half its size above the ground's top at 0.5,
    // within the skin width.
    EXPECT_NE(output.find("Physicist: the ground is 2.50 below the crate's centre, on Ground\n"), std::string::npos)
        << output;
    static const std::regex kLanding(R"(Physicist: the crate landed on Ground in fixed step (\d+)\n)");
    static const std::regex kRest(R"(Physicist: a second later the crate rests with its centre at height ([0-9.]+)\n)");
    std::smatch landing;
    std::smatch rest;
    ASSERT_TRUE(std::regex_search(output, landing, kLanding)) << output;
    ASSERT_TRUE(std::regex_search(output, rest, kRest)) << output;
    constexpr float kGravity = 9.81f;
    constexpr float kStep = 0.02f;
    int fallSteps = 1;
    while (kGravity * kStep * kStep * fallSteps * (fallSteps + 1) / 2 < 2.0f)
        ++fallSteps;
    const int landedStep = std::stoi(landing[1].str());
    EXPECT_GE(landedStep, fallSteps) << output;
    EXPECT_LE(landedStep, fallSteps + 1) << output;
    EXPECT_NEAR(std::stof(rest[1].str()), 1.0f, 0.01f + 0.005f) << output;
    ExpectMechanicsAsComputed(output);
    ExpectCamerasAndLightsAsStored(output);
    // Then the finale level replaces the scene and ends the game.
    const std::size_t timeUp = output.find("Director: time is up");
    ASSERT_NE(timeUp, std::string::npos) << output;
    const std::size_t finale = output.find("Finale: level 1 (Finale) of 3; the director is gone: True\n");
    ASSERT_NE(finale, std::string::npos) << output;
    EXPECT_LT(timeUp, finale) << output;
    EXPECT_EQ(output.find("Tower: ", finale), std::string::npos) << output;
    EXPECT_LT(finale, output.find("Finale: quitting\n")) << output;
    EXPECT_LT(output.find("Finale: quitting\n"), output.find("Finale: goodbye\n")) << output;
    EXPECT_LT(output.find("Finale: goodbye\n"), output.find("Cleanup player")) << output;
    // The script runtime shuts down without waiting out its threads.
    const std::string errors = player.Errors();
    EXPECT_EQ((output + errors).find("Waiting on threads to park"), std::string::npos) << output << errors;
    // The sound played to nothing: its clip loaded, time ran on, and neither the audio
    // library nor ALSA said a word.
    EXPECT_NE(output.find("Singer: circling (0, 0, 3) at radius 6 every 2 s, singing Tone (44100 Hz, 1 s, looping: "
                          "True)\n"),
              std::string::npos)
        << output;
    for (const char* foreign : {"AL lib", "ALSA", "alsa", "OpenAL"})
        EXPECT_EQ((output + errors).find(foreign), std::string::npos) << foreign << "\n" << output << errors;
}
} // namespace
