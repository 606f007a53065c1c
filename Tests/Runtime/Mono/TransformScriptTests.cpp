// What scripts do with a transform beyond its bound calls: moving and turning it in its own
// or the world's space, its axes, its Euler angles, and its children by foreach, checked
// against the same poses computed here in double precision.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Tests/Runtime/Mono/MathsScriptsFixture.h"

#include <string>
#include <vector>

namespace
{
using Vec = Exact<3>;
// (x, y, z, w), w the scalar part.
using Quat = Exact<4>;

// Radians in one degree. Multiplying by it turns degrees into radians for std::sin and std::cos;
// dividing by it turns the result of std::acos back into degrees.
constexpr double kDegrees = kPi / 180.0;

// A float widens to double without rounding, so the expected poses start from exactly the values
// the engine stores and rounding in the engine is not copied into them.
Vec Exactly(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}

Quat Exactly(const Quaternionf& q)
{
    return {q.x, q.y, q.z, q.w};
}

FloatValue<3> Floats(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}

Vec Add(const Vec& a, const Vec& b)
{
    return AddScaled(a, b, 1.0);
}

Vec Subtract(const Vec& a, const Vec& b)
{
    return AddScaled(a, b, -1.0);
}

// The rotation b followed by the rotation a.
Quat Multiply(const Quat& a, const Quat& b)
{
    // Terms are in x, y, z, w order, and swapping the arguments flips the cross product part. A
    // quarter turn about x followed by one about y gives (0.5, 0.5, -0.5, 0.5); in the other order
    // z is +0.5.
    return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
            a[3] * b[1] + a[1] * b[3] + a[2] * b[0] - a[0] * b[2],
            a[3] * b[2] + a[2] * b[3] + a[0] * b[1] - a[1] * b[0],
            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// The axis may have any length but zero, as it is normalised here. A quaternion holds the half
// angle: 120 degrees about (0, 1, 1) gives sin 60 and cos 60, so about (0, 0.612, 0.612, 0.5).
Quat AxisAngle(const Vec& axis, double degrees)
{
    const Vec unit = Normalised(axis);
    const double half = degrees * kDegrees * 0.5;
    return {unit[0] * std::sin(half), unit[1] * std::sin(half), unit[2] * std::sin(half), std::cos(half)};
}

// v' = v + 2w (u × v) + 2 u × (u × v) for the unit quaternion (u, w).
Vec Rotate(const Quat& q, const Vec& v)
{
    // For a quarter turn about z, u is (0, 0, 0.707) and w is 0.707. With v = (1, 0, 0), t is (0,
    // 1.414, 0), w t is (0, 1, 0) and u × t is (-1, 0, 0), which add up to (0, 1, 0).
    const Vec u{q[0], q[1], q[2]};
    const Vec t = Scaled(Cross(u, v), 2.0);
    return Add(AddScaled(v, t, q[3]), Cross(u, t));
}

// Euler angles in degrees turn about z first, then x, then y.
Quat Euler(const Vec& degrees)
{
    // The rightmost factor acts first, so z stands last in the product even though the vector
    // holds the angles as x, y, z.
    return Multiply(Multiply(AxisAngle({0, 1, 0}, degrees[1]), AxisAngle({1, 0, 0}, degrees[0])),
                    AxisAngle({0, 0, 1}, degrees[2]));
}

// q and -q are the same rotation.
testing::AssertionResult SameRotation(const Quaternionf& actual, const Quat& expected)
{
    const Quat exact = Exactly(actual);
    // Near compares component by component, so the expected value is first moved to the same sign
    // as the actual one. Without this a correct rotation returned as -q would fail.
    const double sign = Dot(exact, expected) < 0.0 ? -1.0 : 1.0;
    return Near(FloatValue<4>{actual.x, actual.y, actual.z, actual.w}, Scaled(expected, sign), kTolerance);
}

const Vec kForward{0, 0, 1};
const Vec kRight{1, 0, 0};
const Vec kUp{0, 1, 0};
} // namespace

// The script assembly is loaded once for the suite, while the parent and child are built anew for
// each test. A test calls static script methods through Call or CallFor, then compares the
// engine's pose with one worked out from the stored local values.
class TransformScriptsTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        // The result is only stored here; SetUp asserts it, so that a failed load is reported by
        // each test instead of letting its body run without the scripts.
        s_ReloadResult = Reload(*s_Manager, {"Assemblies/TransformScripts.dll"});
    }

    static void TearDownTestSuite() { s_Manager.reset(); }

    void SetUp() override
    {
        ASSERT_EQ(s_ReloadResult, kReloadAllAssembliesLoaded);
        // A parent turned about a slanted axis, moved and scaled unevenly, and a child turned
        // and moved within it: what scripts do to the child must not depend on the scale.
        m_Parent = &Make("transform-scripts-parent");
        m_Child = &Make("transform-scripts-child", m_Parent);
        m_Parent->SetLocalPosition(Vector3f{1.0f, 2.0f, 3.0f});
        m_Parent->SetLocalRotation(AxisAngleToQuaternion(NormalizeVector3(Vector3f{1.0f, 2.0f, 3.0f}), 0.9f));
        m_Parent->SetLocalScale(Vector3f{2.0f, 0.5f, 1.5f});
        ResetChild();
    }

    // Runs even when SetUp stops at its assertion; the list of created objects is then empty.
    void TearDown() override { DestroyTestObjects(m_Created); }

    // Creates an object with a transform, under the parent if one is given, and records its
    // instance ID so that TearDown destroys it. Tests can therefore make more objects without
    // cleaning up themselves.
    Transform& Make(const char* name, Transform* parent = nullptr)
    {
        GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
        m_Created.push_back(gameObject.GetInstanceID());
        Transform& transform = *gameObject.QueryComponent<Transform>();
        if (parent != nullptr)
            transform.SetParent(parent);
        return transform;
    }

    // Loops over rows call this first, so that one row's move or turn does not carry over into the
    // next. It touches position and rotation only; the child's scale is left as created.
    void ResetChild()
    {
        m_Child->SetLocalPosition(Vector3f{0.5f, -1.0f, 2.0f});
        m_Child->SetLocalRotation(AxisAngleToQuaternion(Vector3f{0.0f, 0.0f, 1.0f}, 0.4f));
    }

    // The child's world pose from the stored local values, in double precision.
    Quat ChildRotation() const
    {
        // The child's own turn comes first, then the parent's. This is the world rotation only
        // because the parent is a root; a deeper hierarchy would need a factor for each further
        // ancestor.
        return Multiply(Exactly(m_Parent->GetLocalRotation()), Exactly(m_Child->GetLocalRotation()));
    }

    Vec ChildPosition() const
    {
        // Scale comes first, then the parent's rotation, then its position. After ResetChild the
        // local (0.5, -1, 2) times the scale (2, 0.5, 1.5) is (1, -0.5, 3), which is turned and
        // added to (1, 2, 3).
        Vec scaled = Exactly(m_Child->GetLocalPosition());
        const Vec scale = Exactly(m_Parent->GetLocalScale());
        for (int i = 0; i < 3; ++i)
            scaled[i] *= scale[i];
        return Add(Exactly(m_Parent->GetLocalPosition()), Rotate(Exactly(m_Parent->GetLocalRotation()), scaled));
    }

    // Arguments follow Mono's calling rule: a value type goes in as a pointer to the value, an
    // object as the MonoObject pointer itself. That is why tests pass &argument for vectors and
    // floats but Wrap(...) for transforms.
    MonoObject* Call(const char* className, const char* method, std::initializer_list<void*> arguments)
    {
        return CallStaticExpectingSuccess(s_Manager->GetScriptImage(2), "TransformScripts", className, method,
                                          arguments);
    }

    // Unboxes a value type result. T must have the memory layout of the script's type, as
    // FloatValue<3> has for three floats. A null result records a failure and gives a default T,
    // so the test goes on without dereferencing it.
    template <class T>
    T CallFor(const char* className, const char* method, std::initializer_list<void*> arguments)
    {
        MonoObject* result = Call(className, method, arguments);
        EXPECT_NE(result, nullptr) << className << "." << method;
        return result != nullptr ? *static_cast<T*>(mono_object_unbox(result)) : T();
    }

    static MonoObject* Wrap(Transform& transform) { return GetScriptWrapper(&transform); }

    static std::unique_ptr<MonoManager> s_Manager;
    static int s_ReloadResult;
    std::vector<std::int32_t> m_Created;
    Transform* m_Parent = nullptr;
    Transform* m_Child = nullptr;
};

std::unique_ptr<MonoManager> TransformScriptsTest::s_Manager;
// Holds -1 until SetUpTestSuite has stored the result of the load.
int TransformScriptsTest::s_ReloadResult = -1;

TEST_F(TransformScriptsTest, TranslateMovesAlongTheChosenAxesWithoutScale)
{
    // A root, so its local rotation is also its world rotation. The scale of 3 is there to show up
    // in the result if a move relative to it were scaled: the child would go three times too far.
    Transform& other = Make("transform-scripts-other");
    other.SetLocalRotation(AxisAngleToQuaternion(Vector3f{0.0f, 1.0f, 0.0f}, -1.1f));
    other.SetLocalScale(Vector3f{3.0f, 3.0f, 3.0f});
    enum class Axes
    {
        Self,
        World,
        Other,
    };
    // withOther tells whether the script method takes a third argument. It cannot be read from
    // relativeTo, since the last row passes a null transform on purpose.
    struct Row
    {
        const char* method;
        bool withOther;
        MonoObject* relativeTo;
        Axes axes;
    };
    const Row rows[] = {
        {"Translate", false, nullptr, Axes::Self},
        {"TranslateSelf", false, nullptr, Axes::Self},
        {"TranslateFloats", false, nullptr, Axes::Self},
        {"TranslateWorld", false, nullptr, Axes::World},
        {"TranslateFloatsWorld", false, nullptr, Axes::World},
        {"TranslateRelativeTo", true, Wrap(other), Axes::Other},
        {"TranslateFloatsRelativeTo", true, Wrap(other), Axes::Other},
        // No transform to move along: the world's axes.
        {"TranslateRelativeTo", true, nullptr, Axes::World},
    };
    const Vec translation{1.0, -2.0, 0.5};
    for (const Row& row : rows)
    {
        ResetChild();
        const Vec start = ChildPosition();
        // World axes need no change to the translation; the other two cases turn it by the
        // rotation of the transform whose axes are used, and none of them applies a scale.
        Vec moved = translation;
        if (row.axes == Axes::Self)
            moved = Rotate(ChildRotation(), translation);
        else if (row.axes == Axes::Other)
            moved = Rotate(Exactly(other.GetLocalRotation()), translation);
        // A local that is not const, because the argument list holds void pointers. Its values are
        // exact in binary, so they equal the doubles in translation.
        Vector3f argument{1.0f, -2.0f, 0.5f};
        if (row.withOther)
            Call("Moves", row.method, {Wrap(*m_Child), &argument, row.relativeTo});
        else
            Call("Moves", row.method, {Wrap(*m_Child), &argument});
        EXPECT_TRUE(Near(Floats(m_Child->GetPosition()), Add(start, moved), kTolerance)) << row.method;
        // A move must leave the rotation as ResetChild set it.
        EXPECT_TRUE(SameRotation(m_Child->GetLocalRotation(), Exactly(AxisAngleToQuaternion(
                                                                  Vector3f{0.0f, 0.0f, 1.0f}, 0.4f))))
            << row.method;
    }
}

TEST_F(TransformScriptsTest, RotateTurnsByEulerAnglesOrAboutAnAxisInTheChosenSpace)
{
    struct Row
    {
        const char* method;
        bool euler;
        bool world;
    };
    // The methods that name no space are expected to turn in the transform's own space, like the
    // Self variants.
    const Row rows[] = {
        {"Euler", true, false},     {"EulerSelf", true, false},      {"EulerFloats", true, false},
        {"EulerWorld", true, true}, {"EulerFloatsWorld", true, true}, {"Axis", false, false},
        {"AxisWorld", false, true},
    };
    Vector3f degrees{30.0f, -45.0f, 60.0f};
    Vector3f axis{0.3f, -1.0f, 2.0f};
    float angle = 75.0f;
    for (const Row& row : rows)
    {
        ResetChild();
        const Quat start = ChildRotation();
        const Vec position = ChildPosition();
        const Quat turn = row.euler ? Euler(Exactly(degrees)) : AxisAngle(Exactly(axis), angle);
        if (row.euler)
            Call("Turns", row.method, {Wrap(*m_Child), &degrees});
        else
            Call("Turns", row.method, {Wrap(*m_Child), &axis, &angle});
        // In its own space the turn comes before the transform's rotation; in the world's, after.
        const Quat expected = row.world ? Multiply(turn, start) : Multiply(start, turn);
        EXPECT_TRUE(SameRotation(m_Child->GetRotation(), expected)) << row.method;
        // These turns pivot on the child itself, so its world position stays, unlike in the test
        // about a point.
        EXPECT_TRUE(Near(Floats(m_Child->GetPosition()), position, kTolerance)) << row.method;
    }
}

TEST_F(TransformScriptsTest, RotateAroundAPointMovesThePositionWithTheTurn)
{
    const Quat start = ChildRotation();
    const Vec position = ChildPosition();
    Vector3f point{2.0f, 0.0f, -1.0f};
    Vector3f axis{0.0f, 1.0f, 1.0f};
    float angle = 120.0f;
    Call("Turns", "AroundPoint", {Wrap(*m_Child), &point, &axis, &angle});
    const Quat turn = AxisAngle(Exactly(axis), angle);
    // The offset from the point to the child is turned and put back onto the point. A child lying
    // on the point would stay where it is.
    const Vec expected = Add(Exactly(point), Rotate(turn, Subtract(position, Exactly(point))));
    EXPECT_TRUE(Near(Floats(m_Child->GetPosition()), expected, kTolerance));
    EXPECT_TRUE(SameRotation(m_Child->GetRotation(), Multiply(turn, start)));

    // An axis too short to turn about turns and moves nothing.
    const Vector3f before = m_Child->GetPosition();
    // Taken after the first turn, so the call with the zero axis is compared with the pose already
    // turned, not with the one from SetUp.
    const Quaternionf rotation = m_Child->GetRotation();
    Vector3f none{0.0f, 0.0f, 0.0f};
    Call("Turns", "AroundPoint", {Wrap(*m_Child), &point, &none, &angle});
    EXPECT_TRUE(Near(Floats(m_Child->GetPosition()), Exactly(before), kTolerance));
    EXPECT_TRUE(SameRotation(m_Child->GetRotation(), Exactly(rotation)));
}

TEST_F(TransformScriptsTest, AxesFollowTheRotationAndForwardFacesWhatLookAtTargets)
{
    const Quat start = ChildRotation();
    EXPECT_TRUE(Near(CallFor<FloatValue<3>>("Axes", "Forward", {Wrap(*m_Child)}), Rotate(start, kForward), kTolerance));
    EXPECT_TRUE(Near(CallFor<FloatValue<3>>("Axes", "Right", {Wrap(*m_Child)}), Rotate(start, kRight), kTolerance));
    EXPECT_TRUE(Near(CallFor<FloatValue<3>>("Axes", "Up", {Wrap(*m_Child)}), Rotate(start, kUp), kTolerance));

    Transform& target = Make("transform-scripts-target");
    target.SetLocalPosition(Vector3f{5.0f, 3.0f, -4.0f});
    Call("Axes", "LookAt", {Wrap(*m_Child), Wrap(target)});
    // LookAt is given a root target, and the direction is worked out from the child's stored
    // values after the call. The axes below are read back through the scripts, so setter and
    // getters are checked together.
    const Vec towards = Normalised(Subtract(Exactly(target.GetPosition()), ChildPosition()));
    const Vec forward = ToExact(CallFor<FloatValue<3>>("Axes", "Forward", {Wrap(*m_Child)}));
    const Vec right = ToExact(CallFor<FloatValue<3>>("Axes", "Right", {Wrap(*m_Child)}));
    const Vec up = ToExact(CallFor<FloatValue<3>>("Axes", "Up", {Wrap(*m_Child)}));
    EXPECT_TRUE(Near(ToFloat(forward), towards, kTolerance));
    // Looking with the world's up keeps the right axis level, and the axes stay a
    // left-handed frame: right = up × forward.
    EXPECT_NEAR(right[1], 0.0, kTolerance);
    EXPECT_TRUE(Near(ToFloat(right), Cross(up, forward), kTolerance));
}

TEST_F(TransformScriptsTest, SettingAnAxisTurnsItOntoTheDirection)
{
    struct Row
    {
        const char* setter;
        const char* getter;
        Vec axis;
        Vector3f direction;
    };
    const Row rows[] = {
        {"SetForward", "Forward", kForward, {1.0f, 1.0f, 1.0f}},
        {"SetRight", "Right", kRight, {0.0f, 2.0f, -1.0f}},
        {"SetUp", "Up", kUp, {3.0f, 1.0f, 0.5f}},
        // Opposite to the axis: half a turn.
        {"SetRight", "Right", kRight, {-2.0f, 0.0f, 0.0f}},
        {"SetUp", "Up", kUp, {0.0f, -1.0f, 0.0f}},
    };
    for (const Row& row : rows)
    {
        ResetChild();
        Vector3f direction = row.direction;
        Call("Axes", row.setter, {Wrap(*m_Child), &direction});
        // Only the direction counts, not its length: setting right to (0, 2, -1) reads back as
        // about (0, 0.894, -0.447).
        const Vec unit = Normalised(Exactly(direction));
        EXPECT_TRUE(Near(CallFor<FloatValue<3>>("Axes", row.getter, {Wrap(*m_Child)}), unit, kTolerance))
            << row.setter;
        // For an opposite direction the dot product is -1 and the cross product is zero, so no
        // single shortest turn exists and only the axis is checked above. Forward is left out too:
        // its roll about the direction is not compared here.
        if (row.axis != kForward && Dot(row.axis, unit) > -0.5)
        {
            // The shortest turn of the axis onto the direction.
            const Vec turnAxis = Cross(row.axis, unit);
            // The turn is compared with the whole world rotation, so the setter replaces the
            // child's earlier rotation instead of adding to it. For up and (3, 1, 0.5) the dot
            // product is about 0.312, a turn of about 71.8 degrees.
            const Quat turn = AxisAngle(turnAxis, std::acos(Dot(row.axis, unit)) / kDegrees);
            EXPECT_TRUE(SameRotation(m_Child->GetRotation(), turn)) << row.setter;
        }
    }

    // A zero direction keeps the rotation.
    for (const char* setter : {"SetForward", "SetRight", "SetUp"})
    {
        ResetChild();
        const Quat start = ChildRotation();
        Vector3f zero{0.0f, 0.0f, 0.0f};
        Call("Axes", setter, {Wrap(*m_Child), &zero});
        EXPECT_TRUE(SameRotation(m_Child->GetRotation(), start)) << setter;
    }
}

TEST_F(TransformScriptsTest, EulerAnglesAreTheWorldRotationInDegrees)
{
    // Written and read angles are kept apart because one rotation has many triples: 400 reads as
    // 40 and -30 as 330. The rows keep x within 90 degrees of zero, since (x, y, z) and (180 - x,
    // y + 180, z + 180) are the same rotation.
    struct Row
    {
        Vector3f written;
        Vec read;
    };
    const Row rows[] = {
        {{30.0f, 45.0f, 60.0f}, {30.0, 45.0, 60.0}},
        // Each angle reads back from 0 to 360.
        {{-30.0f, 400.0f, -10.0f}, {330.0, 40.0, 350.0}},
        {{0.0f, 0.0f, 0.0f}, {0.0, 0.0, 0.0}},
    };
    for (const Row& row : rows)
    {
        // No ResetChild is needed between rows, as setting the angles replaces the whole world
        // rotation.
        Vector3f written = row.written;
        Call("Axes", "SetEulerAngles", {Wrap(*m_Child), &written});
        EXPECT_TRUE(SameRotation(m_Child->GetRotation(), Euler(Exactly(written))));
        EXPECT_TRUE(Near(CallFor<FloatValue<3>>("Axes", "EulerAngles", {Wrap(*m_Child)}), row.read, kTolerance));
    }

    // For a root the world angles are the local ones the engine reads.
    const Vector3f local = m_Parent->GetLocalEulerAngles();
    EXPECT_TRUE(Near(CallFor<FloatValue<3>>("Axes", "EulerAngles", {Wrap(*m_Parent)}), Exactly(local), kTolerance));
}

TEST_F(TransformScriptsTest, ChildrenInOrderByForeachAndConversionsFromThreeFloats)
{
    // Made after the child from SetUp, so the expected order of names is the order of parenting.
    Make("transform-scripts-second", m_Parent);
    Make("transform-scripts-third", m_Parent);
    MonoString* names = reinterpret_cast<MonoString*>(Call("Hierarchy", "ChildNames", {Wrap(*m_Parent)}));
    EXPECT_EQ(ToStdString(names), "transform-scripts-child|transform-scripts-second|transform-scripts-third");
    // A transform without children gives an empty string, not null or a lone separator.
    EXPECT_EQ(ToStdString(reinterpret_cast<MonoString*>(Call("Hierarchy", "ChildNames", {Wrap(*m_Child)}))), "");

    Vector3f v{1.0f, -2.0f, 0.5f};
    MonoArray* conversions = reinterpret_cast<MonoArray*>(Call("Hierarchy", "Conversions", {Wrap(*m_Child), &v}));
    ASSERT_NE(conversions, nullptr);
    // The count is asserted before the elements are read, so that the loop cannot run past a
    // shorter array.
    ASSERT_EQ(ScriptArrayCount(conversions), 4);
    const Vector3f* results = ScriptArrayElements<Vector3f>(conversions);
    // The expected values come from the engine's own methods, so this checks that the scripts
    // agree with the engine, not the maths itself. The order must match the one in which the
    // script fills its array.
    const Vector3f expected[] = {m_Child->TransformPoint(v), m_Child->InverseTransformPoint(v),
                                 m_Child->TransformDirection(v), m_Child->InverseTransformDirection(v)};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Near(Floats(results[i]), Exactly(expected[i]), kTolerance)) << i;
}
