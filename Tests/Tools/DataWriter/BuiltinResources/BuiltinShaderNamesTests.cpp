// The built-in shaders added to a game's script mapper by the writer: where the entries go
// in the description, what a game's own entries and externals keep, and the descriptions
// left alone or refused.

#include "Tools/DataWriter/BuiltinShaderNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
typedef nlohmann::ordered_json Json;

Json Pointer(int fileID, int pathID)
{
    return Json{{"m_FileID", fileID}, {"m_PathID", pathID}};
}

Json Entry(int fileID, int pathID, const char* name)
{
    return Json{{"first", Pointer(fileID, pathID)}, {"second", name}};
}

// Every built-in shader under the given file ID, in the table's order.
Json BuiltinEntries(int fileID)
{
    Json entries = Json::array();
    for (const BuiltinShaderName& shader : GetBuiltinShaderNames())
        entries.push_back(Entry(fileID, shader.fileID, shader.name));
    return entries;
}

Json Game(Json objects)
{
    objects.insert(objects.begin(), Json{{"pathID", 1}, {"class", "PlayerSettings"}});
    return Json{{"files", {{"mainData", {{"objects", objects}}}, {"level0", {{"objects", Json::array()}}}}}};
}

const Json* ObjectOf(const Json& file, int pathID)
{
    for (const Json& object : file["objects"])
        if (object["pathID"] == pathID)
            return &object;
    return nullptr;
}
} // namespace

TEST(BuiltinShaderNames, AGameWithoutAScriptMapperGainsOneListingEveryBuiltinShader)
{
    Json description = Game(Json::array());
    description["files"]["mainData"]["externals"] = Json::array({Json{{"pathName", "sharedassets0.assets"}}});
    std::string error;
    ASSERT_TRUE(AddBuiltinShaderNamesToGame(description, error)) << error;
    const Json& mainData = description["files"]["mainData"];
    // The built-in file joins the externals after those described.
    EXPECT_EQ(mainData["externals"], Json::array({Json{{"pathName", "sharedassets0.assets"}},
                                                  Json{{"pathName", "Library/quarn default resources"}}}));
    const Json* mapper = ObjectOf(mainData, 5);
    ASSERT_NE(mapper, nullptr);
    EXPECT_EQ((*mapper)["class"], "ScriptMapper");
    EXPECT_EQ((*mapper)["values"]["m_Shaders"]["m_ObjectToName"]["Array"], BuiltinEntries(2));
    // "Diffuse" is listed, and "VertexLit", which its fall-back names.
    const Json& entries = (*mapper)["values"]["m_Shaders"]["m_ObjectToName"]["Array"];
    EXPECT_NE(std::find(entries.begin(), entries.end(), Entry(2, 7, "Diffuse")), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), Entry(2, 6, "VertexLit")), entries.end());
    // The other files are left as they were.
    EXPECT_EQ(description["files"]["level0"], Json({{"objects", Json::array()}}));
}

TEST(BuiltinShaderNames, AGamesOwnEntriesAndItsBuiltinExternalStayAsDescribed)
{
    // The built-in file is an external already, named in another case; the game lists its
    // own "Diffuse" and one built-in shader under a name of its choosing.
    Json description = Game(Json::array(
        {Json{{"pathID", 5},
              {"class", "ScriptMapper"},
              {"values",
               {{"m_Shaders",
                 {{"m_ObjectToName",
                   {{"Array", Json::array({Entry(0, 300, "Diffuse"), Entry(2, 10516, "Own/BaseMap")})}}}}}}}},
         Json{{"pathID", 300}, {"class", "Shader"}}}));
    description["files"]["mainData"]["externals"] = Json::array(
        {Json{{"pathName", "sharedassets0.assets"}}, Json{{"pathName", "library/QUARN default resources"}}});
    std::string error;
    ASSERT_TRUE(AddBuiltinShaderNamesToGame(description, error)) << error;
    const Json& mainData = description["files"]["mainData"];
    EXPECT_EQ(mainData["externals"].size(), 2u);
    const Json& entries = (*ObjectOf(mainData, 5))["values"]["m_Shaders"]["m_ObjectToName"]["Array"];
    Json expected = Json::array({Entry(0, 300, "Diffuse"), Entry(2, 10516, "Own/BaseMap")});
    for (const Json& entry : BuiltinEntries(2))
        if (entry["first"]["m_PathID"] != 10516)
            expected.push_back(entry);
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(mainData["objects"].size(), 3u);
}

TEST(BuiltinShaderNames, DescriptionsWithoutAGamesMainDataAreLeftAlone)
{
    const Json cases[] = {
        Json{{"files", {{"level0", {{"objects", Json::array({Json{{"pathID", 1}, {"class", "PlayerSettings"}}})}}}}}},
        Json{{"files", {{"mainData", {{"objects", Json::array({Json{{"pathID", 1}, {"class", "TextAsset"}}})}}}}}},
        Json{{"files", {{"mainData", {{"externals", Json::array()}}}}}},
    };
    for (const Json& given : cases)
    {
        Json description = given;
        std::string error;
        EXPECT_TRUE(AddBuiltinShaderNamesToGame(description, error)) << error;
        EXPECT_EQ(description, given);
    }
}

TEST(BuiltinShaderNames, AGameWhoseObjectFiveIsNotAScriptMapperIsRefused)
{
    const Json cases[] = {
        Game(Json::array({Json{{"pathID", 5}, {"class", "TextAsset"}}})),
        Game(Json::array({Json{{"pathID", 5}, {"classID", 49}}})),
    };
    for (const Json& given : cases)
    {
        Json description = given;
        std::string error;
        EXPECT_FALSE(AddBuiltinShaderNamesToGame(description, error)) << given.dump();
        EXPECT_EQ(error, "mainData's object 5 is the script mapper's");
    }
}

// A script mapper's values of a wrong JSON type are refused with the reason; entries of
// another form are left for the writer to refuse.
TEST(BuiltinShaderNames, AScriptMappersValuesOfAnotherFormAreNoCrash)
{
    Json wrongType = Game(Json::array({Json{{"pathID", 5}, {"class", "ScriptMapper"}, {"values", "none"}}}));
    std::string error;
    EXPECT_FALSE(AddBuiltinShaderNamesToGame(wrongType, error));
    EXPECT_FALSE(error.empty());

    const Json odd = Json::array({7, Json{{"first", {{"m_FileID", 2}, {"m_PathID", 1e300}}}, {"second", "Huge"}}, Json{{"first", "Diffuse"}}});
    Json oddEntries = Game(Json::array(
        {Json{{"pathID", 5},
              {"class", "ScriptMapper"},
              {"values", {{"m_Shaders", {{"m_ObjectToName", {{"Array", odd}}}}}}}}}));
    ASSERT_TRUE(AddBuiltinShaderNamesToGame(oddEntries, error)) << error;
    const Json& entries =
        (*ObjectOf(oddEntries["files"]["mainData"], 5))["values"]["m_Shaders"]["m_ObjectToName"]["Array"];
    ASSERT_EQ(entries.size(), odd.size() + GetBuiltinShaderNames().size());
    EXPECT_EQ(Json(std::vector<Json>(entries.begin(), entries.begin() + 3)), odd);
}
