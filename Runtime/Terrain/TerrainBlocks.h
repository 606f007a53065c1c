#pragma once
// The blocks scripts read and write: a rectangle of height samples, alphamap texels or
// detail cells, and the rectangular array that carries its values. A block is taken only
// when it lies inside its grid and its array has the block's shape, so no native block
// operation reads or writes past the grid or the array.

#include <cstdint>
#include <span>

class DetailDatabase;
class Heightmap;
class SplatDatabase;

struct TerrainBlock
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Inside [0, columns) x [0, rows) with sizes of at least 0.
bool TerrainBlockInside(const TerrainBlock& block, int columns, int rows);
bool HeightBlockInside(const Heightmap& heightmap, const TerrainBlock& block);
bool AlphamapBlockInside(const SplatDatabase& splats, const TerrainBlock& block);
bool DetailBlockInside(const DetailDatabase& details, const TerrainBlock& block);

// An array's lengths, outermost first, are (height, width), or (height, width, layers) when
// layers are given.
bool BlockArrayShapeMatches(const TerrainBlock& block, std::span<const std::uintptr_t> lengths, int layers = -1);
