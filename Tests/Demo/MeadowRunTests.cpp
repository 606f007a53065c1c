// The second worked example, Demo/MeadowRun, made and run in batch mode by its own script:
// its menu chooses "Play" without a display, the ball rolls over the terrain to the gems,
// and the scripts log what they can compute exactly. The test computes the same lines from
// the game's description (the terrain's height formula, the gems' places, the script
// fields) and from the WAV file its sound comes from, and compares the log line by line.

#include "Tests/Demo/GameRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr double kTwoPi = 6.28318530717958647692;

// The terrain's height as a fraction of its height at normalized (x, z), a sum of terms
// as the writer's description gives them.
double HeightFraction(const Json& terms, double x, double z)
{
    double sum = 0;
    for (const Json& term : terms)
    {
        const std::string kind = term.begin().key();
        const Json& p = term.begin().value();
        if (kind == "plane")
            sum += p[0].get<double>() + p[1].get<double>() * x + p[2].get<double>() * z;
        else if (kind == "sineX")
            sum += p[0].get<double>() * std::sin(kTwoPi * (p[1].get<double>() * x + p[2].get<double>()));
        else if (kind == "sineZ")
            sum += p[0].get<double>() * std::sin(kTwoPi * (p[1].get<double>() * z + p[2].get<double>()));
        else if (kind == "hill")
        {
            const double dx = x - p[1].get<double>(), dz = z - p[2].get<double>(), d = p[3].get<double>();
            sum += p[0].get<double>() * std::exp(-(dx * dx + dz * dz) / (d * d));
        }
        else
            ADD_FAILURE() << "a height term the test does not know: " << kind;
    }
    return sum;
}

// The heightmap's sample at grid point (i, j) as a fraction: stored as 32766 times the
// fraction, rounded, within 0 to 32766.
double StoredFraction(const Json& terrain, int i, int j)
{
    const int last = terrain.at("resolution").get<int>() - 1;
    const double fraction = HeightFraction(terrain.at("heights"), double(i) / last, double(j) / last);
    return std::clamp(std::round(fraction * 32766.0), 0.0, 32766.0) / 32766.0;
}

// The ground's height at a world point of the terrain, between its grid points bilinearly.
double GroundHeight(const Json& terrain, Vector terrainAt, double x, double z)
{
    const int last = terrain.at("resolution").get<int>() - 1;
    const Json& size = terrain.at("size");
    const double u = (x - terrainAt.x) / size[0].get<double>() * last;
    const double v = (z - terrainAt.z) / size[2].get<double>() * last;
    const int i = std::min(int(std::floor(u)), last - 1), j = std::min(int(std::floor(v)), last - 1);
    const double fu = u - i, fv = v - j;
    const double h = (StoredFraction(terrain, i, j) * (1 - fu) + StoredFraction(terrain, i + 1, j) * fu) * (1 - fv) +
                     (StoredFraction(terrain, i, j + 1) * (1 - fu) + StoredFraction(terrain, i + 1, j + 1) * fu) * fv;
    return terrainAt.y + h * size[1].get<double>();
}

struct WavFacts
{
    int channels = 0;
    int rate = 0;
    int samples = 0;
};

std::uint32_t Little(const std::string& bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// The format and length of a PCM WAV file, read from its chunks.
WavFacts ReadWav(const std::string& bytes)
{
    WavFacts facts;
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 4), "WAVE");
    int bits = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t size = Little(bytes, at + 4, 4);
        if (id == "fmt ")
        {
            facts.channels = int(Little(bytes, at + 10, 2));
            facts.rate = int(Little(bytes, at + 12, 4));
            bits = int(Little(bytes, at + 22, 2));
        }
        else if (id == "data" && facts.channels > 0 && bits > 0)
            facts.samples = int(size / (facts.channels * bits / 8));
        at += 8 + size + (size & 1);
    }
    return facts;
}

// The lines the game logs, in order, from its description and its sound file.
std::vector<std::string> ExpectedGameLines(const GameDescription& game, const std::string& folder)
{
    const Json& title = game.File("mainData");
    const Json& meadow = game.File("level0");
    const Json& menu = GameDescription::ScriptValues(title, "Menu");
    const Json& director = GameDescription::ScriptValues(meadow, "Meadow");
    const std::string choice = menu.at("choiceWithoutDisplay");
    const std::string playLevel = menu.at("playLevel");

    std::vector<std::string> lines = {
        "Menu: " + menu.at("title").get<std::string>() +
            " with the buttons Play and Quit; without a display the menu chooses " + choice,
        "Menu: " + choice + ": loading " + playLevel,
    };

    // The terrain: its data's size and heightmap, and where its game object stands.
    const Json& terrain = GameDescription::OfClass(meadow, "TerrainData").at("terrain");
    const Json& collider = GameDescription::OfClass(meadow, "TerrainCollider");
    const Json& terrainObject = GameDescription::Object(meadow, collider.at("values").at("m_GameObject"));
    const Vector terrainAt =
        GameDescription::VectorOf(GameDescription::TransformOf(meadow, terrainObject), "m_LocalPosition", {});
    const Json& size = terrain.at("size");
    const std::string resolution = std::to_string(terrain.at("resolution").get<int>());
    lines.push_back("Meadow: level 1 (" + game.LevelName(1) + ") of " + std::to_string(game.Levels().size()) +
                    "; terrain " + terrain.at("name").get<std::string>() + " " + Number(size[0]) + " x " +
                    Number(size[1]) + " x " + Number(size[2]) + ", heightmap " + resolution + " x " + resolution +
                    ", at " + Point(terrainAt));

    // The pickup sound, as its WAV file holds it.
    const Json& clip = GameDescription::Object(meadow, director.at("pickupSound"));
    const std::string clipName = clip.at("values").at("m_Name");
    const WavFacts wav = ReadWav(ReadText(folder + "/" + clip.at("sound").at("file").get<std::string>()));
    lines.push_back("Meadow: sound " + clipName + ": " + std::to_string(wav.samples) + " samples at " +
                    std::to_string(wav.rate) + " Hz, " + std::to_string(wav.channels) + " channel(s), " +
                    Number(double(wav.samples) / wav.rate) + " s");

    // Each gem hovers over the ground where the scene puts it.
    const double hover = director.at("hover");
    std::vector<std::string> gemNames;
    for (const Json& pointer : director.at("gems"))
    {
        const Json& gem = GameDescription::Object(meadow, pointer);
        gemNames.push_back(gem.at("values").at("m_Name"));
        Vector at = GameDescription::VectorOf(GameDescription::TransformOf(meadow, gem), "m_LocalPosition", {});
        at.y = GroundHeight(terrain, terrainAt, at.x, at.z) + hover;
        lines.push_back("Meadow: " + gemNames.back() + " hovers at " + Point(at));
    }

    // The ball collects them in order; it rolls on the ground, its centre its radius above.
    const int points = director.at("pointsPerGem");
    const int burst = director.at("burst");
    const Json& ball = GameDescription::OfClass(meadow, "SphereCollider");
    const double radius = ball.at("values").value("m_Radius", 0.5);
    char above[32];
    std::snprintf(above, sizeof above, "%.1f", radius);
    for (std::size_t i = 0; i < gemNames.size(); ++i)
    {
        lines.push_back("Meadow: " + gemNames[i] + " collected; the HUD reads \"Score: " +
                        std::to_string(points * int(i + 1)) + "\"; a burst of " + std::to_string(burst) +
                        " particles and the sound " + clipName);
        lines.push_back(std::string("Meadow: the ball rolls ") + above + " above the ground");
    }
    const std::string gems = std::to_string(gemNames.size());
    lines.push_back("Meadow: " + gems + " of " + gems + " gems collected, score " +
                    std::to_string(points * int(gemNames.size())) + "; quitting");
    lines.push_back("Meadow: goodbye");
    return lines;
}

TEST(MeadowRun, BuildAndRunLogsTheMenuTheTerrainAndEachPickupLineByLine)
{
    const std::string folder = MEADOW_RUN_FOLDER;
    const std::string game = MEADOW_RUN_RUN_FOLDER;
    std::filesystem::remove_all(game);
    std::filesystem::create_directories(game);
    const std::string home = game + ".home";
    std::filesystem::remove_all(home);

    const ScriptRun run = RunBash({folder + "/build-and-run.sh", MEADOW_RUN_BUILD_TREE, game}, game + ".log", home);
    ASSERT_TRUE(run.ended) << run.why << "\n" << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;

    const GameDescription description(Json::parse(ReadText(folder + "/MeadowRun.json")));
    const std::vector<std::string> expected = ExpectedGameLines(description, folder);
    const std::vector<std::string> logged = GameLines(run.output, {"Menu: ", "Meadow: "});
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        ASSERT_LT(i, logged.size()) << "the log ends before: " << expected[i] << "\n" << run.output;
        EXPECT_EQ(logged[i], expected[i]) << "line " << i + 1 << " of the game's lines";
    }
    EXPECT_EQ(logged.size(), expected.size()) << run.output;
    EXPECT_EQ(run.output.find("fallback shader"), std::string::npos) << run.output;
}

// The guide to making a game shows the script's steps as typed from the repository's root.
TEST(MeadowRun, GuideShowsTheScriptsSteps)
{
    const std::string script = ReadText(std::string(MEADOW_RUN_FOLDER) + "/build-and-run.sh");
    const std::vector<std::string> steps = StepsFromTheRoot(script, "Demo/MeadowRun", "MeadowRunBuild");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_TRUE(PageShowsCommands(ReadText(MAKING_A_GAME_PATH), steps))
        << "the guide does not show these steps:\n" << steps[0] << "\n" << steps[1];
}

// The sound the game plays is the file its own script writes, byte for byte, so the
// committed WAV is no opaque binary.
TEST(MeadowRun, PickupSoundIsWhatItsScriptWrites)
{
    const std::string folder = MEADOW_RUN_FOLDER;
    const std::string written = std::string(MEADOW_RUN_RUN_FOLDER) + ".Pickup.wav";
    std::filesystem::remove(written);
    const ScriptRun run = RunBash({"-c", "python3 \"$0\" \"$1\"", folder + "/make-sound.py", written},
                                  written + ".log", std::string(MEADOW_RUN_RUN_FOLDER) + ".home");
    ASSERT_TRUE(run.ended) << run.why;
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string made = ReadText(written);
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(made == ReadText(folder + "/Sounds/Pickup.wav")) << "Sounds/Pickup.wav is not make-sound.py's output";
}
} // namespace
