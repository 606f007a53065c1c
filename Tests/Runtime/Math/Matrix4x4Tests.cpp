/*
 * Pins down the layout and multiplication rules of Matrix4x4f: elements lie column by column in
 * m_Data, points are column vectors, and the right factor of a product acts first. The tests fill
 * a matrix through a setter or FromArray, apply one operation, and compare exactly where the
 * values are small whole numbers or through Near where rounding enters. TransformSetters ties kTRS
 * to kPosition, kRotation and kScale. Later tests start from kTRS directly, so they check their
 * own operation without relying on SetTRS.
 */
#include "Runtime/Math/Matrix4x4.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Tests/Runtime/Math/MathTestUtility.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The transform used throughout: position (1, -2, 3), rotation (0.1, 0.2, 0.3, 0.9)
// normalised, scale (2, 3, 0.5).
const Vector3f kPosition{1.0f, -2.0f, 3.0f};
// The length before normalising is √0.95 = 0.97468, so x is 0.1 / 0.97468 = 0.1026.
const Quaternionf kRotation{0.102597833f, 0.205195665f, 0.307793498f, 0.923380494f};
const Vector3f kScale{2.0f, 3.0f, 0.5f};

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}
} // namespace

TEST(Matrix4x4, IsColumnMajorWithTranslationInTheLastColumn)
{
    Matrix4x4f m;
    // Row 1 of column 3 is element 3 · 4 + 1 = 13. It is written before it is read, so the check
    // needs no initial contents.
    m.Get(1, 3) = 7.0f;
    EXPECT_EQ(m.m_Data[3 * 4 + 1], 7.0f);

    m.SetTranslate(Vector3f{5.0f, 6.0f, 7.0f});
    EXPECT_EQ(m, FromArray({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}));
    m.SetScale(Vector3f{2.0f, 3.0f, 4.0f});
    EXPECT_EQ(m, FromArray({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}));
    m.SetIdentity();
    EXPECT_EQ(m, FromArray({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));

    const Vector3f a{1, 2, 3}, b{4, 5, 6}, c{7, 8, 9}, p{10, 11, 12};
    // Each axis fills a column, so a lands in elements 0 to 2 and the position in 12 to 14.
    m.SetAxesAndPosition(a, b, c, p);
    EXPECT_EQ(m, FromArray({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1}));
    // Here the axes become rows: a is spread over elements 0, 4 and 8. The position left by the
    // previous call must also be cleared to zero.
    m.SetBasisTransposed(a, b, c);
    EXPECT_EQ(m, FromArray({1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 0, 0, 0, 1}));
    m.Transpose();
    EXPECT_EQ(m, FromArray({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1}));

    // The nines make leftovers visible: the conversion has to write the fourth row and column
    // itself, not just the nine elements it copies.
    m = FromArray({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    m.FromMatrix3x3(Matrix3x3f{{1, 2, 3, 4, 5, 6, 7, 8, 9}});
    EXPECT_EQ(m, FromArray({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1}));
}

TEST(Matrix4x4, TransformSetters)
{
    Matrix4x4f m;
    m.SetTRS(kPosition, kRotation, kScale);
    EXPECT_TRUE(Near(m, kTRS, kTolerance));

    // T · R: a quarter turn about z, then the offset.
    m.SetTR(kPosition, Quaternionf{0.0f, 0.0f, kHalfSqrt2, kHalfSqrt2});
    // The turn takes (1, 0, 0) to (0, 1, 0), and adding the position gives (1, -1, 3).
    EXPECT_TRUE(Near(m.MultiplyPoint3(Vector3f{1.0f, 0.0f, 0.0f}), Vector3f{1.0f, -1.0f, 3.0f}, kTolerance));

    // The inverse holds the transposed rotation R and the translation -Rᵀ · p. Scale plays no
    // part, so this does not undo the SetTRS matrix above.
    m.SetTRInverse(kPosition, kRotation);
    const float trInverse[16] = {0.726315754f,  -0.526315764f, 0.442105241f, 0.0f, 0.610526286f, 0.789473645f,
                                 -0.0631578916f, 0.0f,          -0.315789458f, 0.315789458f, 0.894736798f, 0.0f,
                                 1.44210519f,   1.15789468f,    -3.25263142f,  1.0f};
    EXPECT_TRUE(Near(m, trInverse, kTolerance));
}

TEST(Matrix4x4, TranslateAndScaleMultiplyFromTheRight)
{
    Matrix4x4f m = FromArray(kTRS);
    // The offset is scaled and rotated by the matrix before it reaches the last column: x becomes
    // 1 + 0.5 · 1.4526 - 1 · 1.5789 - 2 · 0.2211 = -0.2947. The other columns stay as they were.
    m.Translate(Vector3f{0.5f, 1.0f, -2.0f});
    const float translated[16] = {1.45263151f,  1.22105257f,  -0.631578916f, 0.0f, -1.57894729f, 2.36842094f,
                                  0.947368374f, 0.0f,         0.221052621f,  -0.0315789458f, 0.447368399f, 0.0f,
                                  -0.294736778f, 1.04210511f, 2.73684212f,   1.0f};
    EXPECT_TRUE(Near(m, translated, kTolerance));

    m = FromArray(kTRS);
    // Scaling from the right multiplies whole columns by 2, -1 and 3 and leaves the translation
    // (1, -2, 3) alone. From the left it would scale the rows and move the translation too.
    m.ScaleInPlace(Vector3f{2.0f, -1.0f, 3.0f});
    const float scaled[16] = {2.90526301f, 2.44210514f,  -1.26315783f, 0.0f, 1.57894729f, -2.36842094f,
                              -0.947368374f, 0.0f,       0.663157862f, -0.0947368374f, 1.3421052f, 0.0f,
                              1.0f,        -2.0f,        3.0f,         1.0f};
    EXPECT_TRUE(Near(m, scaled, kTolerance));
}

TEST(Matrix4x4, ProductsApplyTheRightFactorFirst)
{
    Matrix4x4f translation, scale;
    translation.SetTranslate(Vector3f{1.0f, 2.0f, 3.0f});
    scale.SetScale(Vector3f{2.0f, 2.0f, 2.0f});
    const Vector3f p{1.0f, 1.0f, 1.0f};

    Matrix4x4f product;
    MultiplyMatrices4x4(product, translation, scale);
    // Scaling first gives (2, 2, 2), then the offset gives (3, 4, 5). In the swapped order below,
    // (2, 3, 4) is doubled to (4, 6, 8).
    EXPECT_EQ(product.MultiplyPoint3(p), (Vector3f{3.0f, 4.0f, 5.0f}));
    MultiplyMatrices4x4(product, scale, translation);
    EXPECT_EQ(product.MultiplyPoint3(p), (Vector3f{4.0f, 6.0f, 8.0f}));

    // Neither matrix is symmetric, so swapped factors or a transposed result would show. Column 0
    // of the product is 2 · (1, 2, 3, 4) + (9, 10, 11, 12) = (11, 14, 17, 20).
    Matrix4x4f a = FromArray({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    Matrix4x4f b = FromArray({2, 0, 1, 0, 0, 1, 0, 3, 1, 0, 0, 1, 0, 2, 1, 0});
    // Column c of a · b is a · (column c of b).
    const Matrix4x4f expected = FromArray({11, 14, 17, 20, 44, 48, 52, 56, 14, 16, 18, 20, 19, 22, 25, 28});
    MultiplyMatrices4x4(product, a, b);
    EXPECT_EQ(product, expected);
    float array[16];
    MultiplyMatrices4x4ToArray(array, a, b);
    EXPECT_EQ(FromArray(array), expected);
    // This call overwrites a with the product, so it has to come after the two calls that read a.
    a.MultiplyInPlace(b);
    EXPECT_EQ(a, expected);
}

TEST(Matrix4x4, IsIdentityUsesAStrictTolerance)
{
    EXPECT_TRUE(Identity().IsIdentity(0.00001f));
    Matrix4x4f m = Identity();
    m.Get(2, 3) = 0.25f;
    EXPECT_TRUE(m.IsIdentity(0.5f));
    // A deviation equal to the tolerance already fails.
    EXPECT_FALSE(m.IsIdentity(0.25f));
    m = Identity();
    // The diagonal is measured against 1, so 1.5 is off by exactly 0.5; the corner element counts
    // like the others.
    m.Get(3, 3) = 1.5f;
    EXPECT_FALSE(m.IsIdentity(0.5f));
}

TEST(Matrix4x4, TransformingPoints)
{
    Matrix4x4f m = FromArray(kTRS);
    EXPECT_TRUE(Near(m.MultiplyPoint3(Vector3f{1.0f, 2.0f, 3.0f}), Vector3f{-0.0421052873f, 3.86315737f, 5.60526308f}, 1e-5f));

    // The inverse of a rotation and translation, applied without building it.
    Matrix4x4f rigid;
    rigid.SetTR(kPosition, Quaternionf{0.0f, 0.0f, kHalfSqrt2, kHalfSqrt2});
    // Removing the position leaves (0, 1, 0), and turning that back by 90 degrees gives (1, 0, 0).
    EXPECT_TRUE(Near(InverseTransformPointRigid(rigid, Vector3f{1.0f, -1.0f, 3.0f}), Vector3f{1.0f, 0.0f, 0.0f}, kTolerance));
    EXPECT_TRUE(Near(InverseTransformPointRigid(rigid, kPosition), Vector3f::zero, kTolerance));
}

TEST(Matrix4x4, TransformPointArray3x4IgnoresTheFourthRow)
{
    Matrix4x4f m = FromArray(kTRS);
    // The expected points are those of the unchanged kTRS, so reading this row, or dividing by a w
    // made from it, would break the match.
    m.Get(3, 0) = 9.0f, m.Get(3, 1) = 9.0f, m.Get(3, 2) = 9.0f, m.Get(3, 3) = 9.0f;
    // Seven points: one step of four, then three one by one.
    const std::vector<Vector3f> in = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}, {-4, 0.5f, 2}, {10, -10, 0.25f}};
    const Vector3f expected[] = {{1.0f, -2.0f, 3.0f},
                                 {2.45263147f, -0.778947473f, 2.36842108f},
                                 {-0.578947306f, 0.368420839f, 3.94736838f},
                                 {1.22105262f, -2.03157895f, 3.44736841f},
                                 {-0.0421052873f, 3.86315737f, 5.60526308f},
                                 {-5.15789431f, -5.76315758f, 6.89473671f},
                                 {31.3710509f, -13.4815779f, -12.677631f}};
    std::vector<Vector3f> out(in.size());
    TransformPointArray3x4(m, in.data(), out.data(), static_cast<int>(in.size()));
    for (std::size_t i = 0; i < in.size(); ++i)
        EXPECT_TRUE(Near(out[i], expected[i], 1e-5f)) << "point " << i;

    // In place, and nothing written for a count of zero.
    std::vector<Vector3f> points = in;
    // Source and destination are the same array. Five points take one step of four and one single
    // step, and point 5 must stay untouched because it lies beyond the count.
    TransformPointArray3x4(m, points.data(), points.data(), 5);
    EXPECT_TRUE(Near(points[4], expected[4], 1e-5f));
    EXPECT_EQ(points[5], in[5]);
    TransformPointArray3x4(m, in.data(), points.data(), 0);
    EXPECT_EQ(points[5], in[5]);
}
