// The vector maths of Vector2, Vector3 and Vector4 as scripts run it, against
// the same operations computed here in double precision from their formulas.

#include "Tests/Runtime/Mono/MathsScriptsFixture.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace
{
// One check serves all three vector sizes: CheckOperations builds the script method's name from N
// and skips the operations that size lacks.
class VectorMathsTest : public MathsScriptsTest
{
protected:
    template <std::size_t N>
    void CheckOperations();
};

// acos near ±1 turns the float dot product's rounding into up to about 0.03
// degrees.
constexpr double kAngleTolerance = 0.05;

// The rows sit on either side of the formulas' branches: zero vectors, parallel and opposite
// pairs, a step longer than the distance and one shorter, a negative f, and pairs just within and
// just beyond equality. Every operation runs on every row, so f must never be 0, because "/"
// divides by it.
struct Inputs
{
    const char* label;
    FloatValue<4> a;
    FloatValue<4> b;
    float f;
};

// Each row is cut to the first N components for an N-component vector. f is the
// scalar, the interpolation parameter, the step or the length limit.
const Inputs kInputs[] = {
    {"general", {1, 2, 3, 4}, {-2, 0.5f, 4, 1}, 2.5f},
    {"parallel", {3, 0, 0, 0}, {6, 0, 0, 0}, 1},
    {"opposite", {0, 2, 0, 0}, {0, -5, 0, 0}, 10},
    {"from zero", {0, 0, 0, 0}, {1, 1, 1, 1}, 0.5f},
    {"too short for a direction", {1e-6f, 0, 0, 0}, {0, 1, 0, 0}, 3},
    {"negative scalar", {-4, 7, -1, 2}, {3, 3, -2, -6}, -0.5f},
    {"short step", {10, 0, 0, 0}, {0, 1, 0, 0}, 1.5f},
    {"nearly equal", {1, 2, 3, 4}, {1.000001f, 2, 3, 4}, 1},
    {"just apart", {1, 2, 3, 4}, {1.0001f, 2, 3, 4}, 1},
    {"onto a short vector", {2, -1, 3, 1}, {0.1f, 0.2f, -0.1f, 0.05f}, 0.5f},
    {"onto nothing", {1, 2, 3, 4}, {0, 0, 0, 0}, 2},
};

// Which vector sizes have an operation.
struct Operation
{
    const char* name;
    bool in2;
    bool in3;
    bool in4;

    // Any size other than 2 or 3 is answered with in4.
    bool In(std::size_t n) const { return n == 2 ? in2 : n == 3 ? in3 : in4; }
};

// A "through" entry converts the vector to another type and back, so a size has no entry for its
// own type. An operation added here also needs a branch in ExpectedVector; an unknown name would
// fall through to its last line and expect a unchanged.
const Operation kVectorOperations[] = {
    {"+", true, true, true},
    {"-", true, true, true},
    {"negate", true, true, true},
    {"*", true, true, true},
    {"f*", true, true, true},
    {"/", true, true, true},
    {"Scale", true, true, true},
    {"Scale in place", true, true, true},
    {"Cross", false, true, false},
    {"Project", false, true, true},
    {"Reflect", true, true, false},
    {"Min", true, true, true},
    {"Max", true, true, true},
    {"Lerp", true, true, true},
    {"MoveTowards", true, true, true},
    {"ClampMagnitude", true, true, true},
    {"normalized", true, true, true},
    {"Normalize", true, true, true},
    {"through Vector2", false, true, true},
    {"through Vector3", true, false, true},
    {"through Vector4", true, true, false},
    {"through Color", false, false, true},
};

const Operation kNumberOperations[] = {
    {"Dot", true, true, true},       {"Distance", true, true, true},     {"Angle", true, true, false},
    {"magnitude", true, true, true}, {"sqrMagnitude", true, true, true}, {"==", true, true, true},
    {"!=", true, true, true},
};

// Takes a plain function pointer, so the lambdas passed in must not capture anything.
template <std::size_t N>
Exact<N> Componentwise(const Exact<N>& a, const Exact<N>& b, double (*combine)(double, double))
{
    Exact<N> result{};
    for (std::size_t i = 0; i < N; ++i)
        result[i] = combine(a[i], b[i]);
    return result;
}

// The vector with only its first `kept` components; the others 0.
template <std::size_t N>
Exact<N> KeepFirst(const Exact<N>& a, std::size_t kept)
{
    // If kept is N or more the loop doesn't run and the vector comes back whole, as when a Vector2
    // goes through Vector3.
    Exact<N> result = a;
    for (std::size_t i = kept; i < N; ++i)
        result[i] = 0.0;
    return result;
}

template <std::size_t N>
Exact<N> ExpectedVector(std::string_view op, const Exact<N>& a, const Exact<N>& b, double f)
{
    if (op == "+")
        return AddScaled(a, b, 1.0);
    if (op == "-")
        return AddScaled(a, b, -1.0);
    if (op == "negate")
        return Scaled(a, -1.0);
    if (op == "*" || op == "f*")
        return Scaled(a, f);
    if (op == "/")
        return Scaled(a, 1.0 / f);
    if (op == "Scale" || op == "Scale in place")
        return Componentwise(a, b, [](double x, double y) { return x * y; });
    // The branch is discarded for other sizes at compile time, so the cross product is compiled
    // only for three components.
    if constexpr (N == 3)
        if (op == "Cross")
            return Cross(a, b);
    // Projecting onto a zero vector is expected to give zero, and the test avoids dividing 0 by 0.
    // In the general row with three components the factor is 11 / 20.25.
    if (op == "Project")
        return Dot(b, b) == 0.0 ? Exact<N>{} : Scaled(b, Dot(a, b) / Dot(b, b));
    // b is used as it comes, without being normalised. With a = (0, 2) and b = (0, -5) the dot
    // product is -10, so the expected y is 2 - 100 = -98.
    if (op == "Reflect")
        return AddScaled(a, b, -2.0 * Dot(a, b));
    if (op == "Min")
        return Componentwise(a, b, [](double x, double y) { return std::min(x, y); });
    if (op == "Max")
        return Componentwise(a, b, [](double x, double y) { return std::max(x, y); });
    // f is clamped, so 2.5 gives b exactly and -0.5 gives a.
    if (op == "Lerp")
        return AddScaled(a, AddScaled(b, a, -1.0), std::clamp(f, 0.0, 1.0));
    if (op == "MoveTowards")
    {
        Exact<N> toTarget = AddScaled(b, a, -1.0);
        double distance = Length(toTarget);
        // A step that covers the distance lands on b exactly instead of overshooting. The test for
        // zero distance matters when f is negative, where the first condition fails and the
        // division would be by zero. A negative step otherwise moves away from b.
        return distance <= f || distance == 0.0 ? b : AddScaled(a, toTarget, f / distance);
    }
    // Comparing squares drops the sign of f, so a limit of -0.5 still clamps the longer vector and
    // turns it round to length 0.5. A zero vector never passes the strict comparison, so its
    // length is never a divisor.
    if (op == "ClampMagnitude")
        return Dot(a, a) > f * f ? Scaled(a, f / Length(a)) : a;
    if (op == "normalized" || op == "Normalize")
        return Normalised(a);
    if (op == "through Vector2")
        return KeepFirst(a, 2);
    if (op == "through Vector3")
        return KeepFirst(a, 3);
    // Through Vector4 or Color every component survives.
    return a;
}

template <std::size_t N>
double ExpectedNumber(std::string_view op, const Exact<N>& a, const Exact<N>& b)
{
    Exact<N> difference = AddScaled(a, b, -1.0);
    // Equal when the difference is shorter than 1e-5.
    bool equal = Dot(difference, difference) < 1e-10;
    // The "nearly equal" row differs by about 1e-6, whose square 1e-12 is under the limit; "just
    // apart" differs by about 1e-4, whose square 1e-8 is over it.
    if (op == "Dot")
        return Dot(a, b);
    if (op == "Distance")
        return Length(difference);
    // Rounding can push the dot product of two unit vectors just past 1, where acos would return
    // NaN, hence the clamp.
    if (op == "Angle")
        return std::acos(std::clamp(Dot(Normalised(a), Normalised(b)), -1.0, 1.0)) * 180.0 / kPi;
    if (op == "magnitude")
        return Length(a);
    if (op == "sqrMagnitude")
        return Dot(a, a);
    if (op == "==")
        return equal ? 1.0 : 0.0;
    // Only "!=" is left at this point, so a new number operation needs its branch above this line.
    return equal ? 0.0 : 1.0;
}

template <std::size_t N>
void VectorMathsTest::CheckOperations()
{
    const std::string size = std::to_string(N);
    const std::string vectorMethod = "Vector" + size + "Op";
    const std::string numberMethod = "Vector" + size + "Number";
    for (const Inputs& row : kInputs)
    {
        FloatValue<N> a{};
        FloatValue<N> b{};
        // The table's rows always hold four components; a smaller vector takes the leading ones
        // and the rest are ignored.
        std::copy_n(row.a.begin(), N, a.begin());
        std::copy_n(row.b.begin(), N, b.begin());
        float f = row.f;
        for (const Operation& op : kVectorOperations)
        {
            if (!op.In(N))
                continue;
            FloatValue<N> result =
                Result<FloatValue<N>>("Maths", vectorMethod.c_str(), {Text(op.name), a.data(), b.data(), &f});
            // The expected value starts from the floats the script receives, widened to double, so
            // rounding of the table's literals doesn't count as an error.
            EXPECT_TRUE(Near(result, ExpectedVector(op.name, ToExact(a), ToExact(b), f), kTolerance))
                << "Vector" << size << " " << op.name << ", " << row.label;
        }
        for (const Operation& op : kNumberOperations)
        {
            if (!op.In(N))
                continue;
            float result = Result<float>("Maths", numberMethod.c_str(), {Text(op.name), a.data(), b.data()});
            double expected = ExpectedNumber(op.name, ToExact(a), ToExact(b));
            // The allowance grows with the size of the result, because a float's rounding error
            // does too: for an expected 30 it is 31 times kTolerance. Angles need the fixed, wider
            // limit instead.
            double tolerance =
                std::string_view(op.name) == "Angle" ? kAngleTolerance : kTolerance * (1.0 + std::fabs(expected));
            EXPECT_NEAR(result, expected, tolerance) << "Vector" << size << " " << op.name << ", " << row.label;
        }
    }
}

TEST_F(VectorMathsTest, Vector2OperationsMatchTheirFormulas)
{
    CheckOperations<2>();
}

TEST_F(VectorMathsTest, Vector3OperationsMatchTheirFormulas)
{
    CheckOperations<3>();
}

TEST_F(VectorMathsTest, Vector4OperationsMatchTheirFormulas)
{
    CheckOperations<4>();
}

TEST_F(VectorMathsTest, NamedDirectionsAndIndexers)
{
    const struct
    {
        const char* name;
        FloatValue<3> value;
    } kDirections[] = {{"zero", {0, 0, 0}},  {"one", {1, 1, 1}},   {"up", {0, 1, 0}},      {"down", {0, -1, 0}},
                       {"left", {-1, 0, 0}}, {"right", {1, 0, 0}}, {"forward", {0, 0, 1}}, {"back", {0, 0, -1}}};
    for (const auto& row : kDirections)
        EXPECT_EQ((Result<FloatValue<3>>("Maths", "Direction", {Text(row.name)})), row.value) << row.name;

    FloatValue<3> v = {1.5f, -2, 7};
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((Result<FloatValue<3>>("Maths", "IndexerReversed", {v.data()})), (FloatValue<3>{7, -2, 1.5f}));
    EXPECT_TRUE(Result<bool>("Maths", "BadIndexesThrow", {}));
}

// A quaternion for a turn of `degrees` about `axis`, and the rotation matrix of
// the same turn (Rodrigues' formula), built independently of each other.
struct Turn
{
    // Need not be of unit length; both methods normalise it.
    Exact<3> axis;
    double degrees;

    FloatValue<4> Quaternion() const
    {
        Exact<3> unit = Normalised(axis);
        // Dividing by 360 rather than 180 gives half the angle in radians, which is what a
        // quaternion stores. A turn of 90 degrees about y becomes about (0, 0.7071, 0, 0.7071).
        double half = degrees * kPi / 360.0;
        return ToFloat(
            Exact<4>{unit[0] * std::sin(half), unit[1] * std::sin(half), unit[2] * std::sin(half), std::cos(half)});
    }

    Exact<3> Rotate(const Exact<3>& v) const
    {
        Exact<3> k = Normalised(axis);
        double angle = degrees * kPi / 180.0;
        // The part of v across the axis turns and the part along it stays; the next line restores
        // what the cosine took from the latter. For 90 degrees about y, (1, 0, 0) goes to (0, 0,
        // -1), which also fixes the direction of positive turns.
        Exact<3> result = AddScaled(Scaled(v, std::cos(angle)), Cross(k, v), std::sin(angle));
        return AddScaled(result, k, Dot(k, v) * (1.0 - std::cos(angle)));
    }
};

// Includes no turn at all, a negative one, one just short of a half turn, and 200 degrees, whose
// quaternion has a negative w.
const Turn kTurns[] = {{{0, 1, 0}, 90}, {{1, 0, 0}, -45}, {{1, 2, 3}, 200}, {{0, 0, 1}, 0}, {{-1, 1, 0.5}, 179}};
const Exact<3> kPoints[] = {{1, 0, 0}, {0, 2, -1}, {3, -4, 5}};

TEST_F(VectorMathsTest, AQuaternionRotatesAPointAsItsRotationMatrixDoes)
{
    for (const Turn& turn : kTurns)
        for (const Exact<3>& point : kPoints)
        {
            FloatValue<4> q = turn.Quaternion();
            FloatValue<3> p = ToFloat(point);
            EXPECT_TRUE(
                Near(Result<FloatValue<3>>("Maths", "Rotate", {q.data(), p.data()}), turn.Rotate(point), kTolerance))
                << turn.degrees << " degrees";
        }
    FloatValue<4> identity = Result<FloatValue<4>>("Maths", "Identity", {});
    EXPECT_EQ(identity, (FloatValue<4>{0, 0, 0, 1}));
}

TEST_F(VectorMathsTest, AProductOfQuaternionsTurnsByTheRightOneFirst)
{
    for (const Turn& first : kTurns)
        for (const Turn& second : kTurns)
        {
            // The turn to be applied first is the right operand. Turns about different axes
            // generally don't commute, so a product taken in the other order would fail for most
            // pairs.
            FloatValue<4> left = second.Quaternion();
            FloatValue<4> right = first.Quaternion();
            FloatValue<4> product = Result<FloatValue<4>>("Maths", "Compose", {left.data(), right.data()});
            for (const Exact<3>& point : kPoints)
            {
                FloatValue<3> p = ToFloat(point);
                EXPECT_TRUE(Near(Result<FloatValue<3>>("Maths", "Rotate", {product.data(), p.data()}),
                                 second.Rotate(first.Rotate(point)), kTolerance))
                    << first.degrees << " then " << second.degrees;
            }
        }
}

TEST_F(VectorMathsTest, QuaternionAngleDotAndEqualityCompareTurns)
{
    for (const Turn& a : kTurns)
        for (const Turn& b : kTurns)
        {
            // The angle of the turn from a to b: rotating the basis by a's inverse
            // and then b, a turn whose matrix has trace 1 + 2 cos(angle).
            double trace = 0.0;
            for (int axis = 0; axis < 3; ++axis)
            {
                Exact<3> unit{};
                unit[axis] = 1.0;
                // Summing the dot products of the turned basis vectors gives the trace without
                // building a matrix.
                trace += Dot(a.Rotate(unit), b.Rotate(unit));
            }
            // Between no turn and 90 degrees about y the trace is 1, so the cosine is 0 and the
            // angle 90. The result never exceeds 180: the 200-degree turn measures 160 from no
            // turn.
            double expectedAngle = std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / kPi;
            FloatValue<4> qa = a.Quaternion();
            FloatValue<4> qb = b.Quaternion();
            EXPECT_NEAR(Result<float>("Maths", "QuaternionAngle", {qa.data(), qb.data()}), expectedAngle,
                        kAngleTolerance)
                << a.degrees << " and " << b.degrees;
            double dot = Dot(ToExact(qa), ToExact(qb));
            EXPECT_NEAR(Result<float>("Maths", "QuaternionDot", {qa.data(), qb.data()}), dot, kTolerance);
            // Equality follows the signed dot product, so a quaternion and its negation would
            // compare as different although they describe the same turn.
            EXPECT_EQ(Result<bool>("Maths", "QuaternionsEqual", {qa.data(), qb.data()}), dot > 1.0 - 1e-6)
                << a.degrees << " and " << b.degrees;
        }
}

// The normal and direction need not be unit vectors; point is any point on the plane.
struct RaycastCase
{
    const char* name;
    Exact<3> normal;
    Exact<3> point;
    Exact<3> origin;
    Exact<3> direction;
};

// The third row reaches the plane from the side its normal points away from and still counts as a
// hit, so planes are not one-sided.
const RaycastCase kRaycasts[] = {
    {"straight down onto the ground", {0, 1, 0}, {0, 0, 0}, {0, 5, 0}, {0, -1, 0}},
    {"slanted onto a raised ground", {0, 2, 0}, {0, 2, 0}, {1, 10, -3}, {1, -2, 0.5}},
    {"up from below the plane", {1, 1, 0}, {2, 0, 0}, {-3, -3, 1}, {1, 1, 0}},
    {"pointing away", {0, 1, 0}, {0, 0, 0}, {0, 5, 0}, {0, 1, 0}},
    {"slanted away", {0, 0, -1}, {0, 0, 4}, {0, 0, 2}, {3, 1, -1}},
    {"parallel", {0, 1, 0}, {0, 0, 0}, {0, 5, 0}, {1, 0, 0}},
};

TEST_F(VectorMathsTest, PlaneRaycastHitsAheadAndMissesBehindOrAlong)
{
    for (const RaycastCase& row : kRaycasts)
    {
        Exact<3> n = Normalised(row.normal);
        Exact<3> d = Normalised(row.direction);
        double along = Dot(d, n);
        // The distance is signed. Straight down from height 5 gives -5 / -1 = 5; pointing away
        // gives -5, which is still reported but is not a hit. A ray along the plane gives 0 and
        // avoids a division by nearly nothing.
        double enter = std::fabs(along) < 1e-6 ? 0.0 : Dot(AddScaled(row.point, row.origin, -1.0), n) / along;
        // The script gets the raw vectors while the expected distance uses unit ones, so the
        // slanted row passes only if the plane and the ray normalise what they are given.
        FloatValue<3> normal = ToFloat(row.normal);
        FloatValue<3> point = ToFloat(row.point);
        FloatValue<3> origin = ToFloat(row.origin);
        FloatValue<3> direction = ToFloat(row.direction);
        FloatValue<2> result = Result<FloatValue<2>>("Maths", "PlaneRaycast",
                                                     {normal.data(), point.data(), origin.data(), direction.data()});
        EXPECT_EQ(result[0], enter > 0.0 ? 1.0f : 0.0f) << row.name;
        EXPECT_NEAR(result[1], enter, kTolerance * (1.0 + std::fabs(enter))) << row.name;
    }
}

TEST_F(VectorMathsTest, PlaneThroughThreePointsMeasuresSignedDistances)
{
    const Exact<3> kCorners[][3] = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}, {4, -1, 0}, {-2, 0, 5}}};
    for (const auto& corners : kCorners)
    {
        // The order of the corners decides which side is positive. The first triangle's normal is
        // (0, 0, 1), so the point (3, -4, 5) lies at distance 5.
        Exact<3> normal =
            Normalised(Cross(AddScaled(corners[1], corners[0], -1.0), AddScaled(corners[2], corners[0], -1.0)));
        FloatValue<3> a = ToFloat(corners[0]);
        FloatValue<3> b = ToFloat(corners[1]);
        FloatValue<3> c = ToFloat(corners[2]);
        for (const Exact<3>& point : kPoints)
        {
            double distance = Dot(AddScaled(point, corners[0], -1.0), normal);
            FloatValue<3> p = ToFloat(point);
            FloatValue<2> result =
                Result<FloatValue<2>>("Maths", "PlaneThroughPoints", {a.data(), b.data(), c.data(), p.data()});
            EXPECT_NEAR(result[0], distance, kTolerance * (1.0 + std::fabs(distance)));
            // The flag says whether the point is on the positive side. A point on the plane, such
            // as (1, 0, 0) for the first triangle, must give 0.
            EXPECT_EQ(result[1], distance > 0.0 ? 1.0f : 0.0f);
        }
    }
    // A ray's point lies the given distance along its normalised direction.
    FloatValue<3> origin = {1, 2, 3};
    FloatValue<3> direction = {0, 3, 4};
    float distance = 10;
    // The direction (0, 3, 4) has length 5, so ten units along it lead from (1, 2, 3) to (1, 8,
    // 11). Without normalising, the result would be five times as far.
    EXPECT_TRUE(Near(Result<FloatValue<3>>("Maths", "RayPoint", {origin.data(), direction.data(), &distance}),
                     AddScaled(ToExact(origin), Normalised(ToExact(direction)), distance), kTolerance));
}
} // namespace

namespace
{
// The single-precision results of the Vector3 operators and the quaternion products, each
// operation rounded to float in the order the formulas are written: what scripts must get
// bit for bit, however the operators are shaped for the JIT.
FloatValue<3> SingleVector3(std::string_view op, const FloatValue<3>& a, const FloatValue<3>& b, float f)
{
    if (op == "Cross")
    {
        // Each product is stored in its own float before the subtraction, which fixes where
        // rounding happens.
        const float yz = a[1] * b[2], zy = a[2] * b[1], zx = a[2] * b[0], xz = a[0] * b[2], xy = a[0] * b[1],
                    yx = a[1] * b[0];
        return {yz - zy, zx - xz, xy - yx};
    }
    FloatValue<3> r{};
    for (std::size_t i = 0; i < 3; ++i)
    {
        // "/" divides each component by f rather than multiplying by 1 / f, because the reciprocal
        // rounds once more and can change the last bit. The final branch serves both "*" and "f*".
        if (op == "+")
            r[i] = a[i] + b[i];
        else if (op == "-")
            r[i] = a[i] - b[i];
        else if (op == "negate")
            r[i] = -a[i];
        else if (op == "/")
            r[i] = a[i] / f;
        else if (op == "Scale")
            r[i] = a[i] * b[i];
        else
            r[i] = a[i] * f;
    }
    return r;
}

FloatValue<4> SingleCompose(const FloatValue<4>& l, const FloatValue<4>& r)
{
    const auto [lx, ly, lz, lw] = l;
    // The terms below are added from left to right. Reordering them is harmless on paper but
    // changes the rounding, so the order is part of the expected result.
    const auto [rx, ry, rz, rw] = r;
    return {lw * rx + lx * rw + ly * rz - lz * ry, lw * ry + ly * rw + lz * rx - lx * rz,
            lw * rz + lz * rw + lx * ry - ly * rx, lw * rw - lx * rx - ly * ry - lz * rz};
}

FloatValue<3> SingleRotate(const FloatValue<4>& q, const FloatValue<3>& p)
{
    // Doubling a float is exact here, so rounding starts with the products on the next lines. The
    // formula assumes nothing about q's length; for a quaternion that isn't of unit length the
    // result is no true rotation, but the arithmetic must still agree.
    const float x2 = q[0] * 2.0f, y2 = q[1] * 2.0f, z2 = q[2] * 2.0f;
    const float xx = q[0] * x2, yy = q[1] * y2, zz = q[2] * z2, xy = q[0] * y2, xz = q[0] * z2, yz = q[1] * z2;
    const float wx = q[3] * x2, wy = q[3] * y2, wz = q[3] * z2;
    return {(1.0f - (yy + zz)) * p[0] + (xy - wz) * p[1] + (xz + wy) * p[2],
            (xy + wz) * p[0] + (1.0f - (xx + zz)) * p[1] + (yz - wx) * p[2],
            (xz - wy) * p[0] + (yz + wx) * p[1] + (1.0f - (xx + yy)) * p[2]};
}
} // namespace

TEST_F(VectorMathsTest, OperatorsGiveTheSinglePrecisionResultsOfTheirFormulasBitForBit)
{
    // Values whose products and sums round, so a changed order or precision shows.
    const FloatValue<4> kValues[] = {
        {0.1f, -0.7f, 1.3f, 0.45f}, {3.3f, 1e-3f, -2.9f, 0.17f}, {-1.1f, 5.7f, 0.3f, -0.9f}, {1e7f, 3.1f, -1e-7f, 2.2f}};
    const float kScalars[] = {0.98f, -3.7f, 1e-3f};
    for (FloatValue<4> qa : kValues)
        for (FloatValue<4> qb : kValues)
        {
            FloatValue<3> a = {qa[0], qa[1], qa[2]};
            // Takes other components of qb than a takes of qa, so a and b differ even when both
            // loops are on the same row. Otherwise Cross and "-" would come to plain zeros there.
            FloatValue<3> b = {qb[3], qb[1], qb[0]};
            for (float f : kScalars)
                for (const char* op : {"+", "-", "negate", "*", "f*", "/", "Scale", "Cross"})
                    EXPECT_EQ((Result<FloatValue<3>>("Maths", "Vector3Op", {Text(op), a.data(), b.data(), &f})),
                              SingleVector3(op, a, b, f))
                        << op << " " << a[0] << " " << b[0] << " " << f;
            // Compared without a tolerance, unlike the tests above. Products and rotations take no
            // scalar, so they run once for each pair, outside the loop over f.
            EXPECT_EQ((Result<FloatValue<4>>("Maths", "Compose", {qa.data(), qb.data()})), SingleCompose(qa, qb));
            EXPECT_EQ((Result<FloatValue<3>>("Maths", "Rotate", {qa.data(), b.data()})), SingleRotate(qa, b));
        }
}
