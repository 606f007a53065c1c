// Writes the terrain fuzzer's seed inputs: terrains the data writer builds from height
// formulas (a slope with a hill, trees and detail prototypes; waves on a small grid with
// two splats) with a default terrain collider, in both byte orders, for both readers and
// with the awake and destruction choices. Run by hand: TerrainFuzzSeeds <corpus folder>.

#include "Fuzz/Runtime/Terrain/TerrainFuzzTarget.h"
#include "Fuzz/Runtime/Terrain/TerrainSeedWriting.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/Terrain/TerrainCollider.h"

#include <string>
#include <vector>

namespace
{
// Appends the value's four bytes as they lie in memory, so they follow the host's byte order
// whatever the seed's flags say.
void AppendFloat(std::vector<std::uint8_t>& input, float value)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    input.insert(input.end(), bytes, bytes + sizeof(float));
}

// Lays out one input: the flags byte, the terrain's length in four bytes, the terrain, three
// position floats, then the collider. The collider has no length of its own because it runs to the
// end of the input.
std::vector<std::uint8_t> Input(std::uint8_t flags, const std::vector<std::uint8_t>& terrain, const float position[3],
                                const std::vector<std::uint8_t>& collider)
{
    std::vector<std::uint8_t> input{flags};
    // The length goes lowest byte first, also in big-endian seeds: 300 bytes are stored as 44, 1,
    // 0, 0.
    for (int shift = 0; shift < 32; shift += 8)
        input.push_back(static_cast<std::uint8_t>(terrain.size() >> shift));
    input.insert(input.end(), terrain.begin(), terrain.end());
    for (int i = 0; i < 3; ++i)
        AppendFloat(input, position[i]);
    input.insert(input.end(), collider.begin(), collider.end());
    return input;
}

const char* const kSlope = R"({
  "resolution": 65, "size": [64, 20, 64],
  "heights": [ { "plane": [0.65, -0.6, 0] }, { "hill": [0.2, 0.15, 0.85, 0.08] } ],
  "alphamapResolution": 16, "baseMapResolution": 16, "detailResolution": 32,
  "splats": [ { "tileSize": [8, 8] } ],
  "treePrototypes": [ {}, {} ],
  "trees": [ { "at": [0.32, 0.3], "widthScale": 1.2 }, { "at": [0.6, 0.7], "index": 1 },
             { "at": [0.8, 0.2], "index": 0, "heightScale": 2 } ],
  "detailPrototypes": [ { "renderMode": 1 }, { "renderMode": 2 } ] })";

// 33 samples a side make 32 cells, so a size of 32 by 48 gives cells of 1 by 1.5, where kSlope's
// are square.
const char* const kWaves = R"({
  "resolution": 33, "size": [32, 8, 48],
  "heights": [ { "plane": [0.4, 0, 0] }, { "sineX": [0.2, 1, 0] }, { "sineZ": [0.15, 2, 0.25] } ],
  "alphamapResolution": 16, "baseMapResolution": 16,
  "splats": [ {}, { "tileSize": [4, 6] } ] })";
} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    // Exit code 2 means the arguments gave no folder; the later 1 means that storing or writing
    // failed.
    if (!SceneFuzzSeedFolder(argc, argv, folder))
        return 2;
    StartSceneFuzzEngine(&RegisterBulletPhysicsKit);

    // One collider serves all the seeds: it is stored once here, and each seed takes the bytes in
    // the order it needs.
    auto* collider = MakeSceneFuzzObject<TerrainCollider>();
    StoredTerrainSeedBytes colliderBytes;
    if (!StoreTerrainSeedBytes(*collider, kTerrainFuzzColliderTransferFlags, colliderBytes))
        return 1;

    const struct
    {
        const char* name;
        const char* description;
        float position[3];
    } terrains[] = {{"slope", kSlope, {-20.0f, -3.0f, -30.0f}}, {"waves", kWaves, {5.0f, 1.0f, -7.0f}}};
    // The flags become the seed's first byte and also decide how its objects are stored. Two
    // terrains and seven choices give 14 pairs.
    const struct
    {
        const char* name;
        std::uint8_t flags;
    } choices[] = {{"fast-little", 0},
                   {"fast-big", kTerrainFuzzBigEndian},
                   {"safe-little", kTerrainFuzzSafeReader},
                   {"safe-big", kTerrainFuzzSafeReader | kTerrainFuzzBigEndian},
                   {"threaded-user", kTerrainFuzzLoadingThread | kTerrainFuzzUser},
                   {"data-first", kTerrainFuzzDataFirst},
                   {"not-playing-user-data-first", kTerrainFuzzNotPlaying | kTerrainFuzzUser | kTerrainFuzzDataFirst}};
    // The first callback leaves the terrain as built; the second turns a terrain's stored bytes
    // into a whole input.
    const bool ok = WriteTerrainSeeds(
        folder, terrains, choices, [](TerrainData&) {},
        [&](const auto& described, const auto& choice, const StoredTerrainSeedBytes& terrainBytes) {
            // The bit that announces the byte order also picks the stored bytes, for terrain and
            // collider alike, so the flag and the data cannot disagree.
            const bool big = (choice.flags & kTerrainFuzzBigEndian) != 0;
            return Input(choice.flags, terrainBytes.InOrder(big), described.position, colliderBytes.InOrder(big));
        });
    return ok ? 0 : 1;
}
