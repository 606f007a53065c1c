// The game of one's own in Demo/OwnGame, made and run in batch mode by exactly the script
// the guide to making a game (docs/making-a-game.md) shows. Its scripts log lines they can
// compute exactly; the test computes the same lines from the game's description and its
// rules, and compares the log line by line.

#include "Tests/Demo/GameRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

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

std::string OneDecimal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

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

// The guide to making a game.
std::string MakingAGameGuide()
{
    return ReadText(MAKING_A_GAME_PATH);
}

TEST(OwnGame, BuildAndRunLogsTheWalkTheCratesAndTheSecondLevelLineByLine)
{
    const std::string folder = OWN_GAME_FOLDER;
    const std::string game = OWN_GAME_RUN_FOLDER;
    std::filesystem::remove_all(game);
    std::filesystem::create_directories(game);

    const std::string home = game + ".home";
    std::filesystem::remove_all(home);
    const ScriptRun run = RunBash({folder + "/build-and-run.sh", OWN_GAME_BUILD_TREE, game}, game + ".log", home);
    ASSERT_TRUE(run.ended) << run.why << "\n" << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;

    const GameDescription description(Json::parse(ReadText(folder + "/OwnGame.json")));
    const std::vector<std::string> expected = ExpectedGameLines(description);
    const std::vector<std::string> logged = GameLines(run.output, {"Director: ", "Walker: ", "Spawner: ", "Finale: "});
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

    // Its two steps, as typed from the repository's root.
    const std::string folder = OWN_GAME_FOLDER;
    const std::vector<std::string> steps =
        StepsFromTheRoot(ReadText(folder + "/build-and-run.sh"), "Demo/OwnGame", "OwnGameBuild");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_TRUE(PageShowsCommands(section, steps)) << "the guide does not show these steps:\n" << steps[0] << "\n"
                                                   << steps[1];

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
