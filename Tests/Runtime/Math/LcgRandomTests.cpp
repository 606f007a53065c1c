/*
 * Checks a linear congruential generator and the helpers that turn its draws into ranges and
 * sphere points. Each step updates a 32-bit state and returns 15 of its bits. To test a chosen
 * draw, the helpers here run the step backwards and seed the generator with the state just before
 * it. Other tests replay the same draws on a copy or in wider arithmetic.
 */
#include "Runtime/Math/LcgRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace
{
// The state from which the next step lands on `next`: the step is invertible modulo 2^32
// since its multiplier is odd.
std::int32_t StateBefore(std::uint32_t next)
{
    // 1 is a correct inverse in the lowest bit, since the multiplier is odd, so the correct bits
    // grow at least as 1, 2, 4, 8, 16, 32.
    std::uint32_t inverse = 1;
    // Newton's iteration doubles the correct low bits each round: 5 rounds reach 32.
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 214013u * inverse;
    // Undoes the addition first, then the multiplication. Unsigned arithmetic supplies the modulo
    // 2^32.
    return static_cast<std::int32_t>((next - 2531011u) * inverse);
}

// A state whose next draw is r.
LcgRandom DrawingNext(int r)
{
    return LcgRandom{StateBefore(static_cast<std::uint32_t>(r) << 16)};
}
} // namespace

TEST(LcgRandom, StepsTheStateModulo2To32AndDrawsBits16To30)
{
    for (std::int32_t seed : {1, 0, -1, 123456789, -2147483647 - 1})
    {
        LcgRandom random{seed};
        std::uint64_t expected = static_cast<std::uint32_t>(seed);
        for (int i = 0; i < 1000; ++i)
        {
            // The product stays below 2^50, so 64 bits hold it and the modulo is explicit instead
            // of relying on wraparound.
            expected = (expected * 214013u + 2531011u) % (std::uint64_t(1) << 32);
            const int r = random.Step();
            ASSERT_EQ(static_cast<std::uint32_t>(random.state), expected) << "seed " << seed << " step " << i;
            ASSERT_EQ(r, static_cast<int>((expected >> 16) & 0x7FFF));
        }
    }
    // The divisor is 32767, so both ends are reachable: draw 0 gives 0 and draw 32767 gives
    // exactly 1.
    for (int r : {0, 1, 32766, 32767})
    {
        LcgRandom random = DrawingNext(r);
        EXPECT_EQ(random.Unit(), static_cast<float>(r) / 32767.0f) << r;
    }
}

TEST(LcgRandom, RangesFollowTheirDraw)
{
    struct Case
    {
        int r;
        float floatA, floatB, expectedFloat;
        int intA, intB, expectedInt;
    };
    // The float range runs downwards: draw 0 gives the second bound and 32767 the first. The int
    // range adds draw % span to the first bound, or subtracts it when the bounds are reversed, and
    // excludes the second. The last row's span, 2^32 - 1, does not fit in an int.
    const Case cases[] = {
        {0, 2.0f, 4.0f, 4.0f, 0, 10, 0},
        {32767, 2.0f, 4.0f, 2.0f, 0, 10, 32767 % 10},
        {100, -1.0f, 1.0f, 1.0f - 2.0f * (100.0f / 32767.0f), 10, 0, 10 - 100 % 10},
        {12345, 5.0f, 5.0f, 5.0f, -2147483647 - 1, 2147483647, static_cast<int>(-2147483648LL + 12345)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.r);
        LcgRandom random = DrawingNext(c.r);
        EXPECT_NEAR(RandomFloatRange(random, c.floatA, c.floatB), c.expectedFloat, 1e-6f);
        // Seeded again so that the int range sees the same draw as the float range.
        random = DrawingNext(c.r);
        EXPECT_EQ(RandomIntRange(random, c.intA, c.intB), c.expectedInt);
    }
    // Equal bounds take no step.
    LcgRandom random{7};
    EXPECT_EQ(RandomIntRange(random, 3, 3), 3);
    EXPECT_EQ(random.state, 7);
}

TEST(LcgRandom, SpherePointsComeFromTheirDraws)
{
    LcgRandom random{1};
    for (int i = 0; i < 200; ++i)
    {
        // The copy must draw in the same order: height, angle, then radius. Equal states
        // afterwards show that a point costs three steps.
        LcgRandom copy = random;
        const float u = copy.Unit();
        const float v = copy.Unit();
        const float t = copy.Unit();
        const Vector3f inside = RandomInsideUnitSphere(random);
        ASSERT_EQ(random.state, copy.state);
        const float z = 1.0f - 2.0f * u;
        const float angle = (1.0f - v) * 6.2831855f;
        // Volume grows with the cube of the radius, so the cube root spreads points evenly through
        // the ball.
        const float scale = std::cbrt(t);
        EXPECT_NEAR(inside.z, z * scale, 1e-5f);
        EXPECT_NEAR(inside.x, std::cos(angle) * std::sqrt(1.0f - z * z) * scale, 1e-4f);
        EXPECT_NEAR(inside.y, std::sin(angle) * std::sqrt(1.0f - z * z) * scale, 1e-4f);
        EXPECT_NEAR(Magnitude(inside), scale, 1e-5f);
    }
}
