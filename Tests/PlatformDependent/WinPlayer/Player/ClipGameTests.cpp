// Animation clips, plain and compressed, read by the player from data folders the writer
// builds in two storage variants: a script logs what each clip holds and builds one of its own;
// an animation component plays and cross-fades two clips that move its object and drive a
// script's fields and events, and the script logs each frame. The same runs read meshes,
// textures, shaders, materials and the script mapper, which other scripts report.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/PlatformDependent/WinPlayer/Player/MaterialGameContent.h"
#include "Tests/PlatformDependent/WinPlayer/Player/MeshGameContent.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/ScriptedMainData.h"
#include "Tools/DataWriter/Animation/ClipDescription.h"
#include "Tools/DataWriter/Texture/TextureDescription.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{
using namespace scripted_game;

// Mono's start under the sanitizers takes seconds; this only bounds a hang.
constexpr std::chrono::seconds kClipGameRunLimit(90);

Json Key(float time, const Json& value)
{
    Json zero = value.is_object() ? Position(0, 0, 0) : Json(0);
    if (value.is_object() && value.contains("w"))
        zero["w"] = 0;
    return Json{{"time", time}, {"value", value}, {"inSlope", zero}, {"outSlope", zero}};
}

Json Curve(const Json& keys, int postInfinity = 2)
{
    return Json{{"m_Curve", {{"Array", keys}}}, {"m_PreInfinity", 2}, {"m_PostInfinity", postInfinity}};
}

// Stored lists are written as {"Array": [...]}.
Json StoredArray(const Json& elements)
{
    return Json{{"Array", elements}};
}

// A position curve to 2 s with an event at 2.5 s, and a float curve to 1.25 s.
Json ClipObjects()
{
    const Json event = {{"time", 2.5},
                        {"functionName", "Ping"},
                        {"data", ""},
                        {"objectReferenceParameter", Pointer(0)},
                        {"floatParameter", 0},
                        {"messageOptions", 0}};
    const Json spin = {
        {"m_Name", "Spin"},
        {"m_SampleRate", 30},
        {"m_WrapMode", 2},
        {"m_PositionCurves",
         StoredArray(Json::array({{{"curve", Curve({Key(0, Position(0, 1, 0)), Key(2, Position(4, 1, 0))}, 1)},
                            {"path", "Tower"}}}))},
        {"m_Events", StoredArray(Json::array({event}))}};
    const Json bob = {{"m_Name", "Bob"},
                      {"m_SampleRate", 24},
                      {"m_WrapMode", 4},
                      {"m_FloatCurves", StoredArray(Json::array({{{"curve", Curve({Key(0, 0), Key(1.25f, 1)})},
                                                            {"attribute", "m_Intensity"},
                                                            {"path", ""},
                                                            {"classID", 108},
                                                            {"script", Pointer(0)}}}))}};
    // Described plainly and stored compressed by the writer through the engine's codec,
    // which keeps key times in whole hundredths: 1.29 s becomes 1.28 s.
    const Json rest = {{"x", 0}, {"y", 0}, {"z", 0}, {"w", 1}};
    const Json turn = {{"m_Name", "Turn"},
                       {"m_SampleRate", 60},
                       {"m_WrapMode", 1},
                       {"m_Compressed", true},
                       {"m_RotationCurves",
                        StoredArray(Json::array({{{"curve", Curve({Key(0, rest), Key(1.29f, rest)})}, {"path", "Head"}}}))}};
    return Json::array({{{"pathID", 20}, {"class", "AnimationClip"}, {"values", spin}},
                        {{"pathID", 21}, {"class", "AnimationClip"}, {"values", bob}},
                        {{"pathID", 22}, {"class", "AnimationClip"}, {"values", turn}}});
}

// Texel (x, y) of the 4 × 2 strip, as bytes (red, green, blue, alpha).
std::array<int, 4> StripTexel(int x, int y)
{
    return {10 + 60 * x, 20 + 100 * y, 200 - 40 * x, 255 - 10 * x - 50 * y};
}

std::string TexelText(int x, int y)
{
    const std::array<int, 4> t = StripTexel(x, y);
    return "(" + std::to_string(t[0]) + "," + std::to_string(t[1]) + "," + std::to_string(t[2]) + "," +
           std::to_string(t[3]) + ")";
}

// The strip as a PNG file, encoded by the engine.
bool WriteStripPng(const std::string& path)
{
    auto* texture = static_cast<Texture2D*>(
        CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    std::vector<std::uint8_t> bytes;
    bool written = texture->InitTexture(4, 2, kTexFormatARGB32, 0, 1);
    for (int y = 0; y < 2 && written; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const std::array<int, 4> t = StripTexel(x, y);
            texture->SetPixel(0, x, y, ColorRGBAf(t[0] / 255.0f, t[1] / 255.0f, t[2] / 255.0f, t[3] / 255.0f));
        }
    written = written && texture->EncodeToPNG(bytes);
    DestroySingleObject(texture);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return written && file.good();
}

// The strip as a readable texture with mip maps, and compressed as one whose pixels stay
// on the device.
Json TextureObjects(const std::string& pngPath)
{
    return Json::array({{{"pathID", 3110},
                         {"class", "Texture2D"},
                         {"image", {{"file", pngPath}, {"mipMaps", true}}},
                         {"values", {{"m_Name", "Strip"}}}},
                        {{"pathID", 3111},
                         {"class", "Texture2D"},
                         {"image", {{"file", pngPath}, {"compression", 1}}},
                         {"values", {{"m_Name", "Locked"}, {"m_IsReadable", false}}}}});
}

void ExpectTexturesReported(const std::string& log)
{
    const std::string texels = TexelText(0, 0) + " " + TexelText(3, 1);
    for (const std::string& line :
         {"TextureReporter: Strip 4x2 ARGB32 mips 3 texels " + texels,
          std::string("TextureReporter: Locked 4x2 DXT5 mips 1 refused: Texture 'Locked' is not readable, the "
                      "texture memory can not be accessed from scripts. You can make the texture readable in the "
                      "Texture Import Settings."),
          // The script's new texture has mip maps, and a PNG keeps them.
          "TextureReporter: file True 4x2 ARGB32 mips 3 texels " + texels,
          "TextureReporter: copy 4x2 ARGB32 mips 3 texels " + TexelText(2, 0)})
        EXPECT_NE(log.find(line + "\n"), std::string::npos) << line << "\n" << log;
}

// Path IDs of the dancer's clips and animation component.
constexpr int kStepClip = 23;
constexpr int kSwayClip = 24;
constexpr int kDancerAnimation = 900;

Json FloatCurve(const Json& curve, const char* attribute, int scriptPathID)
{
    return Json{{"curve", curve},
                {"attribute", attribute},
                {"path", ""},
                {"classID", kMonoBehaviourClassID},
                {"script", Pointer(scriptPathID)}};
}

// "Step" (plain, looping, 1 s): x from 0 to 1, the script's speed from 0 to 2 and its flag
// from 0 to 1, all with flat keys, and an event at 0.25 s. "Sway" (compressed, 1 s): x at 2,
// speed at 1, flag at 0.
Json DancerClips(int dancerScript)
{
    const Json event = {{"time", 0.25},
                        {"functionName", "OnStep"},
                        {"data", ""},
                        {"objectReferenceParameter", Pointer(0)},
                        {"floatParameter", 0.75},
                        {"messageOptions", 0}};
    const Json step = {
        {"m_Name", "Step"},
        {"m_SampleRate", 30},
        {"m_WrapMode", 2},
        {"m_PositionCurves",
         StoredArray(Json::array({{{"curve", Curve({Key(0, Position(0, 0, 0)), Key(1, Position(1, 0, 0))})},
                                   {"path", ""}}}))},
        {"m_FloatCurves", StoredArray(Json::array({FloatCurve(Curve({Key(0, 0), Key(1, 2)}), "speed", dancerScript),
                                                   FloatCurve(Curve({Key(0, 0), Key(1, 1)}), "flag", dancerScript)}))},
        {"m_Events", StoredArray(Json::array({event}))}};
    const Json sway = {
        {"m_Name", "Sway"},
        {"m_SampleRate", 30},
        {"m_WrapMode", 2},
        {"m_Compressed", true},
        {"m_PositionCurves",
         StoredArray(Json::array({{{"curve", Curve({Key(0, Position(2, 0, 0)), Key(1, Position(2, 0, 0))})},
                                   {"path", ""}}}))},
        {"m_FloatCurves", StoredArray(Json::array({FloatCurve(Curve({Key(0, 1), Key(1, 1)}), "speed", dancerScript),
                                                   FloatCurve(Curve({Key(0, 0), Key(1, 0)}), "flag", dancerScript)}))}};
    return Json::array({{{"pathID", kStepClip}, {"class", "AnimationClip"}, {"values", step}},
                        {{"pathID", kSwayClip}, {"class", "AnimationClip"}, {"values", sway}}});
}

// The dancer's animation component, joined to its game object (the transform's path ID
// less one), and the animation manager that steps it.
void AddDancerAnimation(Json& mainData, int dancerTransform)
{
    const int dancer = dancerTransform - 1;
    for (Json& object : mainData["objects"])
    {
        if (object["pathID"] == dancer)
            object["values"]["m_Component"]["Array"].push_back({{"first", 111}, {"second", Pointer(kDancerAnimation)}});
    }
    mainData["objects"].push_back({{"pathID", kDancerAnimation},
                                   {"class", "Animation"},
                                   {"values",
                                    {{"m_GameObject", Pointer(dancer)},
                                     {"m_Enabled", 1},
                                     {"m_Animation", Pointer(kStepClip)},
                                     {"m_Animations", StoredArray(Json::array({Pointer(kStepClip), Pointer(kSwayClip)}))},
                                     {"m_WrapMode", 0},
                                     {"m_PlayAutomatically", 0},
                                     {"m_AnimatePhysics", 0},
                                     {"m_AnimateOnlyIfVisible", 0}}}});
    mainData["objects"].push_back({{"pathID", 9}, {"class", "AnimationManager"}});
}

// A curve through (0, from) and (1, to) with flat keys, at s in [0, 1].
float Flat(float from, float to, float s)
{
    return from + (to - from) * (3 * s * s - 2 * s * s * s);
}

struct DancerFrame
{
    float x;
    float stepWeight;
    bool stepEnabled;
    float swayWeight;
    bool swayEnabled;
    float speed;
    bool flag;
};

// The frames the dancer logs, in order.
std::vector<DancerFrame> ReadDancerFrames(const std::string& log)
{
    std::vector<DancerFrame> frames;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
    {
        if (line.rfind("Dancer: frame ", 0) != 0)
            continue;
        std::istringstream words(line.substr(14));
        int frame = 0;
        DancerFrame read{};
        std::string x, step, sway, speed, flag, stepEnabled, swayEnabled;
        words >> frame >> x >> read.x >> step >> read.stepWeight >> stepEnabled >> sway >> read.swayWeight >>
            swayEnabled >> speed >> read.speed >> flag >> flag;
        read.stepEnabled = stepEnabled == "True";
        read.swayEnabled = swayEnabled == "True";
        read.flag = flag == "True";
        frames.push_back(read);
    }
    return frames;
}

// Frames at 0.125 s. "Step" plays from frame 0. The cross-fade asked for in frame 2's
// update meets the manager at the same time: the incoming state, enabled just then, takes
// a zero step (weights 0, 0.5, 1 while still fading, then 1), while the outgoing one steps
// the whole frame (0.5, 0, then stopped). Poses and fields are the weight-normalised sums
// of the playing clips' values.
void ExpectDancerFrames(const std::string& log)
{
    struct Expected
    {
        float stepTime;
        float stepWeight;
        bool stepEnabled;
        float swayWeight;
        bool swayEnabled;
    };
    const Expected expected[] = {
        {0.0f, 1.0f, true, 0.0f, false},  {0.125f, 1.0f, true, 0.0f, false}, {0.25f, 0.5f, true, 0.0f, true},
        {0.375f, 0.0f, true, 0.5f, true}, {0.0f, 0.0f, false, 1.0f, true},   {0.0f, 0.0f, false, 1.0f, true},
        {0.0f, 0.0f, false, 1.0f, true},
    };
    const std::vector<DancerFrame> frames = ReadDancerFrames(log);
    ASSERT_EQ(frames.size(), std::size(expected)) << log;
    constexpr float kTolerance = 1e-4f;
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        SCOPED_TRACE("frame " + std::to_string(i));
        const Expected& e = expected[i];
        const DancerFrame& f = frames[i];
        EXPECT_EQ(f.stepEnabled, e.stepEnabled);
        EXPECT_EQ(f.swayEnabled, e.swayEnabled);
        EXPECT_NEAR(f.swayWeight, e.swayWeight, kTolerance);
        if (e.stepEnabled)
        {
            EXPECT_NEAR(f.stepWeight, e.stepWeight, kTolerance);
        }
        const float step = e.stepEnabled ? e.stepWeight : 0.0f;
        const float sway = e.swayEnabled ? e.swayWeight : 0.0f;
        const float total = step + sway;
        ASSERT_GT(total, 0.0f);
        EXPECT_NEAR(f.x, (step * Flat(0, 1, e.stepTime) + sway * 2) / total, kTolerance);
        EXPECT_NEAR(f.speed, (step * Flat(0, 2, e.stepTime) + sway * 1) / total, kTolerance);
        EXPECT_EQ(f.flag, step * Flat(0, 1, e.stepTime) / total > 0.001f);
    }
    // The event at 0.25 s is reached in frame 2, once.
    const std::size_t event = log.find("Dancer: step 0.75 at 0.25 by Step in frame 2\n");
    EXPECT_NE(event, std::string::npos) << log;
    EXPECT_EQ(log.find("Dancer: step", event + 1), std::string::npos) << log;
}

TEST(ClipGame, ScriptsReadClipsFromTheDataAndBuildTheirOwn)
{
    const struct
    {
        const char* name;
        bool bigEndian;
        bool typeTrees;
    } variants[] = {{"little-endian with type trees", false, true}, {"big-endian without type trees", true, false}};
    // The meshes' expected values come from meshes built here.
    RegisterAllClasses();
    RegisterClipDescription();
    RegisterTextureDescription();
    for (const auto& variant : variants)
    {
        SCOPED_TRACE(variant.name);
        PlayerTestGame game("Clips");
        InstallTestScripts(game);
        ScriptedMainData scene;
        scene.AddScript("ClipReporter");
        scene.AddScript("MeshReporter");
        scene.AddScript("TextureReporter");
        scene.AddScript("Dancer");
        scene.AddScript("MaterialReporter");
        // Older stored versions are read through the file's type trees.
        const bool olderVersions = variant.typeTrees;
        scene.AddGameObject("Reporter", {"ClipReporter", "MeshReporter", "TextureReporter", "MaterialReporter"}, 0,
                            Position(0, 0, 0),
                            {Json{{"clips", {Pointer(20), Pointer(21), Pointer(22)}}},
                             Json{{"meshes", MeshPointers(olderVersions)}},
                             Json{{"textures", {Pointer(3110), Pointer(3111)}}}, MaterialReporterFields(olderVersions)});
        const int dancer = scene.AddGameObject("Dancer", {"Dancer"});
        Json mainData = scene.ToJson();
        for (const Json& clip : ClipObjects())
            mainData["objects"].push_back(clip);
        for (const Json& clip : DancerClips(scene.ScriptPathID("Dancer")))
            mainData["objects"].push_back(clip);
        AddDancerAnimation(mainData, dancer);
        for (const Json& mesh : MeshObjects(olderVersions))
            mainData["objects"].push_back(mesh);
        for (const Json& object : MaterialObjects(game.Folder() + "/Shaders", olderVersions))
            mainData["objects"].push_back(object);
        const std::string png = game.DataFolder() + "/Strip.png";
        ASSERT_TRUE(WriteStripPng(png));
        for (const Json& texture : TextureObjects(png))
            mainData["objects"].push_back(texture);
        mainData["bigEndian"] = variant.bigEndian;
        mainData["typeTrees"] = variant.typeTrees;
        std::string errors;
        ASSERT_TRUE(WriteDataWithScripts(game, Json{{"files", {{"mainData", mainData}}}}, errors)) << errors;

        PlayerProcess player(game.ExecutablePath(), {"-batchmode"});
        ASSERT_TRUE(player.Started());
        const bool ended = player.WaitForExit(kClipGameRunLimit);
        const std::string log = ReadFileText(game.LogPath());
        ASSERT_TRUE(ended) << log << player.Errors();
        ASSERT_TRUE(player.Exited()) << "signal " << player.TerminatingSignal() << "\n" << log;
        EXPECT_EQ(player.ExitCode(), 0) << log << player.Errors();
        EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
        const std::size_t spin = log.find("ClipReporter: Spin length 2.5 frameRate 30 wrapMode Loop\n");
        const std::size_t bob = log.find("ClipReporter: Bob length 1.25 frameRate 24 wrapMode PingPong\n");
        const std::size_t turn = log.find("ClipReporter: Turn length 1.28 frameRate 60 wrapMode Once\n");
        const std::size_t built = log.find("ClipReporter: built length 2.25\n");
        EXPECT_NE(spin, std::string::npos) << log;
        EXPECT_NE(bob, std::string::npos) << log;
        EXPECT_NE(built, std::string::npos) << log;
        EXPECT_NE(turn, std::string::npos) << log;
        EXPECT_LT(spin, bob) << log;
        EXPECT_LT(bob, turn) << log;
        EXPECT_LT(built, log.find("Dancer: quits")) << log;
        ExpectMeshesReported(log, olderVersions);
        ExpectMaterialsReported(log, olderVersions);
        ExpectTexturesReported(log);
        ExpectDancerFrames(log);
    }
}
} // namespace
