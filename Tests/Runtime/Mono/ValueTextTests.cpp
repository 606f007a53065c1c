// The texts of the engine's value types as scripts print them: components in a short fixed
// form, a format applied to each component, and the same text whatever the thread's
// culture; view IDs print the engine's own text.

#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"

#include <string>

namespace
{
// The value scripts in a script domain of their own.
class ValueTextTest : public BindingScriptsTest
{
protected:
    // Runs once for the suite, so the tests below share one manager and one loaded assembly. What
    // they vary, such as the culture, is passed as an argument on each call.
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        s_ReloadResult = Reload(*s_Manager, {"Assemblies/ValueTextScripts.dll"});
    }

    // Strings go in as managed objects and integers as pointers to their values, so whatever an
    // argument points at must live until the call returns. The result is an untyped object that
    // the caller casts, which is valid only for script methods that return a string; LogPosition's
    // result is dropped instead.
    MonoObject* CallValues(const char* method, std::initializer_list<void*> arguments)
    {
        return CallStaticExpectingSuccess(ScriptsImage(), "ValueTextScripts", "Values", method, arguments);
    }

    // A null format asks for ToString() without one.
    std::string ValueText(const char* value, const char* format, const char* culture)
    {
        // A null format stays a null pointer in the argument list and reaches the script as a null
        // reference, which is distinct from an empty format string.
        return ToStdString(reinterpret_cast<MonoString*>(
            CallValues("Text", {Text(value), format != nullptr ? Text(format) : nullptr, Text(culture)})));
    }
};

// The invariant culture, and one whose decimal separator is a comma.
constexpr const char* kCultures[] = {"", "de-DE"};

// The text is a std::string rather than a pointer because the CombineInstance row is put together
// from pieces when the table is initialised.
struct TextCase
{
    // The key the script's Text method uses to pick a sample value. It isn't always a bare type
    // name: "Vector3 rounded" and "LayerMask all" select further samples of a type.
    const char* value;
    const char* format;
    std::string text;
};

// Tabs separate the columns and newlines the rows, with nothing after the last number. The
// diagonal scales by 1, 2 and 3 and the last column moves by (10, -0.5, 0). The Matrix4x4 row and
// the CombineInstance row share this text, so the nested matrix must print exactly as it does
// alone.
constexpr const char* kScaleAndMoveF5 = "1.00000\t0.00000\t0.00000\t10.00000\n"
                                        "0.00000\t2.00000\t0.00000\t-0.50000\n"
                                        "0.00000\t0.00000\t3.00000\t0.00000\n"
                                        "0.00000\t0.00000\t0.00000\t1.00000";

// Without a format the decimals depend on the type: one for vectors, two for Rect, three for
// Color, five for matrices. A given format replaces that and reaches nested values, as in Bounds
// with F2, but the bone indices of BoneWeight stay plain integers under F1. An outer type may also
// choose for its parts: the colour inside a Particle prints one decimal, not the three it has
// alone.
const TextCase kTextCases[] = {
    {"Vector2", nullptr, "(0.5, -7.0)"},
    {"Vector2", "F3", "(0.500, -7.000)"},
    {"Vector3", nullptr, "(1.0, 2.5, -3.0)"},
    {"Vector3", "F3", "(1.000, 2.500, -3.000)"},
    {"Vector3", "G", "(1, 2.5, -3)"},
    {"Vector3 rounded", nullptr, "(1234.5, 0.0, -0.9)"},
    {"Vector3 not finite", nullptr, "(NaN, Infinity, -Infinity)"},
    {"Vector4", nullptr, "(1.0, -2.0, 0.1, 1000000.0)"},
    {"Quaternion", nullptr, "(0.0, 0.0, 0.0, 1.0)"},
    {"Quaternion turn", "F5", "(0.70711, 0.00000, 0.00000, 0.70711)"},
    {"Color", nullptr, "RGBA(1.000, 0.000, 0.000, 1.000)"},
    {"Color soft", "F1", "RGBA(0.2, 0.4, 0.6, 0.8)"},
    {"Color32", nullptr, "RGBA(255, 128, 0, 255)"},
    {"Color32", "X2", "RGBA(FF, 80, 00, FF)"},
    {"Rect", nullptr, "(x:0.00, y:0.00, width:1.00, height:1.00)"},
    {"Rect placed", "F1", "(x:-10.0, y:20.5, width:300.0, height:0.1)"},
    {"Bounds", nullptr, "Center: (1.0, 2.0, 3.0), Extents: (0.5, 2.0, 5.0)"},
    {"Bounds", "F2", "Center: (1.00, 2.00, 3.00), Extents: (0.50, 2.00, 5.00)"},
    {"Matrix4x4", nullptr, kScaleAndMoveF5},
    {"Matrix4x4", "F1", "1.0\t0.0\t0.0\t10.0\n0.0\t2.0\t0.0\t-0.5\n0.0\t0.0\t3.0\t0.0\n0.0\t0.0\t0.0\t1.0"},
    {"Ray", nullptr, "Origin: (0.0, 1.0, 0.0), Dir: (0.0, 0.0, 1.0)"},
    {"Plane", nullptr, "(normal:(0.0, 1.0, 0.0), distance:2.5)"},
    {"Plane", "F2", "(normal:(0.00, 1.00, 0.00), distance:2.50)"},
    {"RaycastHit", nullptr, "(point:(1.0, 2.0, 3.0), normal:(0.0, 1.0, 0.0), distance:4.5, collider:Null)"},
    {"ContactPoint", nullptr, "(point:(0.0, -1.0, 0.0), normal:(0.0, 0.0, -1.0), thisCollider:Null, otherCollider:Null)"},
    {"LayerMask", nullptr, "(value:5)"},
    {"LayerMask all", "X8", "(value:FFFFFFFF)"},
    {"Keyframe", nullptr, "(time:0.50, value:1.00, inTangent:0.00, outTangent:-2.00)"},
    {"Resolution", nullptr, "(width:1024, height:768, refreshRate:60)"},
    {"BoneWeight", nullptr,
     "(weight0:0.60, weight1:0.40, weight2:0.00, weight3:0.00, boneIndex0:3, boneIndex1:7, boneIndex2:0, "
     "boneIndex3:0)"},
    {"BoneWeight", "F1",
     "(weight0:0.6, weight1:0.4, weight2:0.0, weight3:0.0, boneIndex0:3, boneIndex1:7, boneIndex2:0, "
     "boneIndex3:0)"},
    {"JointMotor", nullptr, "(targetVelocity:90.00, force:10.00, freeSpin:True)"},
    {"JointSpring", nullptr, "(spring:10.00, damper:0.50, targetPosition:45.00)"},
    {"JointLimits", nullptr,
     "(min:-30.00, minBounce:0.00, minHardness:0.00, max:60.00, maxBounce:0.00, maxHardness:0.00)"},
    {"SoftJointLimit", nullptr, "(limit:20.00, bouncyness:0.10, spring:0.00, damper:0.00)"},
    {"JointDrive", nullptr, "(mode:Position, positionSpring:100.00, positionDamper:1.00, maximumForce:500.00)"},
    {"WheelFrictionCurve", nullptr,
     "(extremumSlip:1.00, extremumValue:20000.00, asymptoteSlip:2.00, asymptoteValue:10000.00, stiffness:1.00)"},
    {"WheelHit", nullptr,
     "(point:(0.0, -0.5, 0.0), normal:(0.0, 1.0, 0.0), forwardDir:(0.0, 0.0, 1.0), sidewaysDir:(1.0, 0.0, 0.0), "
     "force:1500.0, forwardSlip:0.1, sidewaysSlip:-0.2, collider:Null)"},
    {"NetworkPlayer", nullptr, "(index:2)"},
    {"NetworkViewID", nullptr, "AllocatedID: 0"},
    {"NetworkMessageInfo", nullptr, "(timestamp:12.50, sender:(index:2), networkView:AllocatedID: 0)"},
    {"Particle", nullptr,
     "(position:(1.0, 2.0, 3.0), velocity:(0.0, 1.0, 0.0), size:0.5, energy:2.0, color:RGBA(1.0, 1.0, 1.0, 1.0))"},
    {"CacheIndex", nullptr, "(name:levels, bytesUsed:2048, expires:1700000000)"},
    {"TreeInstance", nullptr,
     "(position:(10.0, 0.0, 20.0), widthScale:1.0, heightScale:1.5, color:RGBA(255, 255, 255, 255), "
     "lightmapColor:RGBA(128, 128, 128, 255), index:3)"},
    {"CombineInstance", nullptr,
     "(mesh:Null, subMeshIndex:1, transform:\n" + std::string(kScaleAndMoveF5) + ")"},
};

TEST_F(ValueTextTest, ValuesPrintTheirComponentsInEveryCulture)
{
    // The comma culture really writes a decimal comma, so equal texts show the invariant
    // culture at work.
    EXPECT_EQ(ToStdString(reinterpret_cast<MonoString*>(CallValues("CultureNumber", {Text("de-DE")}))), "2,5");
    // Both cultures are held to the same expected text. A type that formatted with the thread's
    // culture would pass under the invariant one and fail under de-DE, with something like "(0,5,
    // -7,0)" for Vector2, so the failure message names the culture.
    for (const char* culture : kCultures)
        for (const TextCase& row : kTextCases)
            EXPECT_EQ(ValueText(row.value, row.format, culture), row.text)
                << row.value << " format " << (row.format != nullptr ? row.format : "none") << " culture \""
                << culture << "\"";
}

// A view ID prints the engine's text, not its three fields: scene IDs name the ID and the
// level prefix, every other type (allocated, or a type a script made up) the ID alone.
struct ViewIDCase
{
    int levelPrefix;
    int id;
    // 1 selects the scene text; the table also tries 0 and 5, which both give the allocated text.
    int type;
    const char* text;
};

// The prefix must vanish from allocated texts, as with prefix 4 and ID 50, and negative numbers
// must print with their sign. The lowest int is written as a subtraction because 2147483648
// doesn't fit an int, so its negation wouldn't be an int expression.
const ViewIDCase kViewIDCases[] = {
    {0, 0, 0, "AllocatedID: 0"},
    {0, 1, 0, "AllocatedID: 1"},
    {4, 50, 0, "AllocatedID: 50"},
    {0, 536870911, 0, "AllocatedID: 536870911"},
    {0, -1, 0, "AllocatedID: -1"},
    {0, 7, 1, "SceneID: 7 Level Prefix: 0"},
    {2, 7, 1, "SceneID: 7 Level Prefix: 2"},
    {32767, 16383, 1, "SceneID: 16383 Level Prefix: 32767"},
    {-3, -2147483647 - 1, 1, "SceneID: -2147483648 Level Prefix: -3"},
    {9, 12, 5, "AllocatedID: 12"},
};

TEST_F(ValueTextTest, ViewIDsPrintTheEngineText)
{
    for (const ViewIDCase& row : kViewIDCases)
    {
        // A mutable copy, because the rows are const and the call takes plain void pointers to
        // each int.
        int fields[] = {row.levelPrefix, row.id, row.type};
        const std::string text = row.text;
        // The script returns four lines: the ID's text, the text after "view ", the text inside a
        // NetworkMessageInfo, and the text again. For {0, 1, 0} the second line is "view
        // AllocatedID: 1".
        EXPECT_EQ(ToStdString(reinterpret_cast<MonoString*>(
                      CallValues("ViewIDTexts", {&fields[0], &fields[1], &fields[2]}))),
                  text + "\nview " + text + "\n(timestamp:0.00, sender:(index:1), networkView:" + text + ")\n" + text)
            << row.levelPrefix << ", " << row.id << ", " << row.type;
    }
}

TEST_F(ValueTextTest, ALoggedValueReachesTheLogAsItsText)
{
    for (const char* culture : kCultures)
    {
        // A fresh recorder for each culture, in place before the call, keeps the first pass's
        // entry out of the second pass's count.
        LogRecorder log;
        CallValues("LogPosition", {Text(culture)});
        // Stops the test here if the count is wrong, since the next line reads entry 0 and would
        // run past an empty list.
        ASSERT_EQ(log.Entries().size(), 1u) << culture;
        EXPECT_EQ(log.Entries()[0].message, "at (1.0, 2.5, -3.0)") << culture;
    }
}
} // namespace
