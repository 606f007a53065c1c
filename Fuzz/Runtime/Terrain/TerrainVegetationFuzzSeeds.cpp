// Writes the terrain vegetation fuzzer's seed inputs: terrains the data writer builds from
// height formulas with detail prototypes of all three render modes, densities painted in
// stripes and blocks through the detail database's own calls, tree prototypes and trees,
// in both byte orders, for both readers and with the awake, lightmap, playing, quality,
// light and tree-crowd choices. Run by hand: TerrainVegetationFuzzSeeds <corpus folder>.

#include "Fuzz/Runtime/Terrain/TerrainSeedWriting.h"
#include "Fuzz/Runtime/Terrain/TerrainVegetationFuzzTarget.h"

#include <string>
#include <vector>

namespace
{
// A slope with a hill, 64 detail cells a side (8 patches), three detail prototypes and two
// tree prototypes with trees.
const char* const kMeadow = R"({
  "resolution": 33, "size": [64, 20, 64],
  "heights": [ { "plane": [0.5, -0.3, 0.1] }, { "hill": [0.2, 0.4, 0.6, 0.1] } ],
  "alphamapResolution": 16, "baseMapResolution": 16, "detailResolution": 64,
  "treePrototypes": [ { "bendFactor": 1 }, { "bendFactor": 0.5 } ],
  "trees": [ { "at": [0.3, 0.3], "widthScale": 1.2 }, { "at": [0.6, 0.7], "index": 1 },
             { "at": [0.8, 0.2], "index": 0, "heightScale": 2 }, { "at": [0.31, 0.3], "index": 1 } ],
  "detailPrototypes": [ { "renderMode": 0 }, { "renderMode": 1, "usePrototypeMesh": 1 },
                        { "renderMode": 2 } ] })";

// A small flat field, 16 detail cells a side (2 patches), one grass prototype, no trees.
const char* const kPatch = R"({
  "resolution": 17, "size": [16, 4, 16],
  "alphamapResolution": 16, "baseMapResolution": 16, "detailResolution": 16,
  "treePrototypes": [ {} ],
  "detailPrototypes": [ { "renderMode": 2 } ] })";

// Layer 0 in stripes along x, layer 1 in a block, layer 2 everywhere at 1.
void PaintDetails(DetailDatabase& details)
{
    const int resolution = details.GetResolution();
    const int layers = static_cast<int>(details.GetDetailPrototypes().size());
    std::vector<int> values(static_cast<std::size_t>(resolution * resolution));
    for (int layer = 0; layer < layers; ++layer)
    {
        for (int y = 0; y < resolution; ++y)
            for (int x = 0; x < resolution; ++x)
            {
                int value = 1;
                if (layer == 0)
                    value = (x / 4) % 2 == 0 ? 3 : 0;
                else if (layer == 1)
                    value = x >= resolution / 4 && x < resolution / 2 && y < resolution / 2 ? 2 : 0;
                values[static_cast<std::size_t>(y * resolution + x)] = value;
            }
        details.SetLayers(0, 0, resolution, resolution, layer, values.data());
    }
}
} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    if (!SceneFuzzSeedFolder(argc, argv, folder))
        return 2;
    StartSceneFuzzEngine();

    const struct
    {
        const char* name;
        const char* description;
        TerrainVegetationFuzzInput header;
    } terrains[] = {
        {"meadow", kMeadow, {0, 1, 0.3f, 0.2f, 60.0f, 0.3f, 0.3f, 0.02f}},
        {"patch", kPatch, {0, -1, 0.5f, 0.5f, 8.0f, 1.2f, -0.1f, 0.5f}},
    };
    const struct
    {
        const char* name;
        std::uint8_t flags;
    } choices[] = {{"fast-little", 0},
                   {"fast-big", kVegetationFuzzBigEndian},
                   {"safe-little-lightmap", kVegetationFuzzSafeReader | kVegetationFuzzLightmap},
                   {"safe-big", kVegetationFuzzSafeReader | kVegetationFuzzBigEndian},
                   {"threaded-soft", kVegetationFuzzLoadingThread | kVegetationFuzzSoftVegetation},
                   {"not-playing", kVegetationFuzzNotPlaying},
                   {"sun-crowd", kVegetationFuzzSunLight | kVegetationFuzzTreeCrowd}};
    const bool ok = WriteTerrainSeeds(
        folder, terrains, choices, [](TerrainData& terrain) { PaintDetails(terrain.GetDetailDatabase()); },
        [](const auto& described, const auto& choice, const StoredTerrainSeedBytes& stored) {
            TerrainVegetationFuzzInput header = described.header;
            header.flags = choice.flags;
            const std::vector<std::uint8_t>& bytes = stored.InOrder((choice.flags & kVegetationFuzzBigEndian) != 0);
            std::vector<std::uint8_t> input(kVegetationFuzzHeaderSize);
            AppendTerrainVegetationFuzzHeader(input.data(), header);
            input.insert(input.end(), bytes.begin(), bytes.end());
            return input;
        });
    return ok ? 0 : 1;
}
