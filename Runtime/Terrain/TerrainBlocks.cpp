/*
 * Decides whether a rectangle of samples fits a terrain grid and whether an array has the
 * rectangle's shape. The height, alphamap and detail tests find the size of their own grid and
 * hand it to one shared rectangle test.
 */
#include "Runtime/Terrain/TerrainBlocks.h"

#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/SplatDatabase.h"

bool TerrainBlockInside(const TerrainBlock& block, int columns, int rows)
{
    // The sums are made in 64 bits: x = 2147483647 with width 1 would overflow an int. An empty
    // block at x == columns still counts as inside.
    return block.x >= 0 && block.y >= 0 && block.width >= 0 && block.height >= 0 &&
           static_cast<std::int64_t>(block.x) + block.width <= columns &&
           static_cast<std::int64_t>(block.y) + block.height <= rows;
}

bool HeightBlockInside(const Heightmap& heightmap, const TerrainBlock& block)
{
    return TerrainBlockInside(block, heightmap.GetWidth(), heightmap.GetLength());
}

bool AlphamapBlockInside(const SplatDatabase& splats, const TerrainBlock& block)
{
    const int resolution = splats.GetAlphamapResolution();
    return TerrainBlockInside(block, resolution, resolution);
}

bool DetailBlockInside(const DetailDatabase& details, const TerrainBlock& block)
{
    // Multiplied in 64 bits and checked before it is narrowed to int.
    const std::int64_t resolution = static_cast<std::int64_t>(details.GetPatchCount()) * details.GetPatchSamples();
    if (details.GetPatchCount() <= 0 || resolution > 0x7fffffff)
        return false;
    return TerrainBlockInside(block, static_cast<int>(resolution), static_cast<int>(resolution));
}

bool BlockArrayShapeMatches(const TerrainBlock& block, std::span<const std::uintptr_t> lengths, int layers)
{
    // Negative layers ask for two lengths; 0 layers still ask for three, the last of them 0.
    const std::size_t rank = layers < 0 ? 2 : 3;
    if (lengths.size() != rank || block.width < 0 || block.height < 0)
        return false;
    return lengths[0] == static_cast<std::uintptr_t>(block.height) &&
           lengths[1] == static_cast<std::uintptr_t>(block.width) &&
           (layers < 0 || lengths[2] == static_cast<std::uintptr_t>(layers));
}
