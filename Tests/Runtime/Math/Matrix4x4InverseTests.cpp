/*
 * Checks three ways to invert a 4x4 matrix, from the most general to the most restricted. The full
 * inverse eliminates with row swaps and takes any matrix, the affine one computes just the upper
 * three rows, and the rigid one expects only rotation and translation. Results are compared with
 * exact inverses or with one another. Source and destination may be the same matrix in all three,
 * and the first two clear the destination when they fail.
 */
#include "Runtime/Math/Matrix4x4.h"

#include "Tests/Runtime/Math/MathTestUtility.h"

#include <gtest/gtest.h>

namespace
{
Matrix4x4f Filled(float value)
{
    Matrix4x4f m;
    for (float& element : m.m_Data)
        element = value;
    return m;
}

// Column-major; rows (0, 2, 1, 3), (1, 0, 4, 2), (3, 1, 0, 1), (2, 3, 1, 0). Its zero
// corner forces row swaps.
const float kGeneral[16] = {0, 1, 3, 2, 2, 0, 1, 3, 1, 4, 0, 1, 3, 2, 1, 0};
// Exact inverse: -7/51, 13/102, -11/102, 29/102, 2/51, -11/102, 25/102, -1/102, 1/3,
// -1/6, -1/6, 1/6, -1/51, 31/102, 13/102, -25/102.
const float kGeneralInverse[16] = {-0.137254902f, 0.12745098f,   -0.107843137f, 0.284313725f,
                                   0.0392156863f, -0.107843137f, 0.245098039f,  -0.00980392157f,
                                   0.333333333f,  -0.166666667f, -0.166666667f, 0.166666667f,
                                   -0.0196078431f, 0.303921569f, 0.12745098f,   -0.245098039f};

// The exact inverse of kTRS's float elements.
const float kTRSInverse[16] = {0.363157919f, -0.175438608f, 0.884210566f, 0.0f, 0.30526319f, 0.263157916f,
                               -0.126315786f, 0.0f,         -0.157894738f, 0.105263161f, 1.78947373f, 0.0f,
                               0.721052673f, 0.385964957f,  -6.50526331f,  1.0f};
} // namespace

TEST(Matrix4x4Inverse, FullInverseOfAGeneralMatrix)
{
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertMatrix4x4Full(FromArray(kGeneral), inverse));
    EXPECT_TRUE(Near(inverse, kGeneralInverse, 1e-6f));

    // Into itself, as the script binding inverts.
    Matrix4x4f m = FromArray(kGeneral);
    // Works only if the source has been read completely before the first result element is stored.
    ASSERT_TRUE(InvertMatrix4x4Full(m, m));
    EXPECT_TRUE(Near(m, kGeneralInverse, 1e-6f));

    ASSERT_TRUE(InvertMatrix4x4Full(FromArray(kTRS), inverse));
    EXPECT_TRUE(Near(inverse, kTRSInverse, 1e-5f));
}

TEST(Matrix4x4Inverse, FullInverseSwapsRowsToFindEveryPivot)
{
    // Permutation matrices, given by the column of the 1 in each row; the inverse is
    // the transpose. Each needs swaps at a different elimination step.
    const int permutations[][4] = {{1, 0, 2, 3}, {0, 2, 3, 1}, {0, 1, 3, 2}, {3, 2, 1, 0}};
    // In {1, 0, 2, 3} row 0 has a zero in column 0, so the first step must swap; {0, 1, 3, 2} gets
    // as far as the third. Only zeros and ones take part, so the comparison is exact.
    for (const auto& columns : permutations)
    {
        Matrix4x4f m;
        // Relies on a newly constructed matrix being all zeros, since only the ones are written.
        for (int row = 0; row < 4; ++row)
            m.Get(row, columns[row]) = 1.0f;
        Matrix4x4f expected = m;
        expected.Transpose();
        Matrix4x4f inverse;
        ASSERT_TRUE(InvertMatrix4x4Full(m, inverse)) << columns[0] << columns[1] << columns[2] << columns[3];
        EXPECT_EQ(inverse, expected) << columns[0] << columns[1] << columns[2] << columns[3];
    }
}

TEST(Matrix4x4Inverse, FullInverseOfATranslationIsTheOppositeTranslation)
{
    Matrix4x4f translation, opposite, inverse;
    translation.SetTranslate(Vector3f{1.5f, -2.0f, 4.0f});
    opposite.SetTranslate(Vector3f{-1.5f, 2.0f, -4.0f});
    ASSERT_TRUE(InvertMatrix4x4Full(translation, inverse));
    EXPECT_EQ(inverse, opposite);
}

TEST(Matrix4x4Inverse, FullInverseOfASingularMatrixIsZero)
{
    struct Case
    {
        const char* name;
        float elements[16];
    };
    // Elements are column-major, so equal rows show up as equal first and second entries in each
    // group of four. The last case passes three elimination steps before it fails.
    const Case cases[] = {
        {"zero", {}},
        // Rows 0 and 1 are both (1, 2, 3, 4).
        {"equal rows", {1, 1, 0, 5, 2, 2, 1, 0, 3, 3, 0, 1, 4, 4, 2, 1}},
        // Only the last pivot is zero.
        {"zero last column", {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // The nines prove that failure overwrites the destination with zeros instead of leaving
        // old values.
        Matrix4x4f out = Filled(9.0f);
        EXPECT_FALSE(InvertMatrix4x4Full(FromArray(c.elements), out)) << c.name;
        EXPECT_EQ(out, Matrix4x4f{}) << c.name;
    }
}

TEST(Matrix4x4Inverse, AffineInverseWritesTheUpperThreeRows)
{
    Matrix4x4f out = Filled(7.0f);
    ASSERT_TRUE(InvertMatrix3x3Part(FromArray(kTRS), out));
    float expected[16];
    // Indices 3, 7, 11 and 15 form the bottom row, which the function leaves as it was. A caller
    // wanting a complete matrix must supply 0, 0, 0, 1 there.
    for (int i = 0; i < 16; ++i)
        expected[i] = i % 4 == 3 ? 7.0f : kTRSInverse[i];
    EXPECT_TRUE(Near(out, expected, 1e-5f));

    // In place, the bottom row 0, 0, 0, 1 is already present, so the result is the complete
    // inverse.
    Matrix4x4f m = FromArray(kTRS);
    ASSERT_TRUE(InvertMatrix3x3Part(m, m));
    EXPECT_TRUE(Near(m, kTRSInverse, 1e-5f));
}

TEST(Matrix4x4Inverse, AffineInverseRejectsATinyDeterminant)
{
    // det 1e-13: its square, 1e-26, is below 1e-25.
    Matrix4x4f tiny;
    tiny.SetScale(Vector3f{1e-13f, 1.0f, 1.0f});
    Matrix4x4f out = Filled(9.0f);
    EXPECT_FALSE(InvertMatrix3x3Part(tiny, out));
    // Failure clears the bottom row too, although success leaves it untouched.
    EXPECT_EQ(out, Matrix4x4f{});

    // det 1e-12: its square, 1e-24, passes.
    Matrix4x4f small;
    small.SetScale(Vector3f{1e-12f, 1.0f, 1.0f});
    // The destination still holds zeros from the failed call, so its bottom row stays zero; only
    // the diagonal of the upper block is checked.
    ASSERT_TRUE(InvertMatrix3x3Part(small, out));
    EXPECT_FLOAT_EQ(out.Get(0, 0), 1e12f);
    EXPECT_EQ(out.Get(1, 1), 1.0f);
    EXPECT_EQ(out.Get(2, 2), 1.0f);
}

TEST(Matrix4x4Inverse, RigidInverseOfARotationAndTranslation)
{
    Matrix4x4f m;
    // The quaternion is (1, 2, 3, 4) / √30, which has unit length, so the upper block is a pure
    // rotation. Its inverse is then its transpose, a shortcut that scale would break.
    m.SetTR(Vector3f{3.0f, -2.0f, 7.5f}, Quaternionf{0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f});
    Matrix4x4f full;
    // The full inverse serves as the reference for the rigid one.
    ASSERT_TRUE(InvertMatrix4x4Full(m, full));
    Matrix4x4f rigid;
    InvertMatrix4x4Rigid(m, rigid);
    EXPECT_TRUE(Near(rigid, full.m_Data, 1e-5f));

    // Into itself, and back to where it started.
    Matrix4x4f twice = m;
    // Inverting twice must return the original, which also exercises source and destination being
    // the same.
    InvertMatrix4x4Rigid(twice, twice);
    InvertMatrix4x4Rigid(twice, twice);
    EXPECT_TRUE(Near(twice, m.m_Data, 1e-5f));
}
