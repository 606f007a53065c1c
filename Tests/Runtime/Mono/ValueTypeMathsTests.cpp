// The maths of Color, Color32, Rect, Bounds, Matrix4x4 and LayerMask as scripts
// run it, against values computed here from their formulas.

#include "Tests/Runtime/Mono/MathsScriptsFixture.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>
#include <string_view>

namespace
{
using ValueTypeMathsTest = MathsScriptsTest;

using Color32Value = std::array<std::uint8_t, 4>;

// A colour component as the nearest of the 256 byte steps, clamped to [0, 1];
// NaN as 0.
std::uint8_t ExpectedByte(float component)
{
    // NaN has to be caught first: std::clamp would hand it back unchanged, and converting it to an
    // integer type is undefined.
    if (std::isnan(component))
        return 0;
    // Halves round away from zero, so 0.5 gives 127.5 and then 128. Likewise 0.001 gives 0.255 and
    // becomes 0, while 0.002 gives 0.51 and becomes 1.
    return static_cast<std::uint8_t>(std::round(std::clamp(static_cast<double>(component), 0.0, 1.0) * 255.0));
}

TEST_F(ValueTypeMathsTest, Color32AndColorConvertByRoundingSoEveryByteRoundTrips)
{
    for (int value = 0; value < 256; ++value)
    {
        // Red and green each run through all 256 bytes in opposite directions, and blue moves at
        // half speed, so swapped channels show up. For 10 the bytes are 10, 245, 5 and 255.
        Color32Value bytes = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(255 - value),
                              static_cast<std::uint8_t>(value / 2), 255};
        FloatValue<4> color = Result<FloatValue<4>>("Maths", "ToColor", {bytes.data()});
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(color[i], bytes[i] / 255.0, 1e-7) << value;
        // Feeds the colour just returned back in. The division by 255 leaves a float error far
        // smaller than half a byte step, so rounding must restore the exact byte, where truncation
        // could land one below.
        EXPECT_EQ(Result<Color32Value>("Maths", "ToColor32", {color.data()}), bytes) << value;
    }
    // Covers values outside [0, 1] on both sides, NaN, and 0.001 and 0.002, which lie either side
    // of half a byte step (about 0.00196).
    const float kComponents[] = {-0.5f, 0.0f,   0.001f, 0.002f, 0.25f,
                                 0.5f,  0.999f, 1.0f,   1.5f,   std::numeric_limits<float>::quiet_NaN()};
    for (float component : kComponents)
    {
        // The component under test goes into red and alpha, so alpha is shown to follow the same
        // clamping and rounding as the colour channels.
        FloatValue<4> color = {component, 0.0f, 1.0f, component};
        Color32Value expected = {ExpectedByte(component), 0, 255, ExpectedByte(component)};
        EXPECT_EQ(Result<Color32Value>("Maths", "ToColor32", {color.data()}), expected) << component;
    }
}

TEST_F(ValueTypeMathsTest, ColorArithmeticLerpAndGrayscale)
{
    FloatValue<4> a = {0.2f, 0.4f, 0.6f, 1.0f};
    FloatValue<4> b = {1.0f, 0.5f, 0.0f, 0.5f};
    const Exact<4> ea = ToExact(a);
    const Exact<4> eb = ToExact(b);
    const Exact<4> product = {ea[0] * eb[0], ea[1] * eb[1], ea[2] * eb[2], ea[3] * eb[3]};
    const double grayscale = 0.299 * ea[0] + 0.587 * ea[1] + 0.114 * ea[2];
    // Every operation returns four floats, whatever its natural result. Lerp by 0.25 takes red
    // from 0.2 to 0.4, and 7 and -1 are clamped so that they give b and a. The grayscale sits in
    // the first component alone. For "==" the first component is 1 when the colours are equal and
    // the second is 1 when they differ.
    const struct
    {
        const char* op;
        float f;
        Exact<4> expected;
    } kCases[] = {
        {"+", 0, AddScaled(ea, eb, 1.0)},
        {"-", 0, AddScaled(ea, eb, -1.0)},
        {"*", 0, product},
        {"* f", 3, Scaled(ea, 3.0)},
        {"f *", 3, Scaled(ea, 3.0)},
        {"/", 4, Scaled(ea, 0.25)},
        {"Lerp", 0.25f, AddScaled(ea, AddScaled(eb, ea, -1.0), 0.25)},
        {"Lerp", 7, eb},
        {"Lerp", -1, ea},
        {"grayscale", 0, {grayscale, 0, 0, 0}},
        {"==", 0, {0, 1, 0, 0}},
    };
    for (const auto& row : kCases)
    {
        float f = row.f;
        EXPECT_TRUE(Near(Result<FloatValue<4>>("Maths", "ColorOp", {Text(row.op), a.data(), b.data(), &f}),
                         row.expected, kTolerance))
            << row.op << " " << row.f;
    }
    float none = 0;
    // Red is off by about a millionth, which must still count as equal: colour equality allows a
    // small difference. The tolerance of 0 below applies to the returned flags, which have to be
    // exact.
    FloatValue<4> nearlyA = {0.2f + 1e-6f, 0.4f, 0.6f, 1.0f};
    EXPECT_TRUE(Near(Result<FloatValue<4>>("Maths", "ColorOp", {Text("=="), a.data(), nearlyA.data(), &none}),
                     Exact<4>{1, 0, 0, 0}, 0.0));

    // Yellow is not pure red plus green: it has 235/255 green and 4/255 blue. Both spellings of
    // gray must give the same colour.
    const struct
    {
        const char* name;
        Exact<4> rgba;
    } kNamed[] = {{"red", {1, 0, 0, 1}},        {"green", {0, 1, 0, 1}},   {"blue", {0, 0, 1, 1}},
                  {"white", {1, 1, 1, 1}},      {"black", {0, 0, 0, 1}},   {"yellow", {1, 235 / 255.0, 4 / 255.0, 1}},
                  {"cyan", {0, 1, 1, 1}},       {"magenta", {1, 0, 1, 1}}, {"gray", {0.5, 0.5, 0.5, 1}},
                  {"grey", {0.5, 0.5, 0.5, 1}}, {"clear", {0, 0, 0, 0}}};
    for (const auto& row : kNamed)
        EXPECT_TRUE(Near(Result<FloatValue<4>>("Maths", "NamedColor", {Text(row.name)}), row.rgba, 1e-7)) << row.name;
}

TEST_F(ValueTypeMathsTest, RectEdgesCentreAndContainment)
{
    struct RectCase
    {
        const char* name;
        FloatValue<4> rect;
        FloatValue<2> point;
        // Assigned by the script after the first set of facts is taken, together with newYMax, to
        // check how the edge setters resize the rectangle.
        float newXMin;
        float newYMax;
    };
    // The minimum edges belong to the rectangle and the maximum edges don't: with x 1 and width 4,
    // a point at x 5 is outside. The moves can change the answer: raising yMax from 8 to 9 brings
    // the point (2, 8) inside, and moving xMin to 1.5 puts (1, 2) outside.
    const RectCase kCases[] = {
        {"point inside", {1, 2, 4, 6}, {3, 5}, 0, 9},
        {"point on the minimum edges", {1, 2, 4, 6}, {1, 2}, 1.5f, 8},
        {"point on the maximum x edge", {1, 2, 4, 6}, {5, 3}, -1, 7},
        {"point on the maximum y edge", {1, 2, 4, 6}, {2, 8}, 2, 9},
        {"point outside", {-3, -3, 2, 2}, {0, 0}, -5, 0.5f},
    };
    auto expectFacts = [](const FloatValue<4>& r, const FloatValue<2>& p, const float* facts, const char* name) {
        const double x = r[0], y = r[1], w = r[2], h = r[3];
        const bool contains = p[0] >= x && p[0] < x + w && p[1] >= y && p[1] < y + h;
        // The script's order: xMin, xMax, yMin, yMax, centre x, centre y, then containment as 1 or
        // 0.
        const double expected[] = {x, x + w, y, y + h, x + w / 2, y + h / 2, contains ? 1.0 : 0.0};
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(facts[i], expected[i], kTolerance) << name << " fact " << i;
    };
    for (const RectCase& row : kCases)
    {
        FloatValue<4> rect = row.rect;
        FloatValue<2> point = row.point;
        float newXMin = row.newXMin;
        float newYMax = row.newYMax;
        std::vector<float> facts = FloatArray("Maths", "RectFacts", {rect.data(), point.data(), &newXMin, &newYMax});
        // Seven facts before the moves and seven after. The checks below index the raw data, so a
        // wrong size must end the test.
        ASSERT_EQ(facts.size(), 14u);
        expectFacts(rect, point, facts.data(), row.name);
        // Moving xMin keeps xMax; moving yMax keeps yMin.
        FloatValue<4> moved = {newXMin, rect[1], rect[0] + rect[2] - newXMin, newYMax - rect[1]};
        // In the first row xMin goes from 1 to 0 and yMax from 8 to 9, so {1, 2, 4, 6} becomes {0,
        // 2, 5, 7}: xMax is still 5 and yMin still 2.
        expectFacts(moved, point, facts.data() + 7, row.name);
    }
}

// Holds a box by its corners, where growing, intersecting and clamping are simple per-axis
// formulas. Value() converts it for the script, so inputs and expected results go through the same
// conversion.
struct MinMaxBounds
{
    Exact<3> min;
    Exact<3> max;

    // As the script's Bounds: centre, then extents.
    FloatValue<6> Value() const
    {
        FloatValue<6> value{};
        for (int i = 0; i < 3; ++i)
        {
            // An axis running from -1 to 3 becomes centre 1 and extent 2. Nothing requires min to
            // be below max; reversed corners give a negative extent.
            value[i] = static_cast<float>((min[i] + max[i]) / 2);
            value[3 + i] = static_cast<float>((max[i] - min[i]) / 2);
        }
        return value;
    }
};

Exact<3> Lowest(const Exact<3>& a, const Exact<3>& b)
{
    return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::min(a[2], b[2])};
}

Exact<3> Highest(const Exact<3>& a, const Exact<3>& b)
{
    return {std::max(a[0], b[0]), std::max(a[1], b[1]), std::max(a[2], b[2])};
}

TEST_F(ValueTypeMathsTest, BoundsGrowIntersectAndFindClosestPoints)
{
    const MinMaxBounds a = {{-1, 0, 2}, {3, 4, 6}};
    const MinMaxBounds b = {{2, -5, 1}, {8, 1, 2}};
    const Exact<3> v = {5, -2, 4};
    const float f = 3;
    // Expand by 3 moves each face out by 1.5, so the size grows by 3 and not by 6. With the vector
    // (5, -2, 4) the y axis shrinks, from 0..4 to 1..3. "min max" sets the corners to v and to b's
    // centre (5, -2, 1.5); on z that runs from 4 down to 1.5, so the expected extent is -1.25 and
    // must not be reordered.
    const struct
    {
        const char* op;
        MinMaxBounds expected;
    } kGrowths[] = {
        {"Encapsulate point", {Lowest(a.min, v), Highest(a.max, v)}},
        {"Encapsulate bounds", {Lowest(a.min, b.min), Highest(a.max, b.max)}},
        {"Expand", {AddScaled(a.min, Exact<3>{1, 1, 1}, -f / 2), AddScaled(a.max, Exact<3>{1, 1, 1}, f / 2)}},
        {"Expand vector", {AddScaled(a.min, v, -0.5), AddScaled(a.max, v, 0.5)}},
        {"min max", {v, {(b.min[0] + b.max[0]) / 2, (b.min[1] + b.max[1]) / 2, (b.min[2] + b.max[2]) / 2}}},
    };
    for (const auto& row : kGrowths)
    {
        FloatValue<6> first = a.Value();
        FloatValue<6> second = b.Value();
        FloatValue<3> point = ToFloat(v);
        float amount = f;
        FloatValue<6> result = Result<FloatValue<6>>(
            "Maths", "BoundsOp", {Text(row.op), first.data(), second.data(), point.data(), &amount});
        EXPECT_TRUE(Near(result, ToExact(row.expected.Value()), kTolerance)) << row.op;
    }

    // Boxes that only touch count as intersecting: the second row starts at x 3, exactly where a
    // ends. A gap on a single axis is enough to separate two boxes.
    const struct
    {
        const char* name;
        MinMaxBounds other;
    } kOthers[] = {{"overlapping", b},
                   {"touching a face", {{3, 0, 2}, {5, 1, 3}}},
                   {"apart along z", {{0, 0, 6.5}, {1, 1, 7}}},
                   {"inside", {{0, 1, 3}, {1, 2, 4}}},
                   {"apart along x", {{-5, 0, 2}, {-1.5, 4, 6}}}};
    for (const auto& row : kOthers)
    {
        bool expected = true;
        // The comparisons include equality and must hold on all three axes.
        for (int i = 0; i < 3; ++i)
            expected = expected && a.min[i] <= row.other.max[i] && a.max[i] >= row.other.min[i];
        FloatValue<6> first = a.Value();
        FloatValue<6> second = row.other.Value();
        EXPECT_EQ(Result<bool>("Maths", "BoundsIntersect", {first.data(), second.data()}), expected) << row.name;
    }

    // An inside point is its own closest point and so is the corner (3, 4, 6). From (10, 2, 3)
    // only x is pulled in, to 3; (-4, -4, 9) is clamped on every axis and gives (-1, 0, 6).
    const Exact<3> kPoints[] = {{0, 1, 3}, {10, 2, 3}, {-4, -4, 9}, {3, 4, 6}};
    for (const Exact<3>& point : kPoints)
    {
        FloatValue<6> box = a.Value();
        FloatValue<3> p = ToFloat(point);
        Exact<3> expected = Highest(a.min, Lowest(a.max, point));
        EXPECT_TRUE(
            Near(Result<FloatValue<3>>("Maths", "BoundsClosestPoint", {box.data(), p.data()}), expected, kTolerance));
    }
}

using MatrixValue = FloatValue<16>;

// Element (row, column) of a column-major matrix.
double At(const MatrixValue& m, int row, int column)
{
    return m[row + 4 * column];
}

// A turn about z with a scale and a move, and a perspective-like projection
// whose last row makes w depend on the point.
const MatrixValue kAffine = {0.866025f, 0.5f, 0, 0, -1.0f, 1.732051f, 0, 0, 0, 0, 3, 0, 1, 2, 3, 1};
const MatrixValue kProjective = {1.5f, 0, 0, 0.1f, 0, 2, 0, 0.2f, 0.25f, 0.5f, -1.2f, -1, 0, 0, -2.2f, 4};

TEST_F(ValueTypeMathsTest, MatrixTransformsPointsVectorsAndMatrices)
{
    const Exact<3> kVectors[] = {{1, 0, 0}, {2, -3, 0.5f}, {-1, 4, 2}};
    for (const MatrixValue& m : {kAffine, kProjective})
    {
        for (const Exact<3>& v : kVectors)
        {
            Exact<4> transformed{};
            // The point's fourth component is taken as 1, so the last column is added whole. The
            // fourth result is the w that MultiplyPoint divides by.
            for (int row = 0; row < 4; ++row)
                transformed[row] = At(m, row, 0) * v[0] + At(m, row, 1) * v[1] + At(m, row, 2) * v[2] + At(m, row, 3);
            Exact<3> top = {transformed[0], transformed[1], transformed[2]};
            // Taking the translation column off again leaves the upper 3x3 part applied to v,
            // which is what a direction gets.
            Exact<3> direction = AddScaled(top, Exact<3>{At(m, 0, 3), At(m, 1, 3), At(m, 2, 3)}, -1.0);
            // The two point operations agree for kAffine, where w is 1, and differ for
            // kProjective, which shows whether the division by w happens.
            const struct
            {
                const char* op;
                Exact<3> expected;
            } kOps[] = {{"MultiplyPoint", Scaled(top, 1.0 / transformed[3])},
                        {"MultiplyPoint3x4", top},
                        {"MultiplyVector", direction}};
            for (const auto& row : kOps)
            {
                MatrixValue matrix = m;
                FloatValue<3> point = ToFloat(v);
                EXPECT_TRUE(
                    Near(Result<FloatValue<3>>("Maths", "MatrixOp", {Text(row.op), matrix.data(), point.data()}),
                         row.expected, kTolerance))
                    << row.op;
            }
            MatrixValue matrix = m;
            FloatValue<4> point = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]), 1};
            EXPECT_TRUE(Near(Result<FloatValue<4>>("Maths", "MatrixTimesVector", {matrix.data(), point.data()}),
                             transformed, kTolerance));
        }
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                MatrixValue matrix = m;
                // Compared exactly, since reading an element involves no arithmetic. With row and
                // column swapped in the script, the matrices' unsymmetric entries would fail.
                EXPECT_EQ(Result<float>("Maths", "MatrixElement", {matrix.data(), &row, &column}), m[row + 4 * column]);
            }
    }

    MatrixValue left = kProjective;
    MatrixValue right = kAffine;
    MatrixValue product = Result<MatrixValue>("Maths", "MatrixProduct", {left.data(), right.data()});
    Exact<16> expected{};
    // The left matrix's rows meet the right matrix's columns. The sums accumulate into expected,
    // which therefore has to start at zero.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            for (int k = 0; k < 4; ++k)
                expected[row + 4 * column] += At(left, row, k) * At(right, k, column);
    EXPECT_TRUE(Near(product, expected, kTolerance));

    // The flat index runs down the columns, which is the fields' order in memory.
    MatrixValue indexed = Result<MatrixValue>("Maths", "MatrixFromIndexes", {});
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(indexed[i], static_cast<float>(i));
    MatrixValue identity = Result<MatrixValue>("Maths", "MatrixIdentity", {});
    // In a flat 4x4 matrix the diagonal lies at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(identity[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
}

TEST_F(ValueTypeMathsTest, LayerMaskConvertsToAndFromInt)
{
    // -1 and INT_MIN show that the sign bit survives the trip in both directions.
    for (int bits : {0, 5, -1, INT_MIN, 1 << 30})
        EXPECT_EQ(Result<int>("Maths", "MaskRoundTrip", {&bits}), bits);
}
} // namespace
