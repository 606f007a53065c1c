/*
 * Checks the projection setters of Matrix4x4f twice over: element by element against worked
 * values, and by sending points through the matrix. The view looks along -z, so visible points
 * have negative z.
 */
#include "Runtime/Math/Matrix4x4.h"

#include "Tests/Runtime/Math/MathTestUtility.h"

#include <gtest/gtest.h>

TEST(Projection, Perspective)
{
    Matrix4x4f m;
    // The 60 degrees span the height; the x scale is the y scale divided by the aspect, 1.73205 /
    // 1.5 = 1.1547.
    m.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    // cot 30° = 1.73205081; (near + far) / (near − far); 2 · near · far / (near − far).
    const float expected[16] = {1.15470054f, 0, 0, 0, 0, 1.73205081f, 0, 0, 0, 0, -1.00060018f, -1, 0, 0, -0.600180054f, 0};
    EXPECT_TRUE(Near(m, expected, 2e-6f));

    Vector3f projected;
    ASSERT_TRUE(m.PerspectiveMultiplyPoint3(Vector3f{1.0f, 2.0f, -10.0f}, projected));
    // w is 10, so x = 1.1547 / 10 and z = (10.006 - 0.60018) / 10 = 0.94058.
    EXPECT_TRUE(Near(projected, Vector3f{0.115470054f, 0.346410162f, 0.940582175f}, 2e-6f));
    // OpenGL depth: the near plane maps to -1, the far plane to +1.
    ASSERT_TRUE(m.PerspectiveMultiplyPoint3(Vector3f{0.0f, 0.0f, -0.3f}, projected));
    EXPECT_NEAR(projected.z, -1.0f, 1e-6f);
    ASSERT_TRUE(m.PerspectiveMultiplyPoint3(Vector3f{0.0f, 0.0f, -1000.0f}, projected));
    EXPECT_NEAR(projected.z, 1.0f, 1e-5f);

    // w = -z = 0: no projection, the zero point.
    projected = Vector3f{5.0f, 5.0f, 5.0f};
    EXPECT_FALSE(m.PerspectiveMultiplyPoint3(Vector3f{1.0f, 1.0f, 0.0f}, projected));
    EXPECT_EQ(projected, Vector3f::zero);
}

TEST(Projection, PerspectiveCotan)
{
    Matrix4x4f m;
    // The cotangent is given directly and serves both x and y, with no aspect.
    m.SetPerspectiveCotan(2.0f, 1.0f, 10.0f);
    const float expected[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1.22222222f, -1, 0, 0, -2.22222222f, 0};
    EXPECT_TRUE(Near(m, expected, 1e-6f));
}

TEST(Projection, Ortho)
{
    Matrix4x4f m;
    // For x, the scale is 2 / (6 + 2) = 0.25 and the offset -(6 - 2) / 8 = -0.5.
    m.SetOrtho(-2.0f, 6.0f, -1.0f, 3.0f, 0.5f, 10.5f);
    const float expected[16] = {0.25f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.2f, 0, -0.5f, -0.5f, -1.1f, 1};
    EXPECT_TRUE(Near(m, expected, 0.0f));
    EXPECT_TRUE(Near(m.MultiplyPoint3(Vector3f{-2.0f, -1.0f, -0.5f}), Vector3f{-1.0f, -1.0f, -1.0f}, 1e-6f));
    EXPECT_TRUE(Near(m.MultiplyPoint3(Vector3f{6.0f, 3.0f, -10.5f}), Vector3f{1.0f, 1.0f, 1.0f}, 1e-6f));
}
