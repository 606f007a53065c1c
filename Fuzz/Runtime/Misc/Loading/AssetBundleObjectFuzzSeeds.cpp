// Writes the seed files of the bundle-object fuzzer: a flags byte, the bundle's byte count,
// a bundle directory as the data writer encodes it (current layout, or the first layout for
// the first layout's tree), then a preload list, for each way the fuzzer stores them.
// Usage: AssetBundleObjectFuzzSeeds <corpus folder>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Misc/Loading/AssetBundle.h"
#include "Runtime/Misc/Loading/PreloadData.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/StoredValueJson.h"

#include <cstdio>
#include <string>

namespace
{
typedef nlohmann::ordered_json Json;

Json Pointer(int pathID)
{
    return Json{{"m_FileID", 0}, {"m_PathID", pathID}};
}

Json Info(int index, int size, int pathID)
{
    return Json{{"preloadIndex", index}, {"preloadSize", size}, {"asset", Pointer(pathID)}};
}

Bytes Encode(const TypeTree& tree, const Json& values)
{
    Bytes native;
    std::string error;
    if (!EncodeStoredValues(tree, values, native, error))
        std::fprintf(stderr, "%s\n", error.c_str());
    return native;
}

// The bundle in the current layout: the crate with its lid, the barrel, and an entry whose
// range reaches past the table.
Bytes CurrentBundle()
{
    TypeTree tree;
    Json values;
    std::string error;
    DefaultsOfClass(AssetBundle::kClassID, tree, values, error);
    values["m_Name"] = "fuzz";
    values["m_PreloadTable"]["Array"] = Json::array({Pointer(2), Pointer(3), Pointer(4)});
    values["m_Container"]["Array"] =
        Json::array({Json{{"first", "barrel"}, {"second", Info(2, 1, 4)}},
                     Json{{"first", "crate"}, {"second", Info(0, 2, 2)}},
                     Json{{"first", "stone"}, {"second", Info(3, 4, 5)}}});
    values["m_MainAsset"] = Info(0, 2, 2);
    return Encode(tree, values);
}

Bytes FirstLayoutBundle()
{
    AssetBundleFirstLayout layout;
    TypeTree tree;
    BuildTypeTreeOfValue(layout, tree);
    const Json values{{"m_Name", "fuzz"},
                      {"m_Container", {{"Array", Json::array({Json{{"first", "crate"}, {"second", Pointer(2)}},
                                                              Json{{"first", "lid"}, {"second", Pointer(3)}}})}}},
                      {"m_MainAsset", Pointer(2)}};
    return Encode(tree, values);
}

Bytes PreloadList()
{
    TypeTree tree;
    Json values;
    std::string error;
    DefaultsOfClass(PreloadData::kClassID, tree, values, error);
    values["m_Assets"]["Array"] = Json::array({Pointer(2), Pointer(3), Pointer(5), Pointer(1)});
    return Encode(tree, values);
}

void WriteSeed(const std::string& folder, const char* name, int flags, const Bytes& bundle, const Bytes& preload)
{
    const std::string path = folder + "/" + name;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return;
    std::fputc(flags, out);
    std::fputc(int(bundle.size() & 0xff), out);
    std::fputc(int((bundle.size() >> 8) & 0xff), out);
    std::fwrite(bundle.data(), 1, bundle.size(), out);
    std::fwrite(preload.data(), 1, preload.size(), out);
    std::fclose(out);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "Usage: AssetBundleObjectFuzzSeeds <corpus folder>\n");
        return 1;
    }
    RegisterAllClasses();
    const std::string folder = argv[1];
    const Bytes current = CurrentBundle();
    const Bytes preload = PreloadList();
    WriteSeed(folder, "without-trees", 0, current, preload);
    WriteSeed(folder, "with-trees", 2, current, preload);
    WriteSeed(folder, "big-endian", 1 | 2, current, preload);
    WriteSeed(folder, "big-endian-without-trees-unload-all", 1 | 8, current, preload);
    WriteSeed(folder, "unload-all", 2 | 8, current, preload);
    WriteSeed(folder, "first-layout", 2 | 4, FirstLayoutBundle(), preload);
    WriteSeed(folder, "first-layout-big-endian", 1 | 2 | 4 | 8, FirstLayoutBundle(), preload);
    return 0;
}
