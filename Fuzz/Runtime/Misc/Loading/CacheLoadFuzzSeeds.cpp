// Writes the seed files of the cache-load fuzzer: an entry's "__info", a zero byte, then its
// file "CustomAssetBundle-fuzz" as the data writer makes it, for bundles of both stored
// layouts, a file without a directory object, an outdated version and names the load refuses.
// Usage: CacheLoadFuzzSeeds <corpus folder>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Tools/DataWriter/AssetBundle/AssetBundleDescription.h"
#include "Tools/DataWriter/JsonDescription.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
typedef nlohmann::ordered_json Json;

void WriteSeed(const std::string& folder, const char* name, const std::string& info, const std::string& file)
{
    const std::string path = folder + "/" + name;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return;
    std::fwrite(info.data(), 1, info.size(), out);
    std::fputc(0, out);
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
}

Json Note(int pathID, const char* name, const char* text)
{
    return Json{{"pathID", pathID}, {"class", "TextAsset"}, {"values", {{"m_Name", name}, {"m_Script", text}}}};
}

// The bundle's only file, in the layout of the version; empty when the writer refuses.
std::string BundleFile(int version)
{
    const Json crate{{"m_FileID", 0}, {"m_PathID", 2}};
    const Json file{{"objects", {Note(2, "Crate", "a crate"), Note(3, "Barrel", "a barrel")}}};
    const Json description{
        {"files", {{"CustomAssetBundle-fuzz", file}}},
        {"assetBundle",
         {{"name", "fuzz"},
          {"version", version},
          {"assets", Json::array({Json{{"name", "Crate"}, {"asset", crate}},
                                  Json{{"name", "Barrel"}, {"asset", {{"m_FileID", 0}, {"m_PathID", 3}}}}})},
          {"mainAsset", crate}}}};
    std::vector<WebStreamFileSource> files;
    std::string error;
    if (!WriteAssetBundleFilesFromJson(description, files, error) || files.empty())
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return std::string();
    }
    return files[0].bytes;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "Usage: CacheLoadFuzzSeeds <corpus folder>\n");
        return 1;
    }
    RegisterAllClasses();
    const std::string folder = argv[1];
    const std::string info = "3\nCustomAssetBundle-fuzz\n";
    const std::string current = BundleFile(2);
    WriteSeed(folder, "bundle", info, current);
    WriteSeed(folder, "first-layout", info, BundleFile(1));
    Bytes loose;
    std::string error;
    WriteSerializedFileFromJson(Json{{"objects", {Note(1, "Loose", "no directory")}}}, loose, error);
    WriteSeed(folder, "no-directory", info, std::string(loose.begin(), loose.end()));
    WriteSeed(folder, "outdated", "2\nCustomAssetBundle-fuzz\n", current);
    WriteSeed(folder, "parent-folder", "3\n..\n", current);
    WriteSeed(folder, "missing-file", "3\nCustomAssetBundle-fuzz\nCustomAssetBundle-gone\n", current);
    return 0;
}
