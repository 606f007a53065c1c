#pragma once
// What the terrain fuzzers' seed programs share: objects stored in both byte orders, and the
// loop that builds each described terrain and writes one seed per choice of flags.

#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tools/DataWriter/StoredByteLayout.h"
#include "Tools/DataWriter/Terrain/TerrainDescription.h"
#include "Tools/fuzz/SceneFuzzRecords.h"
#include "Tools/fuzz/SceneFuzzSetUp.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// An object's stored fields in the machine's byte order and swapped.
struct StoredTerrainSeedBytes
{
    std::vector<std::uint8_t> native;
    std::vector<std::uint8_t> swapped;

    const std::vector<std::uint8_t>& InOrder(bool bigEndian) const { return bigEndian ? swapped : native; }
};

// Stores the object's fields with the transfer flags in both orders; false (with the reason
// on standard error) when the swap fails.
inline bool StoreTerrainSeedBytes(Object& object, int flags, StoredTerrainSeedBytes& stored)
{
    TypeTree tree;
    BuildTypeTree(object, tree, flags);
    stored.native = WriteSceneFuzzFields(object, flags);
    std::string error;
    if (!SwapStoredByteOrder(tree, stored.native, stored.swapped, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return true;
}

// For each of terrains (with .name and .description, a data writer description), builds the
// terrain data, lets prepare change it, stores it, and writes for each of choices (with
// .name) the seed "<folder>/<terrain>-<choice>" that makeSeed(terrain, choice, stored)
// gives. False when a terrain cannot be built or stored (at once) or a seed not written.
template <typename Terrains, typename Choices, typename Prepare, typename MakeSeed>
bool WriteTerrainSeeds(const std::string& folder, const Terrains& terrains, const Choices& choices, Prepare prepare,
                       MakeSeed makeSeed)
{
    bool ok = true;
    for (const auto& described : terrains)
    {
        auto* terrain = MakeSceneFuzzObject<TerrainData>();
        std::string error;
        if (!BuildTerrainFromDescription(nlohmann::ordered_json::parse(described.description), *terrain, error))
        {
            std::fprintf(stderr, "%s: %s\n", described.name, error.c_str());
            return false;
        }
        prepare(*terrain);
        StoredTerrainSeedBytes stored;
        if (!StoreTerrainSeedBytes(*terrain, 0, stored))
            return false;
        for (const auto& choice : choices)
            ok &= SaveSceneFuzzSeed(folder + "/" + described.name + "-" + choice.name,
                                    makeSeed(described, choice, stored));
    }
    return ok;
}
