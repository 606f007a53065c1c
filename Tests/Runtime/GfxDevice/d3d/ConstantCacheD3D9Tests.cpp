#include "Runtime/GfxDevice/d3d/ConstantCacheD3D9.h"

#include <gtest/gtest.h>

TEST(D3D9ConstantCache, UnchangedValuesAreNotUploadedAgain)
{
    D3D9VertexConstantCache cache;
    const float a[4] = {1, 2, 3, 4};
    const float b[4] = {1, 2, 3, 5};
    EXPECT_FALSE(cache.SetVector(10, a));
    EXPECT_TRUE(cache.SetVector(10, a));
    EXPECT_FALSE(cache.SetVector(10, b));
    EXPECT_TRUE(cache.SetVector(10, b));
    cache.InvalidateAll();
    EXPECT_FALSE(cache.SetVector(10, b));

    // Matrices invalidate their four registers.
    EXPECT_FALSE(cache.SetVector(12, a));
    EXPECT_FALSE(cache.Invalidate(9, 4));
    EXPECT_FALSE(cache.IsValid(10) || cache.IsValid(12));
    EXPECT_FALSE(cache.SetVector(12, a));
    // Ranges reaching past the end are clamped.
    EXPECT_FALSE(cache.Invalidate(254, 10));
}

TEST(D3D9ConstantCache, RegistersOutsideTheCache)
{
    D3D9VertexConstantCache vertex;
    D3D9PixelConstantCache pixel;
    const float a[4] = {0.5f, 0, 0, 1};
    // Beyond the cache: every set uploads.
    EXPECT_FALSE(vertex.SetVector(256, a));
    EXPECT_FALSE(vertex.SetVector(256, a));
    EXPECT_FALSE(pixel.SetVector(64, a));
    EXPECT_FALSE(pixel.SetVector(64, a));
    EXPECT_TRUE(pixel.SetVector(63, a) == false && pixel.SetVector(63, a));
    // Negative registers name nothing: nothing is stored or sent.
    EXPECT_TRUE(vertex.SetVector(-1, a));
    EXPECT_FALSE(vertex.IsValid(-1));
}
