#pragma once
// What the seed programs of the fuzz targets that read one stored object of several classes
// share: each seed is a flag byte (the class's index in the target's class list, the
// reader, the byte order) followed by the object's stored bytes; every object is written
// for both readers in both byte orders.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/DataWriter/SerializedFileImage.h"
#include "Tools/DataWriter/StoredByteLayout.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The flags a target reads from a seed's first byte.
struct StoredObjectSeedFlags
{
    const int* classes;
    int classCount;
    std::uint8_t safeReader;
    std::uint8_t bigEndian;
};

// The class's index in the list; 0 for a class not in it.
inline std::uint8_t StoredObjectSeedClassIndex(const StoredObjectSeedFlags& flags, int classID)
{
    for (int i = 0; i < flags.classCount; ++i)
        if (flags.classes[i] == classID)
            return static_cast<std::uint8_t>(i);
    return 0;
}

inline bool WriteStoredObjectSeed(const std::string& path, std::uint8_t flags, const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> seed{flags};
    seed.insert(seed.end(), data.begin(), data.end());
    return WriteBytesToFile(seed, path);
}

// Writes "<name>-fast-little", "-fast-big", "-safe-little" and "-safe-big" into the folder;
// false (the error printed with the name) when the object's bytes cannot be swapped or a
// file cannot be written.
inline bool WriteStoredObjectSeeds(const std::string& folder, const std::string& name, Object& object,
                                   const StoredObjectSeedFlags& flags)
{
    TypeTree tree;
    BuildTypeTree(object, tree, 0);
    std::vector<std::uint8_t> native;
    WriteObjectToBuffer(object, native);
    std::vector<std::uint8_t> swapped;
    std::string error;
    if (!SwapStoredByteOrder(tree, native, swapped, error))
    {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
        return false;
    }
    const std::uint8_t index = StoredObjectSeedClassIndex(flags, object.GetClassID());
    bool ok = true;
    for (std::uint8_t reader : {std::uint8_t(0), flags.safeReader})
    {
        const std::string suffix = reader != 0 ? "-safe" : "-fast";
        ok &= WriteStoredObjectSeed(folder + "/" + name + suffix + "-little", index | reader, native);
        ok &= WriteStoredObjectSeed(folder + "/" + name + suffix + "-big", index | reader | flags.bigEndian, swapped);
    }
    return ok;
}
