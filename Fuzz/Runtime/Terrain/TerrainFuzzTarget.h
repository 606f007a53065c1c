#pragma once
// The input of the terrain fuzzer: a flags byte, the terrain data's stored bytes after their
// 32-bit little-endian length, the terrain's position (three native floats), then the
// terrain collider's stored fields without its game object reference. Both objects are
// read in the byte order and through the reader the flags choose.

#include <cstdint>
#include <cstring>

enum TerrainFuzzFlags : std::uint8_t
{
    kTerrainFuzzBigEndian = 0x1,
    // Read through the converting reader with the class's own tree instead of the fast one.
    kTerrainFuzzSafeReader = 0x2,
    // Awake the terrain data as a threaded load does: prepared on the loading thread first.
    kTerrainFuzzLoadingThread = 0x4,
    // The world is not playing: the collider makes no tree capsules.
    kTerrainFuzzNotPlaying = 0x8,
    // Destroy the terrain data before the collider's game object.
    kTerrainFuzzDataFirst = 0x10,
    // The collider's game object is a user of the terrain data and hears its changes.
    kTerrainFuzzUser = 0x20,
};

// The transfer flags the collider's fields are read and written with: those of a tree for
// binding fields, which leave out the game object reference.
constexpr int kTerrainFuzzColliderTransferFlags = 0x2;

// Splits the input; false when it is shorter than its header announces.
inline bool SplitTerrainFuzzInput(const std::uint8_t* data, std::size_t size, std::uint8_t& flags,
                                  const std::uint8_t*& terrain, std::size_t& terrainSize, float position[3],
                                  const std::uint8_t*& collider, std::size_t& colliderSize)
{
    if (size < 5)
        return false;
    flags = data[0];
    terrainSize = static_cast<std::size_t>(data[1]) | (static_cast<std::size_t>(data[2]) << 8) |
                  (static_cast<std::size_t>(data[3]) << 16) | (static_cast<std::size_t>(data[4]) << 24);
    if (size - 5 < terrainSize || size - 5 - terrainSize < 3 * sizeof(float))
        return false;
    terrain = data + 5;
    std::memcpy(position, terrain + terrainSize, 3 * sizeof(float));
    collider = terrain + terrainSize + 3 * sizeof(float);
    colliderSize = size - 5 - terrainSize - 3 * sizeof(float);
    return true;
}
