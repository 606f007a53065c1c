// Mathf as scripts call it, against its formulas computed here in double
// precision.

#include "Tests/Runtime/Mono/MathsScriptsFixture.h"

#include <algorithm>
#include <cfenv>
#include <functional>
#include <limits>

namespace
{
using MathfTest = MathsScriptsTest;

double Clamp01(double t)
{
    return std::clamp(t, 0.0, 1.0);
}

// Rounding the quotient down, rather than towards zero, is what lifts negative input into range:
// for -1 and 3 the floor of -0.33 is -1, so the result is -1 + 3 = 2, where fmod would give -1.
// The length must be positive.
double Repeat(double t, double length)
{
    return t - std::floor(t / length) * length;
}

// A triangle wave built on Repeat: the input is wrapped over a full there-and-back of twice the
// length, then its distance from the peak is taken off the length. For 5.5 and 2 the wrap gives
// 1.5, which is 0.5 from the peak, so the result is 1.5. For -1 and 2 the wrap gives 3 and the
// result is 1.
double PingPong(double t, double length)
{
    return length - std::fabs(Repeat(t, length * 2.0) - length);
}

// In (-180, 180].
double DeltaAngle(double current, double target)
{
    // The difference is first brought into [0, 360), so whole turns in either angle drop out: from
    // 170 to -170 it is -340, which wraps to 20.
    double delta = Repeat(target - current, 360.0);
    // The strict comparison keeps exactly half a turn positive. From 0 to -180 the wrapped
    // difference is 180 and stays +180, while from -170 to 170 it is 340 and becomes -20.
    return delta > 180.0 ? delta - 360.0 : delta;
}

// Steps by at most maxDelta, which is expected to be non-negative, in the direction of the target.
// From 10 towards 0 by 3 the result is 7.
double MoveTowards(double current, double target, double maxDelta)
{
    // Returning the target itself when it is within reach prevents overshoot and leaves no
    // rounding residue: from 0 towards 10 by 20 gives exactly 10. It also covers a current value
    // already equal to the target.
    if (std::fabs(target - current) <= maxDelta)
        return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

using Formula = std::function<double(double, double, double)>;

// One call of a script function and the way to compute its expected result. The op text tells the
// script side which function to run, so it must match a name known there. Every row carries three
// arguments, with 0 in the places its function does not use.
struct FunctionCase
{
    const char* op;
    float a;
    float b;
    float c;
    // Receives the three arguments widened to double, whether or not the function uses them all,
    // so one signature fits the whole table.
    Formula expected;
};

// An op appears in several rows where its formula has several branches, such as clamped and
// unclamped factors. Some rows give the result outright instead of a formula: InverseLerp with
// equal ends would otherwise divide 0 by 0 and expect a NaN, which no tolerance check accepts.
const FunctionCase kFunctions[] = {
    {"Sin", 0.5f, 0, 0, [](double a, double, double) { return std::sin(a); }},
    {"Cos", -2, 0, 0, [](double a, double, double) { return std::cos(a); }},
    {"Tan", 1, 0, 0, [](double a, double, double) { return std::tan(a); }},
    {"Asin", 0.3f, 0, 0, [](double a, double, double) { return std::asin(a); }},
    {"Acos", -0.7f, 0, 0, [](double a, double, double) { return std::acos(a); }},
    {"Atan", 5, 0, 0, [](double a, double, double) { return std::atan(a); }},
    {"Atan2", -1, -1, 0, [](double a, double b, double) { return std::atan2(a, b); }},
    {"Sqrt", 2, 0, 0, [](double a, double, double) { return std::sqrt(a); }},
    {"Abs", -3.5f, 0, 0, [](double a, double, double) { return std::fabs(a); }},
    {"Pow", 2, 0.5f, 0, [](double a, double b, double) { return std::pow(a, b); }},
    {"Exp", 1.5f, 0, 0, [](double a, double, double) { return std::exp(a); }},
    {"Log", 10, 0, 0, [](double a, double, double) { return std::log(a); }},
    {"Log base", 8, 2, 0, [](double a, double b, double) { return std::log(a) / std::log(b); }},
    {"Log10", 1000, 0, 0, [](double a, double, double) { return std::log10(a); }},
    {"Ceil", -1.5f, 0, 0, [](double a, double, double) { return std::ceil(a); }},
    {"Floor", -1.5f, 0, 0, [](double a, double, double) { return std::floor(a); }},
    // Halves round to the even neighbour (the default rounding mode of
    // nearbyint).
    {"Round", 2.5f, 0, 0, [](double a, double, double) { return std::nearbyint(a); }},
    {"Round", -3.5f, 0, 0, [](double a, double, double) { return std::nearbyint(a); }},
    {"Round", 1.4f, 0, 0, [](double a, double, double) { return std::nearbyint(a); }},
    {"Sign", 0, 0, 0, [](double a, double, double) { return a >= 0 ? 1.0 : -1.0; }},
    {"Sign", -2, 0, 0, [](double a, double, double) { return a >= 0 ? 1.0 : -1.0; }},
    {"Min", 3, -4, 0, [](double a, double b, double) { return std::min(a, b); }},
    {"Max", 3, -4, 0, [](double a, double b, double) { return std::max(a, b); }},
    {"Min of three", 3, -4, -7,
     [](double a, double b, double c) {
         // The braces select the initializer-list overload; with three plain arguments std::min
         // would take the third as a comparison function.
         return std::min({a, b, c});
     }},
    {"Max of three", 3, 9, -7,
     [](double a, double b, double c) {
         return std::max({a, b, c});
     }},
    {"Min of none", 0, 0, 0, [](double, double, double) { return 0.0; }},
    {"Max of none", 0, 0, 0, [](double, double, double) { return 0.0; }},
    {"Clamp", 5, 1, 3, [](double a, double b, double c) { return std::clamp(a, b, c); }},
    {"Clamp", -5, 1, 3, [](double a, double b, double c) { return std::clamp(a, b, c); }},
    {"Clamp01", 1.5f, 0, 0, [](double a, double, double) { return Clamp01(a); }},
    {"Clamp01", -0.5f, 0, 0, [](double a, double, double) { return Clamp01(a); }},
    {"Lerp", 2, 10, 0.25f, [](double a, double b, double c) { return a + (b - a) * Clamp01(c); }},
    {"Lerp", 2, 10, 1.5f, [](double a, double b, double c) { return a + (b - a) * Clamp01(c); }},
    {"InverseLerp", 10, 20, 15, [](double a, double b, double c) { return Clamp01((c - a) / (b - a)); }},
    {"InverseLerp", 20, 10, 12, [](double a, double b, double c) { return Clamp01((c - a) / (b - a)); }},
    {"InverseLerp", 10, 20, 30, [](double a, double b, double c) { return Clamp01((c - a) / (b - a)); }},
    {"InverseLerp", 5, 5, 5, [](double, double, double) { return 0.0; }},
    {"MoveTowards", 0, 10, 3, [](double a, double b, double c) { return MoveTowards(a, b, c); }},
    {"MoveTowards", 10, 0, 3, [](double a, double b, double c) { return MoveTowards(a, b, c); }},
    {"MoveTowards", 0, 10, 20, [](double a, double b, double c) { return MoveTowards(a, b, c); }},
    {"SmoothStep", 0, 10, 0.25f,
     [](double a, double b, double c) {
         // The factor is clamped before the cubic, which would otherwise turn back beyond the
         // ends. At 0.25 the cubic gives 0.1875 - 0.03125 = 0.15625, so from 0 to 10 the expected
         // value is 1.5625.
         double t = Clamp01(c);
         return a + (b - a) * (3 * t * t - 2 * t * t * t);
     }},
    {"SmoothStep", 0, 10, 2, [](double, double b, double) { return b; }},
    // Repeat of negatives wraps into [0, length).
    {"Repeat", -1, 3, 0, [](double a, double b, double) { return Repeat(a, b); }},
    {"Repeat", -0.25f, 1, 0, [](double a, double b, double) { return Repeat(a, b); }},
    {"Repeat", 7.5f, 2.5f, 0, [](double a, double b, double) { return Repeat(a, b); }},
    {"Repeat", 370, 360, 0, [](double a, double b, double) { return Repeat(a, b); }},
    {"Repeat", -730, 360, 0, [](double a, double b, double) { return Repeat(a, b); }},
    {"PingPong", 0, 2, 0, [](double a, double b, double) { return PingPong(a, b); }},
    {"PingPong", 1.5f, 2, 0, [](double a, double b, double) { return PingPong(a, b); }},
    {"PingPong", 3, 2, 0, [](double a, double b, double) { return PingPong(a, b); }},
    {"PingPong", 5.5f, 2, 0, [](double a, double b, double) { return PingPong(a, b); }},
    {"PingPong", -1, 2, 0, [](double a, double b, double) { return PingPong(a, b); }},
    // DeltaAngle across ±180 takes the short way; exactly half a turn is +180.
    {"DeltaAngle", 170, -170, 0, [](double a, double b, double) { return DeltaAngle(a, b); }},
    {"DeltaAngle", -170, 170, 0, [](double a, double b, double) { return DeltaAngle(a, b); }},
    {"DeltaAngle", 0, 180, 0, [](double a, double b, double) { return DeltaAngle(a, b); }},
    {"DeltaAngle", 0, -180, 0, [](double a, double b, double) { return DeltaAngle(a, b); }},
    {"DeltaAngle", 10, 370, 0, [](double a, double b, double) { return DeltaAngle(a, b); }},
    {"DeltaAngle", 720, 1, 0, [](double a, double b, double) { return DeltaAngle(a, b); }},
    {"LerpAngle", 350, 10, 0.5f, [](double a, double b, double c) { return a + DeltaAngle(a, b) * Clamp01(c); }},
    {"LerpAngle", 10, 350, 0.25f, [](double a, double b, double c) { return a + DeltaAngle(a, b) * Clamp01(c); }},
    {"LerpAngle", 0, 90, 2, [](double a, double b, double c) { return a + DeltaAngle(a, b) * Clamp01(c); }},
    {"MoveTowardsAngle", 350, 10, 5,
     [](double a, double b, double c) { return MoveTowards(a, a + DeltaAngle(a, b), c); }},
    {"MoveTowardsAngle", 10, 340, 5,
     [](double a, double b, double c) { return MoveTowards(a, a + DeltaAngle(a, b), c); }},
    // Within reach the target itself comes back, not its equivalent on the
    // current turn.
    {"MoveTowardsAngle", 350, 10, 30, [](double, double b, double) { return b; }},
};

TEST_F(MathfTest, FunctionsMatchTheirDoublePrecisionFormulas)
{
    // The Round rows get their expected values from nearbyint, which follows the current rounding
    // mode. In another mode 2.5 might expect 3 instead of 2, so the test stops here rather than
    // report misleading mismatches.
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    for (const FunctionCase& row : kFunctions)
    {
        // Arguments reach the script as untyped, non-const pointers to the values, and the table
        // is const, so each row needs mutable copies whose addresses can be passed.
        float a = row.a;
        float b = row.b;
        float c = row.c;
        // The formula starts from the same floats the script gets: 0.3f widened to double, not the
        // decimal 0.3, so the input's own rounding does not count as an error. The tolerance below
        // has an absolute part as well, since a purely relative one would shrink to nothing for an
        // expected 0.
        double expected = row.expected(a, b, c);
        // Single precision: a few units in the last place of the result.
        EXPECT_NEAR(Result<float>("Scalar", "Mathf3", {Text(row.op), &a, &b, &c}), expected,
                    1e-6 * (1.0 + std::fabs(expected)))
            << row.op << "(" << row.a << ", " << row.b << ", " << row.c << ")";
    }
}

TEST_F(MathfTest, IntegerFunctions)
{
    const struct
    {
        const char* op;
        float value;
        // The exact pointer type picks the double overload of each overloaded rounding function
        // named in the rows.
        double (*rounded)(double);
    } kToInt[] = {{"CeilToInt", -1.5f, std::ceil},       {"CeilToInt", 2.1f, std::ceil},
                  {"FloorToInt", -1.5f, std::floor},     {"FloorToInt", 2.9f, std::floor},
                  {"RoundToInt", 2.5f, std::nearbyint},  {"RoundToInt", 3.5f, std::nearbyint},
                  {"RoundToInt", -2.5f, std::nearbyint}, {"RoundToInt", -2.6f, std::nearbyint}};
    for (const auto& row : kToInt)
    {
        float value = row.value;
        // The expected value is already whole when it is cast, so the cast's truncation changes
        // nothing: -1.5 rounds down to -2.0 and then becomes -2. Halves go to the even neighbour
        // here too, so 2.5 expects 2 and 3.5 expects 4.
        EXPECT_EQ(Result<int>("Scalar", "ToInt", {Text(row.op), &value}), static_cast<int>(row.rounded(value)))
            << row.op << "(" << row.value << ")";
    }

    const struct
    {
        const char* op;
        int a;
        int b;
        int c;
        int expected;
    } kIntegers[] = {{"Abs", -7, 0, 0, std::abs(-7)},
                     {"Min", 4, -2, 0, std::min(4, -2)},
                     {"Max", 4, -2, 0, std::max(4, -2)},
                     {"Min of three", 4, -2, -9, std::min({4, -2, -9})},
                     {"Max of three", 4, 12, -9, std::max({4, 12, -9})},
                     {"Clamp", 15, 0, 10, std::clamp(15, 0, 10)},
                     {"Clamp", -15, 0, 10, std::clamp(-15, 0, 10)}};
    // The row is taken by value on purpose: the copy is not const, so the addresses of its fields
    // can be passed as script arguments directly.
    for (auto row : kIntegers)
        EXPECT_EQ(Result<int>("Scalar", "MathfInt", {Text(row.op), &row.a, &row.b, &row.c}), row.expected) << row.op;
}

TEST_F(MathfTest, ConstantsAndApproximately)
{
    std::vector<float> constants = FloatArray("Scalar", "Constants", {});
    // A null array from the script arrives as an empty vector, so the size has to be settled
    // before the elements are indexed.
    ASSERT_EQ(constants.size(), 6u);
    EXPECT_EQ(constants[0], static_cast<float>(kPi));
    EXPECT_EQ(constants[1], std::numeric_limits<float>::infinity());
    EXPECT_EQ(constants[2], -std::numeric_limits<float>::infinity());
    // Relative bounds, since these factors may be rounded on the way. The float nearest to pi /
    // 180 is off by less than 1e-9, and the bound allows about 1.7e-9.
    EXPECT_NEAR(constants[3], kPi / 180.0, 1e-7 * kPi / 180.0);
    EXPECT_NEAR(constants[4], 180.0 / kPi, 1e-6 * 180.0 / kPi);
    // The smallest subnormal float, about 1.4e-45, which is not the same as numeric_limits
    // epsilon, the gap between 1 and the next float.
    EXPECT_EQ(constants[5], std::numeric_limits<float>::denorm_min());

    // Equal when closer than a millionth of the larger magnitude, or than 8 of
    // the smallest floats near zero.
    const struct
    {
        float a;
        float b;
    } kPairs[] = {{1, 1.0000001f},     {1, 1.00001f},    {0, 0},        {0, 1e-45f}, {0, 1e-40f},
                  {1e6f, 1e6f + 0.5f}, {1e6f, 1e6f + 2}, {-0.0f, 0.0f}, {-1, 1},     {3e-30f, 3.000001e-30f}};
    // Held as a double so that products with tiny values keep their size: 1e-6 times 1e-40 would
    // underflow to zero in single precision.
    const double smallest = std::numeric_limits<float>::denorm_min();
    for (auto row : kPairs)
    {
        double a = row.a;
        double b = row.b;
        // The comparison is strict, and the floor of 8 smallest floats, about 1.1e-44, lets 0
        // equal 0. Near a million the threshold is about 1, so a difference of 0.5 counts as equal
        // and one of 2 does not. Between 0 and 1e-40 the floor applies and the pair is unequal.
        bool expected = std::fabs(b - a) < std::max(1e-6 * std::max(std::fabs(a), std::fabs(b)), 8 * smallest);
        EXPECT_EQ(Result<bool>("Scalar", "Approximately", {&row.a, &row.b}), expected) << row.a << " " << row.b;
    }
}

struct DampCase
{
    const char* name;
    float current;
    float target;
    float velocity;
    float smoothTime;
    float maxSpeed;
    float deltaTime;
    // Whether no limit or overshoot applies, so the path follows the free spring.
    bool free;
};

// The thrown row is not free because its spring would cross the target after 1/46 of a second,
// inside the first step of 1/30, so the stop at the target takes effect. The row that moves away
// first starts with its velocity against the gap and does not cross, so it stays on the free path.
const DampCase kDamps[] = {
    {"rising at 60 steps a second", 0, 10, 0, 0.3f, std::numeric_limits<float>::infinity(), 1.0f / 60, true},
    {"falling in small steps", 5, -5, 0, 1, std::numeric_limits<float>::infinity(), 0.02f, true},
    {"thrown hard at the target", 0, 1, 50, 0.5f, std::numeric_limits<float>::infinity(), 1.0f / 30, false},
    {"moving away at first", 0, 1, -3, 0.2f, std::numeric_limits<float>::infinity(), 1.0f / 60, true},
    {"speed limited", 0, 100, 0, 0.5f, 20, 1.0f / 60, false},
};

TEST_F(MathfTest, SmoothDampConvergesWithoutOvershoot)
{
    for (const DampCase& row : kDamps)
    {
        // Signed: negative when the value starts below its target, as the spring formula further
        // down needs. Tolerances use its magnitude.
        const double gap = row.current - row.target;
        const double omega = 2.0 / row.smoothTime;
        // Long enough to cover the distance at the speed limit, then ten smoothing
        // times.
        const double duration = std::fabs(gap) / std::min<double>(row.maxSpeed, 1e30) + 10.0 * row.smoothTime;
        // Adding one makes up for the truncation, so the run is not cut short of the duration. For
        // the speed-limited row that is 100 / 20 + 5 = 10 seconds, about 600 steps.
        const int steps = static_cast<int>(duration / row.deltaTime) + 1;
        float value = row.current;
        float velocity = row.velocity;
        float smoothTime = row.smoothTime;
        float maxSpeed = row.maxSpeed;
        float deltaTime = row.deltaTime;
        float target = row.target;
        for (int step = 1; step <= steps; ++step)
        {
            // The step hands back two floats, the new value first and the new velocity second.
            FloatValue<2> next = Result<FloatValue<2>>(
                "Scalar", "SmoothDampStep", {&value, &target, &velocity, &smoothTime, &maxSpeed, &deltaTime});
            value = next[0];
            // Both results feed the next call. If the velocity were not carried over, each step
            // would start again from the row's initial velocity and the path would not be that of
            // one spring.
            velocity = next[1];
            // Never on the far side of the target from where it started.
            ASSERT_GE((row.target - value) * (row.target - row.current), 0.0) << row.name << " step " << step;
            if (row.free)
            {
                // The free critically damped spring: (gap + (v0 + omega gap) t)
                // e^(-omega t). The step's rational stand-in for the exponential is off
                // by about 1e-4 a step.
                double t = step * static_cast<double>(row.deltaTime);
                // For the first row at 0.3 seconds, gap is -10 and omega is 6.67, so the bracket
                // is -10 - 20 = -30. Times e^-2 that is about -4.06, which puts the expected value
                // near 5.94.
                double expected = row.target + (gap + (row.velocity + omega * gap) * t) * std::exp(-omega * t);
                ASSERT_NEAR(value, expected, 0.01 * std::fabs(gap)) << row.name << " step " << step;
            }
        }
        // Applies to every row, limited ones included. After ten smoothing times a free spring
        // from rest has only about 4e-8 of its gap left, so the bound leaves ample room for the
        // error of the steps.
        EXPECT_NEAR(value, row.target, 1e-3 * std::fabs(gap)) << row.name;
    }
}
// The vector forms: the same spring on each axis, its speed limit on the length of the
// way taken at once, and a stop at the target instead of passing it.
TEST_F(MathfTest, VectorSmoothDampFollowsTheSpringAlongTheWay)
{
    float inf = std::numeric_limits<float>::infinity();
    // Free: each axis steps as the scalar form does with that axis's values.
    {
        float current[3] = {1, -2, 3}, target[3] = {4, 0, -1}, velocity[3] = {0.5f, -1, 2};
        float smoothTime = 0.4f, deltaTime = 1.0f / 50;
        // The script returns one flat array: the new position's axes first, then the new
        // velocity's axes in the same order.
        const std::vector<float> step = FloatArray("Scalar", "SmoothDampVector3",
                                                   {current, target, velocity, &smoothTime, &inf, &deltaTime});
        ASSERT_EQ(step.size(), 6u);
        for (int axis = 0; axis < 3; ++axis)
        {
            float c = current[axis], t = target[axis], v = velocity[axis];
            FloatValue<2> scalar = Result<FloatValue<2>>(
                "Scalar", "SmoothDampStep", {&c, &t, &v, &smoothTime, &inf, &deltaTime});
            // With an infinite speed limit the length of the way does not tie the axes together,
            // so each one can be held against its own scalar run, to within a few float steps.
            EXPECT_FLOAT_EQ(step[axis], scalar[0]) << axis;
            EXPECT_FLOAT_EQ(step[3 + axis], scalar[1]) << axis;
        }
        float current2[2] = {1, -2}, target2[2] = {4, 0}, velocity2[2] = {0.5f, -1};
        const std::vector<float> step2 = FloatArray("Scalar", "SmoothDampVector2",
                                                    {current2, target2, velocity2, &smoothTime, &inf, &deltaTime});
        ASSERT_EQ(step2.size(), 4u);
        // These inputs are the first two axes of the vectors above, so that result serves as the
        // reference. The indices count in its layout and skip z at 2 and 5; from 3 on, taking one
        // off gives the place in the four-element array, so 3 and 4 map to 2 and 3.
        for (int i : {0, 1, 3, 4})
            EXPECT_FLOAT_EQ(step2[i < 3 ? i : i - 1], step[i]) << i;
    }
    // Far along the diagonal with a speed limit of 20: the speed stays at about the limit
    // (where each axis limited alone would allow 20 sqrt 3), and the way is taken in
    // distance / limit seconds plus the smoothing, without ever passing the target.
    {
        const double limit = 20.0, distance = 100.0 * std::sqrt(3.0);
        float value[3] = {0, 0, 0}, target[3] = {100, 100, 100}, velocity[3] = {0, 0, 0};
        float smoothTime = 0.5f, maxSpeed = static_cast<float>(limit), deltaTime = 1.0f / 60;
        // The diagonal is about 173.2 long, so this is 8.66 seconds at the limit plus 5 of
        // smoothing, roughly 819 steps.
        const int steps = static_cast<int>((distance / limit + 10 * smoothTime) / deltaTime);
        for (int i = 0; i < steps; ++i)
        {
            const std::vector<float> next =
                FloatArray("Scalar", "SmoothDampVector3", {value, target, velocity, &smoothTime, &maxSpeed, &deltaTime});
            ASSERT_EQ(next.size(), 6u);
            // Must be taken before the loop below overwrites the old position. The subtraction
            // runs in double, so it adds no rounding of its own.
            const Exact<3> moved = {next[0] - double(value[0]), next[1] - double(value[1]), next[2] - double(value[2])};
            // The distance covered over the step time is the speed along the way. One percent of
            // slack absorbs rounding, yet a limit applied per axis, at about 34.6, would still
            // fail.
            ASSERT_LE(Length(moved) / deltaTime, limit * 1.01) << "step " << i;
            for (int axis = 0; axis < 3; ++axis)
            {
                value[axis] = next[axis];
                velocity[axis] = next[3 + axis];
                // Each axis starts below 100, so an upper bound is enough to catch passing the
                // target.
                ASSERT_LE(value[axis], 100.0f) << "step " << i;
            }
        }
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(value[axis], 100.0, 0.1) << axis;
    }
    // Thrown past the target: the step stops on it and the velocity is gone.
    {
        // At 80 units a second x and y would cover about 2.7 in one undamped step with only 1 to
        // go, so the step has to be cut short. The z axis starts on its target and at rest.
        float current[3] = {0, 0, 0}, target[3] = {1, 1, 0}, velocity[3] = {80, 80, 0};
        float smoothTime = 0.5f, deltaTime = 1.0f / 30;
        const std::vector<float> step = FloatArray("Scalar", "SmoothDampVector3",
                                                   {current, target, velocity, &smoothTime, &inf, &deltaTime});
        ASSERT_EQ(step.size(), 6u);
        // Compared exactly, not within a tolerance: the result has to be the target itself with
        // zero velocity, so that no leftover motion carries into a following step.
        EXPECT_EQ(std::vector<float>(step.begin(), step.end()), (std::vector<float>{1, 1, 0, 0, 0, 0}));
    }
}

// The angle form goes the shorter way round: from 350 towards 20 degrees up through 360,
// as the scalar form does towards 380, and the shorter forms forward to the full ones.
TEST_F(MathfTest, SmoothDampAngleTakesTheShorterWayRound)
{
    // The unwrapped target is 20 + 360, which lets the scalar form, knowing nothing of turns,
    // travel the same 30 degrees upwards.
    float current = 350, target = 20, unwrapped = 380, velocity = 0, smoothTime = 0.3f, maxSpeed = 1000,
          deltaTime = 0.02f;
    const FloatValue<2> angle = Result<FloatValue<2>>(
        "Scalar", "SmoothDampAngleStep", {&current, &target, &velocity, &smoothTime, &maxSpeed, &deltaTime});
    const FloatValue<2> plain = Result<FloatValue<2>>(
        "Scalar", "SmoothDampStep", {&current, &unwrapped, &velocity, &smoothTime, &maxSpeed, &deltaTime});
    // The long way round would lead downwards from 350, so a first step above it settles the
    // direction before the values are compared.
    EXPECT_GT(angle[0], 350.0f);
    EXPECT_FLOAT_EQ(angle[0], plain[0]);
    EXPECT_FLOAT_EQ(angle[1], plain[1]);
    EXPECT_TRUE(Result<bool>("Scalar", "ShortSmoothDampFormsMatch", {&smoothTime, &maxSpeed}));
}
} // namespace
