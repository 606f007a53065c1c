// The demo's HUD in a game of its own: the demo's main camera with its GUI layer, its panel,
// frame count, button and tower sign with their scripts, taken from the demo's scene
// description, over a block font (every glyph fills its quad over a white texture, 16 x 16
// cells of 8 pixels, a font unit square) in place of the default font. The player runs it
// in batch mode, where a probe script logs the elements' screen rectangles, the hit tests'
// answers and the sign's bounds, and full-screen under Xvfb, where the probe's screenshot
// shows the panel's nine cells, the text's quads over it, the button and the sign's quads
// projected through the camera, and a click on the button (xdotool) changes its colour.
// Expected values come from the scene's objects, the panel's texture and the font's cells:
// each channel within 3/255, pixels within one pixel of an edge not judged.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PngPicture.h"
#include "Tests/PlatformDependent/WinPlayer/Player/ScriptedMainData.h"
#include "Tests/PlatformDependent/WinPlayer/Xdotool.h"
#include "Tests/PlatformDependent/WinPlayer/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>

// Named, not anonymous: the unity build joins this file with the other player tests.
namespace hud_game
{

constexpr std::chrono::seconds kRunLimit(120);
// The window's size; in batch mode GUI elements lay out in the camera's pixels, which the
// probe logs.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
// The block font: a white texture of 128 texels cut into 16 x 16 cells.
constexpr int kFontTexture = 128;
constexpr int kFontCells = 16;
constexpr float kUnit = static_cast<float>(kFontTexture) / kFontCells;
constexpr std::array<double, 3> kTextColour = {1.0, 0.5, 0.25};
constexpr std::array<double, 3> kBackground = {0.0, 0.0, 0.0};
// The demo's objects the HUD game takes: its main camera and the HUD's block.
constexpr long long kMainCamera = 5600, kMainCameraTransform = 5601, kMainCameraCamera = 5602;
constexpr long long kHudFirst = 9000, kHudEnd = 9100;
constexpr long long kPanelTransform = 9021, kPanel = 9022, kPanelTexture = 9010;
constexpr long long kCountTransform = 9031, kCount = 9032;
constexpr long long kButtonTransform = 9041, kButton = 9042;
constexpr long long kSignTransform = 9051, kSign = 9052;
// What the HUD game puts in place of the default font and its material.
constexpr int kBlockFont = 9090, kBlockFontMaterial = 9091, kBlockFontTexture = 9092, kFontShader = 9093;
// The button's colour once pressed (Demo/Scripts/HudButton.cs).
constexpr std::array<double, 3> kPressed = {0.1, 0.4, 0.15};

Json Colour(const std::array<double, 3>& c)
{
    return Json{{"r", c[0]}, {"g", c[1]}, {"b", c[2]}, {"a", 1}};
}

// Swaps references to the built-in default font and its material for the block font's.
void UseBlockFont(Json& value)
{
    if (value.is_object() && value.contains("m_FileID") && value["m_FileID"] == 1)
    {
        value = Pointer(value["m_PathID"] == 10102 ? kBlockFont : kBlockFontMaterial);
        return;
    }
    if (value.is_structured())
        for (Json& child : value)
            UseBlockFont(child);
}

// The demo's scene description, looked up by path ID.
class DemoObjects
{
public:
    DemoObjects()
    {
        std::ifstream file(std::string(CMAKE_SOURCE_FOLDER) + "/Demo/DemoScene.json");
        const Json description = Json::parse(file, nullptr, false);
        if (description.is_discarded())
            return;
        for (const Json& object : description["files"]["mainData"]["objects"])
            m_Objects[object["pathID"].get<long long>()] = object;
    }
    bool Loaded() const { return !m_Objects.empty(); }
    const Json& Object(long long pathID) const { return m_Objects.at(pathID); }
    const Json& Values(long long pathID) const { return Object(pathID)["values"]; }
    const std::map<long long, Json>& All() const { return m_Objects; }

private:
    std::map<long long, Json> m_Objects;
};

Json HudGameDescription(const DemoObjects& demo)
{
    scripted_game::ScriptedMainData mainData;
    mainData.SetPlayerSettings({{"defaultScreenWidth", kWidth},
                                {"defaultScreenHeight", kHeight},
                                {"defaultIsFullScreen", true},
                                {"displayResolutionDialog", 0}});
    mainData.AddScript("HudProbe");
    mainData.AddGameObject("Probe", {"HudProbe"});
    Json file = mainData.ToJson();
    Json& objects = file["objects"];

    for (const auto& [pathID, object] : demo.All())
    {
        const bool camera = pathID == kMainCamera || pathID == kMainCameraTransform || pathID == kMainCameraCamera;
        if (!camera && (pathID < kHudFirst || pathID >= kHudEnd))
            continue;
        Json copy = object;
        UseBlockFont(copy);
        if (copy["class"] == "MonoScript")
            copy["values"]["m_AssemblyIdentifier"] = scripted_game::kAssemblyIdentifier;
        if (pathID == kMainCameraCamera)
        {
            copy["values"]["m_ClearFlags"] = 2;
            copy["values"]["m_BackGroundColor"] = Colour(kBackground);
        }
        if (pathID == kPanelTexture)
            copy["image"]["file"] = std::string(CMAKE_SOURCE_FOLDER) + "/Demo/" + copy["image"]["file"].get<std::string>();
        objects.push_back(copy);
    }
    // The camera keeps the components copied with it (the demo's flare layer and its other
    // behaviours stay behind).
    std::set<long long> copied;
    for (const Json& object : objects)
        copied.insert(object["pathID"].get<long long>());
    for (Json& object : objects)
        if (object["pathID"] == kMainCamera)
        {
            Json kept = Json::array();
            for (const Json& component : object["values"]["m_Component"]["Array"])
                if (copied.count(component["second"]["m_PathID"].get<long long>()) != 0)
                    kept.push_back(component);
            object["values"]["m_Component"]["Array"] = kept;
        }
    for (Json& object : objects)
        if (object["class"] == "MonoManager")
            for (const auto& [pathID, object2] : demo.All())
                if (object2["class"] == "MonoScript" && pathID >= kHudFirst && pathID < kHudEnd)
                    object["values"]["m_Scripts"]["Array"].push_back(Pointer(static_cast<int>(pathID)));

    // The block font: a grid font over a white texture, drawn with the text shader.
    objects.push_back({{"pathID", kBlockFontTexture},
                       {"class", "Texture2D"},
                       {"image", {{"solid", {{"width", kFontTexture}, {"height", kFontTexture}, {"color", {255, 255, 255, 255}}}}}},
                       {"values", {{"m_Name", "Block"}}}});
    objects.push_back({{"pathID", kFontShader},
                       {"class", "Shader"},
                       {"shader", {{"file", std::string(CMAKE_SOURCE_FOLDER) + "/Tools/DataWriter/BuiltinResources/Font.shader"}}}});
    objects.push_back(
        {{"pathID", kBlockFontMaterial},
         {"class", "Material"},
         {"values",
          {{"m_Name", "Block"},
           {"m_Shader", Pointer(kFontShader)},
           {"m_SavedProperties",
            {{"m_TexEnvs",
              {{"Array",
                {{{"first", {{"name", "_MainTex"}}},
                  {"second", {{"m_Texture", Pointer(kBlockFontTexture)}, {"m_Scale", {{"x", 1}, {"y", 1}}}, {"m_Offset", {{"x", 0}, {"y", 0}}}}}}}}}},
             {"m_Colors", {{"Array", {{{"first", {{"name", "_Color"}}}, {"second", Colour(kTextColour)}}}}}}}}}}});
    objects.push_back({{"pathID", kBlockFont},
                       {"class", "Font"},
                       {"values",
                        {{"m_Name", "Block"},
                         {"m_AsciiStartOffset", 0},
                         {"m_FontCountX", kFontCells},
                         {"m_FontCountY", kFontCells},
                         {"m_Kerning", 1},
                         {"m_LineSpacing", 1},
                         {"m_GridFont", true},
                         {"m_Texture", Pointer(kBlockFontTexture)},
                         {"m_DefaultMaterial", Pointer(kBlockFontMaterial)}}}});
    return Json{{"files", {{"mainData", file}}}};
}

// A pixel rectangle, y up from the screen's bottom.
struct Box
{
    double x0, y0, x1, y1;
    bool Contains(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// 1 inside the box by more than a pixel, 0 outside it by more than a pixel, -1 too near an
// edge to judge, for the pixel's centre.
int Coverage(const Box& box, int x, int y)
{
    const double cx = x + 0.5, cy = y + 0.5;
    if (cx > box.x0 + 1 && cx < box.x1 - 1 && cy > box.y0 + 1 && cy < box.y1 - 1)
        return 1;
    if (cx < box.x0 - 1 || cx > box.x1 + 1 || cy < box.y0 - 1 || cy > box.y1 + 1)
        return 0;
    return -1;
}

double Number(const Json& values, const char* key)
{
    return values[key].get<double>();
}

// A GUI texture's rectangle: the transform's place and scale as shares of the screen,
// grown by the pixel inset.
Box TextureRect(const DemoObjects& demo, long long transform, long long texture, double width, double height)
{
    const Json& place = demo.Values(transform);
    const Json scale = place.value("m_LocalScale", Json{{"x", 1}, {"y", 1}, {"z", 1}});
    const Json& inset = demo.Values(texture)["m_PixelInset"];
    const double px = Number(place["m_LocalPosition"], "x"), py = Number(place["m_LocalPosition"], "y");
    const double x0 = (px - Number(scale, "x") * 0.5) * width + Number(inset, "x");
    const double x1 = (px + Number(scale, "x") * 0.5) * width + Number(inset, "x") + Number(inset, "width");
    const double y0 = (py - Number(scale, "y") * 0.5) * height + Number(inset, "y");
    const double y1 = (py + Number(scale, "y") * 0.5) * height + Number(inset, "y") + Number(inset, "height");
    return {x0, y0, x1, y1};
}

// The drawn colour of a GUI texture's texel: the doubled colour times the texel.
std::array<double, 3> Tinted(const Json& colour, const std::array<double, 3>& texel)
{
    return {2 * Number(colour, "r") * texel[0], 2 * Number(colour, "g") * texel[1], 2 * Number(colour, "b") * texel[2]};
}

// The visible characters' indices and the line's width in characters (up to the last
// visible one) of a one-line text.
std::vector<int> VisibleCharacters(const std::string& text, int& width)
{
    std::vector<int> visible;
    width = 0;
    for (int i = 0; i < static_cast<int>(text.size()); ++i)
        if (text[static_cast<std::size_t>(i)] != ' ')
        {
            visible.push_back(i);
            width = i + 1;
        }
    return visible;
}

// The text a script last showed before the probe's readings, between its quotes.
std::string ShownText(const std::string& log, const std::string& prefix)
{
    const std::size_t probe = log.find("HudProbe: rect ");
    std::string shown;
    for (std::size_t at = log.find(prefix); at != std::string::npos && at < probe; at = log.find(prefix, at + 1))
    {
        const std::size_t open = at + prefix.size();
        const std::size_t close = log.find('"', open);
        if (close == std::string::npos)
            break;
        shown = log.substr(open, close - open);
    }
    return shown;
}

struct Vec
{
    double x, y, z;
};

// A rotation (x, y, z, w) applied to a vector.
Vec Rotate(const std::array<double, 4>& q, const Vec& v)
{
    const Vec c1{q[1] * v.z - q[2] * v.y, q[2] * v.x - q[0] * v.z, q[0] * v.y - q[1] * v.x};
    const Vec c2{q[1] * c1.z - q[2] * c1.y, q[2] * c1.x - q[0] * c1.z, q[0] * c1.y - q[1] * c1.x};
    return {v.x + 2 * (q[3] * c1.x + c2.x), v.y + 2 * (q[3] * c1.y + c2.y), v.z + 2 * (q[3] * c1.z + c2.z)};
}

// What the HUD must show and answer, computed from the objects and the texts shown.
struct Expected
{
    Box panel, count, button;
    std::vector<Box> countGlyphs;
    int border[4] = {0, 0, 0, 0}; // left, right, top, bottom
    std::array<double, 3> frame{}, inner{}, buttonColour{}, pressedColour{};
    // The sign's world quads' corners (x0, x1, y0, y1 at its z), the space's and the block's.
    std::vector<std::array<double, 4>> signGlyphs;
    std::array<double, 4> signBlock{};
    double signZ = 0;
};

// The log's camera pixel size, or none.
std::optional<std::array<double, 2>> LoggedPixels(const std::string& log)
{
    const auto lines = PrefixedLines(log, "HudProbe: pixels ");
    if (lines.size() != 1 || lines[0].size() != 2)
        return std::nullopt;
    return std::array<double, 2>{std::stod(lines[0][0]), std::stod(lines[0][1])};
}

// What the log's run must show and answer, from the texts it showed and its camera's pixels.
Expected Compute(const DemoObjects& demo, const std::string& log)
{
    Expected e;
    const std::string count = ShownText(log, "HudFrameCount: showing \""), sign = ShownText(log, "HudSign: showing \"");
    const auto pixels = LoggedPixels(log);
    EXPECT_TRUE(pixels.has_value()) << log;
    const double width = pixels ? (*pixels)[0] : kWidth, height = pixels ? (*pixels)[1] : kHeight;
    e.panel = TextureRect(demo, kPanelTransform, kPanel, width, height);
    e.button = TextureRect(demo, kButtonTransform, kButton, width, height);
    const Json& panel = demo.Values(kPanel);
    e.border[0] = panel["m_LeftBorder"].get<int>();
    e.border[1] = panel["m_RightBorder"].get<int>();
    e.border[2] = panel["m_TopBorder"].get<int>();
    e.border[3] = panel["m_BottomBorder"].get<int>();
    PngPicture texture;
    if (ReadPngPicture(std::string(CMAKE_SOURCE_FOLDER) + "/Demo/" + demo.Object(kPanelTexture)["image"]["file"].get<std::string>(), texture))
    {
        const auto texel = [&](int x, int y) {
            const png_byte* p = texture.At(x, y);
            return std::array<double, 3>{p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
        };
        e.frame = Tinted(panel["m_Color"], texel(0, 0));
        e.inner = Tinted(panel["m_Color"], texel(texture.width / 2, texture.height / 2));
        // The frame is as wide in texels as the borders are in pixels.
        EXPECT_EQ(texel(e.border[0] - 1, texture.height / 2), texel(0, 0));
        EXPECT_EQ(texel(e.border[0], texture.height / 2), texel(texture.width / 2, texture.height / 2));
    }
    else
        ADD_FAILURE() << "the panel's texture cannot be read";
    e.buttonColour = Tinted(demo.Values(kButton)["m_Color"], {1, 1, 1});
    e.pressedColour = Tinted(Colour(kPressed), {1, 1, 1});

    // The pixel-correct text's block: its upper left corner at the rounded origin.
    const Json& text = demo.Values(kCount);
    const Json& textPlace = demo.Values(kCountTransform)["m_LocalPosition"];
    EXPECT_EQ(text["m_Anchor"], 0);
    const double ox = std::round(Number(textPlace, "x") * width + Number(text["m_PixelOffset"], "x"));
    const double oy = std::round(Number(textPlace, "y") * height + Number(text["m_PixelOffset"], "y"));
    int characters = 0;
    for (int i : VisibleCharacters(count, characters))
        e.countGlyphs.push_back({ox + i * kUnit, oy - kUnit, ox + (i + 1) * kUnit, oy});
    e.count = {ox, oy - kUnit, ox + characters * kUnit, oy};

    // The sign: one line anchored at its lower centre, a character size per font unit.
    const Json& mesh = demo.Values(kSign);
    EXPECT_EQ(mesh["m_Anchor"], 7);
    const Json& signPlace = demo.Values(kSignTransform)["m_LocalPosition"];
    const double size = Number(mesh, "m_CharacterSize");
    const double sx = Number(signPlace, "x"), sy = Number(signPlace, "y");
    e.signZ = Number(signPlace, "z") + Number(mesh, "m_OffsetZ");
    int signWidth = 0;
    const std::vector<int> visible = VisibleCharacters(sign, signWidth);
    const double left = sx - signWidth * size * 0.5;
    for (int i = 0; i < signWidth; ++i)
    {
        const bool shown = std::find(visible.begin(), visible.end(), i) != visible.end();
        // A space's cell is listed with its x range reversed, to be told apart.
        const double x0 = left + i * size, x1 = x0 + size;
        e.signGlyphs.push_back(shown ? std::array<double, 4>{x0, x1, sy, sy + size} : std::array<double, 4>{x1, x0, sy, sy + size});
    }
    e.signBlock = {left, left + signWidth * size, sy, sy + size};
    return e;
}

class HudGame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Demo.Loaded());
        RegisterAllClasses();
        scripted_game::InstallTestScripts(m_Game);
        std::string errors;
        ASSERT_TRUE(scripted_game::WriteDataWithScripts(m_Game, HudGameDescription(m_Demo), errors)) << errors;
    }

    // Checks the probe's readings against the expected values.
    void ExpectReadings(const std::string& log, const Expected& e)
    {
        const std::map<std::string, Box> rects = {{"HUD_Panel", e.panel}, {"HUD_Frame_Count", e.count}, {"HUD_Button", e.button}};
        const auto logged = PrefixedLines(log, "HudProbe: rect ");
        ASSERT_EQ(logged.size(), 3u) << log;
        for (const auto& line : logged)
        {
            ASSERT_EQ(line.size(), 5u);
            const Box& box = rects.at(line[0]);
            EXPECT_NEAR(std::stod(line[1]), box.x0, 1e-3) << line[0];
            EXPECT_NEAR(std::stod(line[2]), box.y0, 1e-3) << line[0];
            EXPECT_NEAR(std::stod(line[3]), box.x1 - box.x0, 1e-3) << line[0];
            EXPECT_NEAR(std::stod(line[4]), box.y1 - box.y0, 1e-3) << line[0];
        }

        // Each element answers for its own rectangle; the layer gives the deepest element
        // there: the text over the panel, the button beside it, nothing in the middle.
        const std::map<std::string, std::string> layerAnswers = {
            {"HUD_Panel", "HUD_Panel"}, {"HUD_Frame_Count", "HUD_Frame_Count"}, {"HUD_Button", "HUD_Button"}, {"middle", "none"}};
        const auto hits = PrefixedLines(log, "HudProbe: hit ");
        ASSERT_EQ(hits.size(), 4u) << log;
        for (const auto& line : hits)
        {
            ASSERT_EQ(line.size(), 9u);
            const double x = std::stod(line[1]), y = std::stod(line[2]);
            EXPECT_EQ(line[4], layerAnswers.at(line[0])) << "at " << x << ", " << y;
            const Box* order[3] = {&e.panel, &e.count, &e.button};
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(line[static_cast<std::size_t>(6 + i)], order[i]->Contains(x, y) ? "in" : "out")
                    << line[0] << " element " << i;
        }

        const auto signs = PrefixedLines(log, "HudProbe: sign ");
        ASSERT_EQ(signs.size(), 1u) << log;
        ASSERT_EQ(signs[0].size(), 6u);
        const double expected[6] = {e.signBlock[0], e.signBlock[2], e.signZ, e.signBlock[1], e.signBlock[3], e.signZ};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(std::stod(signs[0][static_cast<std::size_t>(i)]), expected[i], 1e-4) << "bound " << i;
    }

    // Where the main camera shows a world point: column from the left, row from the top.
    std::array<double, 2> Project(double x, double y, double z) const
    {
        const Json& place = m_Demo.Values(kMainCameraTransform);
        const Json& rotation = place["m_LocalRotation"];
        const std::array<double, 4> inverse = {-Number(rotation, "x"), -Number(rotation, "y"), -Number(rotation, "z"),
                                               Number(rotation, "w")};
        const Json& eye = place["m_LocalPosition"];
        const Vec view = Rotate(inverse, {x - Number(eye, "x"), y - Number(eye, "y"), z - Number(eye, "z")});
        const double fieldOfView = Number(m_Demo.Values(kMainCameraCamera), "field of view");
        const double focal = kHeight * 0.5 / std::tan(fieldOfView * 0.5 * 3.14159265358979 / 180.0);
        return {kWidth * 0.5 + focal * view.x / view.z, kHeight * 0.5 - focal * view.y / view.z};
    }

    // Every judged pixel of the area (y up) against its expected colour; returns how many
    // were judged.
    int ExpectArea(const PngPicture& picture, const Box& area,
                   const std::function<std::optional<std::array<double, 3>>(int, int)>& expected)
    {
        int judged = 0, failures = 0;
        for (int y = static_cast<int>(area.y0); y < static_cast<int>(area.y1); ++y)
            for (int x = static_cast<int>(area.x0); x < static_cast<int>(area.x1); ++x)
            {
                const auto want = expected(x, y);
                if (!want)
                    continue;
                ++judged;
                const png_byte* p = picture.At(x, kHeight - 1 - y);
                for (int c = 0; c < 3; ++c)
                {
                    const long target = std::lround(std::clamp((*want)[static_cast<std::size_t>(c)], 0.0, 1.0) * 255.0);
                    if (std::abs(static_cast<long>(p[c]) - target) > 3 && ++failures <= 5)
                        ADD_FAILURE() << "at " << x << ", " << y << " channel " << c << ": " << int(p[c]) << " for " << target;
                }
            }
        EXPECT_EQ(failures, 0);
        return judged;
    }

    void ExpectScreenshot(const PngPicture& picture, const Expected& e, bool pressed)
    {
        ASSERT_EQ(picture.width, kWidth);
        ASSERT_EQ(picture.height, kHeight);
        // The HUD's corner: the panel's nine cells (its frame as wide as the borders), the
        // text's quads over it, the button, and the background around them.
        const Box corner{0, e.button.y0 - 20, e.panel.x1 + 20, static_cast<double>(kHeight)};
        const std::array<double, 3> button = pressed ? e.pressedColour : e.buttonColour;
        const Box inner{e.panel.x0 + e.border[0], e.panel.y0 + e.border[3], e.panel.x1 - e.border[1], e.panel.y1 - e.border[2]};
        int innerJudged = 0, frameJudged = 0, textJudged = 0;
        const int judged = ExpectArea(picture, corner, [&](int x, int y) -> std::optional<std::array<double, 3>> {
            bool nearEdge = false;
            for (const Box& glyph : e.countGlyphs)
            {
                const int c = Coverage(glyph, x, y);
                if (c == 1)
                {
                    ++textJudged;
                    return kTextColour;
                }
                nearEdge = nearEdge || c < 0;
            }
            const int inPanel = Coverage(e.panel, x, y), inInner = Coverage(inner, x, y), inButton = Coverage(e.button, x, y);
            if (nearEdge || inPanel < 0 || inInner < 0 || inButton < 0)
                return std::nullopt;
            if (inInner == 1)
            {
                ++innerJudged;
                return e.inner;
            }
            if (inPanel == 1)
            {
                ++frameJudged;
                return e.frame;
            }
            return inButton == 1 ? button : kBackground;
        });
        EXPECT_GT(judged, 10000);
        EXPECT_GT(innerJudged, 3000);
        EXPECT_GT(frameJudged, 300);
        EXPECT_GT(textJudged, 100);

        // The sign: each visible character's square shows the text colour at its centre, a
        // space the background, and so does the point just above the block's middle.
        ASSERT_FALSE(e.signGlyphs.empty());
        for (const auto& glyph : e.signGlyphs)
        {
            const bool space = glyph[0] > glyph[1];
            const auto at = Project((glyph[0] + glyph[1]) * 0.5, (glyph[2] + glyph[3]) * 0.5, e.signZ);
            const png_byte* p = picture.At(static_cast<int>(at[0]), static_cast<int>(at[1]));
            const std::array<double, 3>& want = space ? kBackground : kTextColour;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(p[c], std::lround(want[static_cast<std::size_t>(c)] * 255), 3)
                    << (space ? "space" : "glyph") << " at " << at[0] << ", " << at[1];
        }
        const double middle = (e.signBlock[0] + e.signBlock[1]) * 0.5;
        const auto top = Project(middle, e.signBlock[3], e.signZ);
        const png_byte* above = picture.At(static_cast<int>(top[0]), static_cast<int>(top[1]) - 3);
        EXPECT_LE(above[0] + above[1] + above[2], 9) << "above the sign";
    }

    DemoObjects m_Demo;
    PlayerTestGame m_Game{"Hud"};
};

TEST_F(HudGame, BatchModeLogsTheScreenRectanglesHitTestsAndSignBoundsTheObjectsGive)
{
    PlayerProcess player(m_Game.ExecutablePath(), {"-batchmode"}, {"XDG_CONFIG_HOME=" + m_Game.Folder() + "/config"});
    ASSERT_TRUE(player.Started());
    ASSERT_TRUE(player.WaitForExit(kRunLimit)) << ReadFileText(m_Game.LogPath()) << player.Errors();
    const std::string log = ReadFileText(m_Game.LogPath());
    EXPECT_EQ(player.ExitCode(), 0) << log << player.Errors();
    ASSERT_NE(log.find("HudProbe: done"), std::string::npos) << log;
    ExpectReadings(log, Compute(m_Demo, log));
}

TEST_F(HudGame, UnderXvfbTheScreenshotShowsTheHudAndAClickChangesTheButtonsColour)
{
    XvfbServer server;
    std::string error;
    ASSERT_TRUE(server.Start(kWidth, kHeight, std::chrono::seconds(20), error)) << error;
    PlayerProcess player(m_Game.ExecutablePath(), {},
                         {"DISPLAY=" + server.Display(), "XDG_CONFIG_HOME=" + m_Game.Folder() + "/config",
                          "LIBGL_ALWAYS_SOFTWARE=1", "LP_NUM_THREADS=2", "NO_AT_BRIDGE=1", "HUD_PROBE_CLICK=1"});
    ASSERT_TRUE(player.Started());
    ASSERT_TRUE(player.WaitForFileText(m_Game.LogPath(), "HudProbe: ready", kRunLimit))
        << ReadFileText(m_Game.LogPath()) << player.Errors();
    std::string log = ReadFileText(m_Game.LogPath());
    const Expected e = Compute(m_Demo, log);
    // The window fills the screen.
    ASSERT_EQ(LoggedPixels(log), (std::array<double, 2>{kWidth, kHeight})) << log;

    // The full-screen window's client area is the screen: the button's centre, rows from
    // the top.
    const std::string column = std::to_string(static_cast<int>((e.button.x0 + e.button.x1) * 0.5));
    const std::string row = std::to_string(kHeight - static_cast<int>((e.button.y0 + e.button.y1) * 0.5));
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"mousemove", column, row}, std::vector<std::string>{"click", "1"}})
    {
        Xdotool action(server.Display(), command);
        ASSERT_TRUE(action.Succeeded(std::chrono::seconds(10))) << command.front();
    }
    ASSERT_TRUE(player.WaitForFileText(m_Game.LogPath(), "HudButton: OnMouseDown", kRunLimit))
        << ReadFileText(m_Game.LogPath()) << player.Errors();
    ASSERT_TRUE(player.WaitForExit(kRunLimit)) << ReadFileText(m_Game.LogPath()) << player.Errors();
    log = ReadFileText(m_Game.LogPath());
    EXPECT_EQ(player.ExitCode(), 0) << log << player.Errors();
    EXPECT_EQ(CountOccurrences(log, "HudButton: OnMouseDown"), 1) << log;
    ExpectReadings(log, e);

    PngPicture picture;
    ASSERT_TRUE(WaitForPngPicture(m_Game.DataFolder() + "/hud.png", picture)) << log;
    {
        SCOPED_TRACE("before the click");
        ExpectScreenshot(picture, e, false);
    }
    ASSERT_TRUE(WaitForPngPicture(m_Game.DataFolder() + "/hud-clicked.png", picture)) << log;
    {
        SCOPED_TRACE("after the click");
        // The counter may show another count by now: only the button is judged.
        const Box button = e.button;
        ExpectArea(picture, button, [&](int x, int y) -> std::optional<std::array<double, 3>> {
            return Coverage(button, x, y) == 1 ? std::optional(e.pressedColour) : std::nullopt;
        });
    }
}
} // namespace hud_game
