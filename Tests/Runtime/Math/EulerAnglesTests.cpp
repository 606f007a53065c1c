/*
 * Checks the conversions between Euler angles in radians, quaternions and matrices. Angles go
 * through a quaternion and back, and come out wrapped into roughly 0 to 2π. Near x = ±π/2 the y
 * and z turns share an axis, so the matrix conversion takes a separate branch, reports it by
 * returning false, and puts the combined turn in y. The threshold of that branch and the margins
 * of the wrapping are tested on their own.
 */
#include "Runtime/Math/EulerAngles.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Tests/Runtime/Math/MathTestUtility.h"

#include <gtest/gtest.h>

namespace
{
constexpr float kHalfPI = 1.57079633f;
} // namespace

TEST(EulerAngles, ZAppliesFirstThenXThenY)
{
    Quaternionf q = EulerToQuaternion(Vector3f{0.3f, -1.2f, 2.0f});
    // Near compares components, so the sign of the quaternion matters too: -q is the same rotation
    // but would fail.
    EXPECT_TRUE(Near(q, Quaternionf{-0.403156001f, -0.405436119f, 0.732287763f, 0.369920836f}, kTolerance));
    // Ry(-1.2) · Rx(0.3) · Rz(2) · (1, 2, 3)
    EXPECT_TRUE(Near(RotateVectorByQuat(q, Vector3f{1.0f, 2.0f, 3.0f}), Vector3f{-3.50221846f, -0.812996124f, -1.03609997f}, 1e-5f));

    EXPECT_TRUE(Near(EulerToQuaternion(Vector3f{0.0f, kHalfPI, 0.0f}), Quaternionf{0.0f, 0.707106781f, 0.0f, 0.707106781f}, kTolerance));
    EXPECT_EQ(EulerToQuaternion(Vector3f::zero), Quaternionf::identity);
}

TEST(EulerAngles, RoundTripWrapsIntoPositiveAngles)
{
    struct Case
    {
        Vector3f angles;
        Vector3f expected;
    };
    // Each x lies within ±π/2, so the same triple comes back apart from whole turns: -0.5 + 2π =
    // 5.78318531 and -3 + 2π = 3.28318531.
    const Case cases[] = {
        {{0.3f, 1.2f, 2.0f}, {0.3f, 1.2f, 2.0f}},
        {{-0.5f, 0.0f, 0.0f}, {5.78318531f, 0.0f, 0.0f}},
        {{0.2f, -0.3f, -2.5f}, {0.2f, 5.98318531f, 3.78318531f}},
        {{1.0f, 3.0f, -3.0f}, {1.0f, 3.0f, 3.28318531f}},
        {{-1.0f, 0.5f, 0.25f}, {5.28318531f, 0.5f, 0.25f}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Near(QuaternionToEuler(EulerToQuaternion(c.angles)), c.expected, 1e-5f))
            << "from " << ::testing::PrintToString(c.angles);
}

TEST(EulerAngles, GimbalLockPutsTheWholeVerticalTurnInY)
{
    struct Case
    {
        Vector3f angles;
        Vector3f expected;
    };
    // For example 0.7 - 0.3 = 0.4, and 0.2 - 0.9 = -0.7, which wraps to 5.58318531. With x = -π/2
    // the sum 0.7 + 0.3 = 1 remains.
    const Case cases[] = {
        // x = π/2: only y - z is determined.
        {{kHalfPI, 0.7f, 0.3f}, {kHalfPI, 0.4f, 0.0f}},
        {{kHalfPI, 0.2f, 0.9f}, {kHalfPI, 5.58318531f, 0.0f}},
        // x = -π/2 (wrapped to 3π/2): only y + z is determined.
        {{-kHalfPI, 0.7f, 0.3f}, {4.71238898f, 1.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        Matrix3x3f m;
        QuaternionToMatrix3x3(EulerToQuaternion(c.angles), m);
        Vector3f euler;
        // False marks the gimbal branch, not a failure: euler is still filled with usable angles.
        EXPECT_FALSE(MatrixToEuler(m, euler));
        EXPECT_TRUE(Near(euler, c.expected, 1e-5f)) << "from " << ::testing::PrintToString(c.angles);
        EXPECT_TRUE(Near(QuaternionToEuler(EulerToQuaternion(c.angles)), c.expected, 1e-5f));
    }
}

TEST(EulerAngles, GimbalThresholdIs0Point999)
{
    // Element (1, 2) is -sin x, so -0.9989 gives asin(0.9989) = 1.52388787. At exactly ±0.999 the
    // gimbal branch already applies, and x snaps to π/2 or to 3π/2.
    struct Case
    {
        float m12;
        bool regular;
        float expectedX;
    };
    // The identity with only row 1, column 2 changed: y and z come out 0 either way.
    const Case cases[] = {
        {-0.9989f, true, 1.52388787f},
        {-0.999f, false, 1.5707964f},
        {-1.0f, false, 1.5707964f},
        {0.9989f, true, 4.75929785f},
        {0.999f, false, 4.71238899f},
    };
    for (const Case& c : cases)
    {
        Matrix3x3f m;
        m.SetIdentity();
        m.Get(1, 2) = c.m12;
        // Starting from 9 exposes a component that either branch leaves unwritten.
        Vector3f euler{9.0f, 9.0f, 9.0f};
        EXPECT_EQ(MatrixToEuler(m, euler), c.regular) << c.m12;
        EXPECT_NEAR(euler.x, c.expectedX, 1e-6f) << c.m12;
        EXPECT_EQ(euler.y, 0.0f) << c.m12;
        EXPECT_EQ(euler.z, 0.0f) << c.m12;
    }
}

TEST(EulerAngles, WrapEulerAnglesPositiveAddsOrSubtractsOneTurn)
{
    struct Case
    {
        float angle;
        float expected;
    };
    // The upper limit also sits slightly below a full turn: 6.2831 is less than 2π, yet a turn is
    // subtracted and leaves -0.0000854. Results can therefore be slightly negative.
    const Case cases[] = {
        {-0.5f, 5.78318548f},
        {-0.0002f, 6.28298569f},
        // Within the margin below zero: unchanged.
        {-0.00005f, -0.00005f},
        {3.0f, 3.0f},
        {6.2831f, -8.53538513e-05f},
        {7.0f, 0.716814518f},
        // One turn at most.
        {-7.0f, -0.716814518f},
    };
    for (const Case& c : cases)
    {
        Vector3f euler{c.angle, 0.0f, c.angle};
        WrapEulerAnglesPositive(euler);
        EXPECT_EQ(euler.x, c.expected) << c.angle;
        EXPECT_EQ(euler.z, c.expected) << c.angle;
        EXPECT_EQ(euler.y, 0.0f);
    }
}
