// Writes the seed files of the serialized-file fuzzer: objects of the fuzzed class in a
// few format versions, byte orders and with and without type trees, each behind the
// fuzzer's flags byte; two with their object table out of order and a path ID stored
// twice; and one per integer type name with every integer field stored under it.
// Usage: SerializedFileFuzzSeeds <corpus folder>
#include "Fuzz/Runtime/Serialize/SerializedFileFuzzTarget.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tools/DataWriter/SerializedFileImage.h"
#include "Tools/DataWriter/SerializedFileWriter.h"
#include "Tools/fuzz/IntegerTypeNameSeeds.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
void Fill(FuzzTarget& data, int seed)
{
    data.flag = true;
    data.count = seed;
    data.text = "seed " + std::to_string(seed);
    data.floats = {1.5f, -2.0f};
    data.strings = {"a", "bcd"};
    data.elements.resize(2);
    data.elements[0].name = "first";
    data.elements[0].values = {1, 2, 3};
    data.table = {{1, "one"}, {2, "two"}};
    data.ids = {4, 5};
    data.bits = {true, false, true};
    data.color32 = ColorRGBA32{1, 2, 3, 4};
    data.blob = {9, 8, 7, 6, 5};
    data.renamed = 11;
}

bool WriteSeedFile(const Bytes& file, std::uint8_t flags, const std::string& path)
{
    Bytes input(1, flags);
    input.insert(input.end(), static_cast<std::size_t>(flags & kFuzzHeaderOffsetMask) * 4, 0xAB);
    input.insert(input.end(), file.begin(), file.end());
    if (WriteBytesToFile(input, path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
}

// Both fuzzed classes with every integer field stored under one integer type name, in a
// file whose trees say so: the second class always takes the converting reader.
bool WriteIntegerSeed(const IntegerTypeName& integer, const std::string& folder)
{
    FuzzedObject plain(&GetDefaultAllocator(), ObjectCreationMode::Unregistered);
    FuzzedScriptObject script(&GetDefaultAllocator(), ObjectCreationMode::Unregistered);
    Fill(plain.m_Data, 7);
    Fill(script.m_Data, 8);
    SerializedFileWriter writer;
    std::int32_t pathID = 1;
    for (FuzzedObject* object : {&plain, static_cast<FuzzedObject*>(&script)})
    {
        TypeTree tree;
        BuildTypeTree(*object, tree, kSerializeGameRelease);
        Bytes native;
        WriteObjectToBuffer(*object, native, kReadWriteFromSerializedFile);
        std::string error;
        if (!StoreIntegersAs(integer, tree, native, error))
        {
            std::fprintf(stderr, "%s: %s\n", integer.name, error.c_str());
            return false;
        }
        writer.AddObjectData(pathID++, object->GetClassID(), tree, native);
    }
    SerializedFileImage image;
    std::string error;
    if (!writer.BuildImage(image, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return WriteSeedFile(LayOutSerializedFile(image), 0, folder + "/seed-integers-as-" + IntegerSeedName(integer));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: SerializedFileFuzzSeeds <corpus folder>\n");
        return 2;
    }
    RegisterFuzzedClasses();
    struct Seed
    {
        int version;
        bool bigEndian;
        bool typeTrees;
        std::uint8_t flags;
    };
    const Seed seeds[] = {{6, false, true, 0},  {6, true, true, 1},  {5, false, false, 8},
                          {4, true, true, 4},   {3, false, true, 2}, {3, true, false, 0},
                          {2, false, true, 0},  {0, true, true, 0}};
    for (const Seed& seed : seeds)
    {
        FuzzedObject plain(&GetDefaultAllocator(), ObjectCreationMode::Unregistered);
        FuzzedScriptObject script(&GetDefaultAllocator(), ObjectCreationMode::Unregistered);
        Fill(plain.m_Data, seed.version);
        Fill(script.m_Data, seed.version + 100);
        SerializedFileWriter writer({seed.version, seed.bigEndian, seed.typeTrees});
        writer.AddObject(plain, 1);
        writer.AddObject(script, 2);
        ExternalReference shared;
        shared.pathName = "sharedassets0.assets";
        shared.secondPath = "library";
        writer.AddExternalReference(shared);
        writer.SetUserText("seed");
        SerializedFileImage image;
        std::string error;
        if (!writer.BuildImage(image, error))
        {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        // Two seeds keep the table out of order, with the first path ID stored again.
        const bool scrambled = seed.version == 5 || seed.version == 4;
        if (scrambled)
        {
            std::reverse(image.objects.begin(), image.objects.end());
            image.objects.push_back(image.objects.front());
            image.objects.back().pathID = 1;
        }
        const std::string path = std::string(argv[1]) + "/seed-v" + std::to_string(seed.version) +
                                 (seed.bigEndian ? "-big" : "-little") + (seed.typeTrees ? "-trees" : "-notrees") +
                                 (scrambled ? "-scrambled-table" : "");
        if (!WriteSeedFile(LayOutSerializedFile(image), seed.flags, path))
            return 1;
    }
    for (const IntegerTypeName& integer : kIntegerTypeNames)
    {
        if (!WriteIntegerSeed(integer, argv[1]))
            return 1;
    }
    return 0;
}
