#pragma once
// The input of the terrain vegetation fuzzer: a flags byte, a prototype byte (a signed
// index: the tree added and the prototype removed), six native floats (the camera's
// normalized x and z over the terrain, the detail distance, the added tree's normalized x
// and z, the removal radius), then the terrain data's stored bytes up to the end, read in
// the byte order and through the reader the flags choose.

#include <cstddef>
#include <cstdint>
#include <cstring>

enum TerrainVegetationFuzzFlags : std::uint8_t
{
    kVegetationFuzzBigEndian = 0x1,
    // Read through the converting reader with the class's own tree instead of the fast one.
    kVegetationFuzzSafeReader = 0x2,
    // Awake the terrain data as a threaded load does: prepared on the loading thread first.
    kVegetationFuzzLoadingThread = 0x4,
    // Patch meshes and detail renders with the lightmap colours.
    kVegetationFuzzLightmap = 0x8,
    // The world is not playing: the grass does not wave.
    kVegetationFuzzNotPlaying = 0x10,
    // Soft vegetation in the quality settings.
    kVegetationFuzzSoftVegetation = 0x20,
    // The trees are drawn lit by a directional light (given twice, with a null between).
    kVegetationFuzzSunLight = 0x40,
    // A thousand and one trees are added at the added tree's spot, one leaf's overflow.
    kVegetationFuzzTreeCrowd = 0x80,
};

struct TerrainVegetationFuzzInput
{
    std::uint8_t flags = 0;
    std::int8_t prototype = 0;
    float cameraX = 0.5f;
    float cameraZ = 0.5f;
    float detailDistance = 80.0f;
    float treeX = 0.5f;
    float treeZ = 0.5f;
    float radius = 0.1f;
    const std::uint8_t* terrain = nullptr;
    std::size_t terrainSize = 0;
};

constexpr std::size_t kVegetationFuzzHeaderSize = 2 + 6 * sizeof(float);

// Splits the input; false when it is shorter than its header.
inline bool SplitTerrainVegetationFuzzInput(const std::uint8_t* data, std::size_t size, TerrainVegetationFuzzInput& input)
{
    if (size < kVegetationFuzzHeaderSize)
        return false;
    input.flags = data[0];
    input.prototype = static_cast<std::int8_t>(data[1]);
    float values[6];
    std::memcpy(values, data + 2, sizeof(values));
    input.cameraX = values[0];
    input.cameraZ = values[1];
    input.detailDistance = values[2];
    input.treeX = values[3];
    input.treeZ = values[4];
    input.radius = values[5];
    input.terrain = data + kVegetationFuzzHeaderSize;
    input.terrainSize = size - kVegetationFuzzHeaderSize;
    return true;
}

// The header of an input, for the seed program.
inline void AppendTerrainVegetationFuzzHeader(std::uint8_t* out, const TerrainVegetationFuzzInput& input)
{
    out[0] = input.flags;
    out[1] = static_cast<std::uint8_t>(input.prototype);
    const float values[6] = {input.cameraX, input.cameraZ, input.detailDistance, input.treeX, input.treeZ, input.radius};
    std::memcpy(out + 2, values, sizeof(values));
}
