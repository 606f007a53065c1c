// Terrains written from their descriptions through the engine's terrain data class, shown
// by serialized-dump: heights quantised from the shared formulas, resolutions, splats and
// pointers; alphamaps whose texels follow their weight rules; details and trees read back
// by the engine's readers; terrain components; descriptions the writer refuses.

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tests/Tools/ToolTestSupport.h"
#include "Tests/TestSupport/ObjectModelForTests.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/Terrain/TerrainComponentDescription.h"
#include "Tools/DataWriter/Terrain/TerrainDescription.h"
#include "Tools/DataWriter/Texture/TextureDescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Json = nlohmann::ordered_json;

// The image description is registered beside the terrain's because the alphamaps a terrain points
// at are textures described in the same files. Tests either build objects in memory with Make, or
// write a data folder and look at it through serialized-dump or the engine's own file reader.
class TerrainDescription : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartObjectModelForTests();
        RegisterTextureDescription();
        RegisterTerrainDescription();
    }

    // Creates an engine object that a test owns alone. It has to be released through the engine's
    // own delete function, because the engine creates it with an allocator and a plain delete
    // would not match that; hence the function pointer as the deleter. The cast holds because the
    // object is created by T's own class ID.
    template <class T>
    static std::unique_ptr<T, void (*)(Object*)> Make()
    {
        return std::unique_ptr<T, void (*)(Object*)>(
            static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Unregistered)),
            &DeleteObjectWithAllocator);
    }
};

// The text is kept apart from the level because it is parsed twice: once into the terrain that
// gets written, and once into the formula the tests evaluate to know what heights to expect. Both
// must come from the same terms.
const char* const kHeights = R"([ { "plane": [0.1, 0.2, 0.05] }, { "sineX": [0.05, 2, 0.25] },
                                  { "sineZ": [0.03, 1, 0] }, { "hill": [0.4, 0.3, 0.6, 0.2] } ])";

// A level with an alphamap, a physic material, a 65 x 65 terrain pointing at both and a
// terrain collider over it.
Json Level()
{
    // Tests reach the terrain as the third entry of "objects", and so does the line that adds the
    // heights below. An object inserted before it would shift that index and break them.
    Json level = Json::parse(R"({ "objects": [
      { "pathID": 51, "class": "Texture2D", "image": { "splatWeights": { "size": 8, "rule": "quadrants",
          "weights": [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]] } } },
      { "pathID": 52, "class": "PhysicMaterial" },
      { "pathID": 40, "class": "TerrainData", "terrain": { "name": "Hills", "resolution": 65, "size": [128, 30, 64],
          "alphamapResolution": 8, "detailResolution": 128, "baseMapResolution": 32,
          "splats": [ { "texture": { "m_FileID": 0, "m_PathID": 51 }, "tileSize": [10, 12] }, { } ],
          "alphamaps": [ { "m_FileID": 0, "m_PathID": 51 } ],
          "defaultPhysicMaterial": { "m_FileID": 0, "m_PathID": 52 },
          "lightmap": { "m_FileID": 0, "m_PathID": 51 } } },
      { "pathID": 41, "class": "TerrainCollider", "values": { "m_TerrainData": { "m_FileID": 0, "m_PathID": 40 },
          "m_Material": { "m_FileID": 0, "m_PathID": 52 }, "m_CreateTreeColliders": false } } ] })");
    level["objects"][2]["terrain"]["heights"] = Json::parse(kHeights);
    return level;
}

// The reference points into the dump, so the dump must outlive it. Each test therefore keeps its
// DumpResult in a local variable instead of passing a temporary.
const nlohmann::json& ValuesOf(const DumpResult& dump, int pathID)
{
    for (const nlohmann::json& object : dump.json["objects"])
        if (object["pathID"] == pathID)
            return object["values"];
    // The fallback is static so that the returned reference is still valid after the function
    // ends. The recorded failure names the missing object, whatever the caller then makes of the
    // null value.
    static const nlohmann::json none;
    ADD_FAILURE() << "no object " << pathID;
    return none;
}

// The written file is checked from outside, through the JSON of the dump tool, so the expected
// values are spelled out as stored fields and not read through the terrain class.
TEST_F(TerrainDescription, SerializedDumpShowsTheTerrainTheEngineBuilt)
{
    TemporaryFolder folder;
    // The data folder gets a mainData without objects beside the level, and only level0 is dumped.
    const Json description = {{"files", {{"mainData", Json::parse(R"({ "objects": [] })")}, {"level0", Level()}}}};
    std::string error;
    ASSERT_TRUE(WriteDataFolderFromJson(description, folder.Path("Game_Data"), error)) << error;
    const DumpResult dump = RunDump(folder.Path("Game_Data/level0"));
    // When the dump fails there is no JSON worth looking at, so the test stops with the tool's own
    // error text.
    ASSERT_EQ(dump.exitCode, 0) << dump.errors;
    const nlohmann::json& terrain = ValuesOf(dump, 40);
    EXPECT_EQ(terrain["m_Name"], "Hills");

    const nlohmann::json& heightmap = terrain["m_Heightmap"];
    EXPECT_EQ(heightmap["m_Width"], 65);
    EXPECT_EQ(heightmap["m_Height"], 65);
    EXPECT_EQ(heightmap["m_Levels"], 2);
    // The scale is the size of one cell: 65 samples make 64 cells, so x is 128 / 64 = 2 and z is
    // 64 / 64 = 1. The y part is the terrain's full height of 30.
    EXPECT_EQ(heightmap["m_Scale"], (nlohmann::json{{"x", 2.0}, {"y", 30.0}, {"z", 1.0}}));
    HeightFormula formula;
    ASSERT_TRUE(HeightFormulaFromJson(Json::parse(kHeights), formula, error)) << error;
    const nlohmann::json& heights = heightmap["m_Heights"]["Array"];
    // The loops below index up to 64 * 65 + 64, the last sample, so the count has to be right
    // before they run. Their steps of 7 and 5 take a spread of samples instead of all 4225.
    ASSERT_EQ(heights.size(), 65u * 65u);
    // Sample (x, y) at index x * 65 + y, from the formula at (x / 64, y / 64).
    for (int x = 0; x < 65; x += 7)
        for (int y = 0; y < 65; y += 5)
            EXPECT_EQ(heights[x * 65 + y], QuantiseHeight(formula.Evaluate(x / 64.0f, y / 64.0f))) << x << " " << y;
    // The count is 16 + 4 + 1 = 21: a grid of 4 x 4 patches, halved to 2 x 2 and then to 1, which
    // agrees with a highest level of 2. The next array holds a minimum and a maximum for each of
    // them, 42 in all.
    EXPECT_EQ(heightmap["m_PrecomputedError"]["Array"].size(), 21u);
    EXPECT_EQ(heightmap["m_MinMaxPatchHeights"]["Array"].size(), 42u);
    // The sine terms and the hill bend the ground, so the last of the 21 errors has to be above
    // zero.
    EXPECT_GT(heightmap["m_PrecomputedError"]["Array"][20].get<double>(), 0.0);
    EXPECT_EQ(heightmap["m_DefaultPhysicMaterial"], (nlohmann::json{{"m_FileID", 0}, {"m_PathID", 52}}));

    const nlohmann::json& splats = terrain["m_SplatDatabase"];
    EXPECT_EQ(splats["m_AlphamapResolution"], 8);
    EXPECT_EQ(splats["m_BaseMapResolution"], 32);
    ASSERT_EQ(splats["m_Splats"]["Array"].size(), 2u);
    EXPECT_EQ(splats["m_Splats"]["Array"][0]["texture"], (nlohmann::json{{"m_FileID", 0}, {"m_PathID", 51}}));
    EXPECT_EQ(splats["m_Splats"]["Array"][0]["tileSize"], (nlohmann::json{{"x", 10.0}, {"y", 12.0}}));
    // The second splat is an empty object in the description, so this is the default tile size of
    // 15 by 15.
    EXPECT_EQ(splats["m_Splats"]["Array"][1]["tileSize"], (nlohmann::json{{"x", 15.0}, {"y", 15.0}}));
    EXPECT_EQ(splats["m_AlphaTextures"]["Array"], (nlohmann::json::array({{{"m_FileID", 0}, {"m_PathID", 51}}})));
    EXPECT_EQ(terrain["m_Lightmap"], (nlohmann::json{{"m_FileID", 0}, {"m_PathID", 51}}));
    // 64 cells, 128 asked: twice the cells, 16 patches of 8 a side.
    EXPECT_EQ(terrain["m_DetailDatabase"]["m_PatchCount"], 16);
    // 16 patches a side make 16 * 16 = 256 stored patches.
    EXPECT_EQ(terrain["m_DetailDatabase"]["m_Patches"]["Array"].size(), 256u);

    const nlohmann::json& collider = ValuesOf(dump, 41);
    EXPECT_EQ(collider["m_TerrainData"], (nlohmann::json{{"m_FileID", 0}, {"m_PathID", 40}}));
    EXPECT_EQ(collider["m_Material"], (nlohmann::json{{"m_FileID", 0}, {"m_PathID", 52}}));
    EXPECT_EQ(collider["m_CreateTreeColliders"], false);

    const nlohmann::json& alphamap = ValuesOf(dump, 51);
    EXPECT_EQ(alphamap["m_Width"], 8);
    EXPECT_EQ(alphamap["m_Height"], 8);
}

// The terrain is built in memory without a file, so a failure here points at the build or the
// height lookup and not at storage.
TEST_F(TerrainDescription, TheEngineReadsTheSameHeightsTheFormulaGives)
{
    auto terrain = Make<TerrainData>();
    // This has to be a copy: Level returns a temporary, and a reference into it would dangle after
    // this statement.
    Json described = Level()["objects"][2]["terrain"];
    std::string error;
    ASSERT_TRUE(BuildTerrainFromDescription(described, *terrain, error)) << error;
    HeightFormula formula;
    ASSERT_TRUE(HeightFormulaFromJson(Json::parse(kHeights), formula, error));
    const Heightmap& heightmap = terrain->GetHeightmap();
    EXPECT_EQ(heightmap.GetSize(), Vector3f(128.0f, 30.0f, 64.0f));
    // With 64 cells a side these fractions fall on whole samples, 0.25 on 16 and 0.75 on 48, so
    // the interpolated height is the stored sample itself. The factor 30 / 32766 turns a quantised
    // value into a height: 16383 becomes 15.
    for (float x : {0.0f, 0.25f, 0.5f, 1.0f})
        for (float z : {0.0f, 0.75f, 1.0f})
            EXPECT_NEAR(heightmap.GetInterpolatedHeight(x, z), QuantiseHeight(formula.Evaluate(x, z)) * 30.0 / 32766.0,
                        1e-4)
                << x << " " << z;
}

// Trees are described by their place on the ground only. The height the writer stores for each is
// compared with the ground of a second terrain, built in memory from the same description.
TEST_F(TerrainDescription, TreesStandOnTheGroundAndPrototypesPointAtTheirObjects)
{
    Json level = Level();
    // This is a reference into the level, so every key set through it below ends up in the written
    // file.
    Json& terrain = level["objects"][2]["terrain"];
    terrain["treePrototypes"] = Json::parse(R"([ { "prefab": { "m_FileID": 0, "m_PathID": 52 }, "bendFactor": 0.5 },
                                                 { "prefab": { "m_FileID": 0, "m_PathID": 51 } } ])");
    // The first tree leaves out its "index" and must come back with 0; the second names prototype
    // 1.
    terrain["trees"] = Json::parse(R"([ { "at": [0.25, 0.75], "widthScale": 2, "heightScale": 3 },
                                        { "at": [0.6, 0.1], "index": 1 } ])");
    terrain["detailPrototypes"] = Json::parse(R"([ { "prototype": { "m_FileID": 0, "m_PathID": 52 }, "renderMode": 1 },
                                                   { "prototypeTexture": { "m_FileID": 0, "m_PathID": 51 } } ])");
    terrain["detailPrototypeVersion"] = 1;
    TemporaryFolder folder;
    const Json description = {{"files", {{"mainData", Json::parse(R"({ "objects": [] })")}, {"level0", level}}}};
    std::string error;
    ASSERT_TRUE(WriteDataFolderFromJson(description, folder.Path("Game_Data"), error)) << error;
    const DumpResult dump = RunDump(folder.Path("Game_Data/level0"));
    ASSERT_EQ(dump.exitCode, 0) << dump.errors;
    const nlohmann::json& details = ValuesOf(dump, 40)["m_DetailDatabase"];

    const nlohmann::json& prototypes = details["m_TreePrototypes"]["Array"];
    ASSERT_EQ(prototypes.size(), 2u);
    EXPECT_EQ(prototypes[0]["prefab"], (nlohmann::json{{"m_FileID", 0}, {"m_PathID", 52}}));
    EXPECT_EQ(prototypes[0]["bendFactor"], 0.5);

    // Each tree's height is the ground's under it, as a fraction of the terrain's height.
    HeightFormula formula;
    ASSERT_TRUE(HeightFormulaFromJson(Json::parse(kHeights), formula, error)) << error;
    // Built after all additions to the description, so its ground is the one the written trees
    // must stand on.
    auto engine = Make<TerrainData>();
    ASSERT_TRUE(BuildTerrainFromDescription(terrain, *engine, error)) << error;
    const nlohmann::json& trees = details["m_TreeInstances"]["Array"];
    ASSERT_EQ(trees.size(), 2u);
    // The same positions as in the "trees" text above; the two have to be changed together.
    const float at[2][2] = {{0.25f, 0.75f}, {0.6f, 0.1f}};
    for (int i = 0; i < 2; ++i)
    {
        // The dump holds the coordinates as JSON numbers, so they are taken back to float and
        // compared with a tolerance of a few units in the last place.
        EXPECT_FLOAT_EQ(trees[i]["position"]["x"].get<float>(), at[i][0]);
        EXPECT_FLOAT_EQ(trees[i]["position"]["z"].get<float>(), at[i][1]);
        EXPECT_NEAR(trees[i]["position"]["y"].get<double>(),
                    engine->GetHeightmap().GetInterpolatedHeight(at[i][0], at[i][1]) / 30.0, 1e-6);
        // The comparison with i works only because the first tree uses prototype 0 and the second
        // prototype 1.
        EXPECT_EQ(trees[i]["index"], i);
    }
    // On a mostly gentle field the ground is near the formula's own value.
    EXPECT_NEAR(trees[1]["position"]["y"].get<double>(), formula.Evaluate(0.6f, 0.1f), 0.01);
    EXPECT_EQ(trees[0]["widthScale"], 2.0);
    EXPECT_EQ(trees[0]["heightScale"], 3.0);

    const nlohmann::json& detailPrototypes = details["m_DetailPrototypes"]["Array"];
    ASSERT_EQ(detailPrototypes.size(), 2u);
    EXPECT_EQ(detailPrototypes[0]["prototype"], (nlohmann::json{{"m_FileID", 0}, {"m_PathID", 52}}));
    EXPECT_EQ(detailPrototypes[0]["renderMode"], 1);
    // A prototype object is drawn as its mesh unless the description says otherwise.
    EXPECT_EQ(detailPrototypes[0]["usePrototypeMesh"], 1);
    EXPECT_EQ(detailPrototypes[1]["prototypeTexture"], (nlohmann::json{{"m_FileID", 0}, {"m_PathID", 51}}));
    // A pointer the description leaves out is stored with file 0 and path 0. Without a prototype
    // object the mesh switch stays at 0 too.
    EXPECT_EQ(detailPrototypes[1]["prototype"], (nlohmann::json{{"m_FileID", 0}, {"m_PathID", 0}}));
    EXPECT_EQ(detailPrototypes[1]["usePrototypeMesh"], 0);
}

// The weights of texel (i, j) as bytes (red, green, blue, alpha).
std::array<int, 4> TexelOf(Texture2D& texture, int i, int j)
{
    // A texel is four bytes with alpha first, so the result moves byte 0 to the end. Texel (4, 3)
    // of a map 8 wide starts at (3 * 8 + 4) * 4 = 112. The texture must hold its data in this
    // four-byte layout.
    const std::uint8_t* texel = texture.GetRawImageData() + (j * texture.GetDataWidth() + i) * 4;
    return {texel[1], texel[2], texel[3], texel[0]};
}

// Each rule is run on a small map, where a few texels on both sides of a border are enough to pin
// down where one weight set gives way to the next.
TEST_F(TerrainDescription, AlphamapTexelsFollowTheirWeightRules)
{
    // For the quadrants rule the border of an 8 x 8 map lies between texels 3 and 4 in both
    // directions. Its four weight sets are used in the order low i and low j, high i and low j,
    // low i and high j, then both high.
    struct Case
    {
        const char* name;
        const char* rule;
        // Texels (i, j) of an 8 x 8 map and their weights.
        std::vector<std::pair<std::array<int, 2>, std::array<int, 4>>> texels;
    };
    // Weights are rounded to bytes: 0.5 * 255 = 127.5 becomes 128 and 0.25 * 255 = 63.75 becomes
    // 64. Four stripes over 8 rows are 2 rows each and alternate between the two sets, so rows 5
    // and 7 repeat those of 0 and 2. The bands take the height at the texel's centre, here equal
    // to x: i = 1 is 0.1875, below 0.3; i = 2 is 0.3125 and i = 4 is 0.5625, both below 0.6; i = 5
    // is 0.6875 and falls to the last band.
    const Case cases[] = {
        {"constant", R"({ "size": 8, "rule": "constant", "weights": [0.5, 0.25, 0, 1] })",
         {{{0, 0}, {128, 64, 0, 255}}, {{7, 7}, {128, 64, 0, 255}}}},
        {"quadrants",
         R"({ "size": 8, "rule": "quadrants", "weights": [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]] })",
         {{{3, 3}, {255, 0, 0, 0}}, {{4, 3}, {0, 255, 0, 0}}, {{3, 4}, {0, 0, 255, 0}}, {{4, 4}, {0, 0, 0, 255}}}},
        {"stripes along z",
         R"({ "size": 8, "rule": "stripes", "axis": "z", "count": 4, "weights": [[1, 0, 0, 0], [0, 1, 0, 0]] })",
         {{{5, 0}, {255, 0, 0, 0}}, {{5, 2}, {0, 255, 0, 0}}, {{0, 5}, {255, 0, 0, 0}}, {{0, 7}, {0, 255, 0, 0}}}},
        {"height bands",
         R"({ "size": 8, "rule": "heightBands", "heights": [ { "plane": [0, 1, 0] } ],
              "bands": [ { "below": 0.3, "weights": [1, 0, 0, 0] }, { "below": 0.6, "weights": [0, 1, 0, 0] },
                         { "weights": [0, 0, 1, 0] } ] })",
         {{{1, 6}, {255, 0, 0, 0}}, {{2, 6}, {0, 255, 0, 0}}, {{4, 0}, {0, 255, 0, 0}}, {{5, 1}, {0, 0, 255, 0}}}},
    };
    for (const Case& c : cases)
    {
        auto texture = Make<Texture2D>();
        std::string error;
        // The rule text holds only the inner object, so it is wrapped in the "splatWeights" key
        // that an image description uses.
        const Json description = {{"splatWeights", Json::parse(c.rule)}};
        ASSERT_TRUE(LoadTextureFromDescription(description, *texture, error)) << c.name << ": " << error;
        for (const auto& [at, weights] : c.texels)
            EXPECT_EQ(TexelOf(*texture, at[0], at[1]), weights) << c.name << " " << at[0] << " " << at[1];
    }
}

// These go straight to the terrain builder, so the messages carry no object or path in front of
// them.
TEST_F(TerrainDescription, DescriptionsTheWriterRefuses)
{
    // Beyond the first two cases, which lack a required key, each starts from a small valid
    // terrain and adds one fault. Some sit just past a limit: index 1 with a single prototype, a
    // density of 256 where 255 is the most, an area whose x1 of 0.4 is less than its x0 of 0.5, or
    // a band without "below" that is not the last.
    const char* cases[][2] = {
        {R"({ "size": [1, 1, 1] })", "\"resolution\""},
        {R"({ "resolution": 33 })", "\"size\""},
        {R"({ "resolution": 33, "size": [1, 1, 1], "heights": [ { "cone": [1, 2, 3] } ] })", "no height term \"cone\""},
        {R"({ "resolution": 33, "size": [1, 1, 1], "heights": [ { "hill": [1, 2, 3] } ] })", "takes 4 numbers"},
        {R"({ "resolution": 33, "size": [1, 1, 1], "splats": [ { "tileSize": [1] } ] })", "\"tileSize\""},
        {R"({ "resolution": 33, "size": [1, 1, 1], "trees": [ { "index": 0 } ] })", "a tree is"},
        {R"({ "resolution": 33, "size": [1, 1, 1], "trees": { "at": [0, 0] } })", "\"trees\" is a list"},
        {R"({ "resolution": 33, "size": [1, 1, 1], "treePrototypes": [ {} ], "trees": [ { "at": [1.2, 0] } ] })",
         "\"at\" is within 0 to 1"},
        {R"({ "resolution": 33, "size": [1, 1, 1], "treePrototypes": [ {} ], "trees": [ { "at": [0, 0], "index": 1 } ] })",
         "names no tree prototype"},
        {R"({ "resolution": 33, "size": [1, 1, 1], "treePrototypes": [ {} ],
              "trees": [ { "at": [0, 0], "heightScale": 0 } ] })", "\"heightScale\" is a number above 0"},
        {R"({ "resolution": 33, "size": [1, 1, 1], "treeScatters": [ { "count": 5 } ] })", "needs tree prototypes"},
        {R"({ "resolution": 33, "size": [1, 1, 1], "treePrototypes": [ {} ], "treeScatters": [ { "count": 0 } ] })",
         "\"count\" is 1 to 100000"},
        {R"({ "resolution": 33, "size": [1, 1, 1], "treePrototypes": [ {} ],
              "treeScatters": [ { "count": 5, "prototypes": [0, 2] } ] })", "names no tree prototype 2"},
        {R"({ "resolution": 33, "size": [1, 1, 1], "treePrototypes": [ {} ],
              "treeScatters": [ { "count": 5, "area": [0.5, 0, 0.4, 1] } ] })", "\"area\" is [x0, z0, x1, z1]"},
        {R"({ "resolution": 33, "size": [1, 1, 1], "treePrototypes": [ {} ],
              "treeScatters": [ { "count": 5, "widthScale": [-1, 1] } ] })", "\"widthScale\" is two numbers above 0"},
        {R"({ "resolution": 33, "size": [1, 1, 1], "detailPrototypes": [ { "renderMode": 3 } ] })",
         "\"renderMode\" is 0 (billboard)"},
        {R"({ "resolution": 33, "size": [1, 1, 1], "detailPrototypes": [ { "healthyColor": [1, 0, 0] } ] })",
         "\"healthyColor\" is four numbers"},
        {R"({ "resolution": 33, "size": [1, 1, 1], "detailPrototypes": [ { "grayscaleLighting": 2 } ] })",
         "\"grayscaleLighting\" is 0 or 1"},
        {R"({ "resolution": 33, "size": [1, 1, 1], "detailPrototypes": [ {} ],
              "detailLayers": [ { "layer": 1, "rule": "constant", "density": 1 } ] })", "names no detail prototype"},
        {R"({ "resolution": 33, "size": [1, 1, 1], "detailPrototypes": [ {} ],
              "detailLayers": [ { "layer": 0, "rule": "constant", "density": 256 } ] })", "0 to 255"},
        {R"({ "resolution": 33, "size": [1, 1, 1], "detailPrototypes": [ {} ],
              "detailLayers": [ { "layer": 0, "rule": "waves" } ] })", "no detail layer rule \"waves\""},
        {R"({ "resolution": 33, "size": [1, 1, 1], "detailPrototypes": [ {} ],
              "detailLayers": [ { "layer": 0, "rule": "stripes", "count": 0, "densities": [1] } ] })",
         "\"stripes\" takes a \"count\""},
        {R"({ "resolution": 33, "size": [1, 1, 1], "detailPrototypes": [ {} ],
              "detailLayers": [ { "layer": 0, "rule": "heightBands", "bands": [ { "density": 1 }, { "density": 2 } ] } ] })",
         "a height band is"},
    };
    for (const auto& [text, mention] : cases)
    {
        auto terrain = Make<TerrainData>();
        std::string error;
        EXPECT_FALSE(BuildTerrainFromDescription(Json::parse(text), *terrain, error)) << text;
        // The mention is looked for anywhere in the error, so a case holds just enough of the
        // message to tell its reason from the others.
        EXPECT_NE(error.find(mention), std::string::npos) << error;
    }
    // Splat weights belong to a texture's description and not to a terrain's, so their unknown
    // rule is tried through the texture loader.
    auto texture = Make<Texture2D>();
    std::string error;
    EXPECT_FALSE(LoadTextureFromDescription(Json::parse(R"({ "splatWeights": { "size": 4, "rule": "waves" } })"),
                                            *texture, error));
    EXPECT_NE(error.find("no splat weight rule \"waves\""), std::string::npos) << error;
}
// A terrain sloping along x and a little along z, with details in every render mode, each
// layer from one of the rules, and trees listed and scattered.
const char* const kDetailedTerrain = R"({
  "resolution": 33, "size": [64, 16, 32], "heights": [ { "plane": [0.1, 0.8, 0.05] } ],
  "detailResolution": 64,
  "treePrototypes": [ { "prefab": { "m_FileID": 0, "m_PathID": 60 } },
                      { "prefab": { "m_FileID": 0, "m_PathID": 61 }, "bendFactor": 0.25 } ],
  "trees": [ { "at": [0.25, 0.5], "index": 1, "widthScale": 2 } ],
  "treeScatters": [ { "seed": 12345, "count": 40, "prototypes": [0, 1], "area": [0.2, 0.1, 0.8, 0.6],
                      "widthScale": [0.5, 1.5], "heightScale": [1, 2] } ],
  "detailPrototypes": [
    { "prototypeTexture": { "m_FileID": 0, "m_PathID": 51 }, "renderMode": 0, "minWidth": 0.5, "maxWidth": 0.75 },
    { "prototype": { "m_FileID": 0, "m_PathID": 60 }, "renderMode": 1, "healthyColor": [0.25, 0.5, 1, 1],
      "grayscaleLighting": true },
    { "prototypeTexture": { "m_FileID": 0, "m_PathID": 51 }, "renderMode": 2, "noiseSpread": 0.5 } ],
  "detailLayers": [
    { "layer": 0, "rule": "constant", "density": 3 },
    { "layer": 1, "rule": "stripes", "axis": "z", "count": 4, "densities": [5, 0] },
    { "layer": 2, "rule": "heightBands",
      "bands": [ { "below": 0.5, "density": 7 }, { "below": 0.7, "density": 2 }, { "density": 0 } ] } ] })";

// The ground's height fraction at normalized (x, z) on that slope.
float DetailedTerrainGround(float x, float z)
{
    // These are the numbers of the "plane" term in the description: a base, a slope along x and a
    // slope along z. At (0.5, 1) the ground is 0.1 + 0.4 + 0.05 = 0.55. Over the whole terrain it
    // stays between 0.1 and 0.95, so no height has to be clamped.
    return 0.1f + 0.8f * x + 0.05f * z;
}

// The density each layer's rule gives cell (i, j) of the 64-cell detail grid.
int ExpectedDensity(int layer, int i, int j)
{
    // Rules are evaluated at the centre of a cell, so cell 0 lies at 0.5 / 64 and not on the
    // terrain's edge.
    const float x = (i + 0.5f) / 64.0f;
    const float z = (j + 0.5f) / 64.0f;
    if (layer == 0)
        return 3;
    // Four stripes over 64 rows are 16 rows each. Row 15 gives z * 4 = 0.97, stripe 0 with density
    // 5; row 16 gives 1.03, stripe 1 with density 0.
    if (layer == 1)
        return static_cast<int>(z * 4) % 2 == 0 ? 5 : 0;
    // The limits are exclusive, as "below" says. In row 32 the first border falls between cells 29
    // and 30: their heights are about 0.494 and 0.507, which give densities 7 and 2.
    const float h = DetailedTerrainGround(x, z);
    return h < 0.5f ? 7 : h < 0.7f ? 2 : 0;
}

// There is no height here, because the test derives it from the ground at x and z.
struct ExpectedTree
{
    float x, z;
    int index;
    float widthScale, heightScale;
};

// The listed tree, then the scatter's draws: x, z, prototype, width and height scale.
std::vector<ExpectedTree> ExpectedTrees()
{
    // The listed tree gives only its width scale, so its height scale is the default of 1. It
    // comes before the scattered ones, and the test compares the trees in this order.
    std::vector<ExpectedTree> trees{{0.25f, 0.5f, 1, 2.0f, 1.0f}};
    // The starting state is the "seed" of the scatter in the description; the two must be changed
    // together.
    std::uint32_t state = 12345;
    auto draw = [&state] {
        // The state wraps modulo 2 to the 32nd, which is defined for unsigned arithmetic and is
        // part of the sequence. A wider type here would give other trees.
        state = state * 214013u + 2531011u;
        // Takes 15 bits of the state and scales them to 0 to 1, both ends included. The first draw
        // from 12345 leaves a state of 2644521496, whose bits are 7584, so it returns about 0.2315
        // and puts the first scattered tree at x = 0.2 + 0.6 * 0.2315, about 0.339.
        return static_cast<float>((state >> 16) & 0x7FFF) * (1.0f / 32767.0f);
    };
    for (int i = 0; i < 40; ++i)
    {
        ExpectedTree tree;
        // Each tree takes five draws in a fixed order, one statement each. Swapping two of them,
        // or adding one, changes this tree and all those after it. The form low + (high - low) *
        // draw matters too, since the results are compared without a tolerance.
        tree.x = 0.2f + (0.8f - 0.2f) * draw();
        tree.z = 0.1f + (0.6f - 0.1f) * draw();
        // A draw can be exactly 1, which would give 2, one past the last prototype; the minimum
        // brings it back to 1. Otherwise draws below 0.5 pick prototype 0 and the rest prototype
        // 1.
        tree.index = std::min(static_cast<int>(draw() * 2.0f), 1);
        tree.widthScale = 0.5f + (1.5f - 0.5f) * draw();
        tree.heightScale = 1.0f + (2.0f - 1.0f) * draw();
        trees.push_back(tree);
    }
    return trees;
}

// One terrain is stored in four forms and read back by the engine, and each must yield the same
// prototypes, cells and trees. What is expected comes from the functions above, which repeat the
// rules independently of the writer.
TEST_F(TerrainDescription, DetailsInEveryModeAndTreesLoadBackThroughTheEngine)
{
    struct Form
    {
        const char* name;
        bool bigEndian;
        bool typeTrees;
        // A stored tree of a class version the engine does not build makes the safe
        // reader read the terrain; otherwise the fast one does.
        bool otherVersion;
    };
    // The two safe forms carry type trees, because it is the differing version in the stored tree
    // that brings in the safe reader. The form without trees can therefore only be a fast one.
    const Form forms[] = {{"fast, little-endian", false, true, false},
                          {"fast, big-endian without type trees", true, false, false},
                          {"safe, little-endian", false, true, true},
                          {"safe, big-endian", true, true, true}};
    const std::vector<ExpectedTree> expectedTrees = ExpectedTrees();
    for (const Form& form : forms)
    {
        SCOPED_TRACE(form.name);
        Json stored = {{"pathID", 40}, {"class", "TerrainData"}, {"terrain", Json::parse(kDetailedTerrain)}};
        if (form.otherVersion)
            stored["storedVersion"] = 2;
        // The objects the prototypes point to.
        const Json texture = {{"pathID", 51}, {"class", "Texture2D"}};
        // The targets of the pointers are written without any values; they are there so that each
        // pointer names an object of the file.
        const Json prefabs[] = {{{"pathID", 60}, {"class", "GameObject"}}, {{"pathID", 61}, {"class", "GameObject"}}};
        Json level = {{"bigEndian", form.bigEndian},
                      {"typeTrees", form.typeTrees},
                      {"objects", Json::array({stored, texture, prefabs[0], prefabs[1]})}};
        TemporaryFolder folder;
        const Json description = {{"files", {{"mainData", Json::parse(R"({ "objects": [] })")}, {"level0", level}}}};
        std::string error;
        ASSERT_TRUE(WriteDataFolderFromJson(description, folder.Path("Game_Data"), error)) << error;

        SerializedFile file;
        ASSERT_TRUE(file.InitializeRead(folder.Path("Game_Data/level0"), 16384, 2, true, 0));
        Object* object = nullptr;
        // Reads the terrain by the path ID it was written under. The result arrives through the
        // last argument, which stays null if nothing could be read.
        file.ReadObject(40, 0, ObjectCreationMode::Registered, object);
        ASSERT_NE(object, nullptr);
        // The test takes ownership only after the null check. The cast relies on object 40 having
        // been written as a TerrainData.
        std::unique_ptr<TerrainData, ObjectDeleter> read(static_cast<TerrainData*>(object));
        const DetailDatabase& details = read->GetDetailDatabase();

        // 33 samples make 32 cells, and the 64 detail cells asked for are twice that: 8 patches of
        // 8 cells a side.
        ASSERT_EQ(details.GetPatchCount(), 8);
        ASSERT_EQ(details.GetResolution(), 64);
        const std::vector<DetailPrototype>& prototypes = details.GetDetailPrototypes();
        ASSERT_EQ(prototypes.size(), 3u);
        for (int i = 0; i < 3; ++i)
        {
            // The description lists its prototypes in the order of their render modes, so the
            // index is also the expected mode. Only the middle one names an object, and so only
            // that one is drawn as a mesh.
            EXPECT_EQ(prototypes[i].renderMode, i);
            EXPECT_EQ(prototypes[i].usePrototypeMesh, i == 1 ? 1 : 0) << i;
        }
        EXPECT_EQ(prototypes[0].minWidth, 0.5f);
        EXPECT_EQ(prototypes[0].maxWidth, 0.75f);
        EXPECT_EQ(prototypes[1].healthyColor, ColorRGBAf(0.25f, 0.5f, 1.0f, 1.0f));
        EXPECT_EQ(prototypes[1].grayscaleLighting, 1);
        EXPECT_EQ(prototypes[2].noiseSpread, 0.5f);
        // The description gives no dry colour, so the stored value must be the one a newly
        // constructed prototype has.
        EXPECT_EQ(prototypes[2].dryColor, DetailPrototype().dryColor);

        int layers[256];
        // The call fills the buffer with layer indices and returns how many there are. The count
        // is asserted before the first three entries are read.
        ASSERT_EQ(details.GetSupportedLayers(0, 0, 64, 64, layers), 3);
        EXPECT_EQ(std::vector<int>(layers, layers + 3), (std::vector<int>{0, 1, 2}));
        for (int layer = 0; layer < 3; ++layer)
        {
            // The cells start at -1, a value no rule gives, so a cell that GetLayer leaves
            // untouched shows up as a mismatch instead of passing for an empty one.
            std::vector<int> cells(64 * 64, -1);
            details.GetLayer(0, 0, 64, 64, layer, cells.data());
            int total = 0, expectedTotal = 0;
            for (int j = 0; j < 64; ++j)
                for (int i = 0; i < 64; ++i)
                {
                    // Cells are stored row by row, with i along x running fastest.
                    total += cells[j * 64 + i];
                    expectedTotal += ExpectedDensity(layer, i, j);
                    if (cells[j * 64 + i] != ExpectedDensity(layer, i, j))
                    {
                        ADD_FAILURE() << "layer " << layer << " cell " << i << " " << j << ": " << cells[j * 64 + i];
                        // One wrong cell usually means many, so the test ends at the first instead
                        // of reporting up to 4096 of them. The remaining forms are not tried then.
                        return;
                    }
                }
            EXPECT_EQ(total, expectedTotal) << layer;
        }

        const std::vector<TreeInstance>& trees = details.GetTreeInstances();
        // One listed tree and 40 scattered ones make 41. The loop indexes both lists, so their
        // lengths must agree first.
        ASSERT_EQ(trees.size(), expectedTrees.size());
        int ofPrototype[2] = {0, 0};
        for (std::size_t i = 0; i < trees.size(); ++i)
        {
            const ExpectedTree& expected = expectedTrees[i];
            // Equality is exact on purpose: the scatter has to do the same float arithmetic as
            // ExpectedTrees, and storing a float must not change it in either byte order.
            EXPECT_EQ(trees[i].position.x, expected.x) << i;
            EXPECT_EQ(trees[i].position.z, expected.z) << i;
            // Height goes through the quantised ground, whose steps are 1 / 32766, about 3e-5, so
            // it gets a tolerance where the other values get none.
            EXPECT_NEAR(trees[i].position.y, DetailedTerrainGround(expected.x, expected.z), 2e-4) << i;
            EXPECT_EQ(trees[i].index, expected.index) << i;
            EXPECT_EQ(trees[i].widthScale, expected.widthScale) << i;
            EXPECT_EQ(trees[i].heightScale, expected.heightScale) << i;
            ++ofPrototype[trees[i].index];
        }
        // Both prototypes are drawn among the scattered trees.
        EXPECT_GT(ofPrototype[0], 5);
        EXPECT_GT(ofPrototype[1], 5);
        ASSERT_EQ(details.GetTreePrototypes().size(), 2u);
        EXPECT_EQ(details.GetTreePrototypes()[1].bendFactor, 0.25f);
    }
}

// A level holding a terrain component beside a plain script component.
Json TerrainComponentLevel(const Json& component)
{
    // File ID 1 in the script pointer means the first entry of "externals", while file ID 0 is the
    // level itself. Object 73 is a second script component without a script or a terrain
    // description, to show what an ordinary one looks like beside it.
    Json level = Json::parse(R"({ "externals": [ { "pathName": "Library/quarn default resources" } ], "objects": [
      { "pathID": 40, "class": "TerrainData", "terrain": { "resolution": 33, "size": [32, 8, 32] } },
      { "pathID": 70, "class": "GameObject", "values": { "m_Name": "Terrain", "m_Component": { "Array": [
          { "first": 4, "second": { "m_FileID": 0, "m_PathID": 71 } },
          { "first": 114, "second": { "m_FileID": 0, "m_PathID": 72 } },
          { "first": 114, "second": { "m_FileID": 0, "m_PathID": 73 } } ] } } },
      { "pathID": 71, "class": "Transform", "values": { "m_GameObject": { "m_FileID": 0, "m_PathID": 70 } } },
      { "pathID": 72, "class": "MonoBehaviour",
        "values": { "m_GameObject": { "m_FileID": 0, "m_PathID": 70 }, "m_Enabled": 1,
                    "m_Script": { "m_FileID": 1, "m_PathID": 12000 } } },
      { "pathID": 73, "class": "MonoBehaviour",
        "values": { "m_GameObject": { "m_FileID": 0, "m_PathID": 70 }, "m_Enabled": 1 } } ] })");
    // Index 3 is object 72, the fourth in the list. The order of the objects above must keep it
    // there.
    level["objects"][3]["terrainComponent"] = component;
    return level;
}

// Returns a pointer into the dump, or null when no type has the key, so callers check it before
// use and keep the dump alive.
const nlohmann::json* TypeOfKey(const DumpResult& dump, int key)
{
    for (const nlohmann::json& type : dump.json["types"])
        if (type["key"] == key)
            return &type["tree"];
    return nullptr;
}

// Two things are checked: the values stored for the component, and the type tree that describes
// them, which has to extend an ordinary script component's tree by exactly the script's fields.
TEST_F(TerrainDescription, TerrainComponentsStoreTheTerrainScriptsFields)
{
    // Seven of the eleven fields are given. The four left out, such as a base map distance of
    // 1000, must come back with their defaults.
    const Json component = Json::parse(R"({ "terrainData": { "m_FileID": 0, "m_PathID": 40 }, "pixelError": 8,
        "heightmapMaximumLOD": 1, "lighting": 2, "castShadows": false, "treeDistance": 400,
        "treeMaximumFullLODCount": 20 })");
    TemporaryFolder folder;
    const Json description = {
        {"files", {{"mainData", Json::parse(R"({ "objects": [] })")}, {"level0", TerrainComponentLevel(component)}}}};
    std::string error;
    ASSERT_TRUE(WriteDataFolderFromJson(description, folder.Path("Game_Data"), error)) << error;
    const DumpResult dump = RunDump(folder.Path("Game_Data/level0"));
    ASSERT_EQ(dump.exitCode, 0) << dump.errors;

    const nlohmann::json& values = ValuesOf(dump, 72);
    EXPECT_EQ(values["m_Script"], (nlohmann::json{{"m_FileID", 1}, {"m_PathID", 12000}}));
    EXPECT_EQ(values["m_GameObject"], (nlohmann::json{{"m_FileID", 0}, {"m_PathID", 70}}));
    EXPECT_EQ(values["m_Enabled"], true);
    // Given values, and the class's own for the rest.
    const nlohmann::json expected = {{"terrainData", {{"m_FileID", 0}, {"m_PathID", 40}}},
                                     {"pixelError", 8.0},
                                     {"heightmapMaximumLOD", 1},
                                     {"basemapDistance", 1000.0},
                                     {"lighting", 2},
                                     {"castShadows", 0},
                                     {"detailObjectDistance", 80.0},
                                     {"treeBillboardDistance", 50.0},
                                     {"treeDistance", 400.0},
                                     {"treeCrossFadeLength", 5.0},
                                     {"treeMaximumFullLODCount", 20}};
    // The shadow switch is expected as the number 0 and not as false: it is stored as a byte, and
    // the JSON library does not treat a boolean and a number as equal.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(values[it.key()], it.value()) << it.key();

    // The component's tree is its script's: the fields after the component's own, stored
    // as the script runtime stores them, under a type key of the script's, apart from the
    // plain script component's.
    for (const nlohmann::json& object : dump.json["objects"])
    {
        if (object["pathID"] == 72)
        {
            // The key is the script's path ID negated, which keeps it apart from positive class
            // IDs such as the 114 of the plain component below.
            EXPECT_EQ(object["typeKey"], -kTerrainScriptPathID);
        }
        if (object["pathID"] == 73)
        {
            EXPECT_EQ(object["typeKey"], 114);
        }
    }
    const nlohmann::json* tree = TypeOfKey(dump, -kTerrainScriptPathID);
    ASSERT_NE(tree, nullptr);
    // Names and types are collected in the order of the tree, because stored bytes are laid out in
    // that order and the comparison has to notice a swap.
    std::vector<std::pair<std::string, std::string>> fields;
    for (const nlohmann::json& child : (*tree)["children"])
        fields.emplace_back(child["name"], child["type"]);
    const std::vector<std::pair<std::string, std::string>> scriptFields = {
        {"terrainData", "PPtr<$TerrainData>"}, {"pixelError", "float"},     {"heightmapMaximumLOD", "int"},
        {"basemapDistance", "float"},          {"lighting", "int"},         {"castShadows", "UInt8"},
        {"detailObjectDistance", "float"},     {"treeBillboardDistance", "float"},
        {"treeDistance", "float"},             {"treeCrossFadeLength", "float"},
        {"treeMaximumFullLODCount", "int"}};
    // Without this check, stepping back eleven places from the end of a shorter list would go
    // before its beginning.
    ASSERT_GE(fields.size(), scriptFields.size());
    const std::vector<std::pair<std::string, std::string>> lastFields(fields.end() - scriptFields.size(), fields.end());
    EXPECT_EQ(lastFields, scriptFields);
    for (const nlohmann::json& child : (*tree)["children"])
    {
        // Script fields carry the script mark; a bool is a byte shown as a toggle and
        // padded to four.
        if (child["name"] == "castShadows")
        {
            // This is the 0x800 that pixelError carries alone, plus 0x100 and 0x4000 for the
            // toggle and the padding: 0x4900 in all.
            EXPECT_EQ(child["flags"], 0x900 | 0x4000);
        }
        else if (child["name"] == "pixelError")
        {
            EXPECT_EQ(child["flags"], 0x800);
        }
    }
    const nlohmann::json* plain = TypeOfKey(dump, 114);
    ASSERT_NE(plain, nullptr);
    // The two trees differ by the script's eleven fields and no more, so the component's own part
    // has the same number of children in both.
    EXPECT_EQ((*plain)["children"].size() + scriptFields.size(), (*tree)["children"].size());
}

// These descriptions go through the file writer, which checks more than the terrain builder does.
// An empty detail prototype gets as far as its layers in the direct builds above, but here a
// prototype has to name an object or a texture.
TEST_F(TerrainDescription, ObjectsTheWriterRefusesSayWhy)
{
    const Json flat = Json::parse(R"({ "resolution": 33, "size": [1, 1, 1] })");
    auto withDetails = [&](const char* prototypes) {
        // Each case changes its own copy, so the shared base stays as it is for the next one.
        Json terrain = flat;
        terrain["detailPrototypes"] = Json::parse(prototypes);
        return Json{{"objects", Json::array({{{"pathID", 40}, {"class", "TerrainData"}, {"terrain", terrain}}})}};
    };
    const struct
    {
        const char* name;
        Json file;
        // Reasons that begin with "object 40 (TerrainData)" also check that the message leads to
        // the spot: the object, the key of its description, then the path inside it, as in
        // "splats[0].tilesize".
        const char* reason;
    } cases[] = {
        {"a detail prototype of nothing", withDetails(R"([ { "renderMode": 1 } ])"),
         "names its \"prototype\" object or its \"prototypeTexture\""},
        {"a mesh without its object",
         withDetails(R"([ { "prototypeTexture": { "m_FileID": 0, "m_PathID": 7 }, "usePrototypeMesh": 1 } ])"),
         "\"usePrototypeMesh\" needs its \"prototype\" object"},
        {"a terrain component field of no name", TerrainComponentLevel(Json::parse(R"({ "pixelErrors": 5 })")),
         "\"terrainComponent\": unknown key \"pixelErrors\""},
        {"a lighting mode of none", TerrainComponentLevel(Json::parse(R"({ "lighting": 3 })")),
         "\"lighting\" is a whole number 0 to 2"},
        {"a pixel error of 0", TerrainComponentLevel(Json::parse(R"({ "pixelError": 0 })")),
         "\"pixelError\" is a number above 0"},
        {"a negative distance", TerrainComponentLevel(Json::parse(R"({ "treeDistance": -1 })")),
         "\"treeDistance\" is a number at least 0"},
        {"a count of a fraction", TerrainComponentLevel(Json::parse(R"({ "treeMaximumFullLODCount": 1.5 })")),
         "\"treeMaximumFullLODCount\" is a whole number at least 0"},
        {"a terrain that is no pointer", TerrainComponentLevel(Json::parse(R"({ "terrainData": 40 })")),
         "\"terrainData\" is a pointer"},
        {"a shadow switch of 2", TerrainComponentLevel(Json::parse(R"({ "castShadows": 2 })")),
         "\"castShadows\" is true or false"},
        {"settings that are no object", TerrainComponentLevel(Json::array()), "a terrain component is an object"},
        // Keys the compact descriptions do not read, and values of the wrong kind, named by
        // their path within the description.
        {"a terrain key of no name", Json::parse(R"({ "objects": [ { "pathID": 40, "class": "TerrainData",
             "terrain": { "resolution": 33, "size": [1, 1, 1], "heigths": [] } } ] })"),
         "object 40 (TerrainData): \"terrain\": unknown key \"heigths\""},
        {"a splat key of no name", Json::parse(R"({ "objects": [ { "pathID": 40, "class": "TerrainData",
             "terrain": { "resolution": 33, "size": [1, 1, 1], "splats": [ { "tilesize": [2, 2] } ] } } ] })"),
         "object 40 (TerrainData): \"terrain\": unknown key \"splats[0].tilesize\""},
        {"a resolution of text", Json::parse(R"({ "objects": [ { "pathID": 40, "class": "TerrainData",
             "terrain": { "resolution": "33", "size": [1, 1, 1] } } ] })"),
         "object 40 (TerrainData): \"terrain\": \"resolution\" is a whole number: \"33\""},
        {"a tree scale of text", Json::parse(R"({ "objects": [ { "pathID": 40, "class": "TerrainData",
             "terrain": { "resolution": 33, "size": [1, 1, 1], "treePrototypes": [ {} ],
                          "trees": [ { "at": [0.5, 0.5], "widthScale": "big" } ] } } ] })"),
         "object 40 (TerrainData): \"terrain\": \"trees[0].widthScale\" is a number: \"big\""},
        {"a detail layer rule of a number", Json::parse(R"({ "objects": [ { "pathID": 40, "class": "TerrainData",
             "terrain": { "resolution": 33, "size": [1, 1, 1], "detailLayers": [ { "layer": 0, "rule": 1 } ] } } ] })"),
         "object 40 (TerrainData): \"terrain\": \"detailLayers[0].rule\" is a string: 1"},
        {"a height term of no name", Json::parse(R"({ "objects": [ { "pathID": 40, "class": "TerrainData",
             "terrain": { "resolution": 33, "size": [1, 1, 1], "heights": [ { "hil": [1, 0.5, 0.5, 0.2] } ] } } ] })"),
         "object 40 (TerrainData): \"terrain\": unknown key \"heights[0].hil\""},
        {"a terrain component value of the wrong kind", TerrainComponentLevel(Json::parse(R"({ "pixelError": "5" })")),
         "\"terrainComponent\": \"pixelError\" is a number: \"5\""},
        {"a splat weight key of no name", Json::parse(R"({ "objects": [ { "pathID": 51, "class": "Texture2D",
             "image": { "splatWeights": { "size": 4, "rule": "constant", "weight": [1, 0, 0, 0] } } } ] })"),
         "object 51 (Texture2D): \"image\": unknown key \"splatWeights.weight\""},
        {"a cube map key of no name", Json::parse(R"({ "objects": [ { "pathID": 52, "class": "Cubemap",
             "faces": { "size": 4, "colours": [] } } ] })"),
         "object 52 (Cubemap): \"faces\": unknown key \"colours\""},
        {"a splat weight size of text", Json::parse(R"({ "objects": [ { "pathID": 51, "class": "Texture2D",
             "image": { "splatWeights": { "size": "4", "rule": "constant", "weights": [1, 0, 0, 0] } } } ] })"),
         "object 51 (Texture2D): \"image\": \"splatWeights.size\" is a whole number: \"4\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes bytes;
        std::string error;
        EXPECT_FALSE(WriteSerializedFileFromJson(c.file, bytes, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// The demo's second level holds a terrain of every kind of content: its description builds
// a 129 x 129 terrain with four splats, details in all three render modes, two tree
// prototypes and the trees it lists and scatters, all on the ground.
TEST_F(TerrainDescription, TheDemosTerrainHasDetailsInEveryModeAndItsTrees)
{
    Json demo;
    std::string error;
    ASSERT_TRUE(ReadJsonDescription(DEMO_SCENE_DESCRIPTION, demo, error)) << error;
    // This will point into the parsed demo, which therefore has to stay alive and unchanged until
    // the terrain is built. If the level held several terrains, the last one would be used.
    const Json* described = nullptr;
    for (const Json& object : demo["files"]["level0"]["objects"])
    {
        if (object.value("class", "") == "TerrainData")
            described = &object["terrain"];
    }
    // A demo level without a terrain leaves the pointer null, and the test must stop before it is
    // dereferenced.
    ASSERT_NE(described, nullptr);
    auto terrain = Make<TerrainData>();
    ASSERT_TRUE(BuildTerrainFromDescription(*described, *terrain, error)) << error;

    const Heightmap& heightmap = terrain->GetHeightmap();
    EXPECT_EQ(heightmap.GetWidth(), 129);
    EXPECT_EQ(heightmap.GetLength(), 129);
    EXPECT_EQ(terrain->GetSplatDatabase().GetSplatPrototypes().size(), 4u);
    const DetailDatabase& details = terrain->GetDetailDatabase();
    ASSERT_EQ(details.GetDetailPrototypes().size(), 3u);
    const int resolution = details.GetResolution();
    // The resolution sizes the buffer below, so zero or a negative value has to stop the test
    // here.
    ASSERT_GT(resolution, 0);
    for (int layer = 0; layer < 3; ++layer)
    {
        EXPECT_EQ(details.GetDetailPrototypes()[layer].renderMode, layer);
        // One factor is widened before the multiplication, so the product is computed as a size
        // and not as an int.
        std::vector<int> cells(static_cast<std::size_t>(resolution) * resolution, 0);
        details.GetLayer(0, 0, resolution, resolution, layer, cells.data());
        const auto planted = std::count_if(cells.begin(), cells.end(), [](int density) { return density > 0; });
        // Each kind grows on part of the terrain at least, and the grasses leave bare ground.
        EXPECT_GT(planted, 0) << layer;
        // Layer 1 is the mesh kind and may cover every cell. The layers in modes 0 and 2 must
        // leave at least one cell empty.
        if (layer != 1)
        {
            EXPECT_LT(planted, static_cast<long>(cells.size())) << layer;
        }
    }

    EXPECT_EQ(details.GetTreePrototypes().size(), 2u);
    const std::vector<TreeInstance>& trees = details.GetTreeInstances();
    EXPECT_GE(trees.size(), 200u);
    int ofPrototype[2] = {0, 0};
    for (const TreeInstance& tree : trees)
    {
        // The index is used as a subscript into a two-element array on the next line, so any other
        // value has to end the test first.
        ASSERT_TRUE(tree.index == 0 || tree.index == 1);
        ++ofPrototype[tree.index];
        // A tree's y is a fraction of the terrain's height. Multiplying it by that height puts it
        // in the same units as the interpolated ground it is compared with.
        EXPECT_NEAR(tree.position.y * heightmap.GetSize().y,
                    heightmap.GetInterpolatedHeight(tree.position.x, tree.position.z), 1e-3);
    }
    EXPECT_GT(ofPrototype[0], 50);
    EXPECT_GT(ofPrototype[1], 50);
}

} // namespace
