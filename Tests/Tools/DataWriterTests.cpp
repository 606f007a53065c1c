/*
 * Checks that JSON descriptions and live objects become serialized files and data folders which
 * read back with the same contents. Successful output goes to a temporary folder and is read
 * again, either by the engine's SerializedFile into a ToolSample or by the dump tool into JSON.
 * Refused input must return false with an error that names the place of the fault, such as the
 * file, object, field or line. Tests whose JSON names a class register that class first, because
 * the writer looks it up among the registered ones. The folder tests also check that a failed
 * write leaves none of its own files behind.
 */
#include "Runtime/Misc/Behaviours/BuildSettings.h"
#include "Runtime/Misc/Behaviours/EngineVersion.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tests/Tools/ToolTestSupport.h"
#include "Tools/DataWriter/DataFolderWriter.h"
#include "Tools/DataWriter/JsonDescription.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
typedef nlohmann::ordered_json Json;

// Reads one object of the file on disk without a persistent manager: pointers read as 0.
SampleHandle ReadSample(const std::string& path, std::int32_t pathID)
{
    // EXPECT is used and not ASSERT because a function that returns a value cannot hold gtest's
    // ASSERT macros. Callers therefore check the handle for null before they use it.
    SerializedFile file;
    EXPECT_TRUE(file.InitializeRead(path, 16384, 2, true, 0)) << path;
    Object* object = nullptr;
    file.ReadObject(pathID, 0, ObjectCreationMode::Unregistered, object);
    // The cast is unchecked, so the path ID must name a ToolSample. Objects of other classes are
    // examined through RunDump instead.
    return SampleHandle(static_cast<ToolSample*>(object));
}

TEST(DataWriter, JsonDescriptionStartsFromTheClassDefaults)
{
    ToolSample::RegisterClass();
    // Object 8 sets some fields by class name, and object 2 sets none and is named by class ID, so
    // one file shows both given and default values. JSON has no literal for infinities or NaN, so
    // they are written as strings, and the blob is written as hex digits, two for each byte. The
    // big-endian file also makes the reader swap bytes.
    const Json description = Json::parse(R"({
        "version": 5, "bigEndian": true,
        "externals": [ { "pathName": "level1", "guid": [1, 2, 3, 4], "type": 3 } ],
        "userText": "from json",
        "objects": [
            { "pathID": 8, "class": "ToolSample",
              "values": { "m_Flag": true, "m_Float": "-Infinity", "m_Floats": { "Array": [1.25, "NaN"] },
                          "m_Pointer": { "m_FileID": 1, "m_PathID": 5 }, "m_Blob": "cafe01" } },
            { "pathID": 2, "classID": 9401 }
        ] })");
    TemporaryFolder folder;
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(WriteSerializedFileFromJson(description, bytes, error)) << error;
    ASSERT_TRUE(WriteBytesToFile(bytes, folder.Path("described")));

    SampleHandle given = ReadSample(folder.Path("described"), 8);
    ASSERT_NE(given, nullptr);
    EXPECT_TRUE(given->m_Flag);
    EXPECT_EQ(given->m_Float, -INFINITY);
    ASSERT_EQ(given->m_Floats.size(), 2u);
    EXPECT_EQ(given->m_Floats[0], 1.25f);
    // NaN is unequal to everything, itself included, so EXPECT_EQ could never pass here.
    EXPECT_TRUE(std::isnan(given->m_Floats[1]));
    EXPECT_EQ(given->m_Blob, (std::vector<std::uint8_t>{0xCA, 0xFE, 0x01}));
    // The description gives object 8 values but no m_Text. A partly described object keeps the
    // class default for each field that is left out.
    EXPECT_EQ(given->m_Text, "default");

    SampleHandle defaults = ReadSample(folder.Path("described"), 2);
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->m_Float, 0.5f);
    EXPECT_FALSE(defaults->m_Flag);

    // ReadSample reads pointers as 0, so the pointer, the externals and the file's settings are
    // checked through the dump.
    const DumpResult dump = RunDump(folder.Path("described"));
    ASSERT_EQ(dump.exitCode, 0) << dump.errors;
    EXPECT_EQ(dump.json["version"], 5);
    EXPECT_EQ(dump.json["bigEndian"], true);
    // The description lists object 8 before object 2, but the dump has them by path ID. Index 0 is
    // therefore object 2, and index 1 is object 8 with its pointer.
    EXPECT_EQ(dump.json["objects"][0]["pathID"], 2);
    EXPECT_EQ(dump.json["objects"][1]["values"]["m_Pointer"], (nlohmann::json{{"m_FileID", 1}, {"m_PathID", 5}}));
    EXPECT_EQ(dump.json["externals"][0]["guid"], (nlohmann::json{1, 2, 3, 4}));
    EXPECT_EQ(dump.json["userText"], "from json");
}

TEST(DataWriter, JsonDescriptionErrorsAreReported)
{
    ToolSample::RegisterClass();
    // Each pair is a description and a part of the error it must cause. Once the class is known
    // the message starts with "object 5 (ToolSample): ", before that with "object 8: " alone.
    // Several numbers lie just outside a range: 4294967297 is 2^32 + 1 and would pass as class ID
    // 1 if it were cut to 32 bits, 4294967301 would pass as version 5, and -2147483649 is one
    // below the smallest int. 1e300 is a valid double but too large for a float.
    const char* cases[][2] = {
        {R"({"objects": [{"pathID": 1, "class": "NoSuchClass"}]})", "object 1: no registered class \"NoSuchClass\""},
        {R"({"objects": [{"pathID": 1, "class": "ToolSample", "values": {"m_Float": "many"}}]})",
         "object 1 (ToolSample): "},
        {R"({"objects": [{"pathID": 1, "class": "ToolSample", "values": {"m_Blob": "xyz"}}]})", "m_Blob"},
        {R"({"objects": [{"class": "ToolSample"}]})", "pathID"},
        {R"({"objects": [{"pathID": 4, "class": "ToolSample", "values": {"m_Flagg": true}}]})",
         "object 4 (ToolSample): no field \"m_Flagg\""},
        {R"({"objects": [{"pathID": 5, "class": "ToolSample", "values": {"m_Pointer": {"m_FileId": 1}}}]})",
         "object 5 (ToolSample): no field \"m_Pointer.m_FileId\""},
        {R"({"objects": [{"pathID": 6, "class": "ToolSample"}, {"pathID": 6, "class": "ToolSample"}]})",
         "object 6: the path ID names an earlier object of the file"},
        {R"({"bigEndian": "x", "objects": []})", "the file's settings: "},
        {R"({"version": [5], "objects": []})", "the file's settings: "},
        {R"({"objects": [{"pathID": 7, "class": "ToolSample", "storedVersion": "2"}]})",
         "object 7 (ToolSample): \"storedVersion\" is an integer"},
        {R"({"typeTrees": false, "objects": [{"pathID": 7, "class": "ToolSample", "storedVersion": 2}]})",
         "object 7 (ToolSample): \"storedVersion\" needs a file with type trees"},
        {R"({"objects": [{"pathID": 8, "classID": 2.3e22}]})", "object 8: \"classID\" is an int: 2.3"},
        {R"({"objects": [{"pathID": 8, "classID": 4294967297}]})", "object 8: \"classID\" is an int: 4294967297"},
        {R"({"objects": [{"pathID": 8, "classID": -2147483649}]})", "object 8: \"classID\" is an int"},
        {R"({"objects": [{"pathID": 8, "classID": "1"}]})", "object 8: \"classID\" is an int"},
        {R"({"externals": [{"pathName": "a", "guid": [1, 2.7e21, 3, 4]}], "objects": []})",
         "an external's \"guid\" holds 32-bit unsigned words"},
        {R"({"externals": [{"pathName": "a", "guid": [1, -1, 3, 4]}], "objects": []})",
         "an external's \"guid\" holds 32-bit unsigned words"},
        {R"({"externals": [{"pathName": "a", "type": 1e30}], "objects": []})", "an external's \"type\" is an int"},
        {R"({"version": 4294967301, "objects": []})", "the file's settings: \"version\" is an int"},
        // A key the writer does not read, anywhere in the description.
        {R"({"objects": [{"pathID": 1, "class": "ToolSample", "valeus": {"m_Flag": true}}]})",
         "object 1 (ToolSample): unknown key \"valeus\""},
        {R"({"object": [{"pathID": 1, "class": "ToolSample"}]})", "the file: unknown key \"object\""},
        {R"({"externals": [{"pathname": "level1"}], "objects": []})", "unknown key \"pathname\""},
        // Values of the wrong type, or that do not fit their field.
        {R"({"objects": [{"pathID": 1, "class": 9401}]})", "object 1: \"class\" is a class name"},
        {R"({"objects": [{"pathID": 2, "class": "ToolSample", "typeKey": "x"}]})",
         "object 2 (ToolSample): \"typeKey\" is an int"},
        {R"({"objects": [{"pathID": 2, "class": "ToolSample", "values": [1]}]})",
         "object 2 (ToolSample): \"values\" is a JSON object"},
        {R"({"objects": [{"pathID": 3, "class": "ToolSample", "values": {"m_Text": 5}}]})",
         "object 3 (ToolSample): a string is expected for field \"m_Text\""},
        {R"({"objects": [{"pathID": 3, "class": "ToolSample", "values": {"m_Floats": {"Array": [1, "x"]}}}]})",
         "object 3 (ToolSample): a number is expected for field \"m_Floats.Array[1]\""},
        {R"({"objects": [{"pathID": 3, "class": "ToolSample", "values": {"m_Small": 300}}]})",
         "object 3 (ToolSample): the number does not fit for field \"m_Small\""},
        {R"({"objects": [{"pathID": 3, "class": "ToolSample", "values": {"m_Unsigned": -70000}}]})",
         "the number does not fit for field \"m_Unsigned\""},
        {R"({"objects": [{"pathID": 3, "class": "ToolSample", "values": {"m_Flag": 2}}]})",
         "the number does not fit for field \"m_Flag\""},
        {R"({"objects": [{"pathID": 3, "class": "ToolSample", "values": {"m_Float": 1e300}}]})",
         "the number does not fit for field \"m_Float\""},
        {R"({"objects": [{"pathID": 3, "class": "ToolSample", "values": {"m_Double": true}}]})",
         "a number is expected for field \"m_Double\""},
        // Pointers to objects that are not there.
        {R"({"objects": [{"pathID": 4, "class": "ToolSample",
                          "values": {"m_Pointer": {"m_FileID": 0, "m_PathID": 9}}}]})",
         "object 4 (ToolSample): \"m_Pointer\" points to path ID 9, which no object of the file has"},
        {R"({"objects": [{"pathID": 4, "class": "ToolSample", "danglingPointers": "m_Pointer"}]})",
         "object 4 (ToolSample): \"danglingPointers\" is a list of field paths"},
        {R"({"externals": [{"pathName": "level1"}],
             "objects": [{"pathID": 4, "class": "ToolSample",
                          "values": {"m_Pointer": {"m_FileID": 2, "m_PathID": 1}}}]})",
         "object 4 (ToolSample): \"m_Pointer\" names file ID 2, but the file has 1 external references"},
    };
    // The texts are all well-formed JSON, since Json::parse would throw otherwise and end the
    // test. The failure has to come from the writer.
    for (const auto& [text, mention] : cases)
    {
        Bytes bytes;
        std::string error;
        EXPECT_FALSE(WriteSerializedFileFromJson(Json::parse(text), bytes, error)) << text;
        EXPECT_NE(error.find(mention), std::string::npos) << error;
    }

    // Pointers forward in the file, to a file written elsewhere, and masks given either way
    // are written.
    const Json fine = Json::parse(R"({"externals": [{"pathName": "level1"}], "objects": [
        {"pathID": 1, "class": "ToolSample", "values": {"m_Pointer": {"m_FileID": 0, "m_PathID": 2}}},
        {"pathID": 2, "class": "ToolSample", "values": {"m_Pointer": {"m_FileID": 1, "m_PathID": 77},
                                                         "m_Small": 255, "m_Unsigned": -1, "m_Flag": 1}},
        {"pathID": 3, "class": "ToolSample", "values": {"m_Pointer": {"m_FileID": 0, "m_PathID": 99}},
         "danglingPointers": ["m_Pointer"]}]})");
    // Object 1 points to an object listed after it, so pointers can be checked only when all
    // objects are known. Object 2 points to path ID 77 of an external file that this call does not
    // write, so its target cannot be checked. Object 3 points to a missing path ID 99, which is
    // accepted because "danglingPointers" lists that field. The same kind of pointer without the
    // list is refused above.
    Bytes bytes;
    std::string error;
    // Only acceptance is checked here. The values are the counterparts of refused ones: m_Small
    // takes 255 but not 300, m_Unsigned takes -1 but not -70000, and m_Flag takes 1 but not 2.
    EXPECT_TRUE(WriteSerializedFileFromJson(fine, bytes, error)) << error;
}

// Data the writer makes is made for this player: its build settings name the player's own
// version unless the description names another.
TEST(DataWriter, BuildSettingsNameThePlayersVersionUnlessGiven)
{
    // The description finds BuildSettings by name, so it has to be registered just as ToolSample
    // is in the other tests.
    BuildSettings::RegisterClass();
    const Json description = Json::parse(R"({ "objects": [
        { "pathID": 1, "class": "BuildSettings" },
        { "pathID": 2, "class": "BuildSettings", "values": { "m_Version": "1.6.0" } } ] })");
    TemporaryFolder folder;
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(WriteSerializedFileFromJson(description, bytes, error)) << error;
    ASSERT_TRUE(WriteBytesToFile(bytes, folder.Path("settings")));
    const DumpResult dump = RunDump(folder.Path("settings"));
    ASSERT_EQ(dump.exitCode, 0) << dump.errors;
    // Indexing a const JSON array past its end is undefined, so the count must hold before the two
    // objects are looked at.
    ASSERT_EQ(dump.json["objects"].size(), 2u);
    // Object 1 gives no values at all, so its version can only come from the writer. Object 2
    // shows that a given value is not overwritten.
    EXPECT_EQ(dump.json["objects"][0]["values"]["m_Version"], kQuarnVersion);
    EXPECT_EQ(dump.json["objects"][1]["values"]["m_Version"], "1.6.0");
}

TEST(DataWriter, AStoredVersionMarksOnlyItsObjectsTree)
{
    ToolSample::RegisterClass();
    const Json description = Json::parse(R"({ "objects": [
        { "pathID": 1, "class": "ToolSample" },
        { "pathID": 2, "class": "ToolSample", "storedVersion": 7, "typeKey": -2, "values": { "m_Float": 2.5 } } ] })");
    TemporaryFolder folder;
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(WriteSerializedFileFromJson(description, bytes, error)) << error;
    ASSERT_TRUE(WriteBytesToFile(bytes, folder.Path("versions")));
    SerializedFile file;
    ASSERT_TRUE(file.InitializeRead(folder.Path("versions"), 16384, 2, true, 0));
    const auto& types = file.GetTypes();
    // Types are found by their type key. Object 2 asked for key -2 and object 1 is under the class
    // ID, so one class has two entries, each with its own stored tree. Both must exist before at()
    // is used on them.
    ASSERT_EQ(types.count(-2), 1u);
    ASSERT_EQ(types.count(ToolSample::kClassID), 1u);
    EXPECT_EQ(types.at(-2).storedTree->version, 7);
    // Version 7 must stay with the tree of the object that asked for it. A change made to a tree
    // shared by the whole class would show up here.
    EXPECT_NE(types.at(ToolSample::kClassID).storedTree->version, 7);
    // The fields stay the current ones.
    SampleHandle older = ReadSample(folder.Path("versions"), 2);
    // The tree is marked with another version but still describes the current fields, so the
    // object reads back normally. 2.5 has an exact binary form, so it can be compared for
    // equality.
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->m_Float, 2.5f);
}

TEST(DataWriter, JsonSyntaxErrorsNameTheirLineAndColumn)
{
    const std::pair<const char*, const char*> cases[] = {
        {"{\n  \"objects\": [\n    {\"pathID\": 1,, }\n  ]\n}", "game.json:3:18: not valid JSON: "},
        {"{\"files\": {}", "game.json:1:13: not valid JSON: "},
        {"", "game.json:1:1: not valid JSON: "},
        {"{\"version\": 1e999}", "game.json: not valid JSON: "},
    };
    for (const auto& [text, mention] : cases)
    {
        Json description;
        std::string error;
        EXPECT_FALSE(ParseJsonDescription(text, "game.json", description, error)) << text;
        // Searching backwards from position 0 can match only at the start, so the place has to
        // open the message and not just occur in it.
        EXPECT_EQ(error.rfind(mention, 0), 0u) << error;
    }

    Json description;
    std::string error;
    // This call opens the file itself, so the error joins the path with the system's own message.
    EXPECT_FALSE(ReadJsonDescription("/nonexistent/game.json", description, error));
    EXPECT_NE(error.find("/nonexistent/game.json: No such file or directory"), std::string::npos) << error;
}

TEST(DataWriter, DataFolderTurnsPointersBetweenFilesIntoExternalReferences)
{
    SampleHandle scene = MakeToolSample();
    SampleHandle sharedA = MakeToolSample();
    SampleHandle sharedB = MakeToolSample();
    // The links are plain pointers between live objects, with no file or path ID given anywhere.
    // The handles have to stay alive until Write has followed them.
    scene->m_Pointer = sharedB.get();
    sharedA->m_Pointer = sharedB.get();

    TemporaryFolder folder;
    DataFolderWriter writer;
    // The scene is added before its target belongs to any file. The writer can therefore turn the
    // pointer into IDs only in Write, when every object has its place.
    writer.AddFile("level0").AddObject(*scene, 1);
    SerializedFileWriter& assets = writer.AddFile("sharedassets0.assets", {4, true, true});
    assets.AddObject(*sharedA, 1);
    assets.AddObject(*sharedB, 2);
    std::string error;
    ASSERT_TRUE(writer.Write(folder.Path("Game_Data"), error)) << error;

    const DumpResult level = RunDump(folder.Path("Game_Data/level0"));
    ASSERT_EQ(level.exitCode, 0) << level.errors;
    ASSERT_EQ(level.json["externals"].size(), 1u);
    EXPECT_EQ(level.json["externals"][0]["pathName"], "sharedassets0.assets");
    // File IDs count from 1 in the list of externals, so 1 means externals[0],
    // "sharedassets0.assets", and path ID 2 is the one sharedB was added under.
    EXPECT_EQ(level.json["objects"][0]["values"]["m_Pointer"], (nlohmann::json{{"m_FileID", 1}, {"m_PathID", 2}}));

    const DumpResult shared = RunDump(folder.Path("Game_Data/sharedassets0.assets"));
    ASSERT_EQ(shared.exitCode, 0) << shared.errors;
    EXPECT_TRUE(shared.json["externals"].empty());
    // The pointer to the same object from within its own file has file ID 0, and so the file needs
    // no external reference.
    EXPECT_EQ(shared.json["objects"][0]["values"]["m_Pointer"], (nlohmann::json{{"m_FileID", 0}, {"m_PathID", 2}}));
}

// A folder description the writer refuses leaves nothing behind: neither the folder nor
// the files made before the error.
TEST(DataWriter, DataFolderErrorsWriteNothing)
{
    ToolSample::RegisterClass();
    // In the second case mainData is valid and the fault is in level0, so an error in a later file
    // must also prevent the earlier one. In the third, mainData points to path ID 5 of level0,
    // which has only object 4. File ID 1 can be checked here because its file is part of the same
    // folder. Errors inside a file start with that file's name.
    const char* cases[][2] = {
        {R"({"files": {"mainData": {"objects": []}}, "bundle": {}})", "the data folder: unknown key \"bundle\""},
        {R"({"files": {"mainData": {"objects": [{"pathID": 1, "class": "ToolSample"}]},
                       "level0": {"objects": [{"pathID": 1, "class": "ToolSample", "valeus": {}}]}}})",
         "level0: object 1 (ToolSample): unknown key \"valeus\""},
        {R"({"files": {"mainData": {"externals": [{"pathName": "level0"}],
                                    "objects": [{"pathID": 1, "class": "ToolSample",
                                                 "values": {"m_Pointer": {"m_FileID": 1, "m_PathID": 5}}}]},
                       "level0": {"objects": [{"pathID": 4, "class": "ToolSample"}]}}})",
         "mainData: object 1 (ToolSample): \"m_Pointer\" points to path ID 5, which no object of file ID 1 has"},
    };
    for (const auto& [text, mention] : cases)
    {
        TemporaryFolder folder;
        std::string error;
        EXPECT_FALSE(WriteDataFolderFromJson(Json::parse(text), folder.Path("Data"), error)) << text;
        EXPECT_NE(error.find(mention), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(folder.Path("Data"))) << text;
    }

    // A pointer to an object of another file of the folder is written.
    const Json linked = Json::parse(R"({"files": {
        "mainData": {"externals": [{"pathName": "level0"}],
                     "objects": [{"pathID": 1, "class": "ToolSample",
                                  "values": {"m_Pointer": {"m_FileID": 1, "m_PathID": 4}}}]},
        "level0": {"objects": [{"pathID": 4, "class": "ToolSample"}]}}})");
    // This is the third refused case with path ID 4 in place of 5, so the target exists and the
    // folder is accepted.
    TemporaryFolder folder;
    std::string error;
    EXPECT_TRUE(WriteDataFolderFromJson(linked, folder.Path("Data"), error)) << error;

    // A file that cannot be written takes the files written before it and the folders made
    // for them away.
    SampleHandle main = MakeToolSample();
    SampleHandle settings = MakeToolSample();
    DataFolderWriter writer;
    writer.AddFile("mainData").AddObject(*main, 1);
    writer.AddFile("quarn/settings").AddObject(*settings, 1);
    writer.AddRawFile("blocked", "bytes");
    // A directory already stands where the raw file "blocked" should go, so that file cannot be
    // opened for writing. The other two files were added before it, one of them in a subfolder
    // that has to be made first.
    std::filesystem::create_directories(folder.Path("Partial/blocked"));
    EXPECT_FALSE(writer.Write(folder.Path("Partial"), error));
    EXPECT_NE(error.find("blocked"), std::string::npos) << error;
    // What this write made is gone, including the folder "quarn". The directory that existed
    // before the write stays, so the clean-up must not simply delete the whole target folder.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("Partial/mainData")));
    EXPECT_FALSE(std::filesystem::exists(folder.Path("Partial/quarn")));
    EXPECT_TRUE(std::filesystem::exists(folder.Path("Partial/blocked")));
}

TEST(DataWriter, DataFolderFromJson)
{
    ToolSample::RegisterClass();
    // Each entry under "files" has the same form as the description of a single file, with its own
    // settings: "version" 3 belongs to level0 alone.
    const Json description = Json::parse(R"({ "files": {
        "mainData": { "objects": [ { "pathID": 1, "class": "ToolSample", "values": { "m_Text": "main" } } ] },
        "level0": { "version": 3, "objects": [ { "pathID": 4, "class": "ToolSample" } ] } } })");
    TemporaryFolder folder;
    std::string error;
    ASSERT_TRUE(WriteDataFolderFromJson(description, folder.Path("Data"), error)) << error;
    SampleHandle main = ReadSample(folder.Path("Data/mainData"), 1);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->m_Text, "main");
    SampleHandle level = ReadSample(folder.Path("Data/level0"), 4);
    ASSERT_NE(level, nullptr);
    // Object 4 gives no values, so the class defaults also apply to files that are written as part
    // of a folder.
    EXPECT_EQ(level->m_Text, "default");
}
} // namespace
