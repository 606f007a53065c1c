// The terrain at the end of the demo and a smaller one of our writer, worked by the
// groundskeeper script and filmed by the glider script, run by the player in batch mode and
// in a window under Xvfb at a captured 50 frames a second. Everything the logs and the
// glider's screenshot show is checked against values computed from the level's own
// description (TerrainSceneChecks.h). The writer-built game's first level loads the
// terrain's level asynchronously, so its terrain data is prepared on the loading thread.

#include "Tests/PlatformDependent/WinPlayer/Player/DemoRunRecords.h"
#include "Tests/PlatformDependent/WinPlayer/Player/LoggedGameChecks.h"
#include "Tests/PlatformDependent/WinPlayer/Player/ScriptedMainData.h"
#include "Tests/PlatformDependent/WinPlayer/Player/TerrainSceneChecks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

// Named, not anonymous: the unity build joins this file with the other player tests.
namespace terrain_demo
{
using namespace logged_game;
using namespace scripted_game;
using terrain_scene::ExpectGroundskeeperLog;
using terrain_scene::ExpectTerrainPicture;
using terrain_scene::ReadTerrainScene;
using terrain_scene::TerrainScene;

// Handed to the fixture as the run limit of the meadow game; the demo's own runs do not use it.
constexpr std::chrono::seconds kMeadowRunLimit(300);

// Parsing with exceptions turned off gives a discarded value for a missing or malformed file, so
// callers must check is_discarded() before indexing the result.
Json ReadDemoDescription()
{
    std::ifstream file(std::string(CMAKE_SOURCE_FOLDER) + "/Demo/DemoScene.json");
    return Json::parse(file, nullptr, false);
}

TEST(TerrainDemo, TheFinalesTerrainIsWorkedAsItsDescriptionSaysAndShowsItInAWindow)
{
    const Json description = ReadDemoDescription();
    ASSERT_FALSE(description.is_discarded());
    TerrainScene scene;
    std::string error;
    // The expectations are read once from the level's description and then serve both modes, so
    // batch and windowed runs are held to the same values.
    ASSERT_TRUE(ReadTerrainScene(description["files"]["level0"]["objects"], scene, error)) << error;

    for (const bool windowed : {false, true})
    {
        SCOPED_TRACE(windowed ? "windowed" : "batch mode");
        demo_runs::DemoRun run;
        // A fatal assertion inside a helper only leaves that helper; this wrapper ends the test as
        // well, so an unfilled run is never examined.
        ASSERT_NO_FATAL_FAILURE(
            demo_runs::ObtainDemoRun(windowed ? demo_runs::DemoMode::kWindowed : demo_runs::DemoMode::kBatch, run));
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        EXPECT_NE(run.output.find("Finale: goodbye"), std::string::npos) << run.output;
        ExpectGroundskeeperLog(scene, run.output);
        // Only the windowed run is checked against a picture; batch mode is judged by its exit
        // code and log alone.
        if (!windowed)
            continue;
        PngPicture picture;
        ASSERT_TRUE(WaitForPngPicture(run.writtenFiles + "/Terrain.png", picture)) << run.output;
        ExpectTerrainPicture(scene, run.output, picture);
    }
}

// A solid 4 x 4 texture.
Json SolidTexture(int pathID, const std::string& name, int red, int green, int blue)
{
    return Json{{"pathID", pathID},
                {"class", "Texture2D"},
                {"values", {{"m_Name", name}}},
                {"image", {{"solid", {{"width", 4}, {"height", 4}, {"format", "RGB24"}, {"color", {red, green, blue, 255}}}}}}};
}

// File ID 0 means the file that holds the reference, and 1 the first entry of that file's
// externals list. Ref(203) is thus a texture of the level itself, while Ref(10509, 1) lies in the
// default resources.
Json Ref(int pathID, int fileID = 0)
{
    return Json{{"m_FileID", fileID}, {"m_PathID", pathID}};
}

// A game object of the given components (class ID, path ID), each written by the caller.
Json GameObjectJson(int pathID, const std::string& name, bool active, const std::vector<std::pair<int, int>>& components)
{
    Json list = Json::array();
    for (const auto& [classID, component] : components)
        list.push_back({{"first", classID}, {"second", Ref(component)}});
    return Json{{"pathID", pathID},
                {"class", "GameObject"},
                {"values", {{"m_Name", name}, {"m_IsActive", active ? 1 : 0}, {"m_Component", {{"Array", list}}}}}};
}

// No m_Father is written, so the transform is a root and its local position is its world position.
Json TransformJson(int pathID, int gameObject, double x, double y, double z)
{
    return Json{{"pathID", pathID},
                {"class", "Transform"},
                {"values", {{"m_GameObject", Ref(gameObject)}, {"m_LocalPosition", Position(x, y, z)}}}};
}

// The level the asynchronous load brings: a 65 x 65 terrain 96 x 12 x 96 of a slope and a
// hill, splat layers in stripes along x, billboard grass everywhere, a box-shaped tree
// prototype with the built-in bark shader, forty scattered trees; the component, a camera
// with the glider and the groundskeeper. The tree's box is the demo's pine box, scaled.
Json MeadowLevel(const Json& demo)
{
    Json pine;
    // The class is tested first because only meshes are sure to carry a "mesh" entry to look into.
    // The assignment copies the mesh, so the scaling below leaves the demo's description
    // unchanged.
    for (const Json& object : demo["files"]["level0"]["objects"])
        if (object["class"] == "Mesh" && object["mesh"].value("name", "") == "Pine")
            pine = object["mesh"];
    // Width and depth shrink by 0.5 / 0.6 and height by 4 / 6, so a corner at (0.6, 6, 0.6) moves
    // to (0.5, 4, 0.5). That agrees with the capsule collider of the prefab below, with its radius
    // of 0.5 and height of 4; change both together.
    for (Json& vertex : pine["vertices"])
        vertex = Json::array({vertex[0].get<double>() * 0.5 / 0.6, vertex[1].get<double>() * 4.0 / 6.0,
                              vertex[2].get<double>() * 0.5 / 0.6});
    pine["name"] = "Post";

    Json objects = Json::array();
    objects.push_back({{"pathID", 24},
                       {"class", "RenderSettings"},
                       {"values", {{"m_Fog", false}, {"m_AmbientLight", {{"r", 2}, {"g", 2}, {"b", 2}, {"a", 1}}}}}});
    // The level holds its own script objects, so its components can name them with file ID 0. The
    // IDs 51 and 52 are the ones that AddScript hands out for the same names in MeadowGame, where
    // the loader script takes 50.
    for (const auto& [pathID, name] : {std::pair<int, const char*>{51, "Groundskeeper"}, std::pair<int, const char*>{52, "Glider"}})
        objects.push_back({{"pathID", pathID},
                           {"class", "MonoScript"},
                           {"values", {{"m_Name", name}, {"m_ClassName", name}, {"m_AssemblyIdentifier", kAssemblyIdentifier}}}});
    objects.push_back(SolidTexture(200, "Moss", 70, 120, 60));
    objects.push_back(SolidTexture(201, "Stone", 130, 125, 120));
    objects.push_back(SolidTexture(202, "Blades", 90, 170, 50));
    objects.push_back(SolidTexture(203, "Bark", 150, 90, 40));
    // The two weight sets give full weight to the first and the second channel in turn, one for
    // each of the two splat textures of the terrain data; the other two channels stay zero.
    objects.push_back({{"pathID", 204},
                       {"class", "Texture2D"},
                       {"values", {{"m_Name", "Meadow Splats"}}},
                       {"image",
                        {{"splatWeights",
                          {{"size", 32}, {"rule", "stripes"}, {"count", 4}, {"axis", "x"},
                           {"weights", {{1, 0, 0, 0}, {0, 1, 0, 0}}}}}}}});
    // The shader comes from the externals' first file, so this material depends on the resource
    // folder that WriteMeadow links into the game.
    objects.push_back({{"pathID", 210},
                       {"class", "Material"},
                       {"values",
                        {{"m_Name", "Post"},
                         {"m_Shader", Ref(10509, 1)},
                         {"m_SavedProperties",
                          {{"m_TexEnvs",
                            {{"Array",
                              {{{"first", {{"name", "_MainTex"}}},
                                {"second", {{"m_Texture", Ref(203)}, {"m_Scale", {{"x", 1}, {"y", 1}}},
                                            {"m_Offset", {{"x", 0}, {"y", 0}}}}}}}}}},
                           {"m_Colors", {{"Array", {{{"first", {{"name", "_Color"}}},
                                                     {"second", {{"r", 1}, {"g", 1}, {"b", 1}, {"a", 1}}}}}}}}}}}}});
    objects.push_back({{"pathID", 220}, {"class", "Mesh"}, {"mesh", pine}});
    // The tree prefab is inactive, so the post does not appear as an object of its own at the
    // origin; the terrain data refers to it as the tree prototype.
    objects.push_back(GameObjectJson(230, "Post", false, {{4, 231}, {33, 232}, {23, 233}, {136, 234}}));
    objects.push_back(TransformJson(231, 230, 0, 0, 0));
    objects.push_back({{"pathID", 232}, {"class", "MeshFilter"}, {"values", {{"m_GameObject", Ref(230)}, {"m_Mesh", Ref(220)}}}});
    objects.push_back({{"pathID", 233},
                       {"class", "MeshRenderer"},
                       {"values", {{"m_GameObject", Ref(230)}, {"m_Enabled", 1}, {"m_Materials", {{"Array", {Ref(210)}}}}}}});
    // Direction 1 is the y axis. With its centre at height 2 and a height of 4, the capsule
    // reaches from 0 to 4, standing on the prefab's origin as the scaled box does.
    objects.push_back({{"pathID", 234},
                       {"class", "CapsuleCollider"},
                       {"values", {{"m_GameObject", Ref(230)}, {"m_Radius", 0.5}, {"m_Height", 4.0}, {"m_Direction", 1},
                                   {"m_Center", Position(0, 2, 0)}}}});
    // The 65 height samples a side span 64 intervals, so neighbours lie 96 / 64 = 1.5 units apart.
    // The 64 detail cells are also 1.5 units wide, and the 32 splat cells 3 units. One tree is
    // listed by position besides the forty that are scattered from a fixed seed.
    objects.push_back(
        {{"pathID", 260},
         {"class", "TerrainData"},
         {"terrain",
          {{"name", "Meadow"},
           {"resolution", 65},
           {"size", {96, 12, 96}},
           {"heights", Json::parse(R"([{ "plane": [0.25, 0.15, 0.1] }, { "hill": [0.3, 0.75, 0.75, 0.15] },
                                       { "sineX": [0.02, 2, 0] }])")},
           {"alphamapResolution", 32},
           {"detailResolution", 64},
           {"baseMapResolution", 32},
           {"splats", {{{"texture", Ref(200)}, {"tileSize", {8, 8}}}, {{"texture", Ref(201)}, {"tileSize", {8, 8}}}}},
           {"alphamaps", {Ref(204)}},
           {"treePrototypes", {{{"prefab", Ref(230)}}}},
           {"trees", {{{"at", {0.5, 0.5}}, {"index", 0}}}},
           {"treeScatters", {{{"seed", 7}, {"count", 40}, {"area", {0.05, 0.05, 0.95, 0.95}}}}},
           {"detailPrototypes",
            {{{"prototypeTexture", Ref(202)}, {"renderMode", 0}, {"minWidth", 0.5}, {"maxWidth", 0.8},
              {"minHeight", 0.4}, {"maxHeight", 0.7}}}},
           {"detailLayers", {{{"layer", 0}, {"rule", "constant"}, {"density", 2}}}}}}});
    objects.push_back(GameObjectJson(270, "Meadow", true, {{4, 271}, {154, 272}, {114, 273}}));
    // A terrain extends from its corner towards positive x and z, so -48 centres the 96 units on
    // the origin, from -48 to 48 on both axes.
    objects.push_back(TransformJson(271, 270, -48, 0, -48));
    // The collider and the terrain component must refer to the same terrain data, or what is hit
    // would differ from what is drawn.
    objects.push_back({{"pathID", 272},
                       {"class", "TerrainCollider"},
                       {"values", {{"m_GameObject", Ref(270)}, {"m_TerrainData", Ref(260)}, {"m_CreateTreeColliders", 1}}}});
    // The component's script is in the external resource file, not among the scripts of the test
    // assembly, hence file ID 1.
    objects.push_back({{"pathID", 273},
                       {"class", "MonoBehaviour"},
                       {"terrainComponent",
                        {{"terrainData", Ref(260)}, {"pixelError", 5}, {"basemapDistance", 1000}, {"lighting", 0},
                         {"castShadows", true}, {"detailObjectDistance", 40}, {"treeBillboardDistance", 25},
                         {"treeDistance", 300}, {"treeCrossFadeLength", 5}, {"treeMaximumFullLODCount", 50}}},
                       {"values", {{"m_GameObject", Ref(270)}, {"m_Enabled", 1}, {"m_Script", Ref(12000, 1)}}}});
    objects.push_back(GameObjectJson(300, "Flight Camera", true, {{4, 301}, {20, 302}, {114, 303}}));
    // The camera starts 12 units outside the terrain's edge at z = -48 and 30 high, well above the
    // terrain's height range of 12. The glider's path begins with this same point.
    objects.push_back(TransformJson(301, 300, 0, 30, -60));
    objects.push_back({{"pathID", 302},
                       {"class", "Camera"},
                       {"values",
                        {{"m_GameObject", Ref(300)}, {"m_Enabled", 1}, {"m_ClearFlags", 2},
                         {"m_BackGroundColor", {{"r", 0.5}, {"g", 0.68}, {"b", 0.92}, {"a", 1}}},
                         {"field of view", 60}, {"near clip plane", 0.3}, {"far clip plane", 300}, {"m_Depth", 0}}}});
    // The screenshot's name has to stay the one that the windowed test waits for in the data
    // folder.
    objects.push_back({{"pathID", 303},
                       {"class", "MonoBehaviour"},
                       {"values",
                        {{"m_GameObject", Ref(300)}, {"m_Enabled", 1}, {"m_Script", Ref(52)},
                         {"path", {0, 30, -60, 0, 30, -10, 9, -40, 0, 14}},
                         {"flightSeconds", 0.8}, {"shotSeconds", 1.0}, {"screenshot", "Meadow.png"}}}});
    objects.push_back(GameObjectJson(310, "Groundskeeper", true, {{4, 311}, {114, 312}}));
    objects.push_back(TransformJson(311, 310, 0, 0, 0));
    // These fields steer the script in the player, and the test's expectations are read from the
    // same level objects, so a changed number reaches both sides. The sample pairs run from 0, 0
    // to 64, 64, the first and last indexes of a 65 x 65 grid, and include the crater's 25, 3. The
    // stripe's density of 6 differs from the constant 2 of the detail layer, so that the edit can
    // be told from the original grass.
    objects.push_back({{"pathID", 312},
                       {"class", "MonoBehaviour"},
                       {"values",
                        {{"m_GameObject", Ref(310)}, {"m_Enabled", 1}, {"m_Script", Ref(51)},
                         {"samples", {0, 0, 32, 32, 48, 48, 25, 3, 64, 64}},
                         {"probes", {0.5, 0.5, 0.75, 0.75, 0.2, 0.9, 0.33, 0.61}},
                         {"clearing", {0.45, 0.35, 0.4}},
                         {"plants", {0.35, 0.1875, 0, 0.625, 0.5, 0}},
                         {"meadow", {14, 4, 36, 40}},
                         {"stripe", {16, 19, 32, 3}},
                         {"stripeLayer", 0},
                         {"stripeDensity", 6},
                         {"crater", {25, 3, 3}},
                         {"craterDepth", 0.15},
                         {"ballStart", 0.7},
                         {"settleSeconds", 2.0},
                         {"quitWhenDone", true}}}});
    // The order of the externals gives file IDs their meaning: this single entry is what every Ref
    // with file ID 1 above points into.
    return Json{{"externals", {{{"pathName", "Library/quarn default resources"}}}}, {"objects", objects}};
}

// The game's first level loads the meadow asynchronously. Its script mapper names the
// built-in terrain shaders as the demo's does.
Json MeadowGame(const Json& level, const Json& demo)
{
    ScriptedMainData mainData;
    mainData.SetPlayerSettings({{"defaultScreenWidth", 480},
                                {"defaultScreenHeight", 360},
                                {"defaultIsFullScreen", false},
                                {"displayResolutionDialog", 0}});
    // Level 0 is mainData itself and level 1 the file "level0", so the loader's field of 1 below
    // brings in the meadow.
    mainData.SetLevels({"Assets/Loader.scene", "Assets/Meadow.scene"});
    mainData.AddScript("AsyncLevelLoader");
    mainData.AddScript("Groundskeeper");
    mainData.AddScript("Glider");
    mainData.AddGameObject("Loader", {"AsyncLevelLoader"}, 0, Position(0, 0, 0), {Json{{"level", 1}}});
    // ScriptedMainData has no calls for the version, the externals or the further managers, so
    // these are set on the finished JSON.
    Json file = mainData.ToJson();
    for (Json& object : file["objects"])
    {
        // Tree capsules follow the terrain from 2.5 on.
        if (object["class"] == "BuildSettings")
            object["values"]["m_Version"] = "2.6.0";
    }
    Json shaders = Json::array();
    for (const Json& object : demo["files"]["mainData"]["objects"])
    {
        if (object["class"] != "ScriptMapper")
            continue;
        for (const Json& entry : object["values"]["m_Shaders"]["m_ObjectToName"]["Array"])
        {
            // A match at position 0 means that the name starts with the prefix; one holding it
            // further on is left out. Entries are copied whole, so the object references in them
            // are read against this file's externals, set just below.
            if (entry["second"].get<std::string>().rfind("Hidden/TerrainEngine/", 0) == 0)
                shaders.push_back(entry);
        }
    }
    file["externals"] = Json::array({{{"pathName", "Library/quarn default resources"}}});
    // Managers sit at slot + 1. The IDs 5, 8 and 11 are free here, since ScriptedMainData has used
    // 1, 2, 6, 7, 12 and 14.
    file["objects"].push_back(
        {{"pathID", 5}, {"class", "ScriptMapper"}, {"values", {{"m_Shaders", {{"m_ObjectToName", {{"Array", shaders}}}}}}}});
    file["objects"].push_back({{"pathID", 8}, {"class", "TimeManager"}});
    file["objects"].push_back({{"pathID", 11}, {"class", "PhysicsManager"}});
    // The key "level0" must agree with the scene list above, whose second path stands for that
    // file.
    return Json{{"files", {{"mainData", file}, {"level0", level}}}};
}

// Runs the writer-built meadow game through the logged-game fixture, which is given the
// groundskeeper's closing log line as the mark of a finished run. A test calls WriteMeadow before
// either run, since the player needs both the written data and the linked resources.
class TerrainMeadow : public LoggedGameTest
{
protected:
    TerrainMeadow() : LoggedGameTest("TerrainMeadow", "Groundskeeper: done", kMeadowRunLimit) {}

    // Writes the game; the built-in resource file (with the terrain component's script and
    // the tree shaders) comes from the demo's build.
    void WriteMeadow(const Json& level, const Json& demo)
    {
        // The game is written first, because the link replaces whatever "quarn" entry the data
        // folder then holds.
        WriteGame(MeadowGame(level, demo));
        namespace fs = std::filesystem;
        const fs::path quarn = fs::path(m_Game.DataFolder()) / "quarn";
        std::error_code failure;
        // The result of the removal is not looked at, as there may be nothing to remove. An entry
        // that could not be removed makes the link creation fail, and that call sets the error
        // code anew for the assertion.
        fs::remove(quarn, failure);
        fs::create_directory_symlink(fs::path(DEMO_DATA_FOLDER) / "quarn", quarn, failure);
        ASSERT_FALSE(failure) << failure.message();
    }
};

TEST_F(TerrainMeadow, ATerrainLoadedAsynchronouslyIsWorkedAndShownAsItsDescriptionSays)
{
    const Json demo = ReadDemoDescription();
    ASSERT_FALSE(demo.is_discarded());
    // One level object feeds both the expected scene and the written game, so the two cannot drift
    // apart.
    const Json level = MeadowLevel(demo);
    TerrainScene scene;
    std::string error;
    ASSERT_TRUE(ReadTerrainScene(level["objects"], scene, error)) << error;
    WriteMeadow(level, demo);

    const std::string batch = RunInBatchMode();
    // Shows that the meadow came in through the loader script as level 1, which the
    // groundskeeper's log does not state by itself.
    EXPECT_NE(batch.find("AsyncLevelLoader: level 1 loaded"), std::string::npos) << batch;
    ExpectGroundskeeperLog(scene, batch);

    // The second run uses the data written once above; its log, not the batch run's, goes with the
    // picture, because the picture has to be compared with the run that took it.
    const std::string windowed = RunInWindow();
    ExpectGroundskeeperLog(scene, windowed);
    PngPicture picture;
    ASSERT_TRUE(WaitForPngPicture(m_Game.DataFolder() + "/Meadow.png", picture)) << windowed;
    ExpectTerrainPicture(scene, windowed, picture);
}
} // namespace terrain_demo
