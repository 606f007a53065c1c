// The game of one's own in Demo/OwnGame, made and run in batch mode by exactly the script
// the guide to making a game (docs/making-a-game.md) shows. Its scripts log lines they can
// compute exactly; the test computes the same lines from the game's description and its
// rules, and compares the log line by line.

#include "Tests/TestSupport/ChildProgress.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
typedef nlohmann::json Json;

constexpr double kPi = 3.14159265358979323846;

struct Vector
{
    double x = 0, y = 0, z = 0;
};

Vector Add(Vector a, Vector b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vector Scale(Vector v, double s)
{
    return {v.x * s, v.y * s, v.z * s};
}

// The vector turned by `degrees` about the up axis, as a left-handed turn to the right:
// forward (0, 0, 1) turned by 90 is (1, 0, 0).
Vector TurnAboutUp(Vector v, double degrees)
{
    const double a = degrees * kPi / 180.0;
    return {v.x * std::cos(a) + v.z * std::sin(a), v.y, -v.x * std::sin(a) + v.z * std::cos(a)};
}

Vector Normalized(Vector v)
{
    return Scale(v, 1.0 / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
}

// As the game's scripts write numbers: rounded to two decimals, half to even, no "-0.00".
std::string Number(double value)
{
    const double rounded = std::nearbyint(value * 100.0) / 100.0 + 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", rounded);
    return text;
}

std::string Point(Vector v)
{
    return "(" + Number(v.x) + ", " + Number(v.y) + ", " + Number(v.z) + ")";
}

std::string OneDecimal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// The game's description and the few look-ups the expected lines need.
class GameDescription
{
public:
    explicit GameDescription(const Json& description) : m_Description(description) {}

    const Json& File(const std::string& name) const { return m_Description.at("files").at(name); }

    // The first object of the file the test accepts.
    template <class Test>
    static const Json& Find(const Json& file, const std::string& what, Test test)
    {
        for (const Json& object : file.at("objects"))
        {
            if (test(object))
                return object;
        }
        throw std::runtime_error("the description has no " + what);
    }

    static const Json& Object(const Json& file, const Json& pointer)
    {
        const int pathID = pointer.at("m_PathID");
        return Find(file, "object " + std::to_string(pathID), [&](const Json& o) { return o.at("pathID") == pathID; });
    }

    static const Json& OfClass(const Json& file, const std::string& className)
    {
        return Find(file, className, [&](const Json& o) { return o.at("class") == className; });
    }

    // The values of the script component that runs the named script class.
    static const Json& ScriptValues(const Json& file, const std::string& scriptClass)
    {
        const Json& script = Find(file, "script " + scriptClass, [&](const Json& o) {
            return o.at("class") == "MonoScript" && o.at("values").at("m_ClassName") == scriptClass;
        });
        const Json& component = Find(file, "component of " + scriptClass, [&](const Json& o) {
            return o.at("class") == "MonoBehaviour" &&
                   o.at("values").at("m_Script").at("m_PathID") == script.at("pathID");
        });
        return component.at("values");
    }

    static const Json& GameObject(const Json& file, const std::string& what,
                                  const std::function<bool(const Json&)>& test)
    {
        return Find(file, what, [&](const Json& o) { return o.at("class") == "GameObject" && test(o.at("values")); });
    }

    // The transform of a game object: its first component.
    static const Json& TransformOf(const Json& file, const Json& gameObject)
    {
        return Object(file, gameObject.at("values").at("m_Component").at("Array").at(0).at("second"));
    }

    static const Json& Named(const Json& file, const std::string& name)
    {
        return GameObject(file, name, [&](const Json& values) { return values.at("m_Name") == name; });
    }

    // The game object tagged "MainCamera" (tag 5).
    static std::string MainCameraName(const Json& file)
    {
        return GameObject(file, "main camera", [](const Json& values) { return values.value("m_Tag", 0) == 5; })
            .at("values").at("m_Name");
    }

    static Vector VectorOf(const Json& transformOrValues, const std::string& key, Vector fallback)
    {
        const Json& values = transformOrValues.contains("values") ? transformOrValues["values"] : transformOrValues;
        if (!values.contains(key))
            return fallback;
        const Json& v = values[key];
        return {v.at("x").get<double>(), v.at("y").get<double>(), v.at("z").get<double>()};
    }

    const Json& Levels() const
    {
        return OfClass(File("mainData"), "BuildSettings").at("values").at("levels").at("Array");
    }

    // A level's name: its scene's file name without the extension.
    std::string LevelName(int index) const
    {
        return std::filesystem::path(Levels().at(index).get<std::string>()).stem().string();
    }

private:
    Json m_Description;
};

// The lines the game logs, in order, from its description and the rules its scripts follow.
std::vector<std::string> ExpectedGameLines(const GameDescription& game)
{
    const Json& yard = game.File("mainData");
    const Json& walker = GameDescription::ScriptValues(yard, "Walker");
    const Json& spawner = GameDescription::ScriptValues(yard, "Spawner");
    const Json& overseer = GameDescription::ScriptValues(yard, "Overseer");
    const Json& director = GameDescription::ScriptValues(yard, "Director");
    const Json& finale = GameDescription::ScriptValues(game.File("level0"), "Finale");
    const Json& player = GameDescription::Object(yard, director.at("player"));
    const std::string playerName = player.at("values").at("m_Name");
    const std::string crateName = GameDescription::Object(yard, spawner.at("crate")).at("values").at("m_Name");
    const std::string nextLevel = director.at("nextLevel");
    const int levels = static_cast<int>(game.Levels().size());
    // The walker's lamp is its child, the game object its transform lists first.
    const Json& playerTransform = GameDescription::TransformOf(yard, player);
    const Json& lampTransform =
        GameDescription::Object(yard, playerTransform.at("values").at("m_Children").at("Array").at(0));
    const std::string lampName =
        GameDescription::Object(yard, lampTransform.at("values").at("m_GameObject")).at("values").at("m_Name");

    // Each physics step the walker steps forward along its heading, then turns.
    const int steps = walker.at("steps");
    const double stepLength = walker.at("stepLength");
    const double turn = walker.at("turnDegrees");
    Vector position = GameDescription::VectorOf(playerTransform, "m_LocalPosition", {});
    for (int step = 0; step < steps; ++step)
        position = Add(position, TurnAboutUp({0, 0, stepLength}, step * turn));
    const double heading = std::remainder(steps * turn, 360.0);
    const Vector lamp = Add(position, TurnAboutUp(GameDescription::VectorOf(walker, "lampOffset", {}), steps * turn));

    // The camera swings once about the origin, then looks at where the walker stopped.
    const std::string cameraName = GameDescription::MainCameraName(yard);
    const Vector cameraStart = GameDescription::VectorOf(
        GameDescription::TransformOf(yard, GameDescription::Named(yard, cameraName)), "m_LocalPosition", {});
    const Vector camera = TurnAboutUp(cameraStart, overseer.at("swingDegrees").get<double>());
    const Vector looking = Normalized(Add(position, Scale(camera, -1)));

    // A unit crate at rest stands on the floor's top face.
    const Json& floor = GameDescription::TransformOf(yard, GameDescription::Named(yard, "Floor"));
    const double floorTop = GameDescription::VectorOf(floor, "m_LocalPosition", {}).y +
                            GameDescription::VectorOf(floor, "m_LocalScale", {1, 1, 1}).y / 2;
    const int crates = spawner.at("count");

    std::vector<std::string> lines = {
        "Director: level 0 (" + game.LevelName(0) + ") of " + std::to_string(levels) + ", main camera " + cameraName +
            ", player " + playerName + " walks " + std::to_string(steps) + " steps",
        "Spawner: dropped " + std::to_string(crates) + " copies of " + crateName,
        "Walker: after " + std::to_string(steps) + " steps at " + Point(position) + " heading " + Number(heading),
        "Walker: lamp " + lampName + " at " + Point(lamp) + ", its own position " + Point(lamp),
    };
    for (int i = 1; i <= crates; ++i)
        lines.push_back("Spawner: Crate " + std::to_string(i) + " rests at height " + OneDecimal(floorTop + 0.5) +
                        " with speed 0.0");
    lines.push_back("Spawner: " + std::to_string(crates) + " crates tagged Respawn; clearing them");
    lines.push_back("Spawner: 0 crates left");
    lines.push_back("Director: " + std::to_string(crates) + " of " + std::to_string(crates) +
                    " crates came to rest; the camera looks along " + Point(looking));
    lines.push_back("Director: loading " + nextLevel);
    lines.push_back("Finale: level 1 (" + game.LevelName(1) + "), main camera " +
                    GameDescription::MainCameraName(game.File("level0")) + ", player gone: True, crates left: 0");
    lines.push_back("Finale: quitting after " + std::to_string(finale.at("framesToRun").get<int>()) + " frames");
    lines.push_back("Finale: goodbye");
    return lines;
}

// The lines of the game's own scripts in what the run printed. Leading blanks are passed
// over: the shader scanner echoes the blanks it skips to standard output, without a newline.
std::vector<std::string> GameLines(const std::string& output)
{
    static const char* const kSpeakers[] = {"Director: ", "Walker: ", "Spawner: ", "Finale: "};
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
    {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos)
            continue;
        line.erase(0, start);
        for (const char* speaker : kSpeakers)
        {
            if (line.rfind(speaker, 0) == 0)
                lines.push_back(line);
        }
    }
    return lines;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ScriptRun
{
    bool ended = false;
    int exitCode = -1;
    std::string output;
    std::string why;
};

// Runs "bash <script> <arguments...>" with its output in a file, waiting while the script
// and the programs it starts make progress (their CPU time), and kills them all otherwise.
// The game's preferences and crash reports go below `home`.
ScriptRun RunScript(const std::string& script, const std::vector<std::string>& arguments, const std::string& outputPath,
                    const std::string& home)
{
    ScriptRun run;
    const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (output < 0)
    {
        run.why = "cannot write " + outputPath;
        return run;
    }
    const pid_t child = fork();
    if (child == 0)
    {
        // A group of its own, so that the player it starts goes with it when killed.
        setpgid(0, 0);
        dup2(output, 1);
        dup2(output, 2);
        // Mono catches its own faults, and its runtime is not released at exit.
        setenv("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0:allow_user_segv_handler=1", 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::vector<char*> argv = {const_cast<char*>("bash"), const_cast<char*>(script.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv("/bin/bash", argv.data());
        _exit(127);
    }
    close(output);
    if (child < 0)
    {
        run.why = "cannot start bash";
        return run;
    }
    int status = 0;
    run.ended = WaitForChildEnd(child, std::chrono::minutes(5), status, &run.why, ChildCpu::kProcessTree);
    if (!run.ended)
    {
        kill(-child, SIGKILL);
        waitpid(child, &status, 0);
    }
    else if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.output = ReadText(outputPath);
    return run;
}

// The guide to making a game.
std::string MakingAGameGuide()
{
    return ReadText(MAKING_A_GAME_PATH);
}

// The fenced blocks of the text in the given language, each as its text.
std::vector<std::string> FencedBlocks(const std::string& text, const std::string& language)
{
    std::vector<std::string> blocks;
    const std::string fence = "```" + language + "\n";
    for (std::size_t at = text.find(fence); at != std::string::npos; at = text.find(fence, at))
    {
        at += fence.size();
        const std::size_t end = text.find("```", at);
        blocks.push_back(text.substr(at, end - at));
        at = end;
    }
    return blocks;
}

// The commands of a shell text, a line ending in a backslash joined to the next, without
// comments and blank lines.
std::vector<std::string> ShellCommands(const std::string& text)
{
    std::vector<std::string> commands;
    std::istringstream in(text);
    std::string line;
    std::string command;
    while (std::getline(in, line))
    {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line[start] == '#')
            continue;
        command += command.empty() ? line : " " + line.substr(start);
        if (command.back() == '\\')
        {
            command.pop_back();
            command.erase(command.find_last_not_of(' ') + 1);
            continue;
        }
        commands.push_back(command);
        command.clear();
    }
    return commands;
}

TEST(OwnGame, BuildAndRunLogsTheWalkTheCratesAndTheSecondLevelLineByLine)
{
    const std::string folder = OWN_GAME_FOLDER;
    const std::string game = OWN_GAME_RUN_FOLDER;
    std::filesystem::remove_all(game);
    std::filesystem::create_directories(game);

    const std::string home = game + ".home";
    std::filesystem::remove_all(home);
    const ScriptRun run = RunScript(folder + "/build-and-run.sh", {OWN_GAME_BUILD_TREE, game}, game + ".log", home);
    ASSERT_TRUE(run.ended) << run.why << "\n" << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;

    const GameDescription description(Json::parse(ReadText(folder + "/OwnGame.json")));
    const std::vector<std::string> expected = ExpectedGameLines(description);
    const std::vector<std::string> logged = GameLines(run.output);
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        ASSERT_LT(i, logged.size()) << "the log ends before: " << expected[i] << "\n" << run.output;
        EXPECT_EQ(logged[i], expected[i]) << "line " << i + 1 << " of the game's lines";
    }
    EXPECT_EQ(logged.size(), expected.size()) << run.output;
    // Every built-in shader's fall-back is found through the names the writer stored.
    EXPECT_EQ(run.output.find("fallback shader"), std::string::npos) << run.output;

    // Compiled with debug symbols: a log line names the script's file, by its path in the
    // game's folder, and the line that logged it.
    const std::string source = ReadText(folder + "/Director.cs");
    const std::size_t logCall = source.find("Debug.Log(\"Director: loading \"");
    ASSERT_NE(logCall, std::string::npos);
    const auto line = std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(logCall), '\n') + 1;
    const std::string trace = "Director:Update() (at OwnGame/Director.cs:" + std::to_string(line) + ")";
    EXPECT_NE(run.output.find(trace), std::string::npos) << run.output;
    EXPECT_NE(MakingAGameGuide().find(trace), std::string::npos) << "the guide's example of a trace line";
}

// What the guide shows of the game is the game's own: its commands are the script's and its
// description snippets are objects of OwnGame.json. The built-in resources and class IDs are
// listed by the generated scene description page, which DataWriterReferenceTests checks.
TEST(OwnGame, GuideShowsTheScriptsCommandsAndTheDescriptionsObjects)
{
    const std::string section = MakingAGameGuide();
    ASSERT_FALSE(section.empty());

    const std::vector<std::string> shellBlocks = FencedBlocks(section, "sh");
    ASSERT_EQ(shellBlocks.size(), 1u);
    const std::string folder = OWN_GAME_FOLDER;
    const std::vector<std::string> scriptCommands = ShellCommands(ReadText(folder + "/build-and-run.sh"));
    const std::vector<std::string> shown = ShellCommands(shellBlocks.front());
    ASSERT_FALSE(shown.empty());
    for (const std::string& command : shown)
        EXPECT_NE(std::find(scriptCommands.begin(), scriptCommands.end(), command), scriptCommands.end())
            << "not a command of build-and-run.sh: " << command;
    EXPECT_EQ(shown.back(), scriptCommands.back()) << "the guide ends where the script does";

    const Json description = Json::parse(ReadText(folder + "/OwnGame.json"));
    const std::vector<std::string> jsonBlocks = FencedBlocks(section, "json");
    ASSERT_FALSE(jsonBlocks.empty());
    for (const std::string& block : jsonBlocks)
    {
        const Json snippet = Json::parse(block);
        bool found = false;
        for (const auto& file : description.at("files").items())
        {
            for (const Json& object : file.value().at("objects"))
                found = found || object == snippet;
        }
        EXPECT_TRUE(found) << "not an object of OwnGame.json: " << block;
    }
}
} // namespace
