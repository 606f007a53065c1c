// The maths and text-asset internal calls as scripts reach them through the value types'
// members, against values computed here in double precision from their formulas.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Misc/Loading/TextAsset.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Terrain/PerlinNoise.h"
#include "Tests/Runtime/Mono/MathsScriptsFixture.h"

#include <cstdint>
#include <string>

namespace
{
// Test bodies name a script method and an operation as text, pass operands through the helpers
// below, and compare the returned floats with doubles worked out by the free functions that follow
// the class. The manager and the result of loading the script assembly are kept in statics set up
// once, so the tests share one runtime and must not depend on what another has left in it.
// Quaternions run x, y, z, w and matrices are column-major throughout.
class MathCallsTest : public MathsScriptsTest
{
protected:
    // The object model comes first, then the manager, then the load, which needs the manager to
    // exist. googletest calls this once, before the first test of the suite.
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        s_ReloadResult = Reload(*s_Manager, {"Assemblies/MathCallScripts.dll"});
    }

    // The operands are taken by value, so the pointers handed to the call stay valid until it
    // returns. An operand given as {} arrives as zeros, and op decides which of them count.
    FloatValue<4> QuaternionOp(const char* op, FloatValue<4> a, FloatValue<4> b, FloatValue<3> u, FloatValue<3> v,
                               float f)
    {
        return Result<FloatValue<4>>("Calls", "QuaternionOp", {Text(op), a.data(), b.data(), u.data(), v.data(), &f});
    }

    // Degrees travel in the scalar slot f and the axis in u, the first vector slot; the other
    // operands are zeros.
    FloatValue<4> AngleAxis(float degrees, FloatValue<3> axis)
    {
        return QuaternionOp("AngleAxis", {}, {}, axis, {}, degrees);
    }

    // t is the blend factor for Slerp and the largest turn in radians for RotateTowards, where f
    // is the largest change of length. Exclude is passed 0 for t.
    FloatValue<3> Vector3Op(const char* op, FloatValue<3> a, FloatValue<3> b, float t, float f = 0.0f)
    {
        return Result<FloatValue<3>>("Calls", "Vector3Op", {Text(op), a.data(), b.data(), &t, &f});
    }

    // Operations that take plain numbers read them from f in order: left, right, bottom, top,
    // near, far for Ortho, and field of view, aspect, near, far for Perspective. The other
    // operations leave it empty, which makes an array of no elements.
    FloatValue<16> MatrixOp(const char* op, FloatValue<16> m, FloatValue<3> p = {}, FloatValue<4> q = {},
                            FloatValue<3> s = {}, std::vector<float> f = {})
    {
        // The vector's floats have to become a managed array first, as a script cannot take a
        // std::vector.
        MonoArray* floats =
            NewScriptArrayFromData(f.data(), f.size(), CachedManagedClass(&ManagedClassCache::systemSingle));
        return Result<FloatValue<16>>("Calls", "MatrixOp", {Text(op), m.data(), p.data(), q.data(), s.data(), floats});
    }
};

// w is the last component, so no rotation is (0, 0, 0, 1).
constexpr FloatValue<4> kIdentity = {0, 0, 0, 1};

double Radians(double degrees)
{
    return degrees * kPi / 180.0;
}

// The Hamilton product in x, y, z, w order. As a rotation the result applies b first and then a,
// so swapping the arguments gives a different turn unless the axes agree.
Exact<4> Multiply(const Exact<4>& a, const Exact<4>& b)
{
    return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
            a[3] * b[1] + a[1] * b[3] + a[2] * b[0] - a[0] * b[2],
            a[3] * b[2] + a[2] * b[3] + a[0] * b[1] - a[1] * b[0],
            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// The rotation by radians about the unit axis.
Exact<4> AxisAngleExact(const Exact<3>& axis, double radians)
{
    // A quaternion holds half the angle: 90 degrees about z gives sin 45 = cos 45 = 0.7071, so (0,
    // 0, 0.7071, 0.7071). An axis not of unit length would give a quaternion not of unit length.
    const double s = std::sin(radians / 2);
    return {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(radians / 2)};
}

// The rotation about z, then x, then y, by the angles in degrees: qy · qx · qz.
Exact<4> EulerExact(const Exact<3>& degrees)
{
    const Exact<4> qx = AxisAngleExact({1, 0, 0}, Radians(degrees[0]));
    const Exact<4> qy = AxisAngleExact({0, 1, 0}, Radians(degrees[1]));
    const Exact<4> qz = AxisAngleExact({0, 0, 1}, Radians(degrees[2]));
    // The rightmost factor acts first, so qz has to stay at the right and qy at the left to keep
    // the z, x, y order.
    return Multiply(Multiply(qy, qx), qz);
}

using Rows = std::array<Exact<3>, 3>;

// Turns y toward z: RotationX(90) takes (0, 1, 0) to (0, 0, 1). The rows are meant for a column
// vector on the right, as Apply uses them.
Rows RotationX(double degrees)
{
    const double c = std::cos(Radians(degrees)), s = std::sin(Radians(degrees));
    return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}

// Turns z toward x, which is why −s sits in the bottom row here and above the diagonal in the
// other two: RotationY(90) takes (0, 0, 1) to (1, 0, 0).
Rows RotationY(double degrees)
{
    const double c = std::cos(Radians(degrees)), s = std::sin(Radians(degrees));
    return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}

// Turns x toward y: RotationZ(90) takes (1, 0, 0) to (0, 1, 0).
Rows RotationZ(double degrees)
{
    const double c = std::cos(Radians(degrees)), s = std::sin(Radians(degrees));
    return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

Exact<3> Apply(const Rows& m, const Exact<3>& v)
{
    return {Dot(m[0], v), Dot(m[1], v), Dot(m[2], v)};
}

// The rotation matrix of a unit quaternion.
Rows QuaternionRows(const Exact<4>& q)
{
    // Each entry is built from products of two components, so q and −q give the same matrix. The
    // formula holds for unit length alone, since nothing here divides by the length.
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
             {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
             {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

// Equal as rotations: q and −q turn alike.
testing::AssertionResult SameRotation(const FloatValue<4>& actual, const Exact<4>& expected, double tolerance)
{
    // A negative dot product means the two lie on opposite sides, so expected is negated before
    // the components are compared. For an expected (0, 1, 0, 0), an actual (0, −1, 0, 0) therefore
    // passes.
    return Dot(ToExact(actual), expected) < 0 ? Near(actual, Scaled(expected, -1.0), tolerance)
                                              : Near(actual, expected, tolerance);
}

// Angles in degrees equal up to whole turns.
testing::AssertionResult SameAngles(const FloatValue<3>& actual, const Exact<3>& expected, double tolerance)
{
    for (int i = 0; i < 3; ++i)
    {
        // The remainder can sit just under a whole turn, so its distance to 360 counts too:
        // 359.999 against 0 leaves 359.999, and 360 − 359.999 = 0.001 is the real difference.
        const double difference = std::fmod(std::fabs(actual[i] - expected[i]), 360.0);
        // Written as a negated <= so that a NaN angle, for which every comparison is false, fails.
        if (!(std::min(difference, 360.0 - difference) <= tolerance))
            return testing::AssertionFailure() << "angle " << i << " is " << actual[i] << ", expected " << expected[i];
    }
    return testing::AssertionSuccess();
}

TEST_F(MathCallsTest, EulerAnglesMakeTheQuaternionAndComeBackInOneTurn)
{
    // At x = 90 the y and z turns share a line and just y − z matters: {90, 30, 10} gives y = 20,
    // and {90, 0, 45} gives −45, read as 315. At x = −90 it is the sum, 30 + 10 = 40. Elsewhere
    // the angles return as they were, with negative ones moved up a turn, such as −30 to 330.
    const struct
    {
        Exact<3> degrees;
        // What eulerAngles gives back: the same rotation, x within ±90 degrees, and at the
        // gimbal edges (x = ±90) the whole turn about the vertical in y.
        Exact<3> back;
    } kCases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{30, 45, 60}, {30, 45, 60}},
        {{-30, 200, -45}, {330, 200, 315}},
        {{10, -170, 350}, {10, 190, 350}},
        {{80, 10, 20}, {80, 10, 20}},
        {{-80, 300, 100}, {280, 300, 100}},
        {{0, 360, 0}, {0, 0, 0}},
        {{90, 30, 10}, {90, 20, 0}},
        {{90, 0, 45}, {90, 315, 0}},
        {{-90, 30, 10}, {270, 40, 0}},
    };
    for (const auto& row : kCases)
    {
        const FloatValue<3> degrees = ToFloat(row.degrees);
        const FloatValue<4> q = QuaternionOp("Euler", {}, {}, degrees, {}, 0);
        // Near, not SameRotation, so the sign must match as well: {0, 360, 0} has to give w = cos
        // 180 = −1, although it turns nothing.
        EXPECT_TRUE(Near(q, EulerExact(row.degrees), 1e-6)) << row.degrees[0] << " " << row.degrees[1];
        // The form taking three numbers must agree exactly with the one taking a vector, not just
        // within a tolerance.
        EXPECT_EQ(QuaternionOp("Euler xyz", {}, {}, degrees, {}, 0), q);
        // Setting eulerAngles replaces whatever the quaternion held.
        EXPECT_EQ(QuaternionOp("set eulerAngles", {}, {0.5f, 0.5f, 0.5f, 0.5f}, degrees, {}, 0), q);

        const FloatValue<3> back = Result<FloatValue<3>>("Calls", "EulerAngles", {const_cast<float*>(q.data())});
        EXPECT_TRUE(SameAngles(back, row.back, 2e-3)) << row.degrees[0] << " " << row.degrees[1];
        // SameAngles ignores whole turns, so the range needs its own check. The lower bound is
        // 0.0001 radians in degrees, 0.00573, rounded outward.
        for (float angle : back)
        {
            // [−0.0001, 2π − 0.0001] radians.
            EXPECT_GE(angle, -0.0058f);
            EXPECT_LT(angle, 360.0f);
        }
    }
    // An unnormalised quaternion reads as its rotation.
    FloatValue<4> doubled = {0, 0.5f, 0, 0.5f};
    // Its length is 0.7071. Scaled to 1 it is (0, 0.7071, 0, 0.7071), the 90 degree turn about y.
    EXPECT_TRUE(SameAngles(Result<FloatValue<3>>("Calls", "EulerAngles", {doubled.data()}), {0, 90, 0}, 1e-4));
}

// The expected vector comes from three separate axis matrices and no quaternion arithmetic, so it
// does not share a mistake with EulerExact. The angles include x = 90 and x = 170, where
// eulerAngles would not give the same three numbers back but the rotation is still well defined.
TEST_F(MathCallsTest, RotatingAVectorMatchesTheRotationMatrix)
{
    const Exact<3> kAngles[] = {{0, 0, 0}, {30, 45, 60}, {-70, 120, 15}, {90, 10, -20}, {170, -60, 250}};
    const Exact<3> v = {1.5, -2.0, 0.75};
    for (const Exact<3>& angles : kAngles)
    {
        const FloatValue<4> q = QuaternionOp("Euler", {}, {}, ToFloat(angles), {}, 0);
        FloatValue<3> vf = ToFloat(v);
        const FloatValue<3> rotated =
            Result<FloatValue<3>>("Calls", "Rotate", {const_cast<float*>(q.data()), vf.data()});
        // Ry · Rx · Rz applied to v.
        const Exact<3> expected =
            Apply(RotationY(angles[1]), Apply(RotationX(angles[0]), Apply(RotationZ(angles[2]), v)));
        EXPECT_TRUE(Near(rotated, expected, kTolerance)) << angles[0] << " " << angles[1] << " " << angles[2];
    }
}

TEST_F(MathCallsTest, QuaternionSlerpAndLerpClampTAndTakeTheShorterArc)
{
    const Exact<3> axis = Normalised(Exact<3>{1, 1, 0});
    const FloatValue<4> target = ToFloat(AxisAngleExact(axis, Radians(120)));
    const FloatValue<4> negated = {-target[0], -target[1], -target[2], -target[3]};
    // along is t clamped to [0, 1], the share of the way the result must have gone: 1.5 stops at 1
    // and −1 at 0.
    const struct
    {
        float t;
        double along;
    } kCases[] = {{0, 0}, {0.25f, 0.25}, {0.5f, 0.5}, {1, 1}, {1.5f, 1}, {-1, 0}};
    for (const auto& row : kCases)
    {
        // Spherical: a turn of t × 120 degrees about the axis.
        const Exact<4> spherical = AxisAngleExact(axis, Radians(120 * row.along));
        EXPECT_TRUE(Near(QuaternionOp("Slerp", kIdentity, target, {}, {}, row.t), spherical, kTolerance)) << row.t;
        // −target is the same rotation the long way round; Slerp turns the short way.
        EXPECT_TRUE(Near(QuaternionOp("Slerp", kIdentity, negated, {}, {}, row.t), spherical, kTolerance)) << row.t;
        // Lerp: the components blended, then normalised.
        const Exact<4> difference = AddScaled(ToExact(target), ToExact(kIdentity), -1.0);
        // Differs from the spherical result between the ends: at 0.25 the blend is 0.2165 along
        // the axis and 0.875 in w, a turn of 27.8 degrees where Slerp gives 30.
        const Exact<4> blended = Normalised(AddScaled(ToExact(kIdentity), difference, row.along));
        EXPECT_TRUE(Near(QuaternionOp("Lerp", kIdentity, target, {}, {}, row.t), blended, kTolerance)) << row.t;
        EXPECT_TRUE(Near(QuaternionOp("Lerp", kIdentity, negated, {}, {}, row.t), blended, kTolerance)) << row.t;
    }
    // Rotations 10 degrees apart blend linearly, normalised.
    const FloatValue<4> near = ToFloat(AxisAngleExact({0, 1, 0}, Radians(10)));
    // The plain sum is twice the half-way blend, and normalising removes the factor.
    const Exact<4> halfway = Normalised(AddScaled(ToExact(kIdentity), ToExact(near), 1.0));
    EXPECT_TRUE(Near(QuaternionOp("Slerp", kIdentity, near, {}, {}, 0.5f), halfway, kTolerance));
}

// Length and direction are interpolated separately, and t is clamped as for quaternions. For the
// opposite pair below, lengths 1 and 2 give 1.5 at the middle, and a quarter turn about y takes x
// to −z.
TEST_F(MathCallsTest, VectorSlerpTurnsTheDirectionAndBlendsTheLength)
{
    const FloatValue<3> a = {2, 0, 0};
    const FloatValue<3> b = {0, 0, 3};
    const struct
    {
        float t;
        double along;
    } kCases[] = {{0, 0}, {0.5f, 0.5}, {1, 1}, {1.5f, 1}, {-1, 0}, {0.3f, 0.3}};
    for (const auto& row : kCases)
    {
        // From length 2 along x to length 3 along z, 90 degrees apart: t = 0.5 gives length 2.5 at
        // 45 degrees, (1.768, 0, 1.768).
        const double length = 2 * (1 - row.along) + 3 * row.along;
        const double angle = row.along * kPi / 2;
        const Exact<3> expected = {length * std::cos(angle), 0, length * std::sin(angle)};
        EXPECT_TRUE(Near(Vector3Op("Slerp", a, b, row.t), expected, kTolerance)) << row.t;
    }
    // Opposite directions turn about a perpendicular axis (y for x), half a turn at t = 1.
    EXPECT_TRUE(Near(Vector3Op("Slerp", {1, 0, 0}, {-2, 0, 0}, 0.5f), {0, 0, -1.5}, kTolerance));
    // A zero vector has no direction: the plain blend.
    EXPECT_TRUE(Near(Vector3Op("Slerp", {0, 0, 0}, {0, 4, 0}, 0.25f), {0, 1, 0}, kTolerance));
}

TEST_F(MathCallsTest, RotateTowardsAndOrthoNormalize)
{
    // 30 degrees of the 90 toward y, and the length one step of 1 from 2 toward 4.
    const double step = kPi / 6;
    // Both limits apply at once: length 2 + 1 = 3 at 30 degrees is (2.598, 1.5, 0). In the next
    // call 10 radians is more than the 90 degrees there are, while the length still moves by its
    // own limit, to 2.5.
    EXPECT_TRUE(Near(Vector3Op("RotateTowards", {2, 0, 0}, {0, 4, 0}, static_cast<float>(step), 1),
                     {3 * std::cos(step), 3 * std::sin(step), 0}, kTolerance));
    // A larger turn stops on the target's direction.
    EXPECT_TRUE(Near(Vector3Op("RotateTowards", {2, 0, 0}, {0, 4, 0}, 10, 0.5f), {0, 2.5, 0}, kTolerance));

    const Exact<3> a = {1, 2, 2}, b = {0.5, -1, 3}, c = {2, 1, -1};
    // Gram–Schmidt in order.
    const Exact<3> ea = Normalised(a);
    // With these numbers ea is (1, 2, 2) / 3 and its dot product with b is 1.5, which leaves (0,
    // −2, 2) and so eb = (0, −0.7071, 0.7071).
    const Exact<3> eb = Normalised(AddScaled(b, ea, -Dot(ea, b)));
    // c loses its parts along both earlier vectors. ea and eb must already be of unit length, as
    // the projections do not divide by it.
    const Exact<3> ec = Normalised(AddScaled(AddScaled(c, ea, -Dot(ea, c)), eb, -Dot(eb, c)));
    FloatValue<3> fa = ToFloat(a), fb = ToFloat(b), fc = ToFloat(c);
    for (bool three : {false, true})
    {
        // The flag is passed as one byte by address, and it picks the three-vector form.
        std::uint8_t flag = three ? 1 : 0;
        // The three vectors come back one after another, three floats each, whichever form ran.
        const std::vector<float> result =
            FloatArray("Calls", "OrthoNormalize", {fa.data(), fb.data(), fc.data(), &flag});
        ASSERT_EQ(result.size(), 9u);
        EXPECT_TRUE(Near(FloatValue<3>{result[0], result[1], result[2]}, ea, kTolerance)) << three;
        EXPECT_TRUE(Near(FloatValue<3>{result[3], result[4], result[5]}, eb, kTolerance)) << three;
        // The two-vector form leaves the third alone.
        EXPECT_TRUE(Near(FloatValue<3>{result[6], result[7], result[8]}, three ? ec : c, kTolerance)) << three;
    }
    // Nothing to work with: x, a perpendicular of it, and their cross product.
    FloatValue<3> zero = {0, 0, 0}, alongX = {3, 0, 0};
    std::uint8_t three = 1;
    // The second vector lies wholly along the x chosen for the first, so nothing of it is left and
    // y stands in. The third is then x × y = z.
    EXPECT_EQ(FloatArray("Calls", "OrthoNormalize", {zero.data(), alongX.data(), zero.data(), &three}),
              (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST_F(MathCallsTest, AxisAngleQuaternionsAndBack)
{
    const double s45 = std::sqrt(0.5);
    // The axis has length 2, so the call must normalise it: an unscaled one would double the z
    // component.
    EXPECT_TRUE(Near(AngleAxis(90, {0, 0, 2}), {0, 0, s45, s45}, kTolerance));
    // AxisAngle takes its angle in radians, unlike AngleAxis above, which takes degrees.
    EXPECT_TRUE(Near(QuaternionOp("AxisAngle", {}, {}, {1, 1, 0}, {}, 1.2f),
                     AxisAngleExact(Normalised(Exact<3>{1, 1, 0}), 1.2), kTolerance));
    // A zero axis has no direction to turn about.
    EXPECT_EQ(AngleAxis(90, {0, 0, 0}), kIdentity);
    // An axis this short, 0.0000005, already counts as zero.
    EXPECT_EQ(QuaternionOp("AxisAngle", {}, {}, {0, 0, 0.0000005f}, {}, 1), kIdentity);

    const struct
    {
        FloatValue<4> q;
        // The angle in degrees first, then the axis x, y, z, as the script returns them. Angles
        // over 180 stay as they are: the 200 degree row has a negative w and must not come back as
        // 160 about the opposite axis.
        Exact<4> angleAndAxis;
    } kCases[] = {
        {kIdentity, {0, 1, 0, 0}},
        {ToFloat(AxisAngleExact({0, 1, 0}, Radians(70))), {70, 0, 1, 0}},
        // Not of unit length: normalised first.
        {ToFloat(Scaled(AxisAngleExact(Normalised(Exact<3>{1, -2, 2}), Radians(200)), 3.0)),
         {200, 1.0 / 3, -2.0 / 3, 2.0 / 3}},
        // The whole turn: no axis of its own, so x, as for the identity.
        {{0, 0, 0, -1}, {360, 1, 0, 0}},
    };
    for (const auto& row : kCases)
    {
        FloatValue<4> q = row.q;
        const std::vector<float> result = FloatArray("Calls", "ToAngleAxis", {q.data()});
        ASSERT_EQ(result.size(), 4u);
        EXPECT_TRUE(Near(FloatValue<4>{result[0], result[1], result[2], result[3]}, row.angleAndAxis, 1e-5))
            << row.angleAndAxis[0];
    }
}

// A turn of at most the degrees given from a rotation towards another about their common
// axis, never past it; no turn for a limit of zero or less.
TEST_F(MathCallsTest, QuaternionRotateTowardsTurnsByAtMostTheAngle)
{
    const Exact<3> axis = Normalised(Exact<3>{1, 2, -2});
    const FloatValue<4> from = ToFloat(AxisAngleExact(axis, Radians(10)));
    const FloatValue<4> to = ToFloat(AxisAngleExact(axis, Radians(100)));
    // Both rotations share the axis, so the degrees simply add: from 10, a limit of 30 gives 40,
    // while 90 and 400 both stop at 100. A limit of −20 leaves 10 and does not turn backwards.
    const struct
    {
        float maxDegrees;
        double expectedDegrees;
    } kCases[] = {{30, 40}, {89, 99}, {90, 100}, {400, 100}, {0, 10}, {-20, 10}};
    for (const auto& row : kCases)
        EXPECT_TRUE(SameRotation(QuaternionOp("RotateTowards", from, to, {}, {}, row.maxDegrees),
                                 AxisAngleExact(axis, Radians(row.expectedDegrees)), kTolerance))
            << row.maxDegrees;
    // Equal rotations have no angle between them and so no axis to turn about; the result must
    // still be the rotation itself.
    EXPECT_TRUE(SameRotation(QuaternionOp("RotateTowards", to, to, {}, {}, 5), ToExact(to), kTolerance));
}

// What is left of a vector without its part along another; all of it along a direction
// of no length.
TEST_F(MathCallsTest, Vector3ExcludeRemovesThePartAlongTheDirection)
{
    const Exact<3> along = {0, 3, 4}, vector = {2, 1, -1};
    // Dividing by the squared length lets the direction have any length: the dot product is −1 and
    // the square 25, so the result is (2, 1.12, −0.84).
    const Exact<3> expected = AddScaled(vector, along, -Dot(vector, along) / Dot(along, along));
    // The direction goes first and the vector second; swapped, the call would answer a different
    // question.
    EXPECT_TRUE(Near(Vector3Op("Exclude", ToFloat(along), ToFloat(vector), 0), expected, kTolerance));
    // Checks the property itself, that nothing is left along the direction, apart from the
    // formula.
    EXPECT_NEAR(Dot(ToExact(Vector3Op("Exclude", ToFloat(along), ToFloat(vector), 0)), along), 0.0, 1e-5);
    EXPECT_TRUE(Near(Vector3Op("Exclude", {0, 0, 0}, {2, 1, -1}, 0), Exact<3>{2, 1, -1}, kTolerance));
}

TEST_F(MathCallsTest, FromToAndLookRotations)
{
    const double s45 = std::sqrt(0.5);
    // u and v are from and to for FromToRotation, forward and up for LookRotation. Their lengths
    // must not matter, hence rows such as {0, 2, 0} and {0, 0, 5}.
    const struct
    {
        const char* op;
        FloatValue<3> u;
        FloatValue<3> v;
        Exact<4> expected;
    } kCases[] = {
        {"FromToRotation", {1, 0, 0}, {0, 2, 0}, {0, 0, s45, s45}},
        // Opposite: half a turn about y.
        {"FromToRotation", {1, 0, 0}, {-1, 0, 0}, {0, 1, 0, 0}},
        {"FromToRotation", {0, 0, 0}, {0, 1, 0}, {0, 0, 0, 1}},
        {"LookRotation", {0, 0, 5}, {0, 1, 0}, {0, 0, 0, 1}},
        {"LookRotation", {1, 0, 0}, {0, 1, 0}, {0, s45, 0, s45}},
        {"LookRotation forward", {1, 0, 0}, {}, {0, s45, 0, s45}},
        // The y axis leans toward up: a roll of −45 degrees about z.
        {"LookRotation", {0, 0, 1}, {1, 1, 0}, {0, 0, -std::sin(kPi / 8), std::cos(kPi / 8)}},
        // Forward along up: the z axis turned onto forward, 90 degrees about −x.
        {"LookRotation", {0, 3, 0}, {0, 1, 0}, {-s45, 0, 0, s45}},
    };
    for (const auto& row : kCases)
    {
        EXPECT_TRUE(SameRotation(QuaternionOp(row.op, {}, {}, row.u, row.v, 0), row.expected, kTolerance))
            << row.op << " " << row.u[0] << " " << row.u[1] << " " << row.u[2];
        // The Set forms make the rotation they are called on the same one, whatever it was.
        const std::string set = std::string("Set") + row.op;
        // The old value goes in the second quaternion slot, and is a real rotation, not the
        // identity, so that a Set form which combined with it would show.
        EXPECT_TRUE(SameRotation(QuaternionOp(set.c_str(), {}, {0.5f, 0.5f, 0.5f, 0.5f}, row.u, row.v, 0), row.expected,
                                 kTolerance))
            << set << " " << row.u[0] << " " << row.u[1] << " " << row.u[2];
    }

    // Any from and to: the rotation turns from onto to's direction.
    const Exact<3> from = {0.3, -1.2, 2.0}, to = {-2.5, 0.4, 1.0};
    const FloatValue<4> q = QuaternionOp("FromToRotation", {}, {}, ToFloat(from), ToFloat(to), 0);
    // A rotation keeps length, so from and to are compared as unit directions.
    EXPECT_TRUE(Near(ToFloat(Apply(QuaternionRows(ToExact(q)), Normalised(from))), Normalised(to), kTolerance));

    // Recording starts just before the call, so the single entry expected below belongs to it.
    LogRecorder log;
    EXPECT_EQ(QuaternionOp("LookRotation", {}, {}, {0, 0, 0}, {0, 1, 0}, 0), kIdentity);
    // A fatal check, because the next line reads the first entry.
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Look rotation viewing vector is zero");

    // The inverse only negates the vector part: no normalising.
    EXPECT_EQ(QuaternionOp("Inverse", {2, -1, 0.5f, 3}, {}, {}, {}, 0), (FloatValue<4>{-2, 1, -0.5f, 3}));
}

// Column-major 4x4 in double: element (row, column) at column * 4 + row.
using ExactMatrix = Exact<16>;

// As with Multiply, b acts first on a column vector.
ExactMatrix MatrixProduct(const ExactMatrix& a, const ExactMatrix& b)
{
    // The braces zero the matrix, which the += below relies on.
    ExactMatrix result{};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            for (int k = 0; k < 4; ++k)
                result[column * 4 + row] += a[k * 4 + row] * b[column * 4 + k];
    return result;
}

// Turns row-wise 3x3 values into the column-major layout. The bottom row stays 0, 0, 0, 1, so
// points are moved by the translation and w is kept.
ExactMatrix Affine(const Rows& rows, const Exact<3>& translation)
{
    ExactMatrix m{};
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            m[column * 4 + row] = rows[row][column];
        // Elements 12 to 14 are the fourth column, which holds the translation.
        m[12 + row] = translation[row];
    }
    m[15] = 1;
    return m;
}

Rows Diagonal(const Exact<3>& d)
{
    return {{{d[0], 0, 0}, {0, d[1], 0}, {0, 0, d[2]}}};
}

// For a rotation the transpose is also the inverse, which the inverse of a TRS matrix uses.
Rows Transposed(const Rows& m)
{
    return {{{m[0][0], m[1][0], m[2][0]}, {m[0][1], m[1][1], m[2][1]}, {m[0][2], m[1][2], m[2][2]}}};
}

TEST_F(MathCallsTest, MatricesFromTRSAndTheirInverses)
{
    const Exact<3> position = {1.5, -2, 4};
    const Exact<4> rotation = AxisAngleExact(Normalised(Exact<3>{1, 2, -1}), Radians(50));
    const Exact<3> scale = {2, 0.5, 3};
    // T · R · S, and its inverse S⁻¹ · Rᵀ · T⁻¹.
    const Rows r = QuaternionRows(rotation);
    const ExactMatrix trs = MatrixProduct(Affine(r, position), Affine(Diagonal(scale), {}));
    // The reciprocals need a scale with no zero in it.
    const ExactMatrix unscale = Affine(Diagonal({1 / scale[0], 1 / scale[1], 1 / scale[2]}), {});
    const ExactMatrix untranslate = Affine(Diagonal({1, 1, 1}), Scaled(position, -1.0));
    // The inverses go in the opposite order: the translation is undone first, then the rotation,
    // then the scale.
    const ExactMatrix inverse = MatrixProduct(unscale, MatrixProduct(Affine(Transposed(r), {}), untranslate));

    const FloatValue<16> m = MatrixOp("TRS", {}, ToFloat(position), ToFloat(rotation), ToFloat(scale));
    EXPECT_TRUE(Near(m, trs, kTolerance));
    EXPECT_TRUE(Near(MatrixOp("inverse", m), inverse, kTolerance));
    EXPECT_TRUE(Near(MatrixOp("Invert", m), inverse, kTolerance));
    // Built from the matrix the script returned, not from the exact one, so the comparison can be
    // exact: transposing only moves elements.
    FloatValue<16> transposed{};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            transposed[row * 4 + column] = m[column * 4 + row];
    EXPECT_EQ(MatrixOp("transpose", m), transposed);

    // Two equal rows: no inverse, and the zero matrix.
    FloatValue<16> singular = m;
    // Element 1 of each column is row 1, so this copies row 0 over it. The determinant becomes
    // zero.
    for (int column = 0; column < 4; ++column)
        singular[column * 4 + 1] = singular[column * 4 + 0];
    EXPECT_EQ(MatrixOp("inverse", singular), FloatValue<16>{});
    EXPECT_EQ(MatrixOp("Invert", singular), FloatValue<16>{});

    const auto checks = [this](FloatValue<16> matrix) {
        MonoArray* flags = reinterpret_cast<MonoArray*>(Invoke("Calls", "MatrixChecks", {matrix.data()}));
        const std::uint8_t* values = flags != nullptr ? ScriptArrayElements<std::uint8_t>(flags) : nullptr;
        return values != nullptr ? std::string{values[0] != 0 ? 'i' : '-', values[1] != 0 ? 'I' : '-'} : "none";
    };
    EXPECT_EQ(checks(m), "i-");
    EXPECT_EQ(checks(singular), "--");
    FloatValue<16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(checks(identity), "iI");
    // isIdentity allows each element 0.00001.
    identity[13] = 0.000005f;
    EXPECT_EQ(checks(identity), "iI");
    // Element 13 is the y translation. At twice the allowance the matrix stops counting as the
    // identity but still has an inverse.
    identity[13] = 0.00002f;
    EXPECT_EQ(checks(identity), "i-");
}

TEST_F(MathCallsTest, OrthoAndPerspectiveProjections)
{
    const double l = -2, r = 6, b = -1, t = 3, n = 0.5, f = 100;
    // Maps the box to −1 to 1 on each axis for a view along −z: x from −2 to 6 gives scale 2 / 8 =
    // 0.25 and offset −0.5. z = −n comes out at −1 and z = −f at 1. Elements not set stay zero.
    ExactMatrix ortho{};
    ortho[0] = 2 / (r - l);
    ortho[12] = -(r + l) / (r - l);
    ortho[5] = 2 / (t - b);
    ortho[13] = -(t + b) / (t - b);
    ortho[10] = -2 / (f - n);
    ortho[14] = -(f + n) / (f - n);
    ortho[15] = 1;
    EXPECT_TRUE(Near(MatrixOp("Ortho", {}, {}, {}, {}, {-2, 6, -1, 3, 0.5f, 100}), ortho, kTolerance));

    const double fov = 60, aspect = 1.5, zNear = 0.3, zFar = 1000;
    // The field of view is the vertical one: its cotangent, 1.732 for 60 degrees, scales y as it
    // is and x after division by the aspect, 1.155.
    const double cotangent = 1 / std::tan(Radians(fov / 2));
    ExactMatrix perspective{};
    perspective[0] = cotangent / aspect;
    perspective[5] = cotangent;
    perspective[10] = (zNear + zFar) / (zNear - zFar);
    perspective[14] = 2 * zNear * zFar / (zNear - zFar);
    // Row 3, column 2: w becomes −z, so the later division shrinks what is further away. Element
    // 15 therefore stays 0, unlike in the orthographic matrix.
    perspective[11] = -1;
    EXPECT_TRUE(Near(MatrixOp("Perspective", {}, {}, {}, {}, {60, 1.5f, 0.3f, 1000}), perspective, kTolerance));
}

TEST_F(MathCallsTest, BoundsContainMeasureAndMeetRays)
{
    // Centre (1, 2, 3), extents (2, 1, 0.5): x in [−1, 3], y in [1, 3], z in [2.5, 3.5].
    FloatValue<6> bounds = {1, 2, 3, 2, 1, 0.5f};
    // The faces belong to the box, as the corner {3, 3, 3.5} shows. The squared distance adds the
    // overshoot on each axis: {5, 4, 5} is 2, 1 and 1.5 outside, so 4 + 1 + 2.25.
    const struct
    {
        FloatValue<3> point;
        bool inside;
        double sqrDistance;
    } kPoints[] = {
        {{1, 2, 3}, true, 0},
        {{3, 3, 3.5f}, true, 0},
        {{-1, 2, 3}, true, 0},
        {{3.001f, 2, 3}, false, 0.001 * 0.001},
        {{5, 2, 3}, false, 4},
        {{5, 4, 5}, false, 4 + 1 + 2.25},
        {{-2, 0, 0}, false, 1 + 1 + 6.25},
    };
    for (const auto& row : kPoints)
    {
        FloatValue<3> point = row.point;
        EXPECT_EQ(Result<std::uint8_t>("Calls", "Contains", {bounds.data(), point.data()}) != 0, row.inside)
            << point[0] << " " << point[1] << " " << point[2];
        // The allowance grows with the expected value, as float error does.
        EXPECT_NEAR(Result<float>("Calls", "SqrDistance", {bounds.data(), point.data()}), row.sqrDistance,
                    1e-6 * (1 + row.sqrDistance))
            << point[0] << " " << point[1] << " " << point[2];
    }

    // Distances are in world units whatever the direction's length: from y = 10 down to the top
    // face at 3 is 7, although {0, −2, 0} would cover it in 3.5 steps.
    const struct
    {
        FloatValue<3> origin;
        FloatValue<3> direction;
        float hit;
        double distance;
    } kRays[] = {
        {{-10, 2, 3}, {1, 0, 0}, 1, 9},
        {{1, 10, 3}, {0, -2, 0}, 1, 7},
        // From inside: the entry lies behind the origin.
        {{1, 2, 3}, {1, 0, 0}, 1, -2},
        // Beside the box, and pointing away from it: misses report 0.
        {{-10, 5, 3}, {1, 0, 0}, 0, 0},
        {{10, 2, 3}, {1, 0, 0}, 0, 0},
    };
    for (const auto& row : kRays)
    {
        FloatValue<3> origin = row.origin, direction = row.direction;
        // Two floats come back, the hit flag as 0 or 1 and then the distance.
        const std::vector<float> result =
            FloatArray("Calls", "IntersectRay", {bounds.data(), origin.data(), direction.data()});
        ASSERT_EQ(result.size(), 2u);
        EXPECT_EQ(result[0], row.hit) << origin[0] << " " << origin[1];
        EXPECT_NEAR(result[1], row.distance, 1e-5) << origin[0] << " " << origin[1];
    }
}

TEST_F(MathCallsTest, ClosestPowerOfTwoAndPerlinNoise)
{
    // Halfway values go up: 3 lies between 2 and 4 and gives 4, as 6 gives 8 and 12 gives 16. 5 is
    // nearer to 4, and 0 stays 0.
    const std::int32_t kPowers[][2] = {{3, 4}, {5, 4}, {6, 8}, {1, 1}, {0, 0}, {12, 16}, {1000, 1024}};
    for (const auto& row : kPowers)
    {
        std::int32_t value = row[0];
        EXPECT_EQ(Result<std::int32_t>("Calls", "ClosestPowerOfTwo", {&value}), row[1]) << value;
    }

    // The terrain's noise moved to about [0, 1]: (noise + 0.69) / 1.483, in double from the
    // float constants.
    const auto scriptNoise = [this](float x, float y) { return Result<float>("Calls", "PerlinNoise", {&x, &y}); };
    // The sum and the quotient are in double and rounded to float once, at the end. The results
    // are compared exactly, so rounding in between, or writing 0.69 without the f, could change
    // the last bit.
    const auto expected = [](float noise) {
        return static_cast<float>((static_cast<double>(noise) + static_cast<double>(0.69f)) /
                                  static_cast<double>(1.483f));
    };
    const float kPoints[][2] = {{0.3f, 0.7f}, {12.25f, 3.5f}, {100.9f, 7.1f}};
    for (const auto& point : kPoints)
    {
        const float value = scriptNoise(point[0], point[1]);
        EXPECT_EQ(value, expected(PerlinNoise(point[0], point[1])));
        // Rules out a call that ignores its arguments and returns the value for zero noise.
        EXPECT_NE(value, expected(0.0f));
        // Negating both coordinates must give the same value.
        EXPECT_EQ(scriptNoise(-point[0], -point[1]), value);
    }
    // The noise is zero at whole-number coordinates, negative ones too, so the script sees 0.69 /
    // 1.483, about 0.465.
    for (int n : {0, 1, 7, -3})
        EXPECT_EQ(scriptNoise(static_cast<float>(n), 2.0f), expected(0.0f)) << n;
}

TEST_F(MathCallsTest, TextAssetTextStopsAtAZeroByteAndBytesHoldEverything)
{
    auto* asset = static_cast<TextAsset*>(
        CreateObjectOfClass(TextAsset::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    ASSERT_NE(asset, nullptr);
    // The literal is split before the e because a hex escape takes in every hex digit that
    // follows, and e is one. The bytes hold two-byte UTF-8 characters, a zero in the middle and a
    // final 0xFF, which is not valid UTF-8.
    const char kText[] = "Gr\xC3\xBC\xC3\x9F" "e\0tail\xFF";
    // The length is given so that the string does not end at the inner zero; the − 1 drops just
    // the literal's own terminator, leaving 13 bytes.
    const std::string text(kText, sizeof(kText) - 1);
    asset->SetScriptTextUnchecked(text);
    MonoObject* wrapper = GetScriptWrapper(asset);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(mono_object_get_class(wrapper), mono_class_from_name(EngineImage(), "QuarnEngine", "TextAsset"));

    // The text is the seven bytes before the zero, decoded as UTF-8.
    EXPECT_EQ(ToStdString(reinterpret_cast<MonoString*>(Invoke("Calls", "Text", {wrapper}))), "Gr\xC3\xBC\xC3\x9F" "e");
    MonoArray* bytes = reinterpret_cast<MonoArray*>(Invoke("Calls", "Bytes", {wrapper}));
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(ScriptArrayCount(bytes), static_cast<int>(text.size()));
    // Compared by length, so the zero, the tail after it and the 0xFF all have to come through
    // unchanged.
    EXPECT_EQ(std::string(ScriptArrayElements<char>(bytes), text.size()), text);
    DestroySingleObject(asset);
}
} // namespace
