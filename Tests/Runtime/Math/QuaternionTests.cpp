/*
 * Fixes the conventions of Quaternionf, whose components are listed x, y, z, w, and of the free
 * functions around it. Products apply the right factor first, matrices are column-major, and look
 * rotations turn +z to forward with +y toward up. The three shared rotations link the tests: the
 * same constant serves as the result of one function and the input of another, so a changed
 * convention shows up in several places. Degenerate input is covered as well, with identity or a
 * false return as the answer.
 */
#include "Runtime/Math/Quaternion.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Tests/Runtime/Math/MathTestUtility.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// 90 degrees about z and about y.
constexpr Quaternionf kQuarterTurnZ{0.0f, 0.0f, kHalfSqrt2, kHalfSqrt2};
// A quaternion stores half the angle, so a 90 degree turn has sin 45° in its axis component and
// cos 45° in w, which are equal.
constexpr Quaternionf kQuarterTurnY{0.0f, kHalfSqrt2, 0.0f, kHalfSqrt2};
// 1 radian about (1, 2, 3) / √14.
constexpr Quaternionf kOneRadian{0.128131865f, 0.25626373f, 0.384395595f, 0.877582562f};
} // namespace

TEST(Quaternion, DefaultsToTheIdentity)
{
    EXPECT_EQ(Quaternionf{}, (Quaternionf{0.0f, 0.0f, 0.0f, 1.0f}));
    // The named constant and the default constructor have to agree, since both are used as "no
    // rotation".
    EXPECT_EQ(Quaternionf::identity, Quaternionf{});
}

TEST(Quaternion, MultiplyIsTheHamiltonProduct)
{
    struct Case
    {
        Quaternionf a, b, expected;
    };
    // In the first row w = 4 · 8 - 1 · 5 - 2 · 6 - 3 · 7 = -6 and x = 4 · 5 + 1 · 8 + 2 · 7 - 3 ·
    // 6 = 24. The inputs are not of unit length, so the product must not normalise its result.
    const Case cases[] = {
        {{1.0f, 2.0f, 3.0f, 4.0f}, {5.0f, 6.0f, 7.0f, 8.0f}, {24.0f, 48.0f, 48.0f, -6.0f}},
        // i·j = k, j·i = -k, i·i = -1
        {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}},
        {{0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f, 0.0f}},
        {{1.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, -1.0f}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuaternionMultiply(c.a, c.b), c.expected);
}

TEST(Quaternion, ProductRotatesByTheRightFactorFirst)
{
    Quaternionf quarterTurnX{kHalfSqrt2, 0.0f, 0.0f, kHalfSqrt2};
    // x stays under the turn about x, then goes to y under the turn about z.
    EXPECT_TRUE(Near(RotateVectorByQuat(QuaternionMultiply(kQuarterTurnZ, quarterTurnX), Vector3f{1.0f, 0.0f, 0.0f}),
                     Vector3f{0.0f, 1.0f, 0.0f}, kTolerance));
    // With the factors swapped, x first goes to y about z, and then y goes to z about x.
    EXPECT_TRUE(Near(RotateVectorByQuat(QuaternionMultiply(quarterTurnX, kQuarterTurnZ), Vector3f{1.0f, 0.0f, 0.0f}),
                     Vector3f{0.0f, 0.0f, 1.0f}, kTolerance));
}

TEST(Quaternion, RotateVectorByQuat)
{
    EXPECT_TRUE(Near(RotateVectorByQuat(kQuarterTurnZ, Vector3f{1.0f, 0.0f, 0.0f}), Vector3f{0.0f, 1.0f, 0.0f}, kTolerance));
    // A rotation keeps the length √77 of (4, 5, 6) and its dot product with the axis (1, 2, 3),
    // which is 32 before and after.
    EXPECT_TRUE(Near(RotateVectorByQuat(kOneRadian, Vector3f{4.0f, 5.0f, 6.0f}),
                     Vector3f{2.53726907f, 6.15234219f, 5.71934885f}, 1e-5f));
}

TEST(Quaternion, AxisAngleToQuaternion)
{
    EXPECT_TRUE(Near(AxisAngleToQuaternion(Vector3f{0.0f, 1.0f, 0.0f}, 1.57079633f), kQuarterTurnY, kTolerance));
    // The axis passed in already has unit length. Half of 1 radian gives w = cos 0.5 = 0.8776 and
    // x = 0.26726 · sin 0.5 = 0.1281.
    EXPECT_TRUE(Near(AxisAngleToQuaternion(Vector3f{0.267261242f, 0.534522484f, 0.801783726f}, 1.0f), kOneRadian, kTolerance));
    // A whole turn is the negated identity.
    EXPECT_TRUE(Near(AxisAngleToQuaternion(Vector3f{1.0f, 0.0f, 0.0f}, 6.28318531f), Quaternionf{0.0f, 0.0f, 0.0f, -1.0f}, kTolerance));
}

TEST(Quaternion, NormalizeQuaternionSafe)
{
    EXPECT_EQ(NormalizeQuaternionSafe(Quaternionf{0.0f, 0.0f, 0.0f, 0.000001f}), Quaternionf::identity);
    // A zero quaternion has no length to divide by, so the identity stands in for it.
    EXPECT_EQ(NormalizeQuaternionSafe(Quaternionf{0.0f, 0.0f, 0.0f, 0.0f}), Quaternionf::identity);
    // The sign survives: -2 becomes -1, although the identity would describe the same rotation.
    EXPECT_EQ(NormalizeQuaternionSafe(Quaternionf{0.0f, 0.0f, 0.0f, -2.0f}), (Quaternionf{0.0f, 0.0f, 0.0f, -1.0f}));
    // The length is √(1 + 4 + 4 + 16) = 5.
    EXPECT_TRUE(Near(NormalizeQuaternionSafe(Quaternionf{1.0f, 2.0f, 2.0f, 4.0f}), Quaternionf{0.2f, 0.4f, 0.4f, 0.8f}, 1e-7f));
}

TEST(Quaternion, ToMatrix)
{
    // (1, 2, 3, 4) / √30; column-major.
    Quaternionf q{0.182574186f, 0.365148372f, 0.547722558f, 0.730296743f};
    // Element 0 is 1 - 2 · (4 + 9) / 30 = 0.1333. Element 1, in row 1 of column 0, is 2 · (1 · 2 +
    // 3 · 4) / 30 = 0.9333; a transposed result would put -0.6667 there.
    const float expected[9] = {0.133333333f, 0.933333333f, -0.333333333f, -0.666666667f, 0.333333333f,
                               0.666666667f, 0.733333333f,  0.133333333f, 0.666666667f};
    Matrix3x3f m3;
    QuaternionToMatrix3x3(q, m3);
    EXPECT_TRUE(Near(m3, expected, kTolerance));

    Matrix4x4f m4;
    // Stale values in the corner and the translation must be overwritten, because the 4x4 form
    // sets all sixteen elements.
    m4.m_Data[15] = 5.0f;
    m4.m_Data[12] = 5.0f;
    QuaternionToMatrix4x4(q, m4);
    const float expected4[16] = {expected[0], expected[1], expected[2], 0.0f, expected[3], expected[4], expected[5], 0.0f,
                                 expected[6], expected[7], expected[8], 0.0f, 0.0f,        0.0f,        0.0f,        1.0f};
    EXPECT_TRUE(Near(m4, expected4, kTolerance));
}

TEST(Quaternion, Matrix3x3ToQuaternionCoversEveryBranch)
{
    // The half turn about x has the diagonal 1, -1, -1 and so the trace -1. There w is 0 and
    // nothing could be divided by it, which is why the largest diagonal element picks the
    // component to start from.
    struct Case
    {
        const char* name;
        // Listed column by column, in the order of m_Data, and copied there unchanged.
        float matrix[9];
        // q and -q describe the same rotation, so each value is written with the sign the
        // conversion is to return.
        Quaternionf expected;
    };
    // Rotations about the given axes. A positive trace gives a positive w; otherwise the
    // component of the largest diagonal element comes out positive.
    const Case cases[] = {
        {"positive trace, 1 rad about (1,2,3)",
         {0.573137855f, 0.74034884f, -0.351278512f, -0.609006642f, 0.671644504f, 0.421905878f, 0.54829181f,
          -0.0278792829f, 0.835822252f},
         kOneRadian},
        {"x largest, 170 deg about (3,1,1)",
         {0.639125863f, 0.593668101f, 0.48895431f, 0.48895431f, -0.804370685f, 0.337507755f, 0.593668101f,
          0.0233663819f, -0.804370685f},
         {0.901092009f, 0.300364003f, 0.300364003f, 0.0871557427f}},
        // The z diagonal element lies between x's and y's: y is the largest.
        {"y largest, 160 deg about (1,3,-2)",
         {-0.801143148f, 0.232830962f, -0.551325131f, 0.598465875f, 0.307252635f, -0.739888109f, -0.00287276103f,
          -0.922705566f, -0.385494729f},
         {0.263200943f, 0.789602829f, -0.526401886f, 0.173648178f}},
        {"z largest, 150 deg about (-1,1,4)",
         {-0.762357326f, 0.367736443f, -0.532523442f, -0.575072599f, -0.762357326f, 0.296821182f, -0.296821182f,
          0.532523442f, 0.792663844f},
         {-0.227670901f, 0.227670901f, 0.910683603f, 0.258819045f}},
        {"half turn about x", {1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}},
        {"half turn about z", {-1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}},
        // Scaled by 2: the result is still of unit length.
        {"scaled identity", {2.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 2.0f}, Quaternionf::identity},
    };
    for (const Case& c : cases)
    {
        Matrix3x3f m;
        for (int i = 0; i < 9; ++i)
            m.m_Data[i] = c.matrix[i];
        EXPECT_TRUE(Near(Matrix3x3ToQuaternion(m), c.expected, kTolerance)) << c.name;
    }
}

TEST(Quaternion, LerpTakesTheShorterArcAndNormalizes)
{
    // Blending gives z = 0.25 · 0.70711 = 0.17678 and w = 0.75 + 0.17678 = 0.92678. Dividing by
    // the length 0.94349 yields 0.18737 and 0.98229.
    Quaternionf expected{0.0f, 0.0f, 0.18736555f, 0.982290258f};
    EXPECT_TRUE(Near(QuaternionLerp(Quaternionf::identity, kQuarterTurnZ, 0.25f), expected, kTolerance));
    // The dot product with the identity is now negative. One input has to change sign before
    // blending, which leads to the same result as above.
    EXPECT_TRUE(Near(QuaternionLerp(Quaternionf::identity, -kQuarterTurnZ, 0.25f), expected, kTolerance));
}

TEST(Quaternion, Slerp)
{
    struct Case
    {
        const char* name;
        Quaternionf a, b;
        // Fraction of the way from a to b.
        float t;
        Quaternionf expected;
    };
    // 36 degrees about y: cos 18° = 0.951 is at least 0.95.
    constexpr Quaternionf turn36{0.0f, 0.309016994f, 0.0f, 0.951056516f};
    // Halfway through 90 degrees is 45, stored as sin 22.5° = 0.3827. The quarter turn has a dot
    // product of 0.707 with the identity, below 0.95, so it follows the arc. In the last row the
    // dot product is 0, both weights are sin 45°, and the result keeps a length of about 0.79.
    const Case cases[] = {
        {"halfway", Quaternionf::identity, kQuarterTurnY, 0.5f, {0.0f, 0.382683432f, 0.0f, 0.923879533f}},
        {"quarter way along the arc", Quaternionf::identity, kQuarterTurnY, 0.25f, {0.0f, 0.195090322f, 0.0f, 0.98078528f}},
        {"shorter arc", Quaternionf::identity, -kQuarterTurnY, 0.25f, {0.0f, 0.195090322f, 0.0f, 0.98078528f}},
        // Close rotations use the normalised lerp (the arc would give y 0.0784590957).
        {"close rotations", Quaternionf::identity, turn36, 0.25f, {0.0f, 0.0779731141f, 0.0f, 0.996955462f}},
        {"close rotations, opposite sign", Quaternionf::identity, -turn36, 0.25f, {0.0f, 0.0779731141f, 0.0f, 0.996955462f}},
        // The arc result is not renormalised.
        {"not renormalised", Quaternionf::identity, {0.0f, 0.5f, 0.0f, 0.0f}, 0.5f, {0.0f, 0.353553391f, 0.0f, 0.707106781f}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Near(Slerp(c.a, c.b, c.t), c.expected, kTolerance)) << c.name;
}

TEST(Quaternion, FromToRotation)
{
    struct Case
    {
        const char* name;
        Vector3f from, to;
        Quaternionf expected;
    };
    // The axis follows from × to. For z to y that is -x, hence the negative x component. Lengths
    // such as 2 and 3 must not matter. In the general row the cosine is 2 / √73.5 = 0.2333, so w =
    // √((1 + 0.2333) / 2) = 0.7853. Opposite vectors have a zero cross product and need an axis
    // chosen for them.
    const Case cases[] = {
        {"x to y", {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, kQuarterTurnZ},
        {"z to y", {0.0f, 0.0f, 2.0f}, {0.0f, 3.0f, 0.0f}, {-kHalfSqrt2, 0.0f, 0.0f, kHalfSqrt2}},
        {"diagonal to z", {1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.5f, -0.5f, 0.0f, kHalfSqrt2}},
        {"general", {1.0f, 2.0f, 3.0f}, {-2.0f, 0.5f, 1.0f}, {0.0371346777f, -0.519885487f, 0.334212099f, 0.785265795f}},
        {"same direction", {0.0f, 2.0f, 0.0f}, {0.0f, 5.0f, 0.0f}, Quaternionf::identity},
        // Opposite: a half turn about an axis perpendicular to from.
        {"x to -x", {1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}},
        {"y to -y", {0.0f, 1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}},
        {"zero from", {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, Quaternionf::identity},
        {"tiny to", {1.0f, 0.0f, 0.0f}, {0.0f, 0.000001f, 0.0f}, Quaternionf::identity},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Near(FromToRotation(c.from, c.to), c.expected, kTolerance)) << c.name;
}

TEST(Quaternion, LookRotationToQuaternion)
{
    struct Case
    {
        const char* name;
        Vector3f forward, up;
        Quaternionf expected;
    };
    // Neither input needs unit length, and up need not be perpendicular to forward. In the tilted
    // row up × forward = (6, 3, -6), so the x axis turns to (2/3, 1/3, -2/3), and the y axis is
    // then rebuilt from forward and that axis.
    const Case cases[] = {
        {"straight ahead", {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, Quaternionf::identity},
        {"right", {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, kQuarterTurnY},
        {"behind", {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}},
        // Yaw of 45 degrees, then a roll that leans y toward the tilted up.
        {"tilted up", {3.0f, 0.0f, 3.0f}, {0.0f, 2.0f, 1.0f}, {0.0647125256f, 0.37717224f, 0.156229857f, 0.910574337f}},
    };
    for (const Case& c : cases)
    {
        // Starting from nines shows that success really writes the result.
        Quaternionf q{9.0f, 9.0f, 9.0f, 9.0f};
        EXPECT_TRUE(LookRotationToQuaternion(c.forward, c.up, q)) << c.name;
        EXPECT_TRUE(Near(q, c.expected, kTolerance)) << c.name;
    }
}

TEST(Quaternion, LookRotationFailsWithoutADirection)
{
    // The same q goes through all the failing calls, so the single comparison at the end shows
    // that none of them wrote to it.
    const Quaternionf untouched{9.0f, 9.0f, 9.0f, 9.0f};
    Quaternionf q = untouched;
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f{0.0f, 0.000001f, 0.0f}, Vector3f{0.0f, 1.0f, 0.0f}, q));
    // Forward is parallel to up, so their cross product is zero and no sideways axis exists.
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f{0.0f, 5.0f, 0.0f}, Vector3f{0.0f, 1.0f, 0.0f}, q));
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f{0.0f, 0.0f, 1.0f}, Vector3f::zero, q));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Comparisons with NaN are false, so a plain "length below the limit" check would let this
    // input through; it has to be refused all the same.
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f{nan, 0.0f, 1.0f}, Vector3f{0.0f, 1.0f, 0.0f}, q));
    EXPECT_EQ(q, untouched);
}
