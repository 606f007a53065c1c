// The heightmap: grid sizes, the patch array, quantised heights, patch errors and ranges
// against a brute-force evaluation, delayed recomputation, heights on the triangulated
// surface, normals, and blocks outside the grid.

#include "Runtime/Terrain/Heightmap.h"
#include "Tests/Runtime/Terrain/FormulaHeights.h"
#include "Tests/Runtime/Terrain/TerrainTestFixture.h"
#include "Tools/DataWriter/Terrain/HeightFormula.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace
{
// Compares the heightmap's samples, patch errors, height ranges, interpolated heights and normals
// with values worked out here in double precision. Most tests describe a surface as a
// HeightFormula, store it through MakeHeightmap and ask Expected for the height a sample should
// then have, after the same quantising as the stored one. Raw samples are read with x as the major
// index, x * size + y, and patches by the index GetPatchIndex gives. The edit tests also read the
// change log and the error list, which the code under test fills as a side effect, so their
// contents depend on the calls made before.
typedef TerrainTest HeightmapTest;

// The hill and the sine bend the surface. With the plane alone a coarse patch would follow the
// samples almost exactly, and the error comparison would have next to nothing to measure.
HeightFormula Hill()
{
    HeightFormula formula;
    formula.terms = {{HeightTerm::kPlane, 0.1f, 0.2f, 0.0f, 1.0f},
                     {HeightTerm::kHill, 0.6f, 0.4f, 0.6f, 0.25f},
                     {HeightTerm::kSineZ, 0.05f, 3.0f, 0.1f, 1.0f}};
    return formula;
}

Heightmap& MakeHeightmap(TerrainData& data, int resolution, const Vector3f& size, const HeightFormula& formula)
{
    return FillHeights(data, resolution, size, formula);
}

// World height of sample (x, y) from the formula, quantised, with clamped indices.
double Expected(const HeightFormula& formula, int size, double height, int x, int y)
{
    x = std::clamp(x, 0, size - 1);
    y = std::clamp(y, 0, size - 1);
    // A grid of size samples has size - 1 intervals, so the last sample falls on 1: with 33
    // samples the step is 1/32 and sample 32 is evaluated at 1.0.
    const float step = 1.0f / static_cast<float>(size - 1);
    // A raw value of 32766 stands for the full height, so raw 16383 under a height of 10 gives 5.
    return QuantiseHeight(formula.Evaluate(x * step, y * step)) * height / 32766.0;
}

TEST_F(HeightmapTest, AdjustedSizesAndLevels)
{
    struct Case
    {
        int resolution, size;
    };
    // Sizes are a power of two plus one, and never below 33 here, even for zero or negative
    // requests. The switch from 513 to 1025 comes between 560 and 561, well before the midpoint of
    // 769.
    for (Case c : {Case{0, 33}, Case{33, 33}, Case{257, 257}, Case{513, 513}, Case{514, 513}, Case{560, 513},
                   Case{561, 1025}, Case{600, 1025}, Case{-5, 33}})
        EXPECT_EQ(Heightmap::GetAdjustedSize(c.resolution), c.size) << c.resolution;

    TerrainData* data = MakeTerrainData();
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(257);
    // GetLevels is the index of the coarsest level, not the number of levels: 256 cells make 16
    // patches of 16 cells per side, and 16 = 2^4, so levels 0 to 4 exist.
    EXPECT_EQ(heightmap.GetLevels(), 4);
    EXPECT_EQ(heightmap.GetWidth(), 257);
    EXPECT_EQ(heightmap.GetRawHeights().size(), 257u * 257u);
}

TEST_F(HeightmapTest, PatchesShareOneArrayFinestLevelFirst)
{
    TerrainData* data = MakeTerrainData();
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(33);
    // 33 samples give 2 x 2 patches at level 0 and one at level 1, 5 in all. Patch (1, 1) is then
    // 1 * 2 + 1 = 3, and the coarse patch follows at 4.
    EXPECT_EQ(heightmap.GetTotalPatchCount(), 5);
    EXPECT_EQ(heightmap.GetPatchIndex(1, 1, 0), 3);
    EXPECT_EQ(heightmap.GetPatchIndex(0, 0, 1), 4);
    EXPECT_EQ(heightmap.GetPrecomputedErrors().size(), 5u);
    // Each patch has two entries here, its minimum and then its maximum, against one entry in the
    // error array.
    EXPECT_EQ(heightmap.GetMinMaxPatchHeights().size(), 10u);
    heightmap.SetResolution(513);
    // 32 x 32 + 16 x 16 + 8 x 8 + 4 x 4 + 2 x 2 + 1 = 1365. Level 1 starts after the 1024 finest
    // patches and has rows of 16.
    EXPECT_EQ(heightmap.GetTotalPatchCount(), 1365);
    EXPECT_EQ(heightmap.GetPatchIndex(3, 2, 1), 1024 + 2 * 16 + 3);
}

TEST_F(HeightmapTest, HeightsAreQuantisedToSamples)
{
    TerrainData* data = MakeTerrainData();
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(33);
    heightmap.SetSize(Vector3f(32.0f, 10.0f, 32.0f));
    // The inputs cover full scale, below zero, the middle, above one, NaN and a rounding case. The
    // last one is 0.75 of a raw step and must become 1, which truncation would turn into 0.
    const float input[] = {1.0f, -0.2f, 0.5f, 2.0f, std::nanf(""), 0.25f / 32766.0f * 3.0f};
    ASSERT_TRUE(heightmap.SetHeights(0, 0, 6, 1, input, false));
    const std::vector<std::int16_t>& raw = heightmap.GetRawHeights();
    const int expected[] = {32766, 0, 16383, 32766, 0, 1};
    // The six samples run along x, and neighbours in x lie a whole column of 33 entries apart in
    // the raw array.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(raw[i * 33], expected[i]) << i;
    float read[3];
    ASSERT_TRUE(heightmap.GetHeights(0, 0, 3, 1, read));
    // The comparison is exact, so the expected value multiplies by the reciprocal; dividing 16383
    // by 32766 may round differently for other samples.
    EXPECT_EQ(read[2], 16383.0f * (1.0f / 32766.0f));
    EXPECT_FLOAT_EQ(heightmap.GetHeight(2, 0), 5.0f);
    // Block rows run along y: the second row of a 2 x 2 block is y + 1.
    const float block[] = {0.1f, 0.2f, 0.3f, 0.4f};
    // The block is stored the other way round from the raw array: its second value belongs to x =
    // 11 and lands 33 entries on, while its third belongs to y = 21 and lands in the next entry.
    ASSERT_TRUE(heightmap.SetHeights(10, 20, 2, 2, block, false));
    EXPECT_EQ(raw[10 * 33 + 20], QuantiseHeight(0.1f));
    EXPECT_EQ(raw[11 * 33 + 20], QuantiseHeight(0.2f));
    EXPECT_EQ(raw[10 * 33 + 21], QuantiseHeight(0.3f));
}

TEST_F(HeightmapTest, ErrorsAndRangesMatchABruteForceEvaluation)
{
    const HeightFormula formula = Hill();
    const Vector3f size(200.0f, 40.0f, 100.0f);
    TerrainData* data = MakeTerrainData();
    const Heightmap& heightmap = MakeHeightmap(*data, 129, size, formula);
    const int levels = heightmap.GetLevels();
    // 128 cells make 8 patches per side, so level 3 is the single patch over the whole terrain.
    // The loops below rely on this when they derive the patch count per level.
    ASSERT_EQ(levels, 3);
    for (int level = 0; level <= levels; ++level)
    {
        // Distance in samples between neighbouring vertices of a patch at this level; each patch
        // has 17 x 17 vertices whatever the level, and shares its border vertices with its
        // neighbours.
        const int step = 1 << level;
        const int count = 1 << (levels - level);
        for (int py = 0; py < count; ++py)
            for (int px = 0; px < count; ++px)
            {
                const int x0 = 16 * step * px, y0 = 16 * step * py;
                double low = 1e30, high = -1e30, error = 0.0;
                // The range covers only the vertices this level draws, not each sample under the
                // patch: at level 3 that is every eighth sample, so a peak between them doesn't
                // count.
                for (int i = 0; i <= 16; ++i)
                    for (int j = 0; j <= 16; ++j)
                    {
                        const double h = Expected(formula, 129, size.y, x0 + i * step, y0 + j * step);
                        low = std::min(low, h);
                        high = std::max(high, h);
                    }
                // Walks all full-resolution samples under the patch. At level 0 each sample is
                // itself a vertex, so the loop is skipped and the expected error stays 0.
                for (int l = 0; l <= 16 * step && level > 0; ++l)
                    for (int k = 0; k <= 16 * step; ++k)
                    {
                        const double u = static_cast<double>(l) / step, v = static_cast<double>(k) / step;
                        // On the far border u is 16, so the cell is held at 15 and the fraction
                        // becomes 1. With step 2, l = 32 gives i = 15 and fu = 1, which reads
                        // vertex 16 and not 17.
                        const int i = std::min(static_cast<int>(u), 15), j = std::min(static_cast<int>(v), 15);
                        const double fu = u - i, fv = v - j;
                        auto coarse = [&](int a, int b) { return Expected(formula, 129, size.y, x0 + a * step, y0 + b * step); };
                        // The coarse surface is bilinear over the four corners of a cell here,
                        // unlike GetInterpolatedHeight, which is tested below against two
                        // triangles per cell.
                        const double surface = (1 - fv) * ((1 - fu) * coarse(i, j) + fu * coarse(i + 1, j)) +
                                               fv * ((1 - fu) * coarse(i, j + 1) + fu * coarse(i + 1, j + 1));
                        error = std::max(error, std::fabs(surface - Expected(formula, 129, size.y, x0 + l, y0 + k)));
                    }
                const int index = heightmap.GetPatchIndex(px, py, level);
                EXPECT_NEAR(heightmap.GetMaximumHeightError(px, py, level), error, 1e-4 * size.y) << index;
                // Ranges are kept as fractions of the terrain height, whereas the error and the
                // bounds are in world units, hence the division by size.y here only.
                EXPECT_NEAR(heightmap.GetMinMaxPatchHeights()[index * 2], low / size.y, 1e-6) << index;
                EXPECT_NEAR(heightmap.GetMinMaxPatchHeights()[index * 2 + 1], high / size.y, 1e-6) << index;
                const AABB bounds = heightmap.GetBounds(px, py, level);
                // Side of the patch in samples, turned into world units by size / 128. Patch 1 of
                // level 1 along x has its centre at 1.5 * 32 * 200 / 128 = 75.
                const float side = 16.0f * step;
                EXPECT_NEAR(bounds.m_Center.x, (px + 0.5f) * side * size.x / 128, 1e-3) << index;
                EXPECT_NEAR(bounds.m_Center.z, (py + 0.5f) * side * size.z / 128, 1e-3) << index;
                EXPECT_NEAR(bounds.m_Center.y - bounds.m_Extent.y, low, 1e-3) << index;
                EXPECT_NEAR(bounds.m_Center.y + bounds.m_Extent.y, high, 1e-3) << index;
            }
    }
    // Makes sure the comparisons above had a real error to match and were not merely zeros
    // agreeing with zeros.
    EXPECT_GT(heightmap.GetMaximumHeightError(0, 0, levels), 0.1f);
}

TEST_F(HeightmapTest, DelayedEditsListExactlyTheReachedPatchesOnce)
{
    const HeightFormula formula = Hill();
    TerrainData* delayedData = MakeTerrainData();
    TerrainData* immediateData = MakeTerrainData();
    // Two equal heightmaps get the same edit, one delayed and one at once, so that the immediate
    // one shows what the delayed one must arrive at.
    Heightmap& delayed = MakeHeightmap(*delayedData, 65, Vector3f(64.0f, 30.0f, 64.0f), formula);
    Heightmap& immediate = MakeHeightmap(*immediateData, 65, Vector3f(64.0f, 30.0f, 64.0f), formula);
    const std::vector<float> before = delayed.GetPrecomputedErrors();
    GameObject* user = MakeUser("User");
    delayedData->AddUser(user);

    // Sample x = 17 lies in patch 1 of level 0, and patch 0 reaches one step past its own
    // last sample (16) to 17; y = 40 lies in row 2 only.
    const float value[] = {0.9f};
    ASSERT_TRUE(delayed.SetHeights(17, 40, 1, 1, value, true));
    ASSERT_TRUE(immediate.SetHeights(17, 40, 1, 1, value, false));
    // Only the delayed terrain has a user, so the immediate edit adds nothing and the log holds a
    // single entry.
    EXPECT_EQ(TerrainChangeRecorder::Log(), (std::vector<std::pair<int, int>>{{user->GetInstanceID(), 32}}));
    const std::vector<float>& errors = delayed.GetPrecomputedErrors();
    // 65 samples give 16, 4 and 1 patches. Level 0 holds (0, 2) and (1, 2) at 2 * 4 + 0 = 8 and 2
    // * 4 + 1 = 9, level 1 holds (0, 1) at 16 + 2 = 18, and the top patch is 20.
    const std::vector<int> reached = {8, 9, 18, 20};
    for (int index = 0; index < static_cast<int>(errors.size()); ++index)
    {
        // An infinite error marks a patch that waits for recomputation; the other patches must
        // keep their old error to the bit.
        const bool pending = std::find(reached.begin(), reached.end(), index) != reached.end();
        if (pending)
            EXPECT_TRUE(std::isinf(errors[index])) << index;
        else
            EXPECT_EQ(errors[index], before[index]) << index;
    }

    // The stale 99 shows that ComputeDelayedLod replaces the list and doesn't append to it.
    std::vector<int> recomputed = {99};
    delayed.ComputeDelayedLod(recomputed);
    EXPECT_EQ(recomputed, reached);
    EXPECT_EQ(delayed.GetPrecomputedErrors(), immediate.GetPrecomputedErrors());
    EXPECT_EQ(delayed.GetMinMaxPatchHeights(), immediate.GetMinMaxPatchHeights());
    // The first call left nothing pending, so a second one reports an empty list.
    delayed.ComputeDelayedLod(recomputed);
    EXPECT_TRUE(recomputed.empty());
    // Only the edit told the user; recomputing tells no one.
    EXPECT_EQ(TerrainChangeRecorder::Log().size(), 1u);
}

TEST_F(HeightmapTest, InterpolatedHeightsFollowTheTrianglesOfEachCell)
{
    const HeightFormula formula = Hill();
    const Vector3f size(64.0f, 25.0f, 32.0f);
    TerrainData* data = MakeTerrainData();
    const Heightmap& heightmap = MakeHeightmap(*data, 33, size, formula);
    auto h = [&](int x, int y) { return Expected(formula, 33, size.y, x, y); };
    // The first, an inner and the last cell; with 33 samples cell 31 is the last, and its far
    // corner is sample 32.
    for (int iz : {0, 7, 31})
        for (int ix : {0, 12, 31})
        {
            const float nx = ix / 32.0f, nz = iz / 32.0f;
            EXPECT_NEAR(heightmap.GetInterpolatedHeight(nx, nz), h(ix, iz), 1e-4) << ix << " " << iz;
            // Below the diagonal (tz < tx): the triangle (ix, iz), (ix + 1, iz), (ix + 1, iz + 1).
            const double tx = 0.7, tz = 0.2;
            // Walks the triangle's edges: tx along x from the first corner, then tz along z from
            // the second. The case above the diagonal goes along z first.
            const double below = h(ix, iz) + tx * (h(ix + 1, iz) - h(ix, iz)) + tz * (h(ix + 1, iz + 1) - h(ix + 1, iz));
            EXPECT_NEAR(heightmap.GetInterpolatedHeight((ix + 0.7f) / 32, (iz + 0.2f) / 32), below, 1e-3);
            // Above it: the triangle (ix, iz), (ix, iz + 1), (ix + 1, iz + 1).
            const double above = h(ix, iz) + 0.7 * (h(ix, iz + 1) - h(ix, iz)) + 0.2 * (h(ix + 1, iz + 1) - h(ix, iz + 1));
            EXPECT_NEAR(heightmap.GetInterpolatedHeight((ix + 0.2f) / 32, (iz + 0.7f) / 32), above, 1e-3);
        }

    // A slope along x only: a cell centre is the average of the cell's two edges.
    HeightFormula slope;
    slope.terms = {{HeightTerm::kPlane, 0.1f, 0.5f, 0.0f, 1.0f}};
    TerrainData* sloped = MakeTerrainData();
    const Heightmap& ramp = MakeHeightmap(*sloped, 33, size, slope);
    // The cell centre lies on the diagonal, where both triangles give the same height.
    EXPECT_NEAR(ramp.GetInterpolatedHeight(5.5f / 32, 9.5f / 32), (ramp.GetHeight(5, 9) + ramp.GetHeight(6, 9)) / 2, 1e-5);
    // Outside the terrain the edge samples continue.
    EXPECT_NEAR(ramp.GetInterpolatedHeight(1.5f, 0.5f), ramp.GetHeight(32, 16), 1e-5);
    // A NaN coordinate is read as 0 and so gives the corner sample.
    EXPECT_NEAR(ramp.GetInterpolatedHeight(std::nanf(""), 0.0f), ramp.GetHeight(0, 0), 1e-6);
}

TEST_F(HeightmapTest, HeightsOfAScaleNearTheFloatRangeStayOnTheSurface)
{
    // Samples times a height scale of FLT_MAX overflow float; the interpolated heights are
    // still the surface's, never NaN.
    TerrainData* data = MakeTerrainData();
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(33);
    heightmap.SetSize(Vector3f(32.0f, FLT_MAX, 32.0f));
    const std::vector<float> full(33 * 33, 1.0f);
    ASSERT_TRUE(heightmap.SetHeights(0, 0, 33, 33, full.data(), false));
    const float half = 0.5f;
    // One sample of raw 16383, exactly half of full scale, among samples of 32766, so only cells
    // that touch (1, 0) differ from 1.
    ASSERT_TRUE(heightmap.SetHeights(1, 0, 1, 1, &half, false));
    const struct
    {
        float x, z;
        double expected; // over FLT_MAX
    } cases[] = {
        {16.5f, 16.5f, 1.0},
        // Below the diagonal of cell (0, 0): 1 + 0.7 (0.5 - 1) + 0.2 (1 - 0.5).
        {0.7f, 0.2f, 0.75},
        // Above it, over the samples of 1 only.
        {0.2f, 0.7f, 1.0},
    };
    for (const auto& c : cases)
    {
        const float height = heightmap.GetInterpolatedHeight(c.x / 32.0f, c.z / 32.0f);
        // Dividing by FLT_MAX brings the result back to about 1. An infinite or NaN height stays
        // infinite or NaN and fails the comparison.
        EXPECT_NEAR(height / FLT_MAX, c.expected, 1e-5) << c.x << " " << c.z;
    }
}

TEST_F(HeightmapTest, NormalsUseTheSmoothedSlopeWithFiveUp)
{
    const Vector3f size(32.0f, 32.766f, 32.0f);
    // 1000 samples per step along x: a slope of a = 1000 * size.y / 32766 per unit.
    HeightFormula slope;
    slope.terms = {{HeightTerm::kPlane, 0.0f, 32000.0f / 32766.0f, 0.0f, 1.0f}};
    TerrainData* data = MakeTerrainData();
    const Heightmap& heightmap = MakeHeightmap(*data, 33, size, slope);
    ASSERT_EQ(heightmap.GetRawHeights()[5 * 33], 5000);
    // With size.y = 32.766 this is 1 world unit per sample, and the samples are 1 unit apart, so
    // the slope is 1.
    const float a = 1000.0f * size.y / 32766.0f;
    auto unit = [](float x, float y) { return NormalizeVector3(Vector3f(x, y, 0.0f)); };
    struct Case
    {
        float x;
        Vector3f normal;
    };
    // Inside the grid, 8a is a difference of 2a over two steps times the row weights 1 + 2 + 1. At
    // either edge the sample outside repeats the border one, which leaves one step and 4a.
    for (Case c : {Case{0.5f, unit(-8 * a, 5)}, Case{0.0f, unit(-4 * a, 5)}, Case{1.0f, unit(-4 * a, 5)}})
    {
        const Vector3f normal = heightmap.GetInterpolatedNormal(c.x, 0.5f);
        EXPECT_NEAR(normal.x, c.normal.x, 1e-5) << c.x;
        EXPECT_NEAR(normal.y, c.normal.y, 1e-5) << c.x;
        EXPECT_NEAR(normal.z, 0.0f, 1e-6) << c.x;
    }
    // Steepness is the angle between the normal and straight up, in degrees: atan2(8, 5) is about
    // 58.
    EXPECT_NEAR(heightmap.GetSteepness(0.5f, 0.5f), std::atan2(8 * a, 5.0f) * 57.2957795f, 1e-3);

    TerrainData* flatData = MakeTerrainData();
    HeightFormula flat;
    flat.terms = {{HeightTerm::kPlane, 0.3f, 0.0f, 0.0f, 1.0f}};
    const Heightmap& level = MakeHeightmap(*flatData, 33, size, flat);
    EXPECT_EQ(level.GetSteepness(0.3f, 0.6f), 0.0f);
    EXPECT_EQ(level.GetInterpolatedNormal(0.3f, 0.6f), Vector3f(0.0f, 1.0f, 0.0f));

    // Zero spacing: no slope to measure, a flat normal.
    TerrainData* thin = MakeTerrainData();
    const Heightmap& zero = MakeHeightmap(*thin, 33, Vector3f(0.0f, 10.0f, 0.0f), Hill());
    EXPECT_EQ(zero.GetInterpolatedNormal(0.4f, 0.4f), Vector3f(0.0f, 1.0f, 0.0f));
}

TEST_F(HeightmapTest, BlocksOutsideTheGridAreRefusedWithAnError)
{
    TerrainData* data = MakeTerrainData();
    Heightmap& heightmap = MakeHeightmap(*data, 33, Vector3f(32.0f, 10.0f, 32.0f), Hill());
    // A copy, since the getter's array is the one a wrongly accepted block would change.
    const std::vector<std::int16_t> before = heightmap.GetRawHeights();
    std::vector<float> values(64, 1.0f);
    struct Case
    {
        int x, y, width, height;
    };
    // In order: a negative start, 32 + 2 and 30 + 4 past the 33 samples, a negative width, and a
    // start whose sum with the width overflows int and could pass a plain end check as a negative
    // number.
    for (Case c : {Case{-1, 0, 2, 2}, Case{32, 0, 2, 1}, Case{0, 30, 1, 4}, Case{0, 0, -1, 1}, Case{2147483647, 0, 2, 1}})
    {
        Errors().clear();
        EXPECT_FALSE(heightmap.SetHeights(c.x, c.y, c.width, c.height, values.data(), false));
        EXPECT_FALSE(heightmap.GetHeights(c.x, c.y, c.width, c.height, values.data()));
        // One error from the write and one from the read.
        EXPECT_EQ(Errors().size(), 2u);
    }
    EXPECT_EQ(heightmap.GetRawHeights(), before);
    // 31 + 2 = 33 just fits, so the block reaches the last sample of the grid.
    EXPECT_TRUE(heightmap.SetHeights(31, 31, 2, 2, values.data(), false));
    EXPECT_EQ(heightmap.GetRawHeights()[32 * 33 + 32], 32766);
}
} // namespace
