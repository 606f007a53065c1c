// Writes the seed files of the bundle-stream fuzzer: a slice-size byte, then a web-data
// stream the data writer packs: a bundle of text assets in the current and the first layout,
// one spread over two files, a streamed level's files, and files holding no bundle.
// Usage: BundleStreamFuzzSeeds <corpus folder>
#include "Fuzz/Runtime/WebStream/WebStreamSeedFile.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Tools/DataWriter/AssetBundle/AssetBundleDescription.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/WebStreamWriter/WebStreamWriter.h"

#include <cstdio>
#include <string>

namespace
{
// Describes serialized files and bundles as JSON, has the data writers turn them into bytes, and
// passes each result to WriteWebStreamSeed with its slice-size byte. Note and Pointer build the
// parts, BundleStream joins them into a whole bundle stream, and LooseFile makes one serialized
// file that main packs itself with WriteWebStream. Path IDs hold the parts together: a Pointer is
// only good if the file it means has a Note with the same ID.
typedef nlohmann::ordered_json Json;

Json Note(int pathID, const char* name, const char* text)
{
    return Json{{"pathID", pathID}, {"class", "TextAsset"}, {"values", {{"m_Name", name}, {"m_Script", text}}}};
}

// File ID 0 means the file that holds the pointer and 1 the first entry of its externals, so
// Pointer(1, 2) leads to the Lid in the second file.
Json Pointer(int fileID, int pathID)
{
    return Json{{"m_FileID", fileID}, {"m_PathID", pathID}};
}

std::string BundleStream(int version, bool twoFiles)
{
    Json files{{"CustomAssetBundle-fuzz", {{"objects", {Note(2, "Crate", "a crate"), Note(3, "Barrel", "a barrel")}}}}};
    Json assets = Json::array({Json{{"name", "Crate"}, {"asset", Pointer(0, 2)}},
                               Json{{"name", "Barrel"}, {"asset", Pointer(0, 3)}}});
    if (twoFiles)
    {
        // The external's path name must equal the second file's key. Path ID 2 is used in both
        // files, for the Crate and the Lid, and only the file ID tells them apart.
        files["CustomAssetBundle-fuzz"]["externals"] = Json::array({Json{{"pathName", "CustomAssetBundle-fuzz-more"}}});
        files["CustomAssetBundle-fuzz-more"] = Json{{"objects", {Note(2, "Lid", "a lid")}}};
        assets.push_back(Json{{"name", "Lid"}, {"asset", Pointer(1, 2)}});
    }
    const Json description{
        {"files", files},
        {"assetBundle", {{"name", "fuzz"}, {"version", version}, {"assets", assets}, {"mainAsset", Pointer(0, 2)}}}};
    std::string stream;
    std::string error;
    if (!WriteAssetBundleStreamFromJson(description, stream, error))
        std::fprintf(stderr, "%s\n", error.c_str());
    return stream;
}

std::string LooseFile(const char* text)
{
    Bytes bytes;
    std::string error;
    WriteSerializedFileFromJson(Json{{"objects", {Note(2, "Loose", text)}}}, bytes, error);
    // Copying by iterators keeps zero bytes, where a string made from a char pointer would end at
    // the first one.
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "Usage: BundleStreamFuzzSeeds <corpus folder>\n");
        return 1;
    }
    // Comes before any description is written, since the descriptions name their objects' classes.
    RegisterAllClasses();
    const std::string folder = argv[1];
    WriteWebStreamSeed(folder, "bundle", char(255), BundleStream(2, false));
    // The same bundle as the seed above, so the two differ only in the slice-size byte.
    WriteWebStreamSeed(folder, "bundle-in-slices", 0, BundleStream(2, false));
    WriteWebStreamSeed(folder, "first-layout", char(255), BundleStream(1, false));
    WriteWebStreamSeed(folder, "two-files", 3, BundleStream(2, true));
    // Two serialized files that hold a text asset each and no asset bundle object.
    WriteWebStreamSeed(folder, "streamed-level", char(255),
                       WriteWebStream({{"BuildPlayer-castle", LooseFile("a level")},
                                       {"BuildPlayer-castle.sharedAssets", LooseFile("shared")}}));
    // The file is named like a bundle's, but its only object is a text asset.
    WriteWebStreamSeed(folder, "no-directory", char(255),
                       WriteWebStream({{"CustomAssetBundle-loose", LooseFile("loose")}}));
    // The content is five plain characters, not a serialized file.
    WriteWebStreamSeed(folder, "stranger", char(255), WriteWebStream({{"Stranger-file", "bytes"}}));
    return 0;
}
