// The game's resources written from a data folder's description: the resource manager that
// "mainData" gains, naming objects of the resources file, and the descriptions refused.

#include "Runtime/Misc/Loading/ResourceManager.h"
#include "Tests/Tools/ToolTestSupport.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/ResourcesDescription.h"

#include <gtest/gtest.h>

namespace
{
typedef nlohmann::ordered_json Json;

// Safe to call at the start of each test: the function-local static runs its lambda on the first
// call, and later calls find it already set.
void EnsureResourceManagerClass()
{
    static const bool registered = [] {
        // Taking the address through a volatile variable keeps the reference to ResourceManager in
        // the build, so its source is linked even though the test otherwise uses only its class
        // ID.
        volatile ClassCallback link = &ResourceManager::RegisterClass;
        (void)link;
        RegisterAllClasses();
        return true;
    }();
    (void)registered;
}

// The name doubles as the text, so an object can be told apart by either field.
Json Note(int pathID, const char* name)
{
    return Json{{"pathID", pathID}, {"class", "TextAsset"}, {"values", {{"m_Name", name}, {"m_Script", name}}}};
}

// The shared starting point that the tests below alter. Two resources are both called
// "Props/Lamp", and object 4 is listed twice, as "Props/Lamp" and as "Crate", so neither names nor
// objects are unique. mainData already has one external, which the resources file must come after.
Json GameWithResources()
{
    return Json{{"files",
                 {{"mainData", {{"externals", Json::array({Json{{"pathName", "sharedassets0.assets"}}})},
                                {"objects", Json::array({Note(30, "Own")})}}},
                  {"resources.assets", {{"objects", Json::array({Note(2, "Beacon"), Note(3, "Lamp"), Note(4, "Crate")})}}}}},
                {"resources",
                 {{"file", "resources.assets"},
                  {"assets", Json::array({Json{{"name", "Props/Beacon"}, {"pathID", 2}},
                                          Json{{"name", "Props/Lamp"}, {"pathID", 3}},
                                          Json{{"name", "Props/Lamp"}, {"pathID", 4}},
                                          Json{{"name", "Crate"}, {"pathID", 4}}})}}}};
}

// Builds one m_Container pair as the dump shows it. A fileID of 0 means the file itself and n
// means externals[n - 1], so 2 points to externals[1], which is resources.assets.
Json Entry(const char* name, int fileID, int pathID)
{
    return Json{{"first", name}, {"second", {{"m_FileID", fileID}, {"m_PathID", pathID}}}};
}

TEST(ResourcesDescription, MainDataListsTheResourcesFileObjectsByLowerCaseName)
{
    EnsureResourceManagerClass();
    TemporaryFolder folder;
    std::string error;
    ASSERT_TRUE(WriteDataFolderFromJson(GameWithResources(), folder.Path(), error)) << error;
    const DumpResult dump = RunDump(folder.Path("mainData"));
    ASSERT_EQ(dump.exitCode, 0) << dump.errors;
    // The resources file joins the externals after those described.
    ASSERT_EQ(dump.json["externals"].size(), 2u);
    EXPECT_EQ(dump.json["externals"][1]["pathName"], "resources.assets");
    const nlohmann::json* manager = nullptr;
    for (const auto& object : dump.json["objects"])
    {
        // The manager is looked up by its fixed path ID, the same 15 that the refusal test
        // occupies with another object.
        if (object["pathID"] == 15)
            manager = &object;
    }
    // Stops the test here, since the next lines dereference the pointer.
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ((*manager)["classID"], ResourceManager::kClassID);
    // Stored in name order; one name may list several objects.
    EXPECT_EQ((*manager)["values"]["m_Container"]["Array"],
              nlohmann::json::array({Entry("crate", 2, 4), Entry("props/beacon", 2, 2), Entry("props/lamp", 2, 3),
                                     Entry("props/lamp", 2, 4)}));

    // Resources may lie in mainData itself.
    Json own = GameWithResources();
    // Object 30 is the "Own" note in mainData, so its entry needs no external: the count stays at
    // 1 and the expected fileID is 0.
    own["resources"] = Json{{"file", "mainData"}, {"assets", Json::array({Json{{"name", "Own"}, {"pathID", 30}}})}};
    TemporaryFolder second;
    ASSERT_TRUE(WriteDataFolderFromJson(own, second.Path(), error)) << error;
    const DumpResult ownDump = RunDump(second.Path("mainData"));
    ASSERT_EQ(ownDump.exitCode, 0) << ownDump.errors;
    EXPECT_EQ(ownDump.json["externals"].size(), 1u);
    // Without this flag the test would pass when no object 15 was written, because the comparison
    // sits inside the loop.
    bool found = false;
    for (const auto& object : ownDump.json["objects"])
    {
        if (object["pathID"] == 15)
        {
            found = true;
            EXPECT_EQ(object["values"]["m_Container"]["Array"], nlohmann::json::array({Entry("own", 0, 30)}));
        }
    }
    EXPECT_TRUE(found);
}

TEST(ResourcesDescription, RefusedDescriptionsSayWhy)
{
    EnsureResourceManagerClass();
    // Each copy breaks the valid description in one place, so the message can only come from that
    // change.
    Json noFile = GameWithResources();
    noFile["resources"].erase("file");
    Json unknownFile = GameWithResources();
    unknownFile["resources"]["file"] = "gone.assets";
    Json missingObject = GameWithResources();
    missingObject["resources"]["assets"][0]["pathID"] = 9;
    Json unnamed = GameWithResources();
    // Only the pathID of the first "Props/Lamp" entry remains, which is why the expected message
    // ends in {"pathID":3}.
    unnamed["resources"]["assets"][1].erase("name");
    Json slotTaken = GameWithResources();
    slotTaken["files"]["mainData"]["objects"].push_back(Note(15, "Taken"));
    const struct
    {
        const char* what;
        Json description;
        std::string error;
    } rows[] = {
        {"no file", noFile, "\"resources\" names its \"file\""},
        {"an unknown file", unknownFile, "resources: \"gone.assets\" and \"mainData\" are files of the description"},
        {"a missing object", missingObject, "resource \"Props/Beacon\": resources.assets has no object 9"},
        {"an unnamed resource", unnamed, "a resource needs a \"name\" and a \"pathID\": {\"pathID\":3}"},
        {"the manager's path ID taken", slotTaken, "resources: mainData's object 15 is the resource manager's"},
    };
    for (const auto& row : rows)
    {
        Json expanded;
        std::string error;
        // The expansion step is called directly, so these cases write no files.
        EXPECT_FALSE(ExpandResourcesOfDataFolder(row.description, expanded, error)) << row.what;
        EXPECT_EQ(error, row.error) << row.what;
    }
}
} // namespace
