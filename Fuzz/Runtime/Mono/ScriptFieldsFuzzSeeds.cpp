// Writes the seed files of the script field fuzzer: the fields of a filled and of a fresh
// object with their own tree in either byte order, and the fields of an older layout with
// its tree, which the reader matches against the current class by name; and the filled
// object once per integer type name with every integer field stored under it.
// Usage: ScriptFieldsFuzzSeeds <corpus folder>

#include "Fuzz/Runtime/Mono/ScriptFieldsFuzzTarget.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/VectorCache.h"
#include "Tools/DataWriter/StoredByteLayout.h"
#include "Tools/DataWriter/StoredTypeTreeWriter.h"
#include "Tools/fuzz/IntegerTypeNameSeeds.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
bool WriteSeed(const std::string& path, MonoObject* object, bool bigEndian,
               const IntegerTypeName* integers = nullptr)
{
    TypeTree tree;
    {
        TypeTreeBuilder builder(tree, 0);
        builder.BeginField("Base", "FuzzFields", nullptr, 0);
        TransferScriptFields(ScriptFieldsFuzzContext(object), builder);
        builder.EndField();
    }
    std::vector<std::uint8_t> native;
    {
        VectorCache cache(native);
        BinaryWrite writer;
        writer.GetCachedWriter().Init(cache, 0);
        TransferScriptFields(ScriptFieldsFuzzContext(object), writer);
        writer.GetCachedWriter().End();
    }
    std::string error;
    if (integers != nullptr && !StoreIntegersAs(*integers, tree, native, error))
    {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    std::vector<std::uint8_t> fields = native;
    if (bigEndian && !SwapStoredByteOrder(tree, native, fields, error))
    {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    std::vector<std::uint8_t> treeBytes;
    WriteStoredTypeTree(tree, treeBytes, 6, bigEndian);
    if (treeBytes.size() > 0xFFFF)
        return false;
    std::vector<std::uint8_t> seed = {static_cast<std::uint8_t>(bigEndian ? kScriptFieldsFuzzBigEndian : 0),
                                      static_cast<std::uint8_t>(treeBytes.size() & 0xFF),
                                      static_cast<std::uint8_t>(treeBytes.size() >> 8)};
    seed.insert(seed.end(), treeBytes.begin(), treeBytes.end());
    seed.insert(seed.end(), fields.begin(), fields.end());
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    return file.good();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    if (!StartScriptFieldsFuzzRuntime())
        return 1;
    const std::string folder = argv[1];
    MonoObject* filled = NewScriptFieldsFuzzObject("FuzzFields");
    CallScriptFieldsFuzzMethod(filled, "Fill");
    bool ok = WriteSeed(folder + "/filled-little", filled, false);
    ok = WriteSeed(folder + "/filled-big", filled, true) && ok;
    ok = WriteSeed(folder + "/fresh-little", NewScriptFieldsFuzzObject("FuzzFields"), false) && ok;
    ok = WriteSeed(folder + "/older-layout", NewScriptFieldsFuzzObject("FuzzFieldsOld"), false) && ok;
    // Half of them big-endian, so both byte orders meet every conversion.
    bool bigEndian = false;
    for (const IntegerTypeName& integer : kIntegerTypeNames)
    {
        ok = WriteSeed(folder + "/filled-integers-as-" + IntegerSeedName(integer), filled, bigEndian, &integer) && ok;
        bigEndian = !bigEndian;
    }
    return ok ? 0 : 1;
}
