/*
 * Holds one set of tables for shaders, materials and name look-ups, and derives from it the
 * objects to write, the fields of the reporting script and the log lines that script must produce.
 * Path IDs tie the tables together: a material names its shader by ID, and the script's pointers
 * use the materials' IDs. Because input and expectation share the tables, a new row is written,
 * reported and checked without further code. The flag for older data must be the same in all three
 * calls, since it decides whether the version-2 material takes part.
 */
#include "Tests/PlatformDependent/WinPlayer/Player/MaterialGameContent.h"

#include "Tests/PlatformDependent/WinPlayer/Player/ScriptedMainData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace scripted_game
{
namespace
{
struct Tint
{
    float r, g, b, a;
};

// The names and the text go into the written data, while the other members are the report expected
// for them. Nothing derives one from the other, so a change to a shader's text must be carried
// over by hand.
struct ShaderData
{
    int pathID;
    const char* objectName;
    const char* declaredName;
    const char* text;
    // The text's queue tag as a number: "Transparent" is 3000, so "Transparent+1" gives 3001.
    int queue;
    // Passes of the sub-shader expected to be chosen. Frosted has 2, the borrowed pass and its own
    // in the LOD 300 sub-shader; the LOD 100 one would give 1.
    int passes;
    // The defaults in the text's Properties block, expected where a material's own value does not
    // count.
    float glow;
    Tint tint;
    bool supported = true;
};

// A queue given relative to a named one; a pass borrowed from the glass, with a fall-back
// to it; a shader that old scripts find by an older name.
const ShaderData kShaders[] = {
    {70, "glass.shader", "Test/Glass", R"(Shader "Test/Glass" {
  Properties { _Glow ("Glow", Float) = 0.25  _Color ("Tint", Color) = (0.5, 0.75, 1, 0.5) }
  SubShader { Tags { "Queue" = "Transparent+1" }
    Pass { Name "Base" Blend SrcAlpha OneMinusSrcAlpha Color [_Color] } } })",
     3001, 1, 0.25f, {0.5f, 0.75f, 1, 0.5f}},
    {71, "frosted.shader", "Test/Frosted", R"(Shader "Test/Frosted" {
  Properties { _Glow ("Glow", Float) = 0.5  _Color ("Tint", Color) = (1, 1, 1, 0.25) }
  SubShader { LOD 300 Tags { "Queue" = "Overlay" } UsePass "Test/Glass/BASE" Pass { Blend One One Color [_Color] } }
  SubShader { LOD 100 Tags { "Queue" = "Overlay" } Pass { Color [_Color] } }
  Fallback "Test/Glass" })",
     4000, 2, 0.5f, {1, 1, 1, 0.25f}},
    {72, "diffuse.shader", "Transparent/Diffuse", R"(Shader "Transparent/Diffuse" {
  Properties { _Glow ("Glow", Float) = 0  _Color ("Main Color", Color) = (1, 1, 1, 1) }
  SubShader { Tags { "Queue" = "Transparent" } Pass { Blend SrcAlpha OneMinusSrcAlpha Color [_Color] } } })",
     3000, 1, 0.0f, {1, 1, 1, 1}},
};

struct MaterialData
{
    int pathID;
    const char* name;
    int shader;  // a path ID; one of another class resolves to none
    // Without a value nothing is saved for that property, and the shader's default is expected in
    // the report.
    std::optional<float> glow;
    std::optional<Tint> tint;
    bool older;  // stored as version-2 data, whose saved values are of another form
};

// This ID is not in the shader table, so ShaderAt answers it with the default shader.
constexpr int kInputManagerPathID = 2;

// The rows cover both values saved, none, only one, a value saved for a shader without properties,
// and values in older data. The last two are written but must not show up in the report.
const MaterialData kMaterials[] = {
    {75, "Clear", 70, 0.75f, Tint{0.25f, 0.5f, 0.75f, 1}, false},
    {76, "Frost", 71, std::nullopt, std::nullopt, false},
    {77, "Dull", 72, 0.125f, std::nullopt, false},
    {78, "Stray", kInputManagerPathID, 0.5f, std::nullopt, false},
    {79, "Older", 70, 0.875f, Tint{0, 0, 0, 0}, true},
};

// Names looked up and the shader object each finds: exact names, an old name, which is
// matched case and all.
const std::pair<const char*, const char*> kLookups[] = {
    {"Test/Frosted", "frosted.shader"},
    {"Alpha/Diffuse", "diffuse.shader"},
    {"alpha/diffuse", nullptr},
    {"Test/Missing", nullptr},
};

// A material whose shader resolves to none draws with the hidden default shader: it holds
// the error shader (two passes, no properties) and has no name.
const ShaderData kDefaultShader = {0, "", "", "", 2000, 2, 0, {0, 0, 0, 0}, false};

const ShaderData& ShaderAt(int pathID)
{
    for (const ShaderData& shader : kShaders)
        if (shader.pathID == pathID)
            return shader;
    return kDefaultShader;
}

// Builds the saved properties as lists of name and value pairs. "Dull" gives one float, 0.125, and
// an empty colour list.
Json SavedValues(const MaterialData& material)
{
    // Made as arrays from the start, so that a list without entries is written as an empty array
    // and not as null.
    Json floats = Json::array();
    Json colors = Json::array();
    if (material.glow)
        floats.push_back({{"first", {{"name", "_Glow"}}}, {"second", *material.glow}});
    if (material.tint)
    {
        const Tint& t = *material.tint;
        colors.push_back({{"first", {{"name", "_Color"}}}, {"second", {{"r", t.r}, {"g", t.g}, {"b", t.b}, {"a", t.a}}}});
    }
    return {{"m_Floats", {{"Array", floats}}}, {"m_Colors", {{"Array", colors}}}};
}

// A float as the script runtime prints it for these short values.
std::string Text(float value)
{
    // A stream's default format drops trailing zeros, so 0.25 gives "0.25" and 1.0 gives "1".
    std::ostringstream text;
    text << value;
    return text.str();
}
} // namespace

Json MaterialObjects(const std::string& shaderFolder, bool olderVersion)
{
    Json objects = Json::array();
    Json names = Json::array();
    // Opening a file for writing does not create its folder, so this has to come first.
    std::filesystem::create_directories(shaderFolder);
    for (const ShaderData& shader : kShaders)
    {
        const std::string path = shaderFolder + "/" + shader.objectName;
        // The temporary stream is closed at the end of the statement, so the text is complete on
        // disk before the objects are returned.
        std::ofstream(path) << shader.text;
        objects.push_back({{"pathID", shader.pathID},
                           {"class", "Shader"},
                           {"shader", {{"file", path}}},
                           {"values", {{"m_Name", shader.objectName}}}});
        // The mapper holds the declared name and the object its own: ID 70 is looked up as
        // "Test/Glass" but reports itself as "glass.shader".
        names.push_back({{"first", Pointer(shader.pathID)}, {"second", shader.declaredName}});
    }
    objects.push_back({{"pathID", 5}, {"class", "ScriptMapper"}, {"values", {{"m_Shaders", {{"m_ObjectToName", {{"Array", names}}}}}}}});
    for (const MaterialData& material : kMaterials)
    {
        // The same condition stands in the script's fields and in the check; if they differed, the
        // script would point at an object that was not written.
        if (material.older && !olderVersion)
            continue;
        Json object = {{"pathID", material.pathID},
                       {"class", "Material"},
                       {"values",
                        {{"m_Name", material.name},
                         {"m_Shader", Pointer(material.shader)},
                         {"m_SavedProperties", SavedValues(material)}}}};
        if (material.older)
        {
            object["storedVersion"] = 2;
            // A key of its own, -79 for this material, keeps the older layout apart from that of
            // the other materials.
            object["typeKey"] = -material.pathID;
        }
        objects.push_back(object);
    }
    return objects;
}

Json MaterialReporterFields(bool olderVersion)
{
    Json materials = Json::array();
    for (const MaterialData& material : kMaterials)
        if (!material.older || olderVersion)
            materials.push_back(Pointer(material.pathID));
    Json names = Json::array();
    for (const auto& [name, found] : kLookups)
        names.push_back(name);
    return {{"materials", materials}, {"shaderNames", names}};
}

// Rebuilds each expected line and looks for it anywhere in the log, so the order of the lines is
// not checked.
void ExpectMaterialsReported(const std::string& log, bool olderVersion)
{
    for (const MaterialData& material : kMaterials)
    {
        if (material.older && !olderVersion)
            continue;
        const ShaderData& shader = ShaderAt(material.shader);
        // Older data keeps no saved values, and a sheet holds only what its shader declares.
        const bool saved = !material.older && shader.supported;
        // "Clear" reports its own 0.75 and "Frost" the shader's 0.5. "Older" falls back to 0.25
        // although 0.875 was written, and "Stray" to 0.
        const float glow = material.glow && saved ? *material.glow : shader.glow;
        const Tint tint = material.tint && saved ? *material.tint : shader.tint;
        const std::string line = std::string("MaterialReporter: ") + material.name + " shader " + shader.objectName +
                                 " supported " + (shader.supported ? "True" : "False") + " queue " +
                                 std::to_string(shader.queue) + " passes " + std::to_string(shader.passes) + " glow " +
                                 Text(glow) + " tint " + Text(tint.r) + " " + Text(tint.g) + " " + Text(tint.b) + " " +
                                 Text(tint.a);
        // The line break pins the end of the line, so a last value of "1" is not found inside
        // "1.5".
        EXPECT_NE(log.find(line + "\n"), std::string::npos) << line << "\n" << log;
    }
    for (const auto& [name, found] : kLookups)
    {
        const std::string line = std::string("MaterialReporter: \"") + name + "\" finds " + (found ? found : "nothing");
        EXPECT_NE(log.find(line + "\n"), std::string::npos) << line << "\n" << log;
    }
}
} // namespace scripted_game
