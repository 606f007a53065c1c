// The terrain's gradient noise against Ken Perlin's reference improved noise, evaluated
// here in double precision in its full three-dimensional form at z = 0.

#include "Runtime/Terrain/PerlinNoise.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The reference permutation, as the reference implementation lists it.
constexpr int kReference[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114, 67,  29,  24,  72,
    243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// The curve 6t^5 - 15t^4 + 10t^3 runs from 0 to 1 with 0.5 at the middle. Its first and second
// derivatives are zero at both ends, so neighbouring cells join smoothly.
double Fade(double t)
{
    return t * t * t * (t * (t * 6 - 15) + 10);
}

double Lerp(double t, double a, double b)
{
    return a + t * (b - a);
}

// The low four bits of the hash pick two of the coordinates and their signs. Hash 5 takes u = x
// and v = z, negates u for bit 0 and keeps v, giving -x + z.
double Grad(int hash, double x, double y, double z)
{
    int h = hash & 15;
    double u = h < 8 ? x : y;
    double v = h < 4 ? y : h == 12 || h == 14 ? x : z;
    return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
}

// The reference improved noise (non-negative inputs), with its table of 512 entries.
double ReferenceNoise(double x, double y, double z)
{
    // The table is doubled so that lookups need no wrapping: a table value plus a cell index is at
    // most 510, and the neighbour beside it 511.
    int p[512];
    for (int i = 0; i < 256; ++i)
        p[i] = p[256 + i] = kReference[i];
    // Cells repeat every 256: x = 300.25 falls in cell 300 & 255 = 44, with a fraction of 0.25.
    int X = static_cast<int>(std::floor(x)) & 255, Y = static_cast<int>(std::floor(y)) & 255,
        Z = static_cast<int>(std::floor(z)) & 255;
    x -= std::floor(x);
    y -= std::floor(y);
    z -= std::floor(z);
    double u = Fade(x), v = Fade(y), w = Fade(z);
    // Chains the table through x, y and z to hash the cell's corners: A names are at X, B names at
    // X + 1, and the second letter does the same for Y.
    int A = p[X] + Y, AA = p[A] + Z, AB = p[A + 1] + Z, B = p[X + 1] + Y, BA = p[B] + Z, BB = p[B + 1] + Z;
    // At z = 0 the fade w is 0, so the outer blend returns its first half and the z + 1 corners
    // have no effect.
    return Lerp(w,
                Lerp(v, Lerp(u, Grad(p[AA], x, y, z), Grad(p[BA], x - 1, y, z)),
                     Lerp(u, Grad(p[AB], x, y - 1, z), Grad(p[BB], x - 1, y - 1, z))),
                Lerp(v, Lerp(u, Grad(p[AA + 1], x, y, z - 1), Grad(p[BA + 1], x - 1, y, z - 1)),
                     Lerp(u, Grad(p[AB + 1], x, y - 1, z - 1), Grad(p[BB + 1], x - 1, y - 1, z - 1))));
}

// Float evaluation of a polynomial of degree 5 in the fraction stays this close to the
// double-precision value for inputs below 1000.
constexpr double kTolerance = 2e-5;

TEST(PerlinNoiseTest, MatchesTheReferenceNoiseAcrossCells)
{
    // Points spread over many cells, past the 256-cell wrap and with fractions near 0 and 1.
    for (int i = 0; i < 400; ++i)
    {
        const float x = 0.37f * static_cast<float>(i) + 0.013f;
        const float y = 1.91f * static_cast<float>(i % 37) + 0.5f * static_cast<float>(i % 3);
        // The reference gets the same float values widened to double, so the rounding of the
        // inputs doesn't add to the difference.
        EXPECT_NEAR(PerlinNoise(x, y), ReferenceNoise(x, y, 0.0), kTolerance) << x << ", " << y;
    }
    // This point is past the wrap in both axes. 511 & 255 = 255, so its upper corners also cross
    // from entry 255 to 256; both fractions are exact in float.
    EXPECT_NEAR(PerlinNoise(300.25f, 511.75f), ReferenceNoise(300.25, 511.75, 0.0), kTolerance);
}

TEST(PerlinNoiseTest, IsMirroredAtBothAxesAndZeroAtWholeNumbers)
{
    const float kPoints[][2] = {{0.3f, 0.7f}, {2.5f, 11.25f}, {17.9f, 0.1f}, {123.456f, 78.9f}};
    for (const auto& point : kPoints)
    {
        const float value = PerlinNoise(point[0], point[1]);
        // Zero would make the mirror checks below pass without showing anything.
        EXPECT_NE(value, 0.0f) << point[0] << ", " << point[1];
        EXPECT_EQ(PerlinNoise(-point[0], point[1]), value);
        EXPECT_EQ(PerlinNoise(point[0], -point[1]), value);
        EXPECT_EQ(PerlinNoise(-point[0], -point[1]), value);
    }
    // At whole numbers each corner's gradient is multiplied by a zero distance or has a zero blend
    // weight. The range takes in negative values and goes past 256.
    for (int x = -3; x <= 300; x += 7)
        for (int y = -5; y <= 20; ++y)
            EXPECT_EQ(PerlinNoise(static_cast<float>(x), static_cast<float>(y)), 0.0f) << x << ", " << y;
}

TEST(PerlinNoiseTest, NotFiniteInputsGiveNaN)
{
    EXPECT_TRUE(std::isnan(PerlinNoise(std::nanf(""), 0.5f)));
    EXPECT_TRUE(std::isnan(PerlinNoise(0.5f, INFINITY)));
    EXPECT_TRUE(std::isnan(PerlinNoise(-INFINITY, -INFINITY)));
}
} // namespace
