// Animation clips, plain and compressed, read by the player from data folders the writer
// builds in two storage variants: a script logs what each clip holds and builds one of its own.
// The same runs read meshes and textures, which other scripts report.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/PlatformDependent/WinPlayer/Player/MeshGameContent.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/ScriptedMainData.h"
#include "Tools/DataWriter/Animation/ClipDescription.h"
#include "Tools/DataWriter/Texture/TextureDescription.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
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
        // Older stored versions are read through the file's type trees.
        const bool olderMeshes = variant.typeTrees;
        scene.AddGameObject("Reporter", {"ClipReporter", "MeshReporter", "TextureReporter"}, 0, Position(0, 0, 0),
                            {Json{{"clips", {Pointer(20), Pointer(21), Pointer(22)}}},
                             Json{{"meshes", MeshPointers(olderMeshes)}},
                             Json{{"textures", {Pointer(3110), Pointer(3111)}}}});
        Json mainData = scene.ToJson();
        for (const Json& clip : ClipObjects())
            mainData["objects"].push_back(clip);
        for (const Json& mesh : MeshObjects(olderMeshes))
            mainData["objects"].push_back(mesh);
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
        EXPECT_LT(built, log.find("ClipReporter: quits")) << log;
        ExpectMeshesReported(log, olderMeshes);
        ExpectTexturesReported(log);
    }
}
} // namespace
