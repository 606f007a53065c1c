/*
 * Checks the 3x3 matrix: its storage order, setters, products, inverses and the builders that make
 * rotations. Elements are stored column by column, so the flat arrays of expected values list
 * column 0 first, while FromRows lets inputs be written in reading order. Small integers and
 * powers of two allow exact comparison; rotations with rounded inputs use a tolerance. Failure
 * behaviour differs: a failed inversion clears the matrix, whereas a failed look rotation leaves
 * its output alone.
 */
#include "Runtime/Math/Matrix3x3.h"

#include "Runtime/Math/Matrix4x4.h"
#include "Tests/Runtime/Math/MathTestUtility.h"

#include <gtest/gtest.h>

namespace
{
// Builds a matrix from its rows, as a reader writes it down.
Matrix3x3f FromRows(const Vector3f& row0, const Vector3f& row1, const Vector3f& row2)
{
    Matrix3x3f m;
    m.Get(0, 0) = row0.x, m.Get(0, 1) = row0.y, m.Get(0, 2) = row0.z;
    m.Get(1, 0) = row1.x, m.Get(1, 1) = row1.y, m.Get(1, 2) = row1.z;
    m.Get(2, 0) = row2.x, m.Get(2, 1) = row2.y, m.Get(2, 2) = row2.z;
    return m;
}
} // namespace

TEST(Matrix3x3, IsColumnMajor)
{
    Matrix3x3f m;
    m.Get(1, 2) = 7.0f;
    // Element (row, column) lives at column * 3 + row, so (1, 2) is index 7.
    EXPECT_EQ(m.m_Data[2 * 3 + 1], 7.0f);

    const Vector3f a{1.0f, 2.0f, 3.0f}, b{4.0f, 5.0f, 6.0f}, c{7.0f, 8.0f, 9.0f};
    // SetAxes stores the vectors as columns and SetBasisTransposed as rows, so the transpose at
    // the end must restore the first result.
    m.SetAxes(a, b, c);
    EXPECT_EQ(m, (Matrix3x3f{{1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f}}));
    m.SetBasisTransposed(a, b, c);
    EXPECT_EQ(m, (Matrix3x3f{{1.0f, 4.0f, 7.0f, 2.0f, 5.0f, 8.0f, 3.0f, 6.0f, 9.0f}}));
    m.Transpose();
    EXPECT_EQ(m, (Matrix3x3f{{1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f}}));
}

TEST(Matrix3x3, Setters)
{
    // Filled with nines so that a setter which writes only the diagonal is caught.
    Matrix3x3f m{{9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f}};
    m.SetIdentity();
    EXPECT_EQ(m, (Matrix3x3f{{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}}));
    m.SetScale(Vector3f{2.0f, 3.0f, 4.0f});
    EXPECT_EQ(m, (Matrix3x3f{{2.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f, 0.0f, 4.0f}}));

    Matrix4x4f m4;
    for (int i = 0; i < 16; ++i)
        m4.m_Data[i] = static_cast<float>(i);
    // Keeps the upper-left block: indices 3 and 7, the fourth row, are skipped, as is everything
    // from 11 on.
    m.FromMatrix4x4(m4);
    EXPECT_EQ(m, (Matrix3x3f{{0.0f, 1.0f, 2.0f, 4.0f, 5.0f, 6.0f, 8.0f, 9.0f, 10.0f}}));
}

TEST(Matrix3x3, MultiplyInPlaceAndMultiplyVector3)
{
    Matrix3x3f a = FromRows({1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, {7.0f, 8.0f, 10.0f});
    Matrix3x3f b = FromRows({2.0f, 0.0f, 1.0f}, {1.0f, 3.0f, 0.0f}, {0.0f, 1.0f, 4.0f});
    EXPECT_EQ(a.MultiplyVector3(Vector3f{1.0f, -1.0f, 2.0f}), (Vector3f{5.0f, 11.0f, 19.0f}));
    // The product is a · b, in that order: element (0, 0) is 1*2 + 2*1 + 3*0 = 4, where b · a
    // would give 9. Each new element needs a whole old row of a, so a row must not be overwritten
    // while it is still being read.
    a.MultiplyInPlace(b);
    EXPECT_EQ(a, (Matrix3x3f{{4.0f, 13.0f, 22.0f, 9.0f, 21.0f, 34.0f, 13.0f, 28.0f, 47.0f}}));
}

TEST(Matrix3x3, Invert)
{
    // The determinant is -24 + 40 - 15 = 1, so the exact inverse has whole-number elements.
    Matrix3x3f m = FromRows({1.0f, 2.0f, 3.0f}, {0.0f, 1.0f, 4.0f}, {5.0f, 6.0f, 0.0f});
    ASSERT_TRUE(m.Invert());
    const float inverse[9] = {-24.0f, 20.0f, -5.0f, 18.0f, -15.0f, 4.0f, 5.0f, -4.0f, 1.0f};
    EXPECT_TRUE(Near(m, inverse, 1e-4f));

    Matrix3x3f diagonal = FromRows({2.0f, 0.0f, 0.0f}, {0.0f, 4.0f, 0.0f}, {0.0f, 0.0f, 0.5f});
    ASSERT_TRUE(diagonal.Invert());
    EXPECT_EQ(diagonal, FromRows({0.5f, 0.0f, 0.0f}, {0.0f, 0.25f, 0.0f}, {0.0f, 0.0f, 2.0f}));

    // Row 1 is twice row 0, so the determinant is 0. The original contents are lost on failure, so
    // a caller that needs them must keep a copy.
    Matrix3x3f singular = FromRows({1.0f, 2.0f, 3.0f}, {2.0f, 4.0f, 6.0f}, {1.0f, 1.0f, 1.0f});
    EXPECT_FALSE(singular.Invert());
    EXPECT_EQ(singular, Matrix3x3f{});
}

TEST(Matrix3x3, InvertTransposeGivesTheNormalMatrix)
{
    Matrix3x3f m = FromRows({1.0f, 2.0f, 3.0f}, {0.0f, 1.0f, 4.0f}, {5.0f, 6.0f, 0.0f});
    ASSERT_TRUE(m.InvertTranspose());
    // The inverse from the previous test, transposed. Such a matrix keeps normals perpendicular to
    // their surface under uneven scaling.
    const float expected[9] = {-24.0f, 18.0f, 5.0f, 20.0f, -15.0f, -4.0f, -5.0f, 4.0f, 1.0f};
    EXPECT_TRUE(Near(m, expected, 1e-4f));

    Matrix3x3f singular;
    EXPECT_FALSE(singular.InvertTranspose());
}

TEST(Matrix3x3, AxisAngle)
{
    Matrix3x3f m;
    // A quarter turn about z takes x to y.
    AxisAngleToMatrix3x3(Vector3f{0.0f, 0.0f, 1.0f}, 1.57079633f, m);
    // Column 0 is the image of x, here (0, 1, 0). A tolerance is needed because the float angle is
    // not exactly π/2, so its cosine is not exactly 0.
    const float quarterTurn[9] = {0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_TRUE(Near(m, quarterTurn, kTolerance));

    // 0.7 rad about (1, 2, 3) / √14.
    m.SetAxisAngle(Vector3f{0.267261242f, 0.534522484f, 0.801783726f}, 0.7f);
    const float general[9] = {0.781639174f,  0.550117231f, -0.293957878f, -0.482929284f, 0.832030134f,
                              0.272956339f,  0.394739798f, -0.0713924994f, 0.916015067f};
    EXPECT_TRUE(Near(m, general, kTolerance));
}

TEST(Matrix3x3, FromToRotationMatrix)
{
    Matrix3x3f m;
    // (1, 2, 3) / √14 to (-2, 0.5, 1) / √5.25
    FromToRotationMatrix(Vector3f{0.267261242f, 0.534522484f, 0.801783726f},
                         Vector3f{-0.872871561f, 0.21821789f, 0.43643578f}, m);
    const float general[9] = {0.236042706f,  0.486279099f, 0.841318298f,  -0.563502219f, 0.773846577f,
                              -0.289182856f, -0.791674864f, -0.405825224f, 0.456680192f};
    EXPECT_TRUE(Near(m, general, kTolerance));

    // Equal directions must give the identity exactly, hence the tolerance of 0. Their cross
    // product is zero and yields no rotation axis; opposite directions have the same problem, so
    // there an axis has to be picked.
    FromToRotationMatrix(Vector3f{0.0f, 1.0f, 0.0f}, Vector3f{0.0f, 1.0f, 0.0f}, m);
    const float identity[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_TRUE(Near(m, identity, 0.0f));

    // Opposite z: a half turn about the axis up = (0, 1, 0) × z = x.
    FromToRotationMatrix(Vector3f{0.0f, 0.0f, 1.0f}, Vector3f{0.0f, 0.0f, -1.0f}, m);
    const float halfTurnX[9] = {1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, -1.0f};
    EXPECT_TRUE(Near(m, halfTurnX, 0.0f));
}

TEST(Matrix3x3, LookRotationToMatrix)
{
    Matrix3x3f m;
    // The forward vector's length of 2 does not matter. Column 2 is the unit forward (0, 0, -1),
    // and column 0 is up × forward = (-1, 0, 0).
    ASSERT_TRUE(LookRotationToMatrix(Vector3f{0.0f, 0.0f, -2.0f}, Vector3f{0.0f, 1.0f, 0.0f}, m));
    const float behind[9] = {-1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, -1.0f};
    EXPECT_TRUE(Near(m, behind, 0.0f));

    Matrix3x3f untouched{{9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f}};
    m = untouched;
    // A zero forward has no direction, and one parallel to up gives a zero cross product, so
    // neither defines a sideways axis.
    EXPECT_FALSE(LookRotationToMatrix(Vector3f::zero, Vector3f{0.0f, 1.0f, 0.0f}, m));
    EXPECT_FALSE(LookRotationToMatrix(Vector3f{0.0f, -3.0f, 0.0f}, Vector3f{0.0f, 1.0f, 0.0f}, m));
    EXPECT_EQ(m, untouched);
}
