#pragma once
// Fills a terrain's heightmap from a height formula, as the data writer does: the grid for
// the resolution, the size, and the formula's samples quantised by SetHeights.

#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tools/DataWriter/Terrain/HeightFormula.h"

#include <vector>

inline Heightmap& FillHeights(TerrainData& data, int resolution, const Vector3f& size, const HeightFormula& formula)
{
    Heightmap& heightmap = data.GetHeightmap();
    heightmap.SetResolution(resolution);
    heightmap.SetSize(size);
    const std::vector<float> heights = formula.Sample(heightmap.GetWidth());
    heightmap.SetHeights(0, 0, heightmap.GetWidth(), heightmap.GetLength(), heights.data(), false);
    return heightmap;
}
