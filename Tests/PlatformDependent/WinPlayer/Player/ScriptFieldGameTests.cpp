// Script components whose fields the data writer sets from the scene description, played
// by the player in every storage variant: the scripts tell in "Awake" what they hold.
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/ScriptedMainData.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using namespace scripted_game;

// Mono's start under the sanitizers takes seconds; this only bounds a hang.
constexpr std::chrono::seconds kFieldGameRunLimit(90);

// A holder whose fields cover every kind the writer sets, a target component it refers to
// on another game object, and a game object it refers to.
Json FieldGameMainData(const Json& holderFields)
{
    ScriptedMainData mainData;
    for (const char* script : {"FieldHolder", "FieldTarget"})
        mainData.AddScript(script);
    const int target = mainData.AddGameObject("Target", {"FieldTarget"}, 0, Position(0, 0, 0),
                                              {Json{{"mark", "marked"}}});
    const int buddy = mainData.AddGameObject("Buddy", {});
    Json fields = holderFields;
    // The component follows its transform; a game object precedes it.
    if (fields.contains("target"))
        fields["target"] = Pointer(target + 1);
    if (fields.contains("buddy"))
        fields["buddy"] = Pointer(buddy - 1);
    mainData.AddGameObject("Holder", {"FieldHolder"}, 0, Position(0, 0, 0), {fields});
    return mainData.ToJson();
}

const Json kHolderFields = {
    {"count", 7},
    {"speed", 2.5},
    {"ready", true},
    {"small", 200},
    {"label", "hello fields"},
    {"mood", 2},
    {"numbers", {3, 1, 4}},
    {"names", {"ann", "bob"}},
    {"stage", {{"level", 3}, {"title", "deep"}, {"weights", {0.5, 0.25}}}},
    {"stages",
     {{{"level", 1}, {"title", "one"}, {"weights", Json::array()}}, {{"level", 2}, {"title", "two"}, {"weights", Json::array({1.0})}}}},
    {"offset", {{"x", 1}, {"y", -2}, {"z", 3.5}}},
    {"target", nullptr},
    {"buddy", nullptr},
};

// What the holder logs for those fields; the unserialized fields keep their own values.
constexpr const char* kHolderLog =
    "FieldHolder: count 7; speed 2.5; ready True; small 200; label hello fields; mood Fierce; numbers [3,1,4]; "
    "names [ann,bob]; stage (3 deep [0.5,0.25]); stages [(1 one []),(2 two [1])]; offset (1 -2 3.5); "
    "target Target:marked; buddy Buddy; unserialized 5 6 7\n";

struct StorageVariant
{
    const char* name;
    bool bigEndian;
    bool typeTrees;
};

TEST(ScriptFieldGame, ScriptsHoldTheFieldValuesWrittenInEveryStorageVariant)
{
    const StorageVariant variants[] = {
        {"little-endian with type trees", false, true},
        {"little-endian without type trees", false, false},
        {"big-endian with type trees", true, true},
        {"big-endian without type trees", true, false},
    };
    for (const StorageVariant& variant : variants)
    {
        SCOPED_TRACE(variant.name);
        PlayerTestGame game("Fields");
        InstallTestScripts(game);
        Json mainData = FieldGameMainData(kHolderFields);
        mainData["bigEndian"] = variant.bigEndian;
        mainData["typeTrees"] = variant.typeTrees;
        std::string errors;
        ASSERT_TRUE(WriteDataWithScripts(game, Json{{"files", {{"mainData", mainData}}}}, errors)) << errors;

        PlayerProcess player(game.ExecutablePath(), {"-batchmode"});
        ASSERT_TRUE(player.Started());
        const bool ended = player.WaitForExit(kFieldGameRunLimit);
        const std::string log = ReadFileText(game.LogPath());
        ASSERT_TRUE(ended) << log << player.Errors();
        ASSERT_TRUE(player.Exited()) << "signal " << player.TerminatingSignal() << "\n" << log;
        EXPECT_EQ(player.ExitCode(), 0) << log << player.Errors();
        EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
        const std::size_t holder = log.find(kHolderLog);
        EXPECT_NE(holder, std::string::npos) << log;
        EXPECT_EQ(CountOccurrences(log, "FieldHolder: count"), 1) << log;
        EXPECT_LT(holder, log.find("FieldHolder: quits")) << log;
    }
}

// A field the script does not serialize, at the top or inside a nested class, is the
// writer's error and names the field; nothing is written.
TEST(ScriptFieldGame, WriterRefusesFieldsTheScriptDoesNotSerialize)
{
    const struct
    {
        Json fields;
        const char* named;
    } cases[] = {
        {Json{{"count", 1}, {"skipped", 3}}, "no serialized field \"skipped\""},
        {Json{{"stage", {{"level", 2}, {"depth", 1}}}}, "no serialized field \"stage.depth\""},
    };
    for (const auto& refused : cases)
    {
        SCOPED_TRACE(refused.named);
        PlayerTestGame game("Refused");
        InstallTestScripts(game);
        std::string errors;
        EXPECT_FALSE(WriteDataWithScripts(game, Json{{"files", {{"mainData", FieldGameMainData(refused.fields)}}}},
                                          errors));
        EXPECT_NE(errors.find(refused.named), std::string::npos) << errors;
        EXPECT_NE(errors.find("script \"FieldHolder\""), std::string::npos) << errors;
        EXPECT_FALSE(std::filesystem::exists(game.DataFolder() + "/mainData"));
    }
}

// One run of the writer writes several folders in order, each from its own scripts: a
// folder whose scripts are missing ends the run with an error that names its assembly, after
// the folder before it was written and before the one after it is.
TEST(ScriptFieldGame, AWriterRunOfSeveralFoldersEndsAtTheFirstItCannotWrite)
{
    PlayerTestGame first("First"), unscripted("Unscripted"), last("Last");
    InstallTestScripts(first);
    InstallTestScripts(last);
    const Json description = {{"files", {{"mainData", FieldGameMainData(kHolderFields)}}}};
    std::string errors;
    EXPECT_FALSE(WriteDataWithScripts({{&first, description}, {&unscripted, description}, {&last, description}},
                                      errors));
    EXPECT_NE(errors.find(unscripted.Folder() + "/description.json"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Unscripted_Data/" + std::string(kAssemblyPath) + " is missing"), std::string::npos) << errors;
    EXPECT_TRUE(std::filesystem::exists(first.DataFolder() + "/mainData"));
    EXPECT_FALSE(std::filesystem::exists(unscripted.DataFolder() + "/mainData"));
    EXPECT_FALSE(std::filesystem::exists(last.DataFolder() + "/mainData"));
}
} // namespace
