// The stored form of animation clips with their curves and events, and of the animation
// component, node by node: type names, field names, order, versions, flags and
// alignment marks as data files hold them.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tests/Runtime/Filters/Mesh/PackedBitVectorForm.h"
#include "Tests/Runtime/Misc/Loading/SettingsTestSupport.h"
#include "Tests/TestSupport/SerializedFormTable.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// An animation curve of keys of the value type, at the given indent.
std::string CurveForm(const std::string& indent, const char* valueType)
{
    // Held as a std::string so that the lines below can be joined with +, which two character
    // pointers do not allow.
    const std::string value = valueType;
    // Two spaces stand for one level of depth, counted from the curve itself. The value type
    // appears three times because a key's slopes have the same type as its value.
    const std::string lines[] = {
        "AnimationCurve curve version=2",
        "  set m_Curve flags=1",
        "    Keyframe data",
        "      float time",
        "      " + value + " value",
        "      " + value + " inSlope",
        "      " + value + " outSlope",
        "  int m_PreInfinity flags=1",
        "  int m_PostInfinity flags=1",
    };
    // The caller's indent goes in front of every line, which moves the whole subtree to the depth
    // where it is inserted. Each line ends with a line break, so the text after the call can start
    // with its own indentation.
    std::string text;
    for (const std::string& line : lines)
        text += indent + line + "\n";
    return text;
}

// The raw text is interrupted wherever a shared subtree goes in. A piece before a call ends with a
// line break, and the piece after it starts directly with its indent, such as the six spaces
// before "string path"; an extra break or space there would change the table. Six spaces place a
// curve under a "data" node, itself an element of a vector.
const std::string kAnimationClipForm = R"(
AnimationClip Base version=3
  string m_Name flags=1 align
  bool m_Compressed flags=0x10 align
  vector m_RotationCurves flags=1
    QuaternionCurve data
)" + CurveForm("      ", "Quaternionf") + R"(      string path
  vector m_CompressedRotationCurves flags=1
    CompressedAnimationCurve data
      string m_Path
)" + PackedBitVectorForm("      ", "m_Times", PackedBitVectorLayout::kInteger) +
    PackedBitVectorForm("      ", "m_Values", PackedBitVectorLayout::kQuaternion) +
    PackedBitVectorForm("      ", "m_Slopes", PackedBitVectorLayout::kFloat) + R"(      int m_PreInfinity
      int m_PostInfinity
  vector m_PositionCurves flags=1
    Vector3Curve data
)" + CurveForm("      ", "Vector3f") + R"(      string path
  vector m_ScaleCurves flags=1
    Vector3Curve data
)" + CurveForm("      ", "Vector3f") + R"(      string path
  vector m_FloatCurves flags=1
    FloatCurve data
)" + CurveForm("      ", "float") + R"(      string attribute
      string path
      int classID
      PPtr<MonoScript> script
  float m_SampleRate
  int m_WrapMode
  vector m_Events flags=1
    AnimationEvent data
      float time
      string functionName
      string data
      PPtr<Object> objectReferenceParameter
      float floatParameter
      int messageOptions
)";

// No alignment between the component's one-byte fields.
const char* const kAnimationForm = R"(
Animation Base version=2
  PPtr<GameObject> m_GameObject flags=0x10061
  bool m_Enabled flags=1 align
  PPtr<AnimationClip> m_Animation flags=0x800
  vector m_Animations flags=0x800
    PPtr<AnimationClip> data
  int m_WrapMode
  bool m_PlayAutomatically flags=0x800
  bool m_AnimatePhysics
  bool m_AnimateOnlyIfVisible
)";

// The manager stores nothing: the root alone, under its own class name.
const char* const kAnimationManagerForm = "AnimationManager Base";

// Builds the tree from a new object that nothing has been added to. The tree describes types
// rather than contents, which is why the tables list elements even under vectors such as m_Events.
template <class T>
TypeTree TreeOfNew()
{
    // The object has to live until the tree is built; the tree is then returned by value.
    settings_test::ObjectHandle<T> object = settings_test::CreateManagedObject<T>();
    TypeTree tree;
    BuildTypeTree(*object, tree, 0);
    return tree;
}
} // namespace

TEST(AnimationSerializedForm, EveryClassBuildsTheTreeOfItsStoredForm)
{
    // Keeps the table as a std::string, since one of the forms is assembled at startup and the
    // others are plain literals.
    struct Row
    {
        const char* name;
        TypeTree tree;
        std::string table;
    };
    const Row rows[] = {
        {"AnimationClip", TreeOfNew<AnimationClip>(), kAnimationClipForm},
        {"Animation", TreeOfNew<Animation>(), kAnimationForm},
        {"AnimationManager", TreeOfNew<AnimationManager>(), kAnimationManagerForm},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A mismatch is recorded without ending the loop, so one run reports on all the classes,
        // each under the name in its trace.
        EXPECT_TRUE(TypeTreeMatchesTable(row.tree, row.table));
    }
}
