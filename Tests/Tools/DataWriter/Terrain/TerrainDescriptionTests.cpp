// Terrains written from their descriptions through the engine's terrain data class, shown
// by serialized-dump: heights quantised from the shared formulas, resolutions, splats and
// pointers; alphamaps whose texels follow their weight rules; descriptions the writer
// refuses.

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tests/Tools/ToolTestSupport.h"
#include "Tests/TestSupport/ObjectModelForTests.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/Terrain/TerrainDescription.h"
#include "Tools/DataWriter/Texture/TextureDescription.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Json = nlohmann::ordered_json;

class TerrainDescription : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartObjectModelForTests();
        RegisterTextureDescription();
        RegisterTerrainDescription();
    }

    template <class T>
    static std::unique_ptr<T, void (*)(Object*)> Make()
    {
        return std::unique_ptr<T, void (*)(Object*)>(
            static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Unregistered)),
            &DeleteObjectWithAllocator);
    }
};

const char* const kHeights = R"([ { "plane": [0.1, 0.2, 0.05] }, { "sineX": [0.05, 2, 0.25] },
                                  { "sineZ": [0.03, 1, 0] }, { "hill": [0.4, 0.3, 0.6, 0.2] } ])";

// A level with an alphamap, a physic material, a 65 x 65 terrain pointing at both and a
// terrain collider over it.
Json Level()
{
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

const nlohmann::json& ValuesOf(const DumpResult& dump, int pathID)
{
    for (const nlohmann::json& object : dump.json["objects"])
        if (object["pathID"] == pathID)
            return object["values"];
    static const nlohmann::json none;
    ADD_FAILURE() << "no object " << pathID;
    return none;
}

TEST_F(TerrainDescription, SerializedDumpShowsTheTerrainTheEngineBuilt)
{
    TemporaryFolder folder;
    const Json description = {{"files", {{"mainData", Json::parse(R"({ "objects": [] })")}, {"level0", Level()}}}};
    std::string error;
    ASSERT_TRUE(WriteDataFolderFromJson(description, folder.Path("Game_Data"), error)) << error;
    const DumpResult dump = RunDump(folder.Path("Game_Data/level0"));
    ASSERT_EQ(dump.exitCode, 0) << dump.errors;
    const nlohmann::json& terrain = ValuesOf(dump, 40);
    EXPECT_EQ(terrain["m_Name"], "Hills");

    const nlohmann::json& heightmap = terrain["m_Heightmap"];
    EXPECT_EQ(heightmap["m_Width"], 65);
    EXPECT_EQ(heightmap["m_Height"], 65);
    EXPECT_EQ(heightmap["m_Levels"], 2);
    EXPECT_EQ(heightmap["m_Scale"], (nlohmann::json{{"x", 2.0}, {"y", 30.0}, {"z", 1.0}}));
    HeightFormula formula;
    ASSERT_TRUE(HeightFormulaFromJson(Json::parse(kHeights), formula, error)) << error;
    const nlohmann::json& heights = heightmap["m_Heights"]["Array"];
    ASSERT_EQ(heights.size(), 65u * 65u);
    // Sample (x, y) at index x * 65 + y, from the formula at (x / 64, y / 64).
    for (int x = 0; x < 65; x += 7)
        for (int y = 0; y < 65; y += 5)
            EXPECT_EQ(heights[x * 65 + y], QuantiseHeight(formula.Evaluate(x / 64.0f, y / 64.0f))) << x << " " << y;
    EXPECT_EQ(heightmap["m_PrecomputedError"]["Array"].size(), 21u);
    EXPECT_EQ(heightmap["m_MinMaxPatchHeights"]["Array"].size(), 42u);
    EXPECT_GT(heightmap["m_PrecomputedError"]["Array"][20].get<double>(), 0.0);
    EXPECT_EQ(heightmap["m_DefaultPhysicMaterial"], (nlohmann::json{{"m_FileID", 0}, {"m_PathID", 52}}));

    const nlohmann::json& splats = terrain["m_SplatDatabase"];
    EXPECT_EQ(splats["m_AlphamapResolution"], 8);
    EXPECT_EQ(splats["m_BaseMapResolution"], 32);
    ASSERT_EQ(splats["m_Splats"]["Array"].size(), 2u);
    EXPECT_EQ(splats["m_Splats"]["Array"][0]["texture"], (nlohmann::json{{"m_FileID", 0}, {"m_PathID", 51}}));
    EXPECT_EQ(splats["m_Splats"]["Array"][0]["tileSize"], (nlohmann::json{{"x", 10.0}, {"y", 12.0}}));
    EXPECT_EQ(splats["m_Splats"]["Array"][1]["tileSize"], (nlohmann::json{{"x", 15.0}, {"y", 15.0}}));
    EXPECT_EQ(splats["m_AlphaTextures"]["Array"], (nlohmann::json::array({{{"m_FileID", 0}, {"m_PathID", 51}}})));
    EXPECT_EQ(terrain["m_Lightmap"], (nlohmann::json{{"m_FileID", 0}, {"m_PathID", 51}}));
    // 64 cells, 128 asked: twice the cells, 16 patches of 8 a side.
    EXPECT_EQ(terrain["m_DetailDatabase"]["m_PatchCount"], 16);
    EXPECT_EQ(terrain["m_DetailDatabase"]["m_Patches"]["Array"].size(), 256u);

    const nlohmann::json& collider = ValuesOf(dump, 41);
    EXPECT_EQ(collider["m_TerrainData"], (nlohmann::json{{"m_FileID", 0}, {"m_PathID", 40}}));
    EXPECT_EQ(collider["m_Material"], (nlohmann::json{{"m_FileID", 0}, {"m_PathID", 52}}));
    EXPECT_EQ(collider["m_CreateTreeColliders"], false);

    const nlohmann::json& alphamap = ValuesOf(dump, 51);
    EXPECT_EQ(alphamap["m_Width"], 8);
    EXPECT_EQ(alphamap["m_Height"], 8);
}

TEST_F(TerrainDescription, TheEngineReadsTheSameHeightsTheFormulaGives)
{
    auto terrain = Make<TerrainData>();
    Json described = Level()["objects"][2]["terrain"];
    std::string error;
    ASSERT_TRUE(BuildTerrainFromDescription(described, *terrain, error)) << error;
    HeightFormula formula;
    ASSERT_TRUE(HeightFormulaFromJson(Json::parse(kHeights), formula, error));
    const Heightmap& heightmap = terrain->GetHeightmap();
    EXPECT_EQ(heightmap.GetSize(), Vector3f(128.0f, 30.0f, 64.0f));
    for (float x : {0.0f, 0.25f, 0.5f, 1.0f})
        for (float z : {0.0f, 0.75f, 1.0f})
            EXPECT_NEAR(heightmap.GetInterpolatedHeight(x, z), QuantiseHeight(formula.Evaluate(x, z)) * 30.0 / 32766.0,
                        1e-4)
                << x << " " << z;
}

TEST_F(TerrainDescription, TreesStandOnTheGroundAndPrototypesPointAtTheirObjects)
{
    Json level = Level();
    Json& terrain = level["objects"][2]["terrain"];
    terrain["treePrototypes"] = Json::parse(R"([ { "prefab": { "m_FileID": 0, "m_PathID": 52 }, "bendFactor": 0.5 } ])");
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
    ASSERT_EQ(prototypes.size(), 1u);
    EXPECT_EQ(prototypes[0]["prefab"], (nlohmann::json{{"m_FileID", 0}, {"m_PathID", 52}}));
    EXPECT_EQ(prototypes[0]["bendFactor"], 0.5);

    // Each tree's height is the ground's under it, as a fraction of the terrain's height.
    HeightFormula formula;
    ASSERT_TRUE(HeightFormulaFromJson(Json::parse(kHeights), formula, error)) << error;
    auto engine = Make<TerrainData>();
    ASSERT_TRUE(BuildTerrainFromDescription(terrain, *engine, error)) << error;
    const nlohmann::json& trees = details["m_TreeInstances"]["Array"];
    ASSERT_EQ(trees.size(), 2u);
    const float at[2][2] = {{0.25f, 0.75f}, {0.6f, 0.1f}};
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FLOAT_EQ(trees[i]["position"]["x"].get<float>(), at[i][0]);
        EXPECT_FLOAT_EQ(trees[i]["position"]["z"].get<float>(), at[i][1]);
        EXPECT_NEAR(trees[i]["position"]["y"].get<double>(),
                    engine->GetHeightmap().GetInterpolatedHeight(at[i][0], at[i][1]) / 30.0, 1e-6);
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
    EXPECT_EQ(detailPrototypes[1]["prototypeTexture"], (nlohmann::json{{"m_FileID", 0}, {"m_PathID", 51}}));
    EXPECT_EQ(detailPrototypes[1]["prototype"], (nlohmann::json{{"m_FileID", 0}, {"m_PathID", 0}}));
}

// The weights of texel (i, j) as bytes (red, green, blue, alpha).
std::array<int, 4> TexelOf(Texture2D& texture, int i, int j)
{
    const std::uint8_t* texel = texture.GetRawImageData() + (j * texture.GetDataWidth() + i) * 4;
    return {texel[1], texel[2], texel[3], texel[0]};
}

TEST_F(TerrainDescription, AlphamapTexelsFollowTheirWeightRules)
{
    struct Case
    {
        const char* name;
        const char* rule;
        // Texels (i, j) of an 8 x 8 map and their weights.
        std::vector<std::pair<std::array<int, 2>, std::array<int, 4>>> texels;
    };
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
        const Json description = {{"splatWeights", Json::parse(c.rule)}};
        ASSERT_TRUE(LoadTextureFromDescription(description, *texture, error)) << c.name << ": " << error;
        for (const auto& [at, weights] : c.texels)
            EXPECT_EQ(TexelOf(*texture, at[0], at[1]), weights) << c.name << " " << at[0] << " " << at[1];
    }
}

TEST_F(TerrainDescription, DescriptionsTheWriterRefuses)
{
    const char* cases[][2] = {
        {R"({ "size": [1, 1, 1] })", "\"resolution\""},
        {R"({ "resolution": 33 })", "\"size\""},
        {R"({ "resolution": 33, "size": [1, 1, 1], "heights": [ { "cone": [1, 2, 3] } ] })", "no height term \"cone\""},
        {R"({ "resolution": 33, "size": [1, 1, 1], "heights": [ { "hill": [1, 2, 3] } ] })", "takes 4 numbers"},
        {R"({ "resolution": 33, "size": [1, 1, 1], "splats": [ { "tileSize": [1] } ] })", "\"tileSize\""},
        {R"({ "resolution": 33, "size": [1, 1, 1], "trees": [ { "index": 0 } ] })", "a tree is"},
        {R"({ "resolution": 33, "size": [1, 1, 1], "trees": { "at": [0, 0] } })", "\"trees\" is a list"},
    };
    for (const auto& [text, mention] : cases)
    {
        auto terrain = Make<TerrainData>();
        std::string error;
        EXPECT_FALSE(BuildTerrainFromDescription(Json::parse(text), *terrain, error)) << text;
        EXPECT_NE(error.find(mention), std::string::npos) << error;
    }
    auto texture = Make<Texture2D>();
    std::string error;
    EXPECT_FALSE(LoadTextureFromDescription(Json::parse(R"({ "splatWeights": { "size": 4, "rule": "waves" } })"),
                                            *texture, error));
    EXPECT_NE(error.find("no splat weight rule \"waves\""), std::string::npos) << error;
}
} // namespace
