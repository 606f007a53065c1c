/*
 * Runs the player executable as a child process on small generated games and judges it by its log,
 * its terminal output and the way it ends. A test describes the game's serialized files as JSON,
 * with probe objects that write a line per event and can act at a chosen frame; the game helper
 * writes these files and links the script runtime, and only then is the process started. The tests
 * mostly wait for a log text before they send a signal, so the steps follow the player's progress
 * and not a clock. Environment variables are set before the start because the child inherits them.
 */
#include "Runtime/BaseClasses/BaseObject.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestProbe.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace
{
using std::chrono::seconds;

// Mono's start under the sanitizers takes seconds; these only bound a hang.
constexpr seconds kStartLimit(60);
// Bounds the waits that do not include a full start: steps of a player already running, a second
// instance, and the start that ends at the missing data folder.
constexpr seconds kStepLimit(30);

// Managers lead "mainData" at path ID = slot + 1; scene objects follow from here.
constexpr int kFirstScenePathID = 100;

// The objects of one serialized file, in path ID order.
class FileDescription
{
public:
    // The start value keeps scene objects clear of the managers: the highest slot used here is 13,
    // path ID 14, well below 100. Each file counts for itself, so level files begin at 100 too.
    explicit FileDescription(int firstPathID = kFirstScenePathID) : m_NextPathID(firstPathID) {}

    // Does not touch the running path ID, since a manager's ID follows from its slot: slot 0 gives
    // 1, slot 11 gives 12. To keep the list in path ID order, add managers by rising slot and
    // before the first game object.
    void AddManager(int slot, const char* className, Json values = Json::object())
    {
        m_Objects.push_back({{"pathID", slot + 1}, {"class", className}, {"values", std::move(values)}});
    }

    // A game object with its transform and one probe per entry of `probes`.
    void AddGameObject(const std::string& name, const std::vector<Json>& probes)
    {
        // The IDs are taken before any object is written, because the game object and its
        // components point at each other. A first object with one probe gets 100, its transform
        // 101 and the probe 102; the next object starts at 103.
        const int gameObject = m_NextPathID++;
        const int transform = m_NextPathID++;
        Json components = Json::array();
        // Each component entry pairs a class ID with a pointer, as the probes' entries below do
        // with their own class ID; 4 is the transform's.
        components.push_back({{"first", 4}, {"second", Pointer(transform)}});
        // Probes are held back here until the game object and transform are in the list; pushed at
        // once, they would come before objects with lower path IDs.
        std::vector<Json> probeObjects;
        for (const Json& values : probes)
        {
            const int probe = m_NextPathID++;
            components.push_back({{"first", PlayerTestProbe::kClassID}, {"second", Pointer(probe)}});
            // The caller's values are const, so a copy takes the pointer back to the game object.
            Json probeValues = values;
            probeValues["m_GameObject"] = Pointer(gameObject);
            probeObjects.push_back({{"pathID", probe}, {"class", "PlayerTestProbe"}, {"values", probeValues}});
        }
        m_Objects.push_back({{"pathID", gameObject},
                             {"class", "GameObject"},
                             {"values", {{"m_Component", {{"Array", components}}}, {"m_Name", name}, {"m_IsActive", 1}}}});
        m_Objects.push_back(
            {{"pathID", transform}, {"class", "Transform"}, {"values", {{"m_GameObject", Pointer(gameObject)}}}});
        for (Json& probe : probeObjects)
            m_Objects.push_back(std::move(probe));
    }

    Json ToJson() const { return Json{{"objects", m_Objects}}; }

private:
    int m_NextPathID;
    // Starts as an array so that a description without objects still gives an empty list and not a
    // null value.
    Json m_Objects = Json::array();
};

// A probe with only a label takes no action of its own; the label is what its log lines are found
// by, as in "probe Dropped frame 3 level 0".
Json Probe(const std::string& label)
{
    return Json{{"m_Label", label}};
}

// Both the level name and the level index are written whatever the action is, so a caller fills
// the one its action reads and leaves the other at its default. For example, loading by index
// passes "" and 1.
Json ActingProbe(const std::string& label, int frame, PlayerTestProbe::Action action, const std::string& levelName = "",
                 int levelIndex = 0)
{
    Json probe = Probe(label);
    probe["m_ActionFrame"] = frame;
    probe["m_Action"] = static_cast<int>(action);
    probe["m_LevelName"] = levelName;
    probe["m_LevelIndex"] = levelIndex;
    return probe;
}

// "mainData" with the managers the start-up preloads and the given first scene.
void AddGlobalManagers(FileDescription& mainData, const std::vector<std::string>& levels)
{
    // The slots must match the ones the player preloads: with slot 1 left out, the start fails and
    // names InputManager at path ID 2.
    mainData.AddManager(0, "PlayerSettings", {{"companyName", "Quarn Tests"}, {"productName", "Player Test"}});
    mainData.AddManager(1, "InputManager");
    mainData.AddManager(6, "RenderManager");
    // A level's position in this list is its index in the build; entry 0 is the scene stored in
    // "mainData" itself.
    mainData.AddManager(11, "BuildSettings", {{"levels", {{"Array", levels}}}, {"m_Version", "1.6.0"}});
    mainData.AddManager(13, "QualitySettings");
}

class PlayerEndToEnd : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, in the test process, because the game data is
    // written here and not by the player.
    static void SetUpTestSuite()
    {
        // The writer serializes through the engine's own classes, the probe's among them.
        LinkPlayerTestProbe();
        RegisterAllClasses();
    }

    // The first level keeps "Keeper" (which also cancels the first quit) and changes to
    // level 1 at its third frame; level 1 ("Second") asks for two levels the build lacks,
    // then loads "THIRD" through the loading thread; level 2 adds level 3 ("Extra").
    static Json LevelsGame()
    {
        FileDescription mainData(kFirstScenePathID);
        AddGlobalManagers(mainData, {"Assets/Scenes/First.scene", "Assets/Scenes/Second.scene",
                                     "Assets/Scenes/third.scene", "Assets/Scenes/Extra.scene"});
        // At frame 3 this probe leaves level 0 for level 1. One cancelled quit is enough for the
        // test: the first signal is refused and the second goes through.
        Json keeper = ActingProbe("Keeper", 3, PlayerTestProbe::kLoadLevelByIndex, "", 1);
        keeper["m_KeepOnLoad"] = true;
        keeper["m_CancelQuits"] = 1;
        mainData.AddGameObject("Keeper", {keeper});
        mainData.AddGameObject("Dropped", {Probe("Dropped")});

        // All three probes sit on one game object. The two that ask for missing levels act at
        // frame 1, before the real change at frame 3 removes them. "THIRD" has to find
        // "Assets/Scenes/third.scene", so the name is matched without folder, extension or case;
        // index 9 lies outside the four levels 0 to 3.
        FileDescription second;
        second.AddGameObject("Second", {ActingProbe("Second", 3, PlayerTestProbe::kLoadLevelAsyncByName, "THIRD"),
                                        ActingProbe("", 1, PlayerTestProbe::kLoadLevelByName, "Nowhere"),
                                        ActingProbe("", 1, PlayerTestProbe::kLoadLevelByIndex, "", 9)});
        FileDescription third;
        // The additive load waits for frame 2, so the third level has already run a frame by
        // itself when "Extra" joins it.
        third.AddGameObject("Third",
                            {Probe("Third"), ActingProbe("", 2, PlayerTestProbe::kLoadLevelAdditiveByName, "Extra")});
        FileDescription extra;
        extra.AddGameObject("Extra", {Probe("Extra")});

        // File names run one behind the level indices because level 0 is in "mainData": level 1 is
        // the file "level0", level 2 is "level1" and level 3 is "level2".
        return Json{{"files",
                     {{"mainData", mainData.ToJson()},
                      {"level0", second.ToJson()},
                      {"level1", third.ToJson()},
                      {"level2", extra.ToJson()}}}};
    }
};

// Follows one run through its whole life: the chain of level loads, a refused second instance, a
// cancelled quit and a real one. The log is read in full only after the process has ended, so the
// checks on missing lines cover the complete run.
TEST_F(PlayerEndToEnd, RunsFramesChangesLevelsAndQuitsOnSignals)
{
    PlayerTestGame game("Levels");
    std::string error;
    ASSERT_TRUE(game.WriteData(LevelsGame(), error)) << error;
    game.LinkScriptRuntime();

    PlayerProcess player(game.ExecutablePath(), {"-batchmode", "-single-instance"});
    ASSERT_TRUE(player.Started());
    const std::string log = game.LogPath();
    // This line comes last in the chain of loads, so once it is there every level change has
    // happened. It still says level 2, since the additive load keeps the current index.
    ASSERT_TRUE(player.WaitForFileText(log, "probe Extra frame 2 level 2\n", kStartLimit))
        << ReadFileText(log) << player.Output() << player.Errors();

    // A second start with "-single-instance" finds this one running, in batch mode too, and
    // ends at once without touching the log.
    {
        PlayerProcess second(game.ExecutablePath(), {"-batchmode", "-single-instance"});
        ASSERT_TRUE(second.WaitForExit(kStepLimit));
        EXPECT_TRUE(second.Exited()) << "signal " << second.TerminatingSignal();
        EXPECT_EQ(second.ExitCode(), 0);
        // Ending with code 0 is not enough, as a full run would do that too; the missing line
        // shows that the second process stopped before engine start-up.
        EXPECT_EQ(second.Output().find("Player: init engine"), std::string::npos) << second.Output();
    }

    // The first quit is cancelled by a script: the player goes on running frames.
    player.Signal(SIGTERM);
    ASSERT_TRUE(player.WaitForFileText(log, "probe Keeper cancelled the quit\n", kStepLimit)) << ReadFileText(log);
    // A snapshot taken once the cancel is logged; the frame count and the check that no clean-up
    // began both refer to this moment.
    const std::string atCancel = ReadFileText(log);
    // Frames are numbered from 1 with one line each, so the count is also the last frame number.
    // With 7 lines in the snapshot the wait is for frame 9, which cannot be the frame that was
    // under way when the snapshot was taken.
    const int thirdFrames = CountOccurrences(atCancel, "probe Third frame ");
    ASSERT_TRUE(player.WaitForFileText(log, "probe Third frame " + std::to_string(thirdFrames + 2) + " level 2\n",
                                       kStepLimit))
        << ReadFileText(log);
    EXPECT_EQ(CountOccurrences(atCancel, "Cleanup player"), 0);

    // SIGINT quits like SIGTERM.
    player.Signal(SIGINT);
    // The only cancel is used up by now, so this signal has to end the process.
    ASSERT_TRUE(player.WaitForExit(kStepLimit)) << ReadFileText(log);
    EXPECT_TRUE(player.Exited()) << "signal " << player.TerminatingSignal();
    EXPECT_EQ(player.ExitCode(), 0) << ReadFileText(log) << player.Errors();

    const std::string text = ReadFileText(log);
    // Position 0, not just presence: nothing may be written to the log before this line.
    EXPECT_EQ(text.find("Player: init engine\n"), 0u) << text;
    // Only presence is checked here, not order. "Keeper" goes on to frame 4 in level 1 while
    // "Second" starts at frame 1, which shows that a kept object keeps its own count.
    for (const char* expected : {"probe Keeper frame 1 level 0\n", "probe Dropped frame 3 level 0\n",
                                 "probe Keeper OnLevelWasLoaded 1\n", "probe Second OnLevelWasLoaded 1\n",
                                 "probe Keeper frame 4 level 1\n", "probe Second frame 1 level 1\n",
                                 "probe Keeper OnLevelWasLoaded 2\n", "probe Third OnLevelWasLoaded 2\n",
                                 "probe Third frame 1 level 2\n", "probe Third frame 3 level 2\n",
                                 "probe Extra frame 1 level 2\n", "probe Keeper OnApplicationQuit\n",
                                 "probe Third OnApplicationQuit\n", "Cleanup player\n"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // Objects not kept are gone with their level.
    EXPECT_EQ(text.find("probe Dropped frame 4"), std::string::npos) << text;
    // The old level's objects have to be destroyed before the message goes out, or "Dropped" would
    // still receive it.
    EXPECT_EQ(text.find("probe Dropped OnLevelWasLoaded"), std::string::npos) << text;
    // Once for the quit that was cancelled and once for the one that ended the run.
    EXPECT_EQ(CountOccurrences(text, "probe Keeper OnApplicationQuit\n"), 2) << text;
    // The additive load adds objects only: no level message, no level index, no loss.
    EXPECT_EQ(CountOccurrences(text, "OnLevelWasLoaded 3"), 0) << text;
    EXPECT_EQ(text.find("probe Extra OnLevelWasLoaded"), std::string::npos) << text;
    // Two messages for levels 1 and 2; a third would mean that the additive load had sent one as
    // well.
    EXPECT_EQ(CountOccurrences(text, "probe Keeper OnLevelWasLoaded"), 2) << text;
    EXPECT_NE(text.find("probe Extra OnApplicationQuit\n"), std::string::npos) << text;
    // The message must arrive before the first frame in the new level. If the first text were
    // missing, its position would be the largest value and the check would fail.
    EXPECT_LT(text.find("probe Keeper OnLevelWasLoaded 1\n"), text.find("probe Keeper frame 4 level 1\n")) << text;

    EXPECT_NE(text.find("Level Nowhere couldn't be loaded because it is not added to the build settings.\nTo add a "
                        "level to the build settings use the menu File->Build Settings..."),
              std::string::npos)
        << text;
    // The same refusal for a request by index, with the number in place of the name.
    EXPECT_NE(text.find("Level 9 couldn't be loaded because it is not added to the build settings.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Runtime\\Misc\\Player Line: 243"), std::string::npos) << text;
    EXPECT_NE(text.find("Runtime\\Misc\\Player Line: 184"), std::string::npos) << text;
}

// The quit comes from a script here and not from a signal. Without a log file the probe's lines
// are expected on standard output, which is read once the process has ended.
TEST_F(PlayerEndToEnd, AScriptQuitEndsTheRunWithoutLogFile)
{
    FileDescription mainData;
    AddGlobalManagers(mainData, {"Assets/Only.scene"});
    mainData.AddGameObject("Quitter", {ActingProbe("Quitter", 4, PlayerTestProbe::kRequestQuit)});
    PlayerTestGame game("Quits");
    std::string error;
    ASSERT_TRUE(game.WriteData(Json{{"files", {{"mainData", mainData.ToJson()}}}}, error)) << error;
    game.LinkScriptRuntime();
    {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the player starts. Finding it unchanged at the end shows that the file was neither
        // emptied nor appended to.
        std::ofstream(game.LogPath()) << "the last run's log\n";
    }

    PlayerProcess player(game.ExecutablePath(), {"-batchmode", "-NoLog"});
    ASSERT_TRUE(player.WaitForExit(kStartLimit)) << player.Output() << player.Errors();
    EXPECT_EQ(player.ExitCode(), 0) << player.Output() << player.Errors();
    const std::string output = player.Output();
    EXPECT_NE(output.find("probe Quitter frame 4 level 0\n"), std::string::npos) << output;
    // The run must end with the frame that asked for it: frame 4 is there, frame 5 is not.
    EXPECT_EQ(output.find("probe Quitter frame 5"), std::string::npos) << output;
    EXPECT_NE(output.find("probe Quitter OnApplicationQuit\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Cleanup player\n"), std::string::npos) << output;
    EXPECT_EQ(ReadFileText(game.LogPath()), "the last run's log\n");
}

// The process has to die by the signal itself and not by an exit code, and still leave exactly one
// report folder beside the executable.
TEST_F(PlayerEndToEnd, ACrashWhileScriptsRunLeavesAReportWithTheLog)
{
    FileDescription mainData;
    AddGlobalManagers(mainData, {"Assets/Only.scene"});
    mainData.AddGameObject("Crasher", {ActingProbe("Crasher", 2, PlayerTestProbe::kCrash)});
    PlayerTestGame game("Crashes");
    std::string error;
    ASSERT_TRUE(game.WriteData(Json{{"files", {{"mainData", mainData.ToJson()}}}}, error)) << error;
    game.LinkScriptRuntime();

    PlayerProcess player(game.ExecutablePath(), {"-batchmode"});
    ASSERT_TRUE(player.WaitForExit(kStartLimit)) << ReadFileText(game.LogPath());
    EXPECT_FALSE(player.Exited()) << "exit code " << player.ExitCode() << "\n" << ReadFileText(game.LogPath());
    EXPECT_EQ(player.TerminatingSignal(), SIGSEGV);

    // The script runtime owns the fault signals and passes the native fault on.
    std::vector<std::filesystem::path> reports;
    for (const auto& entry : std::filesystem::directory_iterator(game.Folder()))
    {
        // Searching backwards from position 0 can only match at the start of the name, so this is
        // a prefix test.
        if (entry.is_directory() && entry.path().filename().string().rfind("Crash_", 0) == 0)
            reports.push_back(entry.path());
    }
    // Asserted and not just expected, because the first entry is used below.
    ASSERT_EQ(reports.size(), 1u) << ReadFileText(game.LogPath());
    // In batch mode nobody sees a dialog: the terminal is told where the report is.
    EXPECT_NE(player.Errors().find("Crash report: " + reports[0].string() + "/\n"), std::string::npos)
        << player.Errors();
    // The report holds its own copy of the log, and that copy must reach up to the frame in which
    // the crash happened.
    const std::string copiedLog = ReadFileText((reports[0] / "output_log.txt").string());
    EXPECT_NE(copiedLog.find("probe Crasher frame 2 level 0\n"), std::string::npos) << copiedLog;
    EXPECT_NE(copiedLog.find("quarn: Launch crash handler"), std::string::npos) << copiedLog;
    EXPECT_NE(ReadFileText((reports[0] / "error.log").string()).find("QuarnPlayer"), std::string::npos);
    const std::string index = ReadFileText((reports[0] / "report.ini").string());
    // UTF-16: look for the log's description letter by letter.
    std::string description;
    // Each ASCII letter becomes two bytes, the low one first: "O" gives 4F 00, and the 15
    // characters give 30 bytes. The braces build a two-character string, so the zero byte is kept.
    for (char c : std::string("Output log file"))
        description += std::string{c, '\0'};
    EXPECT_NE(index.find(description), std::string::npos);
}

// No game data is written and no script runtime is linked, since the player has to stop before it
// needs either. Creating the nested folder also creates the data folder, so the player must look
// for a file and not only for the name.
TEST_F(PlayerEndToEnd, MissingDataFolderIsFatal)
{
    PlayerTestGame game("Lost");
    // A folder named "mainData" does not make a data folder.
    std::filesystem::create_directories(game.DataFolder() + "/mainData");

    PlayerProcess player(game.ExecutablePath(), {"-batchmode"});
    ASSERT_TRUE(player.WaitForExit(kStepLimit));
    EXPECT_TRUE(player.Exited());
    EXPECT_EQ(player.ExitCode(), 1);
    // The line break after the folder's name is expected as CR LF and the last one as a plain LF;
    // the comparison is exact.
    EXPECT_NE(player.Output().find("There should be 'Lost_Data'\r\nfolder next to the executable\n"), std::string::npos)
        << player.Output();
    EXPECT_NE(player.Errors().find("Data folder not found"), std::string::npos) << player.Errors();
}

TEST_F(PlayerEndToEnd, ScriptRuntimeThatCannotStartIsFatal)
{
    FileDescription mainData;
    AddGlobalManagers(mainData, {"Assets/Only.scene"});
    PlayerTestGame game("NoLoader");
    std::string error;
    ASSERT_TRUE(game.WriteData(Json{{"files", {{"mainData", mainData.ToJson()}}}}, error)) << error;
    // With no argument this call gives the other tests a runtime that starts; with this file name
    // in the list, the start must fail.
    game.LinkScriptRuntime({"QuarnDomainLoad.exe"});

    PlayerProcess player(game.ExecutablePath(), {"-batchmode"});
    ASSERT_TRUE(player.WaitForExit(kStartLimit)) << ReadFileText(game.LogPath());
    EXPECT_TRUE(player.Exited()) << "signal " << player.TerminatingSignal();
    EXPECT_EQ(player.ExitCode(), 1) << ReadFileText(game.LogPath());
    // Standard error goes to the log too: the fatal report is there.
    const std::string log = ReadFileText(game.LogPath());
    EXPECT_NE(log.find("Failed to load mono"), std::string::npos) << log;
    // The failure has to come before engine start-up, so this line must not be in the log.
    EXPECT_EQ(log.find("Player: init engine"), std::string::npos) << log;
}
// In batch mode and without a display a fatal error goes to the terminal as well as the
// log, with the log's path; a windowed start without a display says why it cannot open.
TEST_F(PlayerEndToEnd, FatalErrorsReachTheTerminalWithTheLogPath)
{
    // One way to fail at start-up. The description is filled first, the files are written, and
    // then the damage is done on disk, so a case can spoil either the content or the finished
    // file.
    struct Case
    {
        const char* what;
        std::vector<std::string> arguments;
        std::function<void(FileDescription&)> describe;
        std::function<void(const std::string& dataFolder)> damage;
        // The texts looked for on standard error. The first one is also looked for in the log when
        // the case is logged, so it must be a text that appears in both places.
        std::vector<std::string> onTerminal;
        bool logged; // the error is in the log, whose path is on the terminal
    };
    const Case cases[] = {
        {"damaged mainData",
         {"-batchmode"},
         [](FileDescription& mainData) { AddGlobalManagers(mainData, {"Assets/Only.scene"}); },
         [](const std::string& dataFolder) {
             const std::string path = dataFolder + "/mainData";
             // Cutting the file to half its size leaves it in place, so the data folder is still
             // accepted and the failure comes at the first manager, #0.
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
         },
         {"Error: Failed to initialize player", "Could not preload global game manager #0"},
         true},
        {"missing global manager",
         {"-batchmode"},
         [](FileDescription& mainData) {
             // Only slot 0 is filled, so preloading passes #0 and stops at #1, which is path ID 2.
             mainData.AddManager(0, "PlayerSettings", {{"companyName", "Quarn Tests"}, {"productName", "Player Test"}});
         },
         [](const std::string&) {},
         {"Error: Failed to initialize player", "Could not preload global game manager #1",
          "mainData holds no InputManager at path ID 2 (global game manager #1)"},
         true},
        {"windowed start without a display, without log",
         {"-nolog"},
         [](FileDescription& mainData) { AddGlobalManagers(mainData, {"Assets/Only.scene"}); },
         [](const std::string&) {},
         {"No display is available", "Start the player with \"-batchmode\"", "Error: "},
         false},
    };
    for (const Case& c : cases)
    {
        // Adds the case's name to each failure message in this pass, as all the cases share the
        // same checks.
        SCOPED_TRACE(c.what);
        FileDescription mainData;
        c.describe(mainData);
        PlayerTestGame game("Fatal");
        std::string error;
        ASSERT_TRUE(game.WriteData(Json{{"files", {{"mainData", mainData.ToJson()}}}}, error)) << error;
        game.LinkScriptRuntime();
        // Must come after the data is written, as it changes the finished file, and before the
        // process starts.
        c.damage(game.DataFolder());

        PlayerProcess player(game.ExecutablePath(), c.arguments);
        ASSERT_TRUE(player.WaitForExit(kStartLimit)) << player.Output() << player.Errors();
        EXPECT_TRUE(player.Exited()) << "signal " << player.TerminatingSignal();
        EXPECT_EQ(player.ExitCode(), 1);
        const std::string terminal = player.Errors();
        for (const std::string& text : c.onTerminal)
            EXPECT_NE(terminal.find(text), std::string::npos) << text << "\n" << terminal;
        const std::string logLine = "Log file: \"" + game.LogPath() + "\"";
        if (c.logged)
        {
            EXPECT_NE(terminal.find(logLine), std::string::npos) << terminal;
            const std::string log = ReadFileText(game.LogPath());
            EXPECT_NE(log.find(c.onTerminal.front()), std::string::npos) << log;
        }
        else
        {
            // Without a log the terminal must not point to one, and no file may be left at its
            // path. The option is spelled in lower case here and as "-NoLog" in another test; both
            // must work.
            EXPECT_EQ(terminal.find(logLine), std::string::npos) << terminal;
            EXPECT_FALSE(std::filesystem::exists(game.LogPath()));
        }
    }
}

} // namespace

namespace
{
// The search moves on by one character after each match, so overlapping matches count: "aa" is
// found twice in "aaa".
int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Without batch mode the OpenGL device is made on Mesa's software rasterizer without a
// display, when forced and as the fall-back, and the game window runs on SDL's offscreen
// driver until the system asks it to close.
TEST_F(PlayerEndToEnd, WithoutBatchModeTheOpenGLDeviceDrivesTheGameWindow)
{
    FileDescription mainData;
    AddGlobalManagers(mainData, {"Assets/Only.scene"});
    PlayerTestGame game("OpenGLStart");
    std::string error;
    ASSERT_TRUE(game.WriteData(Json{{"files", {{"mainData", mainData.ToJson()}}}}, error)) << error;
    game.LinkScriptRuntime();

    // Set in the test process for the players started below to inherit.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("LP_NUM_THREADS", "2", 1);
    setenv("QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS", "YES", 1);
    // The screen mode is stored in the preferences: in the test's folder.
    setenv("XDG_CONFIG_HOME", (game.Folder() + "/config").c_str(), 1);
    // The first run asks for OpenGL outright. The second passes no option, so Direct3D 9 is tried
    // first and its failure leads to OpenGL; the log line tells the two ways apart.
    const struct
    {
        std::vector<std::string> arguments;
        const char* choice;
    } runs[] = {{{"-force-opengl"}, "Forcing OpenGL\n"}, {{}, "D3D9 initialization failed, using OpenGL\n"}};
    for (const auto& run : runs)
    {
        // The previous run's log must not answer for this one.
        std::filesystem::remove(game.LogPath());
        PlayerProcess player(game.ExecutablePath(), run.arguments);
        // The signal is held back until this line is logged, so that it meets a player with its
        // screen set up and not one still starting.
        ASSERT_TRUE(player.WaitForFileText(game.LogPath(), "desktop: ", kStartLimit))
            << ReadFileText(game.LogPath()) << player.Errors();
        player.Signal(SIGTERM);
        ASSERT_TRUE(player.WaitForExit(kStartLimit)) << ReadFileText(game.LogPath());
        EXPECT_TRUE(player.Exited()) << "signal " << player.TerminatingSignal();
        EXPECT_EQ(player.ExitCode(), 0) << player.Errors();
        const std::string log = ReadFileText(game.LogPath());
        const size_t choice = log.find(run.choice);
        const size_t block = log.find("OpenGL:\n    Version:  OpenGL ");
        EXPECT_NE(choice, std::string::npos) << log;
        // Checked by itself because the order check below would also pass if the block were
        // missing, its position then being the largest value.
        EXPECT_NE(block, std::string::npos) << log;
        EXPECT_LT(choice, block) << log;
        EXPECT_NE(log.find("    Vendor:   Mesa/X.org\n"), std::string::npos) << log;
        EXPECT_NE(log.find("    Renderer: llvmpipe (LLVM "), std::string::npos) << log;
        EXPECT_EQ(CountOf(log, "GL: disabling graphics workarounds\n"), 2) << log;
        EXPECT_EQ(log.find("Failed to create window"), std::string::npos) << log;
        EXPECT_GT(log.find("Cleanup player\n"), block) << log;
    }
    // The variables belong to the whole test process, so players started by later tests would
    // inherit them too.
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("LIBGL_ALWAYS_SOFTWARE");
    unsetenv("LP_NUM_THREADS");
    unsetenv("QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
    unsetenv("XDG_CONFIG_HOME");
}

// "-force-d3d9-ref" makes our reference Direct3D 9 device: with a game window on SDL's
// offscreen driver, whose mode the screen sets through the device, and in batch mode
// without a window; frames run and the player ends cleanly.
TEST_F(PlayerEndToEnd, TheReferenceDirect3D9DeviceRunsWithAndWithoutAWindow)
{
    FileDescription mainData;
    AddGlobalManagers(mainData, {"Assets/Only.scene"});
    mainData.AddGameObject("Counter", {Probe("Counter")});
    PlayerTestGame game("Direct3D9Start");
    std::string error;
    ASSERT_TRUE(game.WriteData(Json{{"files", {{"mainData", mainData.ToJson()}}}}, error)) << error;
    game.LinkScriptRuntime();

    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("XDG_CONFIG_HOME", (game.Folder() + "/config").c_str(), 1);
    // Makes the device write its counts to the log when it is released; the numbers are read back
    // below.
    setenv("QUARN_D3D9_STANDIN_REPORT", "1", 1);
    const struct
    {
        // The checks below tell the runs apart by their first argument, so each run needs at least
        // one, with the option that marks it in front.
        std::vector<std::string> arguments;
        // Null where no line about the choice is looked for.
        const char* choice;
    } runs[] = {{{"-force-d3d9-ref"}, nullptr},
                {{"-force-opengl", "-force-d3d9-ref"}, "Forcing OpenGL\n"},
                {{"-batchmode", "-force-d3d9-ref"}, "Forcing null graphics device\n"}};
    for (const auto& run : runs)
    {
        std::filesystem::remove(game.LogPath());
        PlayerProcess player(game.ExecutablePath(), run.arguments);
        // The space after the number keeps frame 30 from matching.
        ASSERT_TRUE(player.WaitForFileText(game.LogPath(), "probe Counter frame 3 ", kStartLimit))
            << ReadFileText(game.LogPath()) << player.Errors();
        player.Signal(SIGTERM);
        ASSERT_TRUE(player.WaitForExit(kStartLimit)) << ReadFileText(game.LogPath());
        EXPECT_TRUE(player.Exited()) << "signal " << player.TerminatingSignal();
        EXPECT_EQ(player.ExitCode(), 0) << player.Errors();
        const std::string log = ReadFileText(game.LogPath());
        const size_t block = log.find("Direct3D:\n");
        EXPECT_NE(block, std::string::npos) << log;
        if (run.choice != nullptr)
        {
            EXPECT_LT(log.find(run.choice), block) << log;
        }
        EXPECT_NE(log.find("    Renderer: REF on "), std::string::npos) << log;
        EXPECT_NE(log.find("    Vendor:   REFERENCE\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("D3D9 initialization failed"), std::string::npos) << log;
        // A forced OpenGL device is made first and gives way: its block comes before.
        EXPECT_EQ(log.find("OpenGL:\n") < block, run.arguments[0] == "-force-opengl") << log;
        EXPECT_EQ(log.find("d3d stand-in: "), std::string::npos) << log;
        // Frames reach the window through its own surface.
        EXPECT_EQ(log.find("the window does not show the frame"), std::string::npos) << log;
        EXPECT_GT(log.find("Cleanup player\n"), block) << log;
        // With a window the device presented frames and left nothing behind; in batch mode
        // there is no Direct3D device at all.
        const size_t report = log.find("Direct3D 9 stand-in at release: ");
        if (run.arguments[0] == "-batchmode")
        {
            EXPECT_EQ(report, std::string::npos) << log;
            // There is no report in batch mode, so there are no counts to read.
            continue;
        }
        ASSERT_NE(report, std::string::npos) << log;
        int frames = -1, draws = -1, refused = -1, alive = -1;
        // The return value is the number of values read. All four must be there before the counts
        // mean anything.
        ASSERT_EQ(std::sscanf(log.c_str() + report,
                              "Direct3D 9 stand-in at release: %d frames presented, %d draws, %d refused calls, "
                              "%d objects alive",
                              &frames, &draws, &refused, &alive),
                  4)
            << log;
        // The wait above ended at the probe's frame 3, so at least three frames must have been
        // presented.
        EXPECT_GE(frames, 3) << log;
        EXPECT_EQ(refused, 0) << log;
        // Counted at release: anything above 0 is a Direct3D object the player did not give back.
        EXPECT_EQ(alive, 0) << log;
    }
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("QUARN_D3D9_STANDIN_REPORT");
}
} // namespace
