// Bundles written from descriptions: the preload ranges the writer computes from the
// pointers between the bundle's files, the main asset, the first layout on request, the
// stream the files are packed into, and the descriptions it refuses.

#include "Runtime/Misc/Loading/AssetBundle.h"
#include "Runtime/Misc/Loading/PreloadData.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tests/Tools/DataWriter/AssetBundle/StreamFiles.h"
#include "Tests/Tools/ToolTestSupport.h"
#include "Tools/DataWriter/AssetBundle/AssetBundleDescription.h"
#include "Tools/DataWriter/DataFolderWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

// An object that points to any others.
class BundlePart : public Object
{
    DECLARE_OBJECT_CLASS(BundlePart, Object, 9402)
    DECLARE_OBJECT_SERIALIZE()

public:
    BundlePart(BaseAllocator* allocator, ObjectCreationMode mode) : Object(allocator, mode) {}

    // The pointers that the sample descriptions fill and that preload ranges are followed through.
    std::vector<PPtr<Object>> m_Parts;
};

template <class TransferFunction>
void BundlePart::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Parts, "m_Parts");
}

IMPLEMENT_OBJECT_CLASS(BundlePart)
IMPLEMENT_OBJECT_SERIALIZE(BundlePart)

namespace
{
typedef nlohmann::ordered_json Json;

// The static initializer runs its body once per process, so each test can call this first, in any
// order. The volatile variable makes the compiler keep the reference to
// AssetBundle::RegisterClass, so a link against a static library keeps that class's code.
void EnsureClasses()
{
    static const bool registered = [] {
        volatile ClassCallback linkBundle = &AssetBundle::RegisterClass;
        (void)linkBundle;
        RegisterAllClasses();
        BundlePart::RegisterClass();
        return true;
    }();
    (void)registered;
}

// Each entry of parts is a pair of file ID and path ID. File ID 0 is the object's own file and n
// is the nth of its externals, counted from 1: in the crates file {1, 2} is object 2 of the
// textures file, and {2, 7} is object 7 of the built-in resources.
Json Part(std::int32_t pathID, const Json& parts)
{
    Json pointers = Json::array();
    for (const Json& part : parts)
        pointers.push_back(Json{{"m_FileID", part[0]}, {"m_PathID", part[1]}});
    return Json{{"pathID", pathID}, {"class", "BundlePart"}, {"values", {{"m_Parts", {{"Array", pointers}}}}}};
}

// Two files that point into each other and out of the bundle:
//   crates 2 (tower) -> crates 3, crates 4
//   crates 3 (crate) -> textures 2, crates 5
//   crates 4 (crate) -> crates 3, a built-in resource
//   crates 5, crates 6 (lone) point nowhere
//   textures 2 -> crates 5; textures 3 is reached by nothing
Json SampleBundle(int version)
{
    // The order of the externals fixes the file IDs used in the pointers, so swapping them would
    // change the graph. Path IDs start at 2 because the bundle's own object is stored as 1, where
    // ReadBundle looks for it.
    Json crates{{"externals", Json::array({Json{{"pathName", "CustomAssetBundle-crates-textures"}},
                                           Json{{"pathName", "quarn/quarn default resources"}}})},
                {"objects", Json::array({Part(2, Json::array({{0, 3}, {0, 4}})), Part(3, Json::array({{1, 2}, {0, 5}})),
                                         Part(4, Json::array({{0, 3}, {2, 7}})), Part(5, Json::array()),
                                         Part(6, Json::array())})}};
    // Here external 1 is the crates file, so {1, 5} leads back to crates 5. The two files name
    // each other, which makes their dependency circular.
    Json textures{{"bigEndian", true},
                  {"externals", Json::array({Json{{"pathName", "CustomAssetBundle-crates"}}})},
                  {"objects", Json::array({Part(2, Json::array({{1, 5}})), Part(3, Json::array())})}};
    // "Crate" and "crate" differ only in case, so they become two entries of one name once
    // lower-cased. The names are out of alphabetical order on purpose for the sorting check.
    Json bundle{{"name", "crates"},
                {"version", version},
                {"assets", Json::array({Json{{"name", "Tower"}, {"asset", {{"m_FileID", 0}, {"m_PathID", 2}}}},
                                        Json{{"name", "Crate"}, {"asset", {{"m_FileID", 0}, {"m_PathID", 3}}}},
                                        Json{{"name", "crate"}, {"asset", {{"m_FileID", 0}, {"m_PathID", 4}}}},
                                        Json{{"name", "Lone"}, {"asset", {{"m_FileID", 0}, {"m_PathID", 6}}}}})},
                {"mainAsset", {{"m_FileID", 0}, {"m_PathID", 2}}}};
    return Json{{"files", {{"CustomAssetBundle-crates", crates}, {"CustomAssetBundle-crates-textures", textures}}},
                {"assetBundle", bundle}};
}

// One container entry reduced to its name and its slice of the preload table, with a defaulted
// comparison so that whole lists can be compared.
struct RangeRow
{
    std::string name;
    std::int32_t preloadIndex;
    std::int32_t preloadSize;
    bool operator==(const RangeRow&) const = default;
};
using Ranges = std::vector<RangeRow>;

// The bundle object of a written first file, read by the engine's class.
struct ReadBundle
{
    // Uses expectations that do not stop the test, so a caller must check that the bundle is not
    // null before using it. The object is read unregistered and belongs to the unique_ptr from
    // then on.
    explicit ReadBundle(const std::string& path)
    {
        EXPECT_TRUE(file.InitializeRead(path, 16384, 2, true, 0)) << path;
        Object* object = nullptr;
        file.ReadObject(1, 0, ObjectCreationMode::Unregistered, object);
        EXPECT_TRUE(object != nullptr && object->GetClassID() == AssetBundle::kClassID);
        bundle.reset(static_cast<AssetBundle*>(object));
    }
    // Keeps the container's own order and its repeated names, so a comparison checks both.
    Ranges Entries() const
    {
        Ranges ranges;
        for (const auto& [name, info] : *bundle)
            ranges.push_back({name, info.preloadIndex, info.preloadSize});
        return ranges;
    }

    // Declared before the bundle, so it is destroyed after it.
    SerializedFile file;
    std::unique_ptr<AssetBundle, ObjectDeleter> bundle;
};

// Binary mode keeps the bytes unchanged, and the stream is closed on return, so the file can be
// read right after the call.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Json Pointer(std::int32_t fileID, std::int32_t pathID)
{
    return nlohmann::json{{"m_FileID", fileID}, {"m_PathID", pathID}};
}

// Points into the dump, so the result must not outlive it; null when no object has that path ID.
const nlohmann::json* DumpedObject(const DumpResult& dump, std::int32_t pathID)
{
    for (const auto& object : dump.json["objects"])
    {
        if (object["pathID"] == pathID)
            return &object;
    }
    return nullptr;
}

TEST(AssetBundleDescription, PreloadRangesListWhatEachAssetReachesWithinTheBundle)
{
    EnsureClasses();
    std::vector<WebStreamFileSource> files;
    std::string error;
    ASSERT_TRUE(WriteAssetBundleFilesFromJson(SampleBundle(2), files, error)) << error;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "CustomAssetBundle-crates");
    EXPECT_EQ(files[1].name, "CustomAssetBundle-crates-textures");
    TemporaryFolder folder;
    WriteFile(folder.Path("crates"), files[0].bytes);

    ReadBundle read(folder.Path("crates"));
    ASSERT_NE(read.bundle, nullptr);
    EXPECT_STREQ(read.bundle->GetName(), "crates");
    // Names lower-cased and in name order; a range starts with its asset.
    EXPECT_EQ(read.Entries(), (Ranges{{"crate", 0, 3}, {"crate", 3, 4}, {"lone", 7, 1}, {"tower", 8, 5}}));
    // The main asset is the tower, so it has the tower's range: 8 + 5 = 13 is the length of the
    // whole table below, with no further copy at the end.
    EXPECT_EQ(read.bundle->GetMainAsset().preloadIndex, 8);
    EXPECT_EQ(read.bundle->GetMainAsset().preloadSize, 5);

    const DumpResult dump = RunDump(folder.Path("crates"));
    ASSERT_EQ(dump.exitCode, 0) << dump.errors;
    const nlohmann::json* stored = DumpedObject(dump, 1);
    ASSERT_NE(stored, nullptr);
    const nlohmann::json& values = (*stored)["values"];
    // The textures file is the first file's external 1.
    const nlohmann::json texture = Pointer(1, 2);
    const nlohmann::json expectedTable = nlohmann::json::array({
        Pointer(0, 3), texture, Pointer(0, 5),                                // crate (3)
        Pointer(0, 4), Pointer(0, 3), texture, Pointer(0, 5),                 // crate (4)
        Pointer(0, 6),                                                        // lone
        Pointer(0, 2), Pointer(0, 3), texture, Pointer(0, 5), Pointer(0, 4),  // tower
    });
    EXPECT_EQ(values["m_PreloadTable"]["Array"], expectedTable);
    // Entry 1 is the second "crate". Both names are equal after lower-casing, and the entries keep
    // the order of the description, asset 3 before asset 4.
    EXPECT_EQ(values["m_Container"]["Array"][1]["second"]["asset"], Pointer(0, 4));
    EXPECT_EQ(values["m_MainAsset"]["asset"], Pointer(0, 2));
}

// In this layout a container entry holds the pointer itself instead of a range and an asset, so
// there is no preload table at all.
TEST(AssetBundleDescription, VersionOneMapsNamesStraightToAssets)
{
    EnsureClasses();
    std::vector<WebStreamFileSource> files;
    std::string error;
    ASSERT_TRUE(WriteAssetBundleFilesFromJson(SampleBundle(1), files, error)) << error;
    TemporaryFolder folder;
    WriteFile(folder.Path("crates"), files[0].bytes);

    ReadBundle read(folder.Path("crates"));
    ASSERT_NE(read.bundle, nullptr);
    EXPECT_TRUE(read.bundle->GetPreloadTable().empty());
    // All four names are still there in the same order, but index and size are 0 because the file
    // stores none.
    EXPECT_EQ(read.Entries(), (Ranges{{"crate", 0, 0}, {"crate", 0, 0}, {"lone", 0, 0}, {"tower", 0, 0}}));

    const DumpResult dump = RunDump(folder.Path("crates"));
    ASSERT_EQ(dump.exitCode, 0) << dump.errors;
    const nlohmann::json* stored = DumpedObject(dump, 1);
    ASSERT_NE(stored, nullptr);
    const nlohmann::json& values = (*stored)["values"];
    EXPECT_FALSE(values.contains("m_PreloadTable"));
    // Entry 3 is the last in name order, the tower, and "second" is directly the pointer that
    // version 2 keeps one level deeper under "asset".
    EXPECT_EQ(values["m_Container"]["Array"][3], (nlohmann::json{{"first", "tower"}, {"second", Pointer(0, 2)}}));
    EXPECT_EQ(values["m_MainAsset"], Pointer(0, 2));
}

TEST(AssetBundleDescription, TheStreamHoldsTheBundlesFilesAndAFolderHoldsItsStreams)
{
    EnsureClasses();
    std::vector<WebStreamFileSource> files;
    std::string stream;
    std::string error;
    ASSERT_TRUE(WriteAssetBundleFilesFromJson(SampleBundle(2), files, error)) << error;
    ASSERT_TRUE(WriteAssetBundleStreamFromJson(SampleBundle(2), stream, error)) << error;
    std::map<std::string, std::string> decoded = DecodeStreamFiles(stream, error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(decoded.size(), 2u);
    // The files and the stream come from two separate calls, so this also needs the same
    // description to give the same bytes each time. Comparing inside EXPECT_TRUE keeps binary
    // content out of the failure message.
    for (const WebStreamFileSource& file : files)
        EXPECT_TRUE(decoded[file.name] == file.bytes) << file.name;

    TemporaryFolder folder;
    // The key under "bundles" becomes the file name in the folder. "files" is present but empty,
    // so only the stream is written.
    const Json description{{"files", Json::object()}, {"bundles", {{"crates.quarn3d", SampleBundle(2)}}}};
    ASSERT_TRUE(WriteAssetBundlesOfDataFolder(description, folder.Path(), error)) << error;
    std::ifstream in(folder.Path("crates.quarn3d"), std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(DecodeStreamFiles(written.str(), error).size(), 2u) << error;
}

TEST(AssetBundleDescription, ALevelsSharedAssetsBeginWithTheirPreloadData)
{
    EnsureClasses();
    // Matters when linking, not when it runs, so it can stand after the classes have been
    // registered.
    volatile ClassCallback linkPreloadData = &PreloadData::RegisterClass;
    (void)linkPreloadData;
    // The asset list names 3 before 2, against path ID order, to show that the stored order is the
    // one given. Objects 2 and 3 have no "values" and serve as targets.
    const Json description = Json::parse(R"({ "files": { "sharedassets0.assets": { "objects": [
        { "pathID": 1, "class": "PreloadData",
          "values": { "m_Assets": { "Array": [ { "m_FileID": 0, "m_PathID": 3 }, { "m_FileID": 0, "m_PathID": 2 } ] } } },
        { "pathID": 2, "class": "BundlePart" }, { "pathID": 3, "class": "BundlePart" } ] } } })");
    TemporaryFolder folder;
    std::string error;
    ASSERT_TRUE(WriteDataFolderFromJson(description, folder.Path(), error)) << error;
    const DumpResult dump = RunDump(folder.Path("sharedassets0.assets"));
    ASSERT_EQ(dump.exitCode, 0) << dump.errors;
    const nlohmann::json* stored = DumpedObject(dump, 1);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ((*stored)["values"]["m_Assets"]["Array"], nlohmann::json::array({Pointer(0, 3), Pointer(0, 2)}));
}

// Each description is the valid sample with one thing broken, so the expected message can come
// from that change alone. Messages are compared in full.
TEST(AssetBundleDescription, RefusedDescriptionsSayWhy)
{
    EnsureClasses();
    Json outside = SampleBundle(2);
    // File ID 2 is the built-in resource file, which exists as an external but is not one of the
    // bundle's files. The entry is "Tower" in the description and "tower" in the message.
    outside["assetBundle"]["assets"][0]["asset"] = Pointer(2, 7);
    Json missing = SampleBundle(2);
    missing["assetBundle"]["mainAsset"] = Pointer(0, 9);
    Json taken = SampleBundle(2);
    // Asks for the bundle's own object to be stored as 3, which is already a crate in the first
    // file.
    taken["assetBundle"]["pathID"] = 3;
    Json version3 = SampleBundle(2);
    version3["assetBundle"]["version"] = 3;
    // Starts from version 1, because the need for type trees is stated for that version only.
    Json noTrees = SampleBundle(1);
    noTrees["files"]["CustomAssetBundle-crates"]["typeTrees"] = false;
    Json unnamed = SampleBundle(2);
    // Without a name to quote, the message shows what is left of the entry.
    unnamed["assetBundle"]["assets"][0].erase("name");
    const struct
    {
        const char* what;
        Json description;
        std::string error;
    } rows[] = {
        {"no files", Json{{"files", Json::object()}, {"assetBundle", Json::object()}},
         "a bundle description holds its \"files\""},
        {"no directory", Json{{"files", SampleBundle(2)["files"]}}, "a bundle description holds \"assetBundle\""},
        {"an asset outside the bundle", outside, "asset \"tower\": {\"m_FileID\":2,\"m_PathID\":7} is no object of the bundle's files"},
        {"a missing main asset", missing, "the main asset: {\"m_FileID\":0,\"m_PathID\":9} is no object of the bundle's files"},
        {"the directory's path ID taken", taken, "CustomAssetBundle-crates: object 3 is the bundle's own"},
        {"version 3", version3, "\"version\" is 1 or 2"},
        {"version 1 without type trees", noTrees, "a bundle of version 1 needs type trees in its first file"},
        {"an asset without a name", unnamed,
         "an asset of the bundle needs a \"name\": {\"asset\":{\"m_FileID\":0,\"m_PathID\":2}}"},
    };
    for (const auto& row : rows)
    {
        // Fresh for each row, so no text from an earlier refusal can satisfy the comparison.
        std::vector<WebStreamFileSource> files;
        std::string error;
        EXPECT_FALSE(WriteAssetBundleFilesFromJson(row.description, files, error)) << row.what;
        EXPECT_EQ(error, row.error) << row.what;
    }

    TemporaryFolder folder;
    std::string error;
    // A parent folder, a path with a folder in it and an empty name: none is a plain file name
    // inside the target folder. The error string is shared by the rounds, so each refusal must
    // replace the text of the one before.
    for (const char* name : {"..", "a/b", ""})
    {
        const Json description{{"files", Json::object()}, {"bundles", {{name, SampleBundle(2)}}}};
        EXPECT_FALSE(WriteAssetBundlesOfDataFolder(description, folder.Path(), error)) << name;
        EXPECT_EQ(error, std::string("bundle \"") + name + "\": a stream's name is one plain file name");
    }

    // A folder's files and streams are made before any is written: a refused bundle leaves
    // neither the bundles before it nor the folder's files behind.
    Json refused = SampleBundle(2);
    refused["assetBundle"]["version"] = 3;
    const Json withBundles{{"files", {{"mainData", {{"objects", Json::array()}}}}},
                           {"bundles", {{"good.quarn3d", SampleBundle(2)}, {"refused.quarn3d", refused}}}};
    // First takes the two steps by hand: the folder's files are accepted into the writer, and the
    // bundle step then fails. The single call below must fail in the same way.
    DataFolderWriter writer;
    ASSERT_TRUE(AddDataFolderFromJson(withBundles, writer, error)) << error;
    EXPECT_FALSE(AssetBundlesOfDataFolder(withBundles, writer, error));
    EXPECT_EQ(error, "bundle \"refused.quarn3d\": \"version\" is 1 or 2");
    EXPECT_FALSE(WriteAssetBundlesOfDataFolder(withBundles, folder.Path(), error));
    // The folder is the one used by the loop over bad names above, so those refusals must have
    // written nothing either.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}
} // namespace
