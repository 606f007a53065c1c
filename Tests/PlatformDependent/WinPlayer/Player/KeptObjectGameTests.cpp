// Objects kept with DontDestroyOnLoad across level changes through the player: script
// components of a game object loaded with level 0 and of one made at run time keep their
// scripts, their updates and their coroutines through a synchronous and an asynchronous
// level change, and scripts stay reachable by name in later levels. The same run's log
// tells where its scripts' messages come from.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/ScriptedMainData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace
{
using namespace scripted_game;

// A level of nothing but one game object with its transform.
Json SceneryLevel(const std::string& name)
{
    Json components = Json::array({{{"first", 4}, {"second", Pointer(101)}}});
    return Json{{"objects",
                 {{{"pathID", 100},
                   {"class", "GameObject"},
                   {"values", {{"m_Name", name}, {"m_IsActive", 1}, {"m_Component", {{"Array", components}}}}}},
                  {{"pathID", 101}, {"class", "Transform"}, {"values", {{"m_GameObject", Pointer(100)}}}}}}};
}

// Level 0 holds the scripts (in "mainData", as games store them) and the loaded keeper;
// levels 1 and 2 hold no scripts of their own.
Json KeptObjectGameData()
{
    ScriptedMainData mainData;
    mainData.SetLevels({"Assets/Start.scene", "Assets/Middle.scene", "Assets/End.scene"});
    for (const char* script : {"Keeper", "Notes", "PluginCaller", "Visitor"})
        mainData.AddScript(script);
    mainData.AddGameObject("Loaded", {"Keeper"});
    mainData.AddGameObject("Caller", {"PluginCaller"});
    return Json{{"files",
                 {{"mainData", mainData.ToJson()}, {"level0", SceneryLevel("Middle")}, {"level1", SceneryLevel("End")}}}};
}

// The line of the script's source that holds the text, counted from 1; 0 when none does.
int SourceLineOf(const std::string& path, const std::string& text)
{
    std::ifstream source(path);
    std::string line;
    for (int number = 1; std::getline(source, line); ++number)
    {
        if (line.find(text) != std::string::npos)
            return number;
    }
    return 0;
}

void CheckKeptObjectsLiveThroughBothLevelChanges(const std::string& log)
{
    for (const char* keeper : {"Loaded", "Made"})
    {
        SCOPED_TRACE(keeper);
        const std::string name = std::string("Keeper ") + keeper + ": ";
        // Every level tells the kept scripts its index, and they go on updating and
        // resuming their coroutine (started once, in level 0) there.
        std::size_t previous = 0;
        for (int level : {1, 2})
        {
            const std::size_t loaded = log.find(name + "OnLevelWasLoaded " + std::to_string(level) + "\n");
            ASSERT_NE(loaded, std::string::npos) << log;
            EXPECT_LT(previous, loaded) << log;
            const std::size_t report =
                log.find(name + "level " + std::to_string(level) + ": 4 updates, coroutine resumed ", loaded);
            ASSERT_NE(report, std::string::npos) << log;
            static const std::regex kResumes(R"(coroutine resumed (\d+) times)");
            std::smatch resumes;
            const std::string reportLine = log.substr(report, log.find('\n', report) - report);
            ASSERT_TRUE(std::regex_search(reportLine, resumes, kResumes)) << reportLine;
            EXPECT_GE(std::stoi(resumes[1].str()), 3) << reportLine;
            previous = report;
        }
        EXPECT_EQ(CountOccurrences(log, name + "OnLevelWasLoaded"), 2) << log;
        // Waiting out each change disables and enables the script once.
        EXPECT_EQ(CountOccurrences(log, name + "OnEnable in level"), 3) << log;
        EXPECT_EQ(CountOccurrences(log, name + "OnDisable in level 0\n"), 1) << log;
        EXPECT_EQ(CountOccurrences(log, name + "OnDisable in level 1\n"), 1) << log;
    }
    EXPECT_NE(log.find("Keeper Loaded: level 0: 4 updates, coroutine resumed "), std::string::npos) << log;
    const std::size_t quits = log.find("Keeper Loaded: quits\n");
    ASSERT_NE(quits, std::string::npos) << log;
    EXPECT_LT(quits, log.find("Cleanup player")) << log;
}

void CheckScriptsAreFoundByNameInALaterLevel(const std::string& log)
{
    const std::size_t added = log.find("Keeper Loaded: added Visitor by name\n");
    ASSERT_NE(added, std::string::npos) << log;
    EXPECT_LT(log.find("Keeper Loaded: OnLevelWasLoaded 1\n"), added) << log;
    EXPECT_NE(log.find("Keeper Loaded: made Notes by name\n"), std::string::npos) << log;
    EXPECT_LT(added, log.find("Visitor: Start in level 1\n")) << log;
    EXPECT_LT(added, log.find("Visitor: Update in level 1\n")) << log;
    // The visitor was no kept object: it went with level 1.
    EXPECT_EQ(log.find("Visitor: Update in level 2"), std::string::npos) << log;
}

// A script's message names the script's own source file, relative to its project, and
// the line of the call; no path of the machine that built the engine or the game.
void CheckScriptMessagesNameTheirScriptLine(const std::string& log)
{
    const std::string source = std::string(PLAYER_TEST_SCRIPTS_FOLDER) + "/Keeper.cs";
    struct Message
    {
        const char* text;
        const char* call;
    };
    const Message messages[] = {
        {"Keeper Loaded: a warning from its script", "Debug.LogWarning(\"Keeper Loaded: a warning"},
        {"Keeper Loaded: an error from its script", "Debug.LogError(\"Keeper Loaded: an error"},
        {"Keeper Loaded: OnLevelWasLoaded 1", "Debug.Log(\"Keeper \" + gameObject.name"},
    };
    for (const Message& message : messages)
    {
        SCOPED_TRACE(message.text);
        const int line = SourceLineOf(source, message.call);
        ASSERT_GT(line, 0) << source;
        const std::size_t at = log.find(message.text);
        ASSERT_NE(at, std::string::npos) << log;
        const std::size_t location = log.find("(Filename: ", at);
        ASSERT_NE(location, std::string::npos) << log;
        EXPECT_EQ(log.substr(location, log.find('\n', location) - location),
                  "(Filename: Scripts/Keeper.cs Line: " + std::to_string(line) + ")")
            << log.substr(at, 400);
    }
    for (const std::string& folder : {std::string(CMAKE_SOURCE_FOLDER) + "/Runtime/", std::string(PLAYER_TEST_SCRIPTS_FOLDER)})
        EXPECT_EQ(log.find(folder), std::string::npos) << folder << "\n" << log;
}

// The plug-in sits in the data folder's plug-in folder, whose name and file name differ in
// letter case from the script's import; the runtime's own search of the system's folders
// would not find it.
void CheckScriptsCallTheGamesNativePlugin(const std::string& log)
{
    EXPECT_NE(log.find("PluginCaller: the plug-in answers 42\n"), std::string::npos) << log;
}

// One run of the player (each starts Mono, which takes seconds) serves every check.
TEST(KeptObjectGame, KeptScriptsLiveThroughSynchronousAndAsynchronousLevelChanges)
{
    RegisterAllClasses();
    PlayerTestGame game("Keeping");
    std::string error;
    ASSERT_TRUE(game.WriteData(KeptObjectGameData(), error)) << error;
    InstallTestScripts(game);
    const std::filesystem::path plugins = std::filesystem::path(game.DataFolder()) / "plugins";
    std::filesystem::create_directories(plugins);
    std::filesystem::copy_file(TEST_GREETER_PLUGIN, plugins / "libquarntestgreeter.so");

    PlayerProcess player(game.ExecutablePath(), {"-batchmode"});
    ASSERT_TRUE(player.Started());
    const bool ended = player.WaitForExit(kScriptedGameRunLimit);
    const std::string log = ReadFileText(game.LogPath());
    ASSERT_TRUE(ended) << log << player.Output() << player.Errors();
    ASSERT_TRUE(player.Exited()) << "signal " << player.TerminatingSignal() << "\n" << log;
    EXPECT_EQ(player.ExitCode(), 0) << log << player.Errors();
    for (const char* unwanted : {"Exception", "Can't add component", "couldn't be created", "gives up waiting",
                                 "Some objects were not cleaned up"})
        EXPECT_EQ(log.find(unwanted), std::string::npos) << unwanted << "\n" << log;

    {
        SCOPED_TRACE("KeptObjectsLiveThroughBothLevelChanges");
        CheckKeptObjectsLiveThroughBothLevelChanges(log);
    }
    {
        SCOPED_TRACE("ScriptsAreFoundByNameInALaterLevel");
        CheckScriptsAreFoundByNameInALaterLevel(log);
    }
    {
        SCOPED_TRACE("ScriptMessagesNameTheirScriptLine");
        CheckScriptMessagesNameTheirScriptLine(log);
    }
    {
        SCOPED_TRACE("ScriptsCallTheGamesNativePlugin");
        CheckScriptsCallTheGamesNativePlugin(log);
    }
}
} // namespace
