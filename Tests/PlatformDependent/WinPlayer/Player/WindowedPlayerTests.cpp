// The player with its game window on SDL's offscreen driver (no display): the window
// opens at the stored size on the OpenGL device, a script's drawing is captured from the
// window's back buffer, and a close request from the system runs the scripts' quit. A
// script's primitives are drawn with their built-in meshes and default material, under a
// scaled parent, in fog and under a directional light. The demo's
// windowed run (recorded once per session by its fixture, on an X server): its director's
// screenshot shows the demo's drawing, and its darkroom reads the textures uploaded to the
// device. A script's cube casts its sun's
// shadow, soft and hard (at the highest quality level), on a plane in a window on an X
// server; projectors stored as older content stored them tint their rectangles.

#include "PlatformDependent/Win/Registry.h"
#include "Tests/PlatformDependent/WinPlayer/Player/DemoCopies.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Tests/PlatformDependent/WinPlayer/Player/BuiltinResourcesForGames.h"
#include "Tests/PlatformDependent/WinPlayer/Player/DemoDarkroomLog.h"
#include "Tests/PlatformDependent/WinPlayer/Player/DemoRunRecords.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PngPicture.h"
#include "Tests/PlatformDependent/WinPlayer/Player/ScriptedMainData.h"
#include "Tests/PlatformDependent/WinPlayer/ServerPixels.h"
#include "Tests/PlatformDependent/WinPlayer/Xdotool.h"
#include "Tests/PlatformDependent/WinPlayer/XvfbServer.h"
#include "Tests/Runtime/Camera/StoredProjectorForms.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tools/DataWriter/Font/FontDescription.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/Mesh/MeshDescription.h"
#include "Tools/DataWriter/Texture/TextureDescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace
{
using namespace scripted_game;
using builtin_resources::ReadBuiltinResources;
using builtin_resources::WriteWithShaders;

constexpr std::chrono::seconds kWindowedRunLimit(90);

// The environment of a headless windowed run, set for the test's duration.
class OffscreenVideo
{
public:
    explicit OffscreenVideo(const std::string& preferenceFolder)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("LP_NUM_THREADS", "2", 1);
        setenv("XDG_CONFIG_HOME", preferenceFolder.c_str(), 1);
    }
    ~OffscreenVideo()
    {
        for (const char* name : {"SDL_VIDEODRIVER", "LIBGL_ALWAYS_SOFTWARE", "LP_NUM_THREADS", "XDG_CONFIG_HOME"})
            unsetenv(name);
    }
};

// A colour channel as the 8-bit frame buffer holds it: the nearest step.
png_byte ChannelByte(float value)
{
    return static_cast<png_byte>(std::lround(value * 255.0f));
}

// The main data of a game whose one script, on the game object "Shooter", stages a scene
// and captures it, in a 400 x 300 window without the resolution dialog; the descriptions
// its scene needs (meshes, textures, fonts) registered with the writer.
ScriptedMainData ShotGameMainData(const char* script)
{
    RegisterAllClasses();
    RegisterMeshDescription();
    RegisterTextureDescription();
    RegisterFontDescription();
    ScriptedMainData mainData;
    mainData.SetPlayerSettings({{"defaultScreenWidth", 400},
                                {"defaultScreenHeight", 300},
                                {"defaultIsFullScreen", false},
                                {"displayResolutionDialog", 0}});
    mainData.AddScript(script);
    mainData.AddGameObject("Shooter", {script});
    return mainData;
}

// Writes the game with the built-in resources (their shaders compiled) and the scene as its
// main data, and installs the test scripts. The built-in file sits beside the script
// runtime's own files in the "quarn" folder, so that folder is made here and the runtime's
// files are linked into it one by one.
testing::AssertionResult WriteShotGame(PlayerTestGame& game, const Json& scene)
{
    Json builtin;
    std::string error;
    if (!ReadBuiltinResources(builtin, error))
        return testing::AssertionFailure() << error;
    builtin["files"]["mainData"] = scene;
    if (!WriteWithShaders(game, builtin, error))
        return testing::AssertionFailure() << error;
    const std::filesystem::path runtime = std::filesystem::path(PLAYER_TEST_SCRIPT_RUNTIME) / "quarn";
    for (const auto& entry : std::filesystem::directory_iterator(runtime))
        std::filesystem::create_symlink(entry.path(), std::filesystem::path(game.DataFolder()) / "quarn" /
                                                          entry.path().filename());
    InstallTestScripts(game);
    return testing::AssertionSuccess();
}

// Runs the player with the extra environment until its log holds `captured`, reads the
// pictures of those names from the data folder, then asks the window to close: the player
// must exit 0. The log's text goes to `log`.
void CaptureShots(const PlayerTestGame& game, const std::vector<std::string>& environment, const std::string& captured,
                  const std::vector<std::string>& names, std::vector<PngPicture>& pictures, std::string& log)
{
    PlayerProcess player(game.ExecutablePath(), {}, environment);
    ASSERT_TRUE(player.Started());
    ASSERT_TRUE(player.WaitForFileText(game.LogPath(), captured, kWindowedRunLimit))
        << ReadFileText(game.LogPath()) << player.Errors();
    pictures.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_TRUE(WaitForPngPicture(game.DataFolder() + "/" + names[i], pictures[i])) << names[i];
    player.Signal(SIGTERM);
    ASSERT_TRUE(player.WaitForExit(kWindowedRunLimit)) << ReadFileText(game.LogPath());
    log = ReadFileText(game.LogPath());
    EXPECT_EQ(player.ExitCode(), 0) << log << player.Errors();
}

TEST(WindowedPlayer, DrawsIntoItsWindowCapturesTheFrameAndQuitsOnAClose)
{
    RegisterAllClasses();
    PlayerTestGame game("Windowed");
    ScriptedMainData mainData;
    mainData.SetPlayerSettings({{"defaultScreenWidth", 400},
                                {"defaultScreenHeight", 300},
                                {"defaultIsFullScreen", false},
                                {"displayResolutionDialog", 1}});
    mainData.AddScript("ScreenshotPainter");
    mainData.AddGameObject("Painter", {"ScreenshotPainter"});
    std::string error;
    ASSERT_TRUE(game.WriteData(Json{{"files", {{"mainData", mainData.ToJson()}}}}, error)) << error;
    InstallTestScripts(game);

    const std::string preferences = game.Folder() + "/config";
    OffscreenVideo video(preferences);
    PlayerProcess player(game.ExecutablePath(), {});
    ASSERT_TRUE(player.Started());
    const std::string shot = game.DataFolder() + "/shot.png";
    ASSERT_TRUE(player.WaitForFileText(game.LogPath(), "ScreenshotPainter: captured", kWindowedRunLimit))
        << ReadFileText(game.LogPath()) << player.Errors();

    // The writer thread finishes the file soon after the request.
    PngPicture picture;
    ASSERT_TRUE(WaitForPngPicture(shot, picture)) << shot;

    // The system asks the window to close: the scripts hear of the quit, the player ends.
    player.Signal(SIGTERM);
    ASSERT_TRUE(player.WaitForExit(kWindowedRunLimit)) << ReadFileText(game.LogPath());
    const std::string log = ReadFileText(game.LogPath());
    EXPECT_TRUE(player.Exited()) << "signal " << player.TerminatingSignal() << "\n" << log;
    EXPECT_EQ(player.ExitCode(), 0) << log << player.Errors();
    EXPECT_NE(log.find("ScreenshotPainter: OnApplicationQuit"), std::string::npos) << log;
    // Without a display no dialog waits, whatever the settings ask.
    EXPECT_EQ(log.find("configuration dialog"), std::string::npos) << log;
    EXPECT_NE(log.find("desktop: "), std::string::npos) << log;

    // The window opened at the player settings' default size, stored as the last mode.
    ASSERT_EQ(picture.width, 400);
    ASSERT_EQ(picture.height, 300);
    // The quad covers x 100..299 and y 75..224 (rows counted from the top, as from the
    // bottom: the quad is centred); the clear colour is everywhere else.
    const struct
    {
        int x, y;
        png_byte r, g, b;
    } samples[] = {{200, 150, 255, 0, 0}, {101, 76, 255, 0, 0},  {298, 223, 255, 0, 0},
                   {5, 5, 0, 0, 255},     {395, 295, 0, 0, 255}, {98, 150, 0, 0, 255},
                   {200, 73, 0, 0, 255},  {301, 150, 0, 0, 255}, {200, 226, 0, 0, 255}};
    for (const auto& s : samples)
    {
        const png_byte* pixel = picture.At(s.x, s.y);
        EXPECT_EQ(pixel[0], s.r) << s.x << "," << s.y;
        EXPECT_EQ(pixel[1], s.g) << s.x << "," << s.y;
        EXPECT_EQ(pixel[2], s.b) << s.x << "," << s.y;
    }

    RegistryStore store;
    ASSERT_TRUE(store.Open("Quarn Tests", "Scripted Game", kRegistryRead));
    const struct
    {
        const char* name;
        std::uint32_t value;
    } stored[] = {{"Screenmanager Resolution Width", 400},
                  {"Screenmanager Resolution Height", 300},
                  {"Screenmanager Is Fullscreen mode", 0}};
    for (const auto& s : stored)
    {
        std::uint32_t value = 12345;
        EXPECT_TRUE(store.GetDword(s.name, value)) << s.name;
        EXPECT_EQ(value, s.value) << s.name;
    }
}

// A colour as three channels in [0, 1].
struct Colour
{
    float r, g, b;
};

// Pixels of a 400 x 300 picture from the left and top and the colour each must show,
// within 2/255 per channel.
struct Sample
{
    int x, y;
    Colour colour;
};

void ExpectSamples(const PngPicture& picture, const char* name, const std::vector<Sample>& samples)
{
    ASSERT_EQ(picture.width, 400) << name;
    ASSERT_EQ(picture.height, 300) << name;
    for (const Sample& s : samples)
    {
        const png_byte* pixel = picture.At(s.x, s.y);
        const float expected[3] = {s.colour.r, s.colour.g, s.colour.b};
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(pixel[channel], ChannelByte(expected[channel]), 2)
                << name << " at " << s.x << "," << s.y << " channel " << channel;
    }
}

// The scene's second camera sees nothing (culling mask 0) and clears the render texture
// "Picture" to kPictureClear; the quad "Screen" (side 2, facing -z) waits behind the main
// camera with a material that multiplies that texture by kPictureTint. The skybox material
// holds the built-in six-sided skybox shader, whose faces the script fills.
constexpr Colour kPictureClear{0.8f, 0.4f, 0.2f};
constexpr Colour kPictureTint{0.5f, 1.0f, 0.75f};
// The six-sided skybox shader's path ID in the built-in resource file.
constexpr int kBuiltinSkyboxShader = 104;
constexpr const char* kPictureShader = R"(Shader "Test/Picture" {
  Properties { _Color ("Tint", Color) = (1, 1, 1, 1)  _MainTex ("Picture", 2D) = "white" {} }
  SubShader { Pass { Lighting Off SetTexture [_MainTex] { constantColor [_Color] combine texture * constant } } } })";

Json ColourJson(const Colour& c)
{
    return Json{{"r", c.r}, {"g", c.g}, {"b", c.b}, {"a", 1}};
}

void AddPictureAndSky(Json& scene, const std::string& shaderPath)
{
    std::ofstream(shaderPath) << kPictureShader;
    const auto component = [](int classID, int pathID) {
        return Json{{"first", classID}, {"second", Pointer(pathID)}};
    };
    const Json picture = {
        {"m_Texture", Pointer(6300)}, {"m_Scale", {{"x", 1}, {"y", 1}}}, {"m_Offset", {{"x", 0}, {"y", 0}}}};
    const Json objects = Json::array({
        {{"pathID", 6300}, {"class", "RenderTexture"},
         {"values", {{"m_Name", "Picture"}, {"m_Width", 64}, {"m_Height", 64}, {"m_IsPowerOfTwo", true}}}},
        {{"pathID", 6301}, {"class", "Shader"}, {"shader", {{"file", shaderPath}}},
         {"values", {{"m_Name", "picture.shader"}}}},
        {{"pathID", 6302}, {"class", "Material"},
         {"values",
          {{"m_Name", "Picture"},
           {"m_Shader", Pointer(6301)},
           {"m_SavedProperties",
            {{"m_TexEnvs", {{"Array", {{{"first", {{"name", "_MainTex"}}}, {"second", picture}}}}}},
             {"m_Colors",
              {{"Array", {{{"first", {{"name", "_Color"}}}, {"second", ColourJson(kPictureTint)}}}}}}}}}}},
        {{"pathID", 6303}, {"class", "Mesh"}, {"mesh", {{"name", "Quad"}, {"primitive", "quad"}, {"size", 2}}}},
        {{"pathID", 6304}, {"class", "GameObject"},
         {"values",
          {{"m_Name", "Screen"},
           {"m_IsActive", 1},
           {"m_Component", {{"Array", {component(4, 6305), component(33, 6306), component(23, 6307)}}}}}}},
        {{"pathID", 6305}, {"class", "Transform"},
         {"values", {{"m_GameObject", Pointer(6304)}, {"m_LocalPosition", Position(0, 0, -10)}}}},
        {{"pathID", 6306}, {"class", "MeshFilter"},
         {"values", {{"m_GameObject", Pointer(6304)}, {"m_Mesh", Pointer(6303)}}}},
        {{"pathID", 6307}, {"class", "MeshRenderer"},
         {"values",
          {{"m_GameObject", Pointer(6304)}, {"m_Enabled", 1}, {"m_Materials", {{"Array", {Pointer(6302)}}}}}}},
        {{"pathID", 6308}, {"class", "GameObject"},
         {"values",
          {{"m_Name", "Picture eye"},
           {"m_IsActive", 1},
           {"m_Component", {{"Array", {component(4, 6309), component(20, 6310)}}}}}}},
        {{"pathID", 6309}, {"class", "Transform"}, {"values", {{"m_GameObject", Pointer(6308)}}}},
        {{"pathID", 6310}, {"class", "Camera"},
         {"values",
          {{"m_GameObject", Pointer(6308)},
           {"m_Enabled", 1},
           {"m_ClearFlags", 2},
           {"m_BackGroundColor", ColourJson(kPictureClear)},
           {"m_CullingMask", {{"m_Bits", 0}}},
           {"m_Depth", -1},
           {"m_TargetTexture", Pointer(6300)}}}},
        {{"pathID", 6311}, {"class", "Material"},
         {"values", {{"m_Name", "Sky"}, {"m_Shader", {{"m_FileID", 1}, {"m_PathID", kBuiltinSkyboxShader}}}}}},
    });
    for (const Json& object : objects)
        scene["objects"].push_back(object);
    // Level managers are read from the front of the file only: this one takes its slot's
    // path ID (slot + 1), before the scripts.
    constexpr int kRenderSettingsPathID = 24;
    scene["objects"].push_back({{"pathID", kRenderSettingsPathID},
                                {"class", "RenderSettings"},
                                {"values", {{"m_SkyboxMaterial", Pointer(6311)}}}});
    scene["externals"] = Json::array({{{"pathName", "Library/quarn default resources"}}});
}

// A script's primitive cube 5 units ahead of a camera at the origin (60 degrees vertically,
// 400 x 300), in the colour of the default diffuse material lit by the ambient light
// alone (the device gets half of it), over the clear colour, captured in six stages:
// - as created: its near face (z 4.5, x and y within ±0.5) covers the pixels its corners
//   project to;
// - under a parent scaled (2, 1, 1): twice as wide, as high as before;
// - with exp² fog: f * colour + (1 - f) * fog colour with f = e^-(density * 4.5)² at the
//   near face; the clear colour is not fogged;
// - a plane primitive facing the camera instead, under a directional light turned 60
//   degrees from the view axis: 0.5 * ambient + cos 60° * the light's colour;
// - the quad 3 units ahead over the plane: the second camera's clear colour, read from
//   the render texture, times the quad material's tint, within its corners' pixels;
// - the skybox alone: every direction in view hits its +z face (the screen's corners lie
//   37° and 30° off the axis), whose flat texture the shader's "double" of the tint 0.5
//   shows as it is.
TEST(WindowedPlayer, CreatedPrimitivesShowTheirBuiltinMeshesScaledFoggedAndLit)
{
    PlayerTestGame game("Primitive");
    Json scene = ShotGameMainData("PrimitiveShot").ToJson();
    AddPictureAndSky(scene, game.Folder() + "/picture.shader");
    ASSERT_TRUE(WriteShotGame(game, scene));

    OffscreenVideo video(game.Folder() + "/config");
    const char* names[] = {"primitive.png", "scaled.png", "fog.png", "lit.png", "picture.png", "skybox.png"};
    std::vector<PngPicture> pictures;
    std::string log;
    ASSERT_NO_FATAL_FAILURE(CaptureShots(game, {}, "PrimitiveShot: captured skybox.png",
                                         {std::begin(names), std::end(names)}, pictures, log));
    EXPECT_EQ(log.find("could not be loaded from the resource file"), std::string::npos) << log;

    // Columns from the left and rows from the top of the near face's edges; a point at
    // (x, y, z) lands at 200 + 150 x / (z tan 30°) across and 150 - 150 y / (z tan 30°) down.
    const float focal = 150.0f / std::tan(3.14159265f / 6.0f);
    const auto at = [](float position) { return static_cast<int>(std::floor(position)); };
    const float top = 150.0f - focal * 0.5f / 4.5f;
    const Colour cube{0.3f, 0.2f, 0.1f};
    const Colour clear{0, 0, 1};
    // A centred rectangle facing the camera at `depth`, `halfWidth` and `halfHeight` from
    // the axis: inside and just outside its four edges, and a corner of the screen.
    const auto silhouette = [&](float halfWidth, float halfHeight, float depth, const Colour& inside,
                                const Colour& outside) {
        const float right = 200.0f + focal * halfWidth / depth;
        const float left = 400.0f - right;
        const float upper = 150.0f - focal * halfHeight / depth;
        const float lower = 300.0f - upper;
        return std::vector<Sample>{
            {200, 150, inside},           {at(left + 1), 150, inside},   {at(left - 1), 150, outside},
            {at(right - 1), 150, inside}, {at(right + 1), 150, outside}, {200, at(upper + 1), inside},
            {200, at(upper - 1), outside}, {200, at(lower - 1), inside}, {200, at(lower + 1), outside},
            {5, 5, outside},
        };
    };
    ExpectSamples(pictures[0], names[0], silhouette(0.5f, 0.5f, 4.5f, cube, clear));
    ExpectSamples(pictures[1], names[1], silhouette(1.0f, 0.5f, 4.5f, cube, clear));

    const float f = std::exp(-(0.15f * 4.5f) * (0.15f * 4.5f));
    const Colour fog{0.2f, 0.6f, 0.4f};
    const Colour fogged{f * cube.r + (1 - f) * fog.r, f * cube.g + (1 - f) * fog.g, f * cube.b + (1 - f) * fog.b};
    ExpectSamples(pictures[2], names[2], {{200, 150, fogged}, {200, at(top + 3), fogged}, {5, 5, clear}});

    const float lambert = 0.5f;
    const Colour lit{0.3f + lambert * 0.5f, 0.2f + lambert * 0.6f, 0.1f + lambert * 0.7f};
    ExpectSamples(pictures[3], names[3], {{200, 150, lit}, {50, 40, lit}, {350, 260, lit}});

    const Colour picture{kPictureClear.r * kPictureTint.r, kPictureClear.g * kPictureTint.g,
                         kPictureClear.b * kPictureTint.b};
    ExpectSamples(pictures[4], names[4], silhouette(1.0f, 1.0f, 3.0f, picture, lit));

    const Colour front{0.2f, 0.8f, 0.6f};
    ExpectSamples(pictures[5], names[5],
                  {{200, 150, front}, {0, 0, front}, {399, 0, front}, {0, 299, front}, {399, 299, front}});
}

// A script's shadowed scene (Scripts/ShadowShot.cs) in a real window on an X server: a cube
// of side 2 at depth 7 before a plane facing the camera at depth 10, a white sun shining
// along (1, 0, 1) / √2, the ambient light 0.2. The cube's shadow on the plane is the convex
// hull of its corners carried along the light onto z = 10: x from 1 to 5, y from -1 to 1,
// which the camera (60 degrees vertically, 400 x 300) sees from column 200 + f x / 10 and
// row 150 - f y / 10, f = 150 / tan 30°; the cube itself hides the columns left of its front
// face's right edge (200 + f / 6). The plane lit shows A + D, A = 0.1 the base pass (the
// device's ambient is half the scene's), D = cos 45° the sun per pixel; in the shadow
// A + (1 - strength) D. Samples keep 18 pixels from the outline: 2, two texels of the first
// cascade's map (512 x 256 for two cascades at "Good"'s medium resolution, a tile of 256
// texels over a slice about 60 units wide: 6 pixels each at depth 10) and the blur's 4
// texels; the hard shadow comes at level "Fantastic", whose four cascades of larger tiles
// over a shorter first slice leave far less, and whose forced anisotropic filtering and
// antialiasing (the window's context made anew) must not stall the frames. Then a spot
// light's hard shadow: the cube's outline seen from the light.
TEST(WindowedPlayer, UnderXvfbACubesShadowOnAPlaneIsItsOutlineAlongTheSunAndFromASpotLight)
{
    PlayerTestGame game("Shadows");
    // On a display the player would ask for the resolution, but the settings say not to.
    ASSERT_TRUE(WriteShotGame(game, ShotGameMainData("ShadowShot").ToJson()));

    XvfbServer server;
    std::string error;
    ASSERT_TRUE(server.Start(640, 480, std::chrono::seconds(20), error)) << error;
    std::vector<PngPicture> pictures;
    std::string log;
    ASSERT_NO_FATAL_FAILURE(CaptureShots(game,
                                         {"DISPLAY=" + server.Display(), "XDG_CONFIG_HOME=" + game.Folder() + "/config",
                                          "LIBGL_ALWAYS_SOFTWARE=1", "LP_NUM_THREADS=2", "NO_AT_BRIDGE=1"},
                                         "ShadowShot: captured spot.png", {"soft.png", "hard.png", "spot.png"},
                                         pictures, log));
    const PngPicture& soft = pictures[0];
    const PngPicture& hard = pictures[1];
    const PngPicture& spot = pictures[2];
    EXPECT_NE(log.find("ShadowShot: quality level 3, 2 cascades, shadow distance 100"), std::string::npos) << log;
    EXPECT_NE(log.find("ShadowShot: quality level 5, 4 cascades, shadow distance 300"), std::string::npos) << log;

    const float focal = 150.0f / std::tan(3.14159265f / 6.0f);
    const float margin = 18.0f;
    const float shadowLeft = 200.0f + focal / 6.0f;  // the cube's front face hides the rest
    const float shadowRight = 200.0f + focal * 5.0f / 10.0f;
    const float shadowTop = 150.0f - focal / 10.0f;
    const float shadowBottom = 150.0f + focal / 10.0f;
    ASSERT_LT(shadowLeft + margin, shadowRight - margin);
    const float ambient = 0.1f;
    const float sun = std::cos(3.14159265f / 4.0f);
    const auto samples = [&](float strength) {
        const float s = ambient + (1.0f - strength) * sun;
        const Colour lit{ambient + sun, ambient + sun, ambient + sun};
        const Colour shadowed{s, s, s};
        const int middleRow = static_cast<int>((shadowTop + shadowBottom) * 0.5f);
        std::vector<Sample> list;
        for (float x = shadowLeft + margin; x <= shadowRight - margin; x += 8.0f)
            for (float y = shadowTop + margin; y <= shadowBottom - margin; y += 4.0f)
                list.push_back({static_cast<int>(x), static_cast<int>(y), shadowed});
        // The plane in the light: left of the cube, above and below the shadow, past its end.
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{
                 {40, 150}, {120, 60}, {300, 40}, {300, 260}, {static_cast<int>(shadowRight + margin) + 4, middleRow}})
            list.push_back({x, y, lit});
        return list;
    };
    ExpectSamples(soft, "soft.png", samples(0.7f));
    ExpectSamples(hard, "hard.png", samples(1.0f));

    // The spot light at S = (-3, 0, 2): the cube's corners carried from S onto z = 10 (the
    // near face's by 2, the far face's by 4 / 3) span x from -1/3 to 5; where x > 1 (all
    // that the cube leaves in view) y runs from -2 to 2. The plane, 8 units ahead of the
    // light everywhere, reads the falloff ramp at the centre of its texel 7 of 64
    // (8 / range × 64 - 0.5): (255 - trunc(7 / 63 × 255)) / 255; the cookie is white; the
    // light falls at cos = 8 / |S - p|. The spot's map (256 texels across its 90 degrees
    // here) leaves 8 pixels of margin.
    const float spotMargin = 8.0f;
    const float ramp = (255.0f - std::floor(7.0f / 63.0f * 255.0f)) / 255.0f;
    const Colour dark{ambient, ambient, ambient};
    std::vector<Sample> spotSamples;
    for (float x = shadowLeft + spotMargin; x <= shadowRight - spotMargin; x += 8.0f)
        for (float y = 150.0f - focal * 0.2f + spotMargin; y <= 150.0f + focal * 0.2f - spotMargin; y += 8.0f)
            spotSamples.push_back({static_cast<int>(x), static_cast<int>(y), dark});
    for (const auto& [px, py] : std::vector<std::pair<int, int>>{{40, 150}, {120, 60}, {300, 40}, {300, 260}})
    {
        // The plane's point at the pixel's centre.
        const float wx = (px + 0.5f - 200.0f) * 10.0f / focal;
        const float wy = (150.0f - py - 0.5f) * 10.0f / focal;
        const float distance = std::sqrt((wx + 3.0f) * (wx + 3.0f) + wy * wy + 64.0f);
        const float value = ambient + 8.0f / distance * ramp;
        spotSamples.push_back({px, py, {value, value, value}});
    }
    ExpectSamples(spot, "spot.png", spotSamples);
}

// A projector's stored form as older content wrote it: "version1" (the projection in a
// viewport record) or "oldNames" (the current version with the older field names); the
// object's values fill in the fields.
bool WriteStoredProjector(const nlohmann::ordered_json& description, TypeTree& tree, Bytes& native, std::string& error)
{
    const std::string form = description.is_string() ? description.get<std::string>() : std::string();
    if (form == "version1")
    {
        StoredProjectorVersion1 projector;
        tree = TreeOf(projector);
        native = WriteNative(projector);
        return true;
    }
    if (form == "oldNames")
    {
        StoredProjectorOldNames projector;
        tree = TreeOf(projector);
        native = WriteNative(projector);
        return true;
    }
    error = "no stored projector form \"" + form + "\"";
    return false;
}

// Projectors of content built with version "1.6.0" (the scripted games' build settings),
// stored as that content stored them, throw the demo's splat (which adds its tint within
// the projector's frustum) onto a plane facing the camera at depth 10 (ProjectorShot.cs):
// - stored with the older field names, an orthographic one at (-2.5, 0, 6) of size 1 and
//   aspect 1.5 tints x from -4 to -1 and y from -1 to 1;
// - stored in the first version's viewport record, a perspective one at (2.5, 0, 6) of 20
//   degrees and aspect 1.5 tints half sizes 4 tan 10° × 1.5 and 4 tan 10° around x = 2.5.
// Were either form misread, its projector would keep other defaults (perspective, another
// field of view) and tint another rectangle. The plane shows the base pass's 0.1 (half the
// ambient 0.2), and the splat's tint (0.35, 0.2, 0.05) added within; samples keep 2 pixels
// from the outlines, which the projection draws exactly.
TEST(WindowedPlayer, ProjectorsStoredByOlderContentTintTheirRectangles)
{
    PlayerTestGame game("Projectors");
    ScriptedMainData mainData = ShotGameMainData("ProjectorShot");
    constexpr int kSplatShader = 7000, kSplat = 7001;
    const int oldNames = mainData.AddComponent(
        mainData.AddGameObject("Old Names", {}, 0, Position(-2.5f, 0, 6)), Projector::kClassID, "Projector",
        {{"m_Enabled", 1},
         {"m_NearClipPlane", 0.5f},
         {"m_FarClipPlane", 40.0f},
         {"m_FieldOfView", 20.0f},
         {"m_AspectRatio", 1.5f},
         {"m_IsOrthoGraphic", 1},
         {"m_OrthoGraphicSize", 1.0f},
         {"m_Material", Pointer(kSplat)},
         {"m_IgnoreLayers", {{"m_Bits", 0}}}});
    const int version1 = mainData.AddComponent(
        mainData.AddGameObject("Version 1", {}, 0, Position(2.5f, 0, 6)), Projector::kClassID, "Projector",
        {{"m_Enabled", 1},
         {"m_Viewport", {{"nearClip", 2.0f}, {"farClip", 300.0f}, {"fov", 20.0f}, {"aspect", 1.5f}, {"is ortho graphic", 0}}},
         {"m_Material", Pointer(kSplat)},
         {"m_IgnoreLayers", {{"m_Bits", 0}}}});
    Json scene = mainData.ToJson();
    for (Json& object : scene["objects"])
    {
        if (object["pathID"] == oldNames)
            object.update({{"storedProjector", "oldNames"}, {"typeKey", 1}});
        if (object["pathID"] == version1)
            object.update({{"storedProjector", "version1"}, {"typeKey", 2}});
    }
    scene["objects"].push_back({{"pathID", kSplatShader},
                                {"class", "Shader"},
                                {"shader", {{"file", std::string(CMAKE_SOURCE_FOLDER) + "/Demo/Shaders/Splat.shader"}}},
                                {"values", {{"m_Name", "Demo/Splat"}}}});
    scene["objects"].push_back(
        {{"pathID", kSplat}, {"class", "Material"}, {"values", {{"m_Name", "Splat"}, {"m_Shader", Pointer(kSplatShader)}}}});
    const DescriptionKey storedProjector{"storedProjector", DescriptionValueKind::kString,
                                         "the projector's older stored form: \"oldNames\" or \"version1\""};
    RegisterCompactObjectWriter(Projector::kClassID, "storedProjector", WriteStoredProjector, storedProjector);
    const testing::AssertionResult written = WriteShotGame(game, scene);
    RegisterCompactObjectWriter(Projector::kClassID, "storedProjector", nullptr, storedProjector);
    ASSERT_TRUE(written);

    OffscreenVideo video(game.Folder() + "/config");
    std::vector<PngPicture> pictures;
    std::string log;
    ASSERT_NO_FATAL_FAILURE(
        CaptureShots(game, {}, "ProjectorShot: captured projectors.png", {"projectors.png"}, pictures, log));
    const PngPicture& picture = pictures[0];

    const float focal = 150.0f / std::tan(3.14159265f / 6.0f);
    const float halfHeight = 4.0f * std::tan(3.14159265f / 18.0f);
    struct Rectangle
    {
        float left, right, bottom, top;
    };
    const Rectangle rectangles[] = {{-4.0f, -1.0f, -1.0f, 1.0f},
                                    {2.5f - 1.5f * halfHeight, 2.5f + 1.5f * halfHeight, -halfHeight, halfHeight}};
    const Colour plane{0.1f, 0.1f, 0.1f};
    const Colour tinted{0.45f, 0.3f, 0.15f};
    std::vector<Sample> samples = {{5, 5, plane}, {200, 150, plane}, {395, 295, plane}};
    for (const Rectangle& r : rectangles)
    {
        // Columns from the left and rows from the top of the outline on the plane.
        const float left = 200.0f + focal * r.left / 10.0f, right = 200.0f + focal * r.right / 10.0f;
        const float top = 150.0f - focal * r.top / 10.0f, bottom = 150.0f - focal * r.bottom / 10.0f;
        for (float x = left + 2.5f; x < right - 2.0f; x += 6.0f)
            for (float y = top + 2.5f; y < bottom - 2.0f; y += 6.0f)
                samples.push_back({static_cast<int>(x), static_cast<int>(y), tinted});
        const int middleColumn = static_cast<int>((left + right) * 0.5f);
        const int middleRow = static_cast<int>((top + bottom) * 0.5f);
        for (const auto& [x, y] : std::vector<std::pair<float, float>>{
                 {left - 3.0f, middleRow}, {right + 2.0f, middleRow}, {middleColumn, top - 3.0f}, {middleColumn, bottom + 2.0f}})
            samples.push_back({static_cast<int>(x), static_cast<int>(y), plane});
    }
    ExpectSamples(picture, "projectors.png", samples);
}

// The demo in its window: the director asks for a screenshot after its first visit, which
// is taken from the presented frame, so it shows the quad painter's strip over the lowest
// fifth of the height: a panel in (0.1, 0.1, 0.2) and on it, from 0.05 to 0.15 of the
// height, a row of `quads` quads, quad i spanning i/quads to (i + 0.9)/quads of the width
// in the colour (i/quads, 1 - i/quads, 0.5). Above the strip the cameras' picture shows,
// with a monitor showing a third camera's render texture.
//
// The points of the demo's 800 x 600 picture (from the left and top) and the colour each
// must show, within the tolerance per channel.
struct DemoPoint
{
    int x, y;
    png_byte rgb[3];
    int tolerance;
};

std::vector<DemoPoint> DemoScreenshotPoints(int width, int height)
{
    constexpr int kQuads = 5;
    const png_byte panel[3] = {ChannelByte(0.1f), ChannelByte(0.1f), ChannelByte(0.2f)};
    // Rows counted from the top.
    const int panelTop = height * 4 / 5;
    const int quadTop = height * 85 / 100;
    const int quadBottom = height * 95 / 100;
    std::vector<DemoPoint> points;
    const auto add = [&points](int x, int y, const png_byte rgb[3], int tolerance) {
        points.push_back({x, y, {rgb[0], rgb[1], rgb[2]}, tolerance});
    };
    const int quadPitch = width / kQuads;
    for (int i = 0; i < kQuads; ++i)
    {
        const float left = static_cast<float>(i) / kQuads;
        const png_byte quad[3] = {ChannelByte(left), ChannelByte(1 - left), ChannelByte(0.5f)};
        const int middleX = quadPitch * i + quadPitch / 2, middleY = (quadTop + quadBottom) / 2;
        add(middleX, middleY, quad, 0);
        // Just inside the quad's corners.
        for (const int y : {quadTop + 1, quadBottom - 2})
            add(quadPitch * i + 1, y, quad, 0);
        // The panel in the gap after the quad, above and below it.
        add(quadPitch * i + quadPitch * 19 / 20, middleY, panel, 0);
        add(middleX, quadTop - 2, panel, 0);
        add(middleX, quadBottom + 1, panel, 0);
        add(middleX, panelTop + 1, panel, 0);
    }

    // The monitor: a quad of side 2.4 centred at (-3.6, 0.4, -5) facing the main camera,
    // which sits at (0, 3, -12) pitched down by 2 asin 0.12218326 (60 degrees vertically),
    // shows the render texture of the monitor camera. That camera looks at the shapes from
    // the side, slightly down, so the upper part of its picture is its clear colour; the
    // monitor's shader is unlit and not fogged, so those points show that colour as it is.
    // Upside down, those points would show the shapes or the floor.
    const float pitch = 2.0f * std::asin(0.12218326f);
    const float focal = static_cast<float>(height / 2) / std::tan(3.14159265f / 6.0f);
    const png_byte monitorClear[3] = {ChannelByte(0.1f), ChannelByte(0.25f), ChannelByte(0.15f)};
    // Points of the picture from its left and bottom, as fractions of its side.
    for (const auto& [u, v] : {std::pair{0.15f, 0.85f}, std::pair{0.35f, 0.92f}, std::pair{0.1f, 0.95f}})
    {
        const float x = -3.6f + 2.4f * (u - 0.5f);
        const float y = 0.4f + 2.4f * (v - 0.5f) - 3.0f;
        const float z = -5.0f + 12.0f;
        const float up = y * std::cos(pitch) + z * std::sin(pitch);
        const float ahead = -y * std::sin(pitch) + z * std::cos(pitch);
        const int column = static_cast<int>(std::floor(static_cast<float>(width / 2) + focal * x / ahead));
        const int row = static_cast<int>(std::floor(static_cast<float>(height / 2) - focal * up / ahead));
        add(column, row, monitorClear, 2);
    }
    return points;
}

void ExpectDemoScreenshot(const PngPicture& picture)
{
    // The demo's player settings: 800 x 600, windowed.
    ASSERT_EQ(picture.width, 800);
    ASSERT_EQ(picture.height, 600);
    for (const DemoPoint& p : DemoScreenshotPoints(picture.width, picture.height))
    {
        const png_byte* pixel = picture.At(p.x, p.y);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(pixel[channel], p.rgb[channel], p.tolerance) << p.x << "," << p.y << " channel " << channel;
    }
    // The painter leaves the scene above its strip: just above it and across the main view,
    // no pixel is the panel's colour.
    const png_byte panel[3] = {ChannelByte(0.1f), ChannelByte(0.1f), ChannelByte(0.2f)};
    const int panelTop = picture.height * 4 / 5;
    const std::pair<int, int> scene[] = {{5, panelTop - 2},
                                         {picture.width / 2, panelTop - 2},
                                         {picture.width - 5, panelTop - 2},
                                         {picture.width / 2, picture.height / 2},
                                         {5, 5}};
    for (const auto& [x, y] : scene)
    {
        const png_byte* pixel = picture.At(x, y);
        EXPECT_FALSE(pixel[0] == panel[0] && pixel[1] == panel[1] && pixel[2] == panel[2]) << x << "," << y;
    }
}

// What the demo's windowed run (the one the demo-run fixture records, DemoRunRecords.h)
// must log, and its screenshot: the run ends itself (its shutdown waits for the screenshot's
// writer).
void ExpectDemoWindowedRun(const demo_runs::DemoRun& run, PngPicture& picture)
{
    const std::string& output = run.output;
    EXPECT_EQ(run.exitCode, 0) << output << run.errors;
    EXPECT_NE(output.find("Director: screenshot DemoShot.png requested"), std::string::npos) << output;
    EXPECT_EQ(output.find("Failed to capture screen shot"), std::string::npos) << output;
    // The level's renderers draw with the demo's materials: the movie on its quad, the glass
    // pane, the frosted crate; each texture fits the property it is bound to.
    EXPECT_EQ(output.find("Texture bindings cleared"), std::string::npos) << output;
    // The darkroom reads the game's textures after their upload to the device.
    for (const char* expected : demo_darkroom::kLogLines)
        EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
    ASSERT_TRUE(ReadPngPicture(run.writtenFiles + "/DemoShot.png", picture)) << output;
}

// The log of a run on the reference Direct3D 9 device: its description, and no call the
// stand-in refused.
void ExpectDirect3D9Log(const std::string& log)
{
    EXPECT_NE(log.find("Direct3D:\n    Version:  Direct3D 9.0c ["), std::string::npos) << log;
    EXPECT_NE(log.find("    Renderer: REF on Quarn Direct3D 9 stand-in"), std::string::npos) << log;
    EXPECT_EQ(log.find("OpenGL:\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("D3D9 initialization failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("d3d stand-in: "), std::string::npos) << log;
    EXPECT_EQ(log.find("the window does not show the frame"), std::string::npos) << log;
}

TEST(WindowedPlayer, TheDemosScreenshotShowsItsQuadsAtTheDefaultSize)
{
    demo_runs::DemoRun run;
    ASSERT_NO_FATAL_FAILURE(demo_runs::ObtainDemoRun(demo_runs::DemoMode::kWindowed, run));
    PngPicture picture;
    ASSERT_NO_FATAL_FAILURE(ExpectDemoWindowedRun(run, picture));
    ExpectDemoScreenshot(picture);
}

// The demo on the reference Direct3D 9 device in a real window on an X server (Xvfb,
// started here) passes the checks of its screenshot on OpenGL, and its log holds the
// darkroom's lines. Once the screenshot is written the player is stopped, and the window,
// read back from the server, shows what the screenshot holds at its points (the strip and
// the monitor's sky stay as they are from frame to frame). The software rasteriser takes
// tens of seconds of processor time for each of the demo's frames under the sanitizers, so
// the run ends there: a termination request, after which the player exits with 0. For the
// same reason the game's clock steps a whole second a frame (the demo's "capture framerate"
// preference at 1): the director's screenshot, one second into the game, is of its second
// frame, where the real clock, which steps at most a third of a second a frame, would take
// it at the fifth.
constexpr std::chrono::seconds kDirect3D9DemoLimit(1500);

TEST(WindowedPlayer, UnderXvfbTheDemosWindowOnTheReferenceDirect3D9DeviceShowsTheScreenshot)
{
    XvfbServer server;
    std::string error;
    ASSERT_TRUE(server.Start(1024, 768, std::chrono::seconds(30), error)) << error;
    PlayerTestGame game("Demo");
    ASSERT_TRUE(LinkDemo(game));
    ASSERT_TRUE(StoreDemoCaptureFrameRate(game.Folder() + "/config", 1));
    const ScopedEnvironmentVariable drivers("ALSOFT_DRIVERS", "null");
    const ScopedEnvironmentVariable config("ALSOFT_CONF", "/dev/null");
    PlayerProcess player(game.ExecutablePath(), {"-force-d3d9-ref"},
                         {"DISPLAY=" + server.Display(), "XDG_CONFIG_HOME=" + game.Folder() + "/config", "NO_AT_BRIDGE=1"});
    ASSERT_TRUE(player.Started());
    ASSERT_TRUE(player.WaitForFileText(game.LogPath(), "Director: screenshot DemoShot.png requested", kDirect3D9DemoLimit))
        << ReadFileText(game.LogPath());
    // The picture is taken at the end of that frame, which takes long here: its file is
    // whole once it holds the PNG's closing chunk.
    ASSERT_TRUE(player.WaitForFileText(game.DataFolder() + "/DemoShot.png", "IEND", kDirect3D9DemoLimit))
        << ReadFileText(game.LogPath());
    PngPicture picture;
    ASSERT_TRUE(WaitForPngPicture(game.DataFolder() + "/DemoShot.png", picture));
    player.Signal(SIGSTOP);
    const std::string logAtStop = ReadFileText(game.LogPath());
    XWindowGeometry window;
    const bool found = GetVisibleWindowGeometry(server.Display(), "^Demo$", game.Folder() + "/geometry.txt", window,
                                                std::chrono::seconds(20));
    std::vector<std::array<long, 2>> shown;
    const std::vector<DemoPoint> points = DemoScreenshotPoints(800, 600);
    if (found)
    {
        xcb_connection_t* connection = xcb_connect(server.Display().c_str(), nullptr);
        if (xcb_connection_has_error(connection) == 0)
        {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
            for (const DemoPoint& p : points)
            {
                const png_byte* pixel = picture.At(p.x, p.y);
                const long expected = (static_cast<long>(pixel[0]) << 16) | (pixel[1] << 8) | pixel[2];
                shown.push_back({ShownPixel(connection, root, window.x + p.x, window.y + p.y), expected});
            }
        }
        xcb_disconnect(connection);
    }
    player.Signal(SIGCONT);
    player.Signal(SIGTERM);
    ASSERT_TRUE(player.WaitForExit(kDirect3D9DemoLimit)) << ReadFileText(game.LogPath());
    const std::string log = ReadFileText(game.LogPath());
    EXPECT_EQ(player.ExitCode(), 0) << log << player.Errors();
    ExpectDirect3D9Log(log);
    for (const char* expected : demo_darkroom::kLogLines)
        EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
    ExpectDemoScreenshot(picture);

    ASSERT_TRUE(found) << "no visible window of the demo";
    EXPECT_EQ(window.width, 800);
    EXPECT_EQ(window.height, 600);
    // The window still shows the first level.
    ASSERT_EQ(logAtStop.find("loading the finale"), std::string::npos) << logAtStop;
    ASSERT_EQ(shown.size(), points.size()) << "the X server could not be read";
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR((shown[i][0] >> shift) & 0xff, (shown[i][1] >> shift) & 0xff, 2)
                << "window at " << points[i].x << "," << points[i].y << ": shown " << std::hex << shown[i][0]
                << ", screenshot " << shown[i][1];
    }
}

// The stand-in's counts at the device's release, as the test player prints them.
struct StandInReport
{
    int frames = -1, draws = -1, refused = -1, alive = -1, resets = -1, framesSinceReset = -1;
};

bool ReadStandInReport(const std::string& log, StandInReport& r)
{
    const size_t at = log.find("Direct3D 9 stand-in at release: ");
    return at != std::string::npos &&
           std::sscanf(log.c_str() + at,
                       "Direct3D 9 stand-in at release: %d frames presented, %d draws, %d refused calls, %d objects "
                       "alive, %d resets, %d frames presented since the last reset",
                       &r.frames, &r.draws, &r.refused, &r.alive, &r.resets, &r.framesSinceReset) == 6;
}

// The three faces of DeviceTour's cube (at (0, 0, 5), Euler angles (30, 45, 0)) that its
// camera (at the origin, 60 degree field, 400 x 300) sees: the pixel of each face's centre
// and the cosine between the face's normal and the way to its sun (Euler angles (20, 40, 0)).
struct DeviceTourFace
{
    int x, y;
    float nDotL;
};

std::vector<DeviceTourFace> DeviceTourVisibleFaces()
{
    // Rotations as the engine composes Euler angles: about x first, then about y.
    auto rotate = [](float degreesX, float degreesY, const float v[3], float out[3]) {
        const float ax = degreesX * 3.14159265f / 180.0f, ay = degreesY * 3.14159265f / 180.0f;
        const float y1 = v[1] * std::cos(ax) - v[2] * std::sin(ax), z1 = v[1] * std::sin(ax) + v[2] * std::cos(ax);
        out[0] = v[0] * std::cos(ay) + z1 * std::sin(ay);
        out[1] = y1;
        out[2] = -v[0] * std::sin(ay) + z1 * std::cos(ay);
    };
    const float forward[3] = {0, 0, 1};
    float toSun[3];
    rotate(20, 40, forward, toSun);
    const float focal = 150.0f / std::tan(30.0f * 3.14159265f / 180.0f);
    std::vector<DeviceTourFace> faces;
    const float normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& local : normals)
    {
        float n[3];
        rotate(30, 45, local, n);
        const float centre[3] = {0.5f * n[0], 0.5f * n[1], 5 + 0.5f * n[2]};
        // Seen when the normal points back towards the camera.
        if (n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2] >= 0)
            continue;
        const float nDotL = -(n[0] * toSun[0] + n[1] * toSun[1] + n[2] * toSun[2]);
        faces.push_back({static_cast<int>(std::lround(200 + centre[0] / centre[2] * focal)),
                         static_cast<int>(std::lround(150 - centre[1] / centre[2] * focal)), std::max(nDotL, 0.0f)});
    }
    return faces;
}

// The colours of the faces differ as the directional light's diffuse term says: by the sun's
// colour (0.9, 0.8, 0.7) times the difference of their cosines, whatever the ambient term.
void ExpectDeviceTourCubeLit(const PngPicture& shot, const std::vector<DeviceTourFace>& faces)
{
    const float sun[3] = {0.9f, 0.8f, 0.7f};
    for (std::size_t i = 0; i < faces.size(); ++i)
    {
        for (std::size_t j = i + 1; j < faces.size(); ++j)
        {
            const png_byte* a = shot.At(faces[i].x, faces[i].y);
            const png_byte* b = shot.At(faces[j].x, faces[j].y);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(static_cast<int>(a[channel]) - static_cast<int>(b[channel]),
                            255.0f * sun[channel] * (faces[i].nDotL - faces[j].nDotL), 3.0f)
                    << "faces at (" << faces[i].x << ", " << faces[i].y << ") and (" << faces[j].x << ", "
                    << faces[j].y << "), channel " << channel;
        }
    }
}

// DeviceTour's picture at any screen size W x H, every point from the game's coordinates
// (GL.LoadOrtho's 0..1 from the bottom left) at a pixel inside the shape, away from its
// edges:
// - the corners keep the clear colour, and the cube covers the centre;
// - the yellow quad (0.1..0.3 by 0.1..0.3), drawn with its own pass, is yellow inside, and
//   the clear colour shows 3 pixels beyond each of its edges;
// - the magenta quad, drawn counter-clockwise with the cube's pass still bound, is culled as
//   a back face: the clear colour shows where it would be;
// - the render-texture quad (0.65..0.95 by 0.6..0.95) shows the side camera's picture
//   upright: the side camera, 0.9 above the main one, sees the cube below its centre, so the
//   upper part of the picture (v = 0.75) is its red clear colour, and at the height of the
//   cube's centre, v = 0.5 - 0.9 / (5 tan 30°) / 2, the cube, not red. Turned upside down, the
//   cube would show above the middle and red at that height.
void ExpectDeviceTourPicture(const PngPicture& shot, const char* name)
{
    SCOPED_TRACE(name);
    const int width = shot.width, height = shot.height;
    const auto column = [&](float x) { return static_cast<int>(std::floor(x * width)); };
    const auto row = [&](float y) { return static_cast<int>(std::floor((1.0f - y) * height)); };
    const auto expectColour = [&](int x, int y, const Colour& colour, const char* what) {
        const png_byte* pixel = shot.At(x, y);
        const float expected[3] = {colour.r, colour.g, colour.b};
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(pixel[channel], ChannelByte(expected[channel]), 2)
                << what << " at " << x << "," << y << " channel " << channel;
    };
    const Colour clear{0.25f, 0.5f, 0.75f};
    const Colour yellow{1, 1, 0};
    const Colour red{1, 0, 0};
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}})
        expectColour(x, y, clear, "corner");
    const png_byte* centre = shot.At(width / 2, height / 2);
    EXPECT_GT(std::abs(centre[0] - ChannelByte(clear.r)) + std::abs(centre[1] - ChannelByte(clear.g)) +
                  std::abs(centre[2] - ChannelByte(clear.b)),
              6)
        << "the cube is missing from the centre";

    const int left = column(0.1f), right = column(0.3f), top = row(0.3f), bottom = row(0.1f);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{left + 1, top + 1},
                                                               {right - 2, top + 1},
                                                               {left + 1, bottom - 2},
                                                               {right - 2, bottom - 2},
                                                               {(left + right) / 2, (top + bottom) / 2}})
        expectColour(x, y, yellow, "yellow quad");
    const int middleRow = (top + bottom) / 2, middleColumn = (left + right) / 2;
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {left - 3, middleRow}, {right + 3, middleRow}, {middleColumn, top - 3}, {middleColumn, bottom + 3}})
        expectColour(x, y, clear, "beside the yellow quad");
    expectColour(column(0.5f), row(0.1f), clear, "culled magenta quad");

    const auto pictureRow = [&](float v) { return row(0.6f + 0.35f * v); };
    const int pictureColumn = column(0.65f + 0.3f * 0.5f);
    expectColour(pictureColumn, pictureRow(0.75f), red, "render texture's upper part");
    const float cubeV = 0.5f - 0.9f / (5.0f * std::tan(3.14159265f / 6.0f)) / 2.0f;
    const png_byte* cube = shot.At(pictureColumn, pictureRow(cubeV));
    EXPECT_GT(std::abs(cube[0] - 255) + cube[1] + cube[2], 20)
        << "the render texture shows no cube at " << pictureColumn << "," << pictureRow(cubeV);
}

// The bytes DeviceTour logged from Texture2D.ReadPixels of frame 3 match the screenshot of
// that frame at each logged point.
void ExpectReadPixelsMatch(const std::string& log, const PngPicture& shot)
{
    const std::vector<std::vector<std::string>> lines = PrefixedLines(log, "DeviceTour: read ");
    ASSERT_EQ(lines.size(), 5u) << log;
    for (const std::vector<std::string>& words : lines)
    {
        ASSERT_EQ(words.size(), 5u);
        const int x = std::stoi(words[0]), y = std::stoi(words[1]);
        const png_byte* pixel = shot.At(x, y);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(std::stoi(words[2 + channel]), pixel[channel], 1)
                << "read at " << x << "," << y << " channel " << channel;
    }
}

// A game (Scripts/DeviceTour.cs) on the reference Direct3D 9 device in a window of SDL's
// offscreen driver: a camera clearing to a colour, a lit cube, a camera into a render
// texture, GL quads, screenshots and a read-back, a resolution change, and a device loss
// injected after 12 frames. The pictures before and after the resolution change and after
// the loss show the scene (ExpectDeviceTourPicture); the cube's three visible faces are lit
// as the diffuse formula gives; what ReadPixels reads is what the screenshot holds.
// Every frame run is presented but the lost one; the resolution
// change and the loss each reset the device, which presents again afterwards; nothing is
// refused and nothing is left alive. The same game on the OpenGL device shows the same
// picture. It runs too on boards without vertex shaders
// 2.0 (the cube through the fixed-function pipeline), without pixel shaders (through the
// texture stages), and on the performance tool's adapter, each showing the cube's faces in
// the same colours.
TEST(WindowedPlayer, ADirect3D9GameRunsOnTheReferenceDeviceThroughAResolutionChangeAndADeviceLoss)
{
    PlayerTestGame game("Direct3D9Tour");
    ASSERT_TRUE(WriteShotGame(game, ShotGameMainData("DeviceTour").ToJson()));
    OffscreenVideo video(game.Folder() + "/config");
    const std::vector<std::string> environment = {"QUARN_D3D9_STANDIN_REPORT=1", "QUARN_D3D9_STANDIN_LOSE_AFTER=12"};
    std::string log;
    {
        PlayerProcess player(game.ExecutablePath(), {"-force-d3d9-ref"}, environment);
        ASSERT_TRUE(player.Started());
        ASSERT_TRUE(player.WaitForExit(kWindowedRunLimit)) << ReadFileText(game.LogPath());
        log = ReadFileText(game.LogPath());
        EXPECT_TRUE(player.Exited()) << "signal " << player.TerminatingSignal();
        EXPECT_EQ(player.ExitCode(), 0) << log << player.Errors();
    }
    const size_t block = log.find("Direct3D:\n    Version:  Direct3D 9.0c [");
    ASSERT_NE(block, std::string::npos) << log;
    EXPECT_NE(log.find("    Renderer: REF on Quarn Direct3D 9 stand-in\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("D3D9 initialization failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("OpenGL:\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("d3d stand-in: "), std::string::npos) << log;
    EXPECT_EQ(log.find("the window does not show the frame"), std::string::npos) << log;
    EXPECT_NE(log.find("DeviceTour: device Direct3D 9.0c ["), std::string::npos) << log;
    EXPECT_NE(log.find(", shader level 20\n"), std::string::npos) << log;
    EXPECT_NE(log.find("DeviceTour: screen 320 x 200\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Direct3D 9 stand-in: the device is lost after 12 frames\n"), std::string::npos) << log;
    EXPECT_NE(log.find("DeviceTour: quitting after 30 frames\n"), std::string::npos) << log;

    PngPicture shot;
    ASSERT_TRUE(WaitForPngPicture(game.DataFolder() + "/device.png", shot));
    ASSERT_EQ(shot.width, 400);
    ASSERT_EQ(shot.height, 300);
    ExpectDeviceTourPicture(shot, "device.png");
    ExpectReadPixelsMatch(log, shot);
    const std::vector<DeviceTourFace> faces = DeviceTourVisibleFaces();
    ASSERT_EQ(faces.size(), 3u);
    ExpectDeviceTourCubeLit(shot, faces);
    for (const char* name : {"resized.png", "later.png"})
    {
        PngPicture later;
        ASSERT_TRUE(WaitForPngPicture(game.DataFolder() + "/" + name, later)) << name;
        EXPECT_EQ(later.width, 320) << name;
        EXPECT_EQ(later.height, 200) << name;
        ExpectDeviceTourPicture(later, name);
    }

    StandInReport report;
    ASSERT_TRUE(ReadStandInReport(log, report)) << log;
    // Thirty frames run; the lost one is not presented.
    EXPECT_EQ(report.frames, 29) << log;
    EXPECT_GT(report.draws, 0) << log;
    EXPECT_EQ(report.refused, 0) << log;
    EXPECT_EQ(report.alive, 0) << log;
    EXPECT_EQ(report.resets, 2) << log;
    EXPECT_GT(report.framesSinceReset, 0) << log;

    {
        SCOPED_TRACE("OpenGL");
        std::filesystem::remove(game.LogPath());
        std::filesystem::remove(game.DataFolder() + "/device.png");
        PlayerProcess player(game.ExecutablePath(), {"-force-opengl"});
        ASSERT_TRUE(player.WaitForExit(kWindowedRunLimit)) << ReadFileText(game.LogPath());
        const std::string glLog = ReadFileText(game.LogPath());
        EXPECT_EQ(player.ExitCode(), 0) << glLog << player.Errors();
        PngPicture glShot;
        ASSERT_TRUE(WaitForPngPicture(game.DataFolder() + "/device.png", glShot));
        ExpectDeviceTourPicture(glShot, "device.png");
        ExpectReadPixelsMatch(glLog, glShot);
        ExpectDeviceTourCubeLit(glShot, faces);
    }

    const struct
    {
        const char* profile;
        const char* renderer;
    } boards[] = {
        {"vertex-shader-1.1", "REF on Quarn Direct3D 9 stand-in, vertex shaders 1.1"},
        {"no-pixel-shaders", "REF on Quarn Direct3D 9 stand-in, no pixel shaders"},
        // The device is made on the tool's adapter; the capabilities describe the first.
        {"perfhud", "REF on Quarn Direct3D 9 stand-in"},
    };
    for (const auto& board : boards)
    {
        SCOPED_TRACE(board.profile);
        std::filesystem::remove(game.LogPath());
        std::filesystem::remove(game.DataFolder() + "/device.png");
        PlayerProcess player(game.ExecutablePath(), {"-force-d3d9-ref"},
                             {"QUARN_D3D9_STANDIN_REPORT=1", std::string("QUARN_D3D9_STANDIN_PROFILE=") + board.profile});
        ASSERT_TRUE(player.WaitForExit(kWindowedRunLimit)) << ReadFileText(game.LogPath());
        const std::string boardLog = ReadFileText(game.LogPath());
        EXPECT_EQ(player.ExitCode(), 0) << boardLog << player.Errors();
        EXPECT_NE(boardLog.find(std::string("    Renderer: ") + board.renderer + "\n"), std::string::npos) << boardLog;
        EXPECT_EQ(boardLog.find("d3d stand-in: "), std::string::npos) << boardLog;
        StandInReport boardReport;
        ASSERT_TRUE(ReadStandInReport(boardLog, boardReport)) << boardLog;
        EXPECT_EQ(boardReport.frames, 30) << boardLog;
        EXPECT_GT(boardReport.draws, 0) << boardLog;
        EXPECT_EQ(boardReport.refused, 0) << boardLog;
        EXPECT_EQ(boardReport.alive, 0) << boardLog;
        PngPicture boardShot;
        ASSERT_TRUE(WaitForPngPicture(game.DataFolder() + "/device.png", boardShot));
        ExpectDeviceTourPicture(boardShot, "device.png");
        ExpectDeviceTourCubeLit(boardShot, faces);
        for (const DeviceTourFace& face : faces)
        {
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(boardShot.At(face.x, face.y)[channel], shot.At(face.x, face.y)[channel], 2)
                    << "face at (" << face.x << ", " << face.y << "), channel " << channel;
        }
    }

    // A board the test player does not know ends it before anything starts.
    PlayerProcess unknown(game.ExecutablePath(), {"-force-d3d9-ref"}, {"QUARN_D3D9_STANDIN_PROFILE=no-such-board"});
    ASSERT_TRUE(unknown.WaitForExit(kWindowedRunLimit));
    EXPECT_EQ(unknown.ExitCode(), 1);
    EXPECT_NE(unknown.Errors().find("Unknown Direct3D 9 stand-in profile 'no-such-board'"), std::string::npos)
        << unknown.Errors();
}
} // namespace
