// A game whose watcher script fetches a tower of textured crates as an asset bundle from the
// test's own server on 127.0.0.1 through the download cache (WWW(url, version)), loads it
// asynchronously and instantiates it, unloads it keeping and then dropping what it loaded,
// reads the game's resources and loads a streamed level by name, run by the player in batch
// mode and in a window under Xvfb. A second run, with the server stopped, takes the tower
// from the cache alone.

#include "Tests/PlatformDependent/WinPlayer/Player/LoggedGameChecks.h"
#include "Tests/Runtime/Export/WWW/DownloadServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

// Named, not anonymous: the unity build joins this file with the other player tests.
namespace bundle_game
{
using namespace scripted_game;
using namespace logged_game;

// Mono's start under the sanitizers takes seconds; this only bounds a hang.
constexpr std::chrono::seconds kRunLimit(180);
constexpr const char* kUnlitShader = R"(Shader "Test/Unlit" {
  Properties { _MainTex ("Skin", 2D) = "white" {} }
  SubShader { Pass { Lighting Off SetTexture [_MainTex] { combine texture } } } })";

// The tower's crates: name, height of its centre, skin; the skins' sizes.
struct Crate
{
    const char* name;
    float height;
    const char* skin;
};
constexpr Crate kCrates[] = {{"Crate0", 0.5f, "CrateSkin"}, {"Crate1", 1.5f, "CrateSkin"}, {"Lid", 2.5f, "LidSkin"}};
constexpr int kCrateSkinWidth = 8;
constexpr int kCrateSkinHeight = 4;
constexpr int kLidSkinSize = 2;

Json Object(int pathID, const char* className, Json values)
{
    return Json{{"pathID", pathID}, {"class", className}, {"values", std::move(values)}};
}

// Prefabs are stored inactive, so that the stored tower stays out of the scene; their
// clones are active whatever their source. A level's game objects are stored active.
Json GameObject(int pathID, const char* name, const Json& components, bool active = false)
{
    return Object(pathID, "GameObject",
                  {{"m_Name", name}, {"m_IsActive", active ? 1 : 0}, {"m_Component", {{"Array", components}}}});
}

Json Component(int classID, int pathID)
{
    return Json{{"first", classID}, {"second", Pointer(pathID)}};
}

Json Skin(int pathID, const char* name, int width, int height, const Json& color)
{
    return Json{{"pathID", pathID},
                {"class", "Texture2D"},
                {"image", {{"solid", {{"width", width}, {"height", height}, {"color", color}}}}},
                {"values", {{"m_Name", name}}}};
}

Json Material(int pathID, const char* name, int shader, int texture)
{
    return Object(pathID, "Material",
                  {{"m_Name", name},
                   {"m_Shader", Pointer(shader)},
                   {"m_SavedProperties",
                    {{"m_TexEnvs",
                      {{"Array",
                        {{{"first", {{"name", "_MainTex"}}},
                          {"second",
                           {{"m_Texture", Pointer(texture)},
                            {"m_Scale", {{"x", 1}, {"y", 1}}},
                            {"m_Offset", {{"x", 0}, {"y", 0}}}}}}}}}}}}});
}

// The bundle: the tower (2, its transform 3) with a cube mesh, an unlit shader, two
// materials and their skins; the tower is the main asset, the skins are named too.
Json CratesBundle(const std::string& shaderPath)
{
    constexpr int kMesh = 40, kShader = 50, kCrateMaterial = 51, kLidMaterial = 52, kCrateSkin = 60, kLidSkin = 61;
    Json objects = Json::array();
    Json children = Json::array();
    for (int i = 0; i < 3; ++i)
    {
        const int gameObject = 10 + 10 * i;
        const int transform = gameObject + 1;
        const int filter = gameObject + 2;
        const int renderer = gameObject + 3;
        const int material = kCrates[i].skin == std::string("LidSkin") ? kLidMaterial : kCrateMaterial;
        children.push_back(Pointer(transform));
        objects.push_back(GameObject(gameObject, kCrates[i].name,
                                     Json::array({Component(4, transform), Component(33, filter), Component(23, renderer)})));
        objects.push_back(Object(transform, "Transform",
                                 {{"m_GameObject", Pointer(gameObject)},
                                  {"m_Father", Pointer(3)},
                                  {"m_LocalPosition", Position(0, kCrates[i].height, 0)}}));
        objects.push_back(Object(filter, "MeshFilter", {{"m_GameObject", Pointer(gameObject)}, {"m_Mesh", Pointer(kMesh)}}));
        objects.push_back(Object(renderer, "MeshRenderer",
                                 {{"m_GameObject", Pointer(gameObject)},
                                  {"m_Enabled", 1},
                                  {"m_Materials", {{"Array", Json::array({Pointer(material)})}}}}));
    }
    objects.push_back(GameObject(2, "Tower", Json::array({Component(4, 3)})));
    objects.push_back(Object(3, "Transform", {{"m_GameObject", Pointer(2)}, {"m_Children", {{"Array", children}}}}));
    objects.push_back(Json{{"pathID", kMesh}, {"class", "Mesh"}, {"mesh", {{"primitive", "cube"}, {"size", 1}}}});
    objects.push_back(Json{{"pathID", kShader}, {"class", "Shader"}, {"shader", {{"file", shaderPath}}}});
    objects.push_back(Material(kCrateMaterial, "Crate", kShader, kCrateSkin));
    objects.push_back(Material(kLidMaterial, "Lid", kShader, kLidSkin));
    objects.push_back(Skin(kCrateSkin, "CrateSkin", kCrateSkinWidth, kCrateSkinHeight, {200, 120, 40, 255}));
    objects.push_back(Skin(kLidSkin, "LidSkin", kLidSkinSize, kLidSkinSize, {60, 60, 200, 255}));
    return Json{{"files", {{"CustomAssetBundle-crates", {{"objects", objects}}}}},
                {"assetBundle",
                 {{"name", "crates"},
                  {"assets",
                   Json::array({Json{{"name", "Tower"}, {"asset", Pointer(2)}},
                                Json{{"name", "CrateSkin"}, {"asset", Pointer(kCrateSkin)}},
                                Json{{"name", "LidSkin"}, {"asset", Pointer(kLidSkin)}}})},
                  {"mainAsset", Pointer(2)}}}};
}

// A streamed level: its hall, and shared assets that begin with their preload list.
Json CastleBundle()
{
    const Json level{{"objects",
                      {GameObject(100, "Hall", Json::array({Component(4, 101)}), true),
                       Object(101, "Transform", {{"m_GameObject", Pointer(100)}})}}};
    const Json shared{{"objects",
                       {Object(1, "PreloadData", {{"m_Assets", {{"Array", Json::array({Pointer(2)})}}}}),
                        Object(2, "TextAsset", {{"m_Name", "Stone"}, {"m_Script", "a stone"}})}}};
    return Json{{"files", {{"BuildPlayer-castle", level}, {"BuildPlayer-castle.sharedAssets", shared}}},
                {"assetBundle", {{"name", "castle"}}}};
}

Json BundleGameDescription(const std::string& folder)
{
    ScriptedMainData mainData;
    mainData.SetPlayerSettings({{"defaultScreenWidth", 320},
                                {"defaultScreenHeight", 240},
                                {"defaultIsFullScreen", false},
                                {"displayResolutionDialog", 0}});
    mainData.AddScript("BundleWatcher");
    mainData.AddGameObject("Watcher", {"BundleWatcher"});
    const int eye = mainData.AddGameObject("Eye", {}, 0, Position(0, 1.5f, -6));
    mainData.AddComponent(eye, 20, "Camera",
                          {{"m_Enabled", 1},
                           {"m_ClearFlags", 2},
                           {"m_BackGroundColor", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 1}}},
                           {"field of view", 60},
                           {"near clip plane", 0.3},
                           {"far clip plane", 100}});
    const std::string shaderPath = folder + "/unlit.shader";
    std::ofstream(shaderPath) << kUnlitShader;
    const Json resources{{"objects",
                          {Object(2, "TextAsset", {{"m_Name", "Beacon"}, {"m_Script", "a beacon"}}),
                           Object(3, "TextAsset", {{"m_Name", "Lamp"}, {"m_Script", "a lamp"}}),
                           Object(4, "TextAsset", {{"m_Name", "Stone"}, {"m_Script", "a stone"}})}}};
    return Json{{"files", {{"mainData", mainData.ToJson()}, {"resources.assets", resources}}},
                {"resources",
                 {{"file", "resources.assets"},
                  {"assets", Json::array({Json{{"name", "Props/Beacon"}, {"pathID", 2}},
                                          Json{{"name", "Props/Lamp"}, {"pathID", 3}},
                                          Json{{"name", "Rocks/Stone"}, {"pathID", 4}}})}}},
                {"bundles", {{"crates.quarn3d", CratesBundle(shaderPath)}, {"castle.quarn3d", CastleBundle()}}}};
}

// The words of the watcher's first line that starts with `what`; empty when it is missing.
std::vector<std::string> Line(const std::string& log, const std::string& what)
{
    return FirstPrefixedLine(log, "BundleWatcher: " + what);
}

// The rest of the watcher's first line that starts with `what`, as written.
std::string Rest(const std::string& log, const std::string& what)
{
    return RestOfPrefixedLine(log, "BundleWatcher: " + what);
}

// "towers T renderers R textures X" as numbers.
struct Counts
{
    int towers = -1;
    int renderers = -1;
    int textures = -1;
};

Counts CountsOf(const std::string& log, const std::string& what)
{
    const std::vector<std::string> words = Line(log, what + " towers ");
    Counts counts;
    if (words.size() == 5)
    {
        counts.towers = std::stoi(words[0]);
        counts.renderers = std::stoi(words[2]);
        counts.textures = std::stoi(words[4]);
    }
    else
        ADD_FAILURE() << what << ": " << words.size() << " words";
    return counts;
}

// What every run logs of the tower: the crates where the prefab puts them, with their
// skins' sizes, the bundle's two textures, the cache refusing to delete the loaded bundle,
// the instance surviving both unloads, the assets surviving only the first, the resources.
void ExpectTowerLog(const std::string& log)
{
    EXPECT_EQ(Rest(log, "cached download error "), "null");
    EXPECT_EQ(Rest(log, "request done "), "True progress 1");
    for (const Crate& crate : kCrates)
    {
        SCOPED_TRACE(crate.name);
        const std::vector<std::string> words = Line(log, std::string("crate ") + crate.name + " at ");
        ASSERT_EQ(words.size(), 7u) << log;
        EXPECT_EQ(At(words, 0), 0.0f);
        EXPECT_EQ(At(words, 1), crate.height);
        EXPECT_EQ(At(words, 2), 0.0f);
        EXPECT_EQ(words[4], crate.skin);
        const bool lid = words[4] == "LidSkin";
        EXPECT_EQ(std::stoi(words[5]), lid ? kLidSkinSize : kCrateSkinWidth);
        EXPECT_EQ(std::stoi(words[6]), lid ? kLidSkinSize : kCrateSkinHeight);
    }
    EXPECT_EQ(Rest(log, "bundle textures "), "2");
    EXPECT_EQ(Rest(log, "delete while loaded "), "False");

    const Counts loaded = CountsOf(log, "loaded");
    EXPECT_EQ(loaded.towers, 1);
    EXPECT_EQ(loaded.renderers, 3);
    EXPECT_EQ(loaded.textures, 2);
    // Without its assets the instance stays, and so do the assets already loaded, now
    // run-time objects (the stored prefab inactive, out of the scene).
    const Counts kept = CountsOf(log, "unloaded keeping");
    EXPECT_EQ(kept.towers, 1);
    EXPECT_EQ(kept.renderers, 3);
    EXPECT_EQ(kept.textures, 2);
    // The second bundle loads its own prefab and skins; unloading everything takes them away
    // again, leaving both instances and the first bundle's run-time objects.
    const Counts again = CountsOf(log, "loaded again");
    EXPECT_EQ(again.towers, 2);
    EXPECT_EQ(again.renderers, 6);
    EXPECT_EQ(again.textures, 4);
    const Counts dropped = CountsOf(log, "unloaded everything");
    EXPECT_EQ(dropped.towers, 2);
    EXPECT_EQ(dropped.renderers, 6);
    EXPECT_EQ(dropped.textures, 2);

    EXPECT_EQ(Rest(log, "resource "), "a beacon props 2");
}

class BundleGame : public LoggedGameTest
{
protected:
    BundleGame() : LoggedGameTest("Bundle", "BundleWatcher: done", kRunLimit) {}

    void SetUp() override
    {
        ClearProxyEnvironment();
        WriteGame(BundleGameDescription(m_Game.Folder()));
        m_Server = std::make_unique<DownloadServer>(m_Game.DataFolder());
        ASSERT_TRUE(m_Server->IsRunning());
        m_Url = m_Server->Url("/files/crates.quarn3d");
        m_Environment = {"QUARN_TEST_DOWNLOADS=" + m_Server->Url(""), "XDG_CACHE_HOME=" + m_Game.Folder() + "/cache",
                         "XDG_CONFIG_HOME=" + m_Game.Folder() + "/config"};
    }

    int BundleRequests() const
    {
        int requests = 0;
        for (const nlohmann::json& record : m_Server->Records())
            requests += record.value("path", "") == "/files/crates.quarn3d" ? 1 : 0;
        return requests;
    }

    // The first run: the first load misses the cache, downloads into it and loads the copy
    // (both lines printed, one request); the second hits it silently. The streamed level.
    void ExpectFirstRun(const std::string& log)
    {
        ExpectTowerLog(log);
        EXPECT_EQ(CountOccurrences(log, "starting www download: " + m_Url), 1) << log;
        EXPECT_EQ(CountOccurrences(log, "loading from cache: " + m_Url), 1) << log;
        EXPECT_EQ(BundleRequests(), 1);
        EXPECT_EQ(Rest(log, "level bundle "), "True");
        EXPECT_EQ(Rest(log, "level loaded "), "-1 hall True watcher kept");
    }

    // The second run, the server gone: both loads hit the cache, printing neither line, and
    // the entry goes once the bundle is unloaded.
    void RunFromTheCacheAlone()
    {
        m_Server.reset();
        std::vector<std::string> environment = m_Environment;
        environment.push_back("QUARN_TEST_BUNDLE_RUN=2");
        const std::string log = RunToQuit(m_Game, {"-batchmode"}, environment, kRunLimit, "BundleWatcher: done");
        ExpectTowerLog(log);
        EXPECT_EQ(CountOccurrences(log, "starting www download: "), 0) << log;
        EXPECT_EQ(CountOccurrences(log, "loading from cache: "), 0) << log;
        EXPECT_EQ(Rest(log, "deleted after unload "), "True");
    }

    std::unique_ptr<DownloadServer> m_Server;
    std::string m_Url;
    std::vector<std::string> m_Environment;
};

TEST_F(BundleGame, BatchModeLoadsTheTowerFromTheServerThenFromTheCacheWithTheServerStopped)
{
    const std::string log = RunToQuit(m_Game, {"-batchmode"}, m_Environment, kRunLimit, "BundleWatcher: done");
    ExpectFirstRun(log);
    RunFromTheCacheAlone();
}

TEST_F(BundleGame, WindowedUnderXvfbLoadsTheTowerAndTheStreamedLevel)
{
    XvfbServer server;
    std::string error;
    ASSERT_TRUE(server.Start(640, 480, std::chrono::seconds(20), error)) << error;
    std::vector<std::string> environment = m_Environment;
    environment.insert(environment.end(),
                       {"DISPLAY=" + server.Display(), "LIBGL_ALWAYS_SOFTWARE=1", "LP_NUM_THREADS=2", "NO_AT_BRIDGE=1"});
    ExpectFirstRun(RunToQuit(m_Game, {}, environment, kRunLimit, "BundleWatcher: done"));
}
} // namespace bundle_game
