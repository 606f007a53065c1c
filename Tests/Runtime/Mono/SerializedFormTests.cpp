// The type trees of the script runtime's own classes, compared node by node with the form
// their data has on disk. A behaviour without a script instance holds only its own fields.

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/MonoScript.h"
#include "Tests/Runtime/Mono/BehaviourScriptsFixture.h"
#include "Tests/Runtime/Mono/ScriptFieldsFixture.h"
#include "Tests/TestSupport/ObjectSerializedForm.h"

namespace
{
using SerializedFormTest = BehaviourScriptsTest;

constexpr char kMonoManagerForm[] = R"(
MonoManager Base
  set m_Scripts
    PPtr<MonoScript> data
  bool m_HasCompileErrors align
  DateTime m_EngineDllModDate
    UInt16 highSeconds
    UInt16 fraction
    UInt32 lowSeconds
  set m_CustomDlls
    string data
  vector m_AssemblyNames
    string data
  vector m_AssemblyIdentifiers
    string data
)";

TEST_F(SerializedFormTest, EachScriptClassBuildsItsStoredForm)
{
    const SerializedFormCase cases[] = {
        {MonoScript::kClassID, R"(
MonoScript Base
  string m_Name flags=1 align
  string m_PathName flags=1 align
  string m_ClassName flags=16 align
  string m_AssemblyIdentifier flags=16 align
  bool m_IsEditorScript flags=1
)"},
        {MonoBehaviour::kClassID, R"(
MonoBehaviour Base
  PPtr<GameObject> m_GameObject flags=0x10061
  bool m_Enabled flags=1 align
  PPtr<MonoScript> m_Script flags=0x22
  string m_Name flags=1 align
)"},
    };
    for (const SerializedFormCase& form : cases)
        EXPECT_TRUE(NewObjectMatchesTable(form.classID, form.table)) << ClassIDToString(form.classID);

    ASSERT_NE(GetMonoManager(), nullptr);
    EXPECT_TRUE(ObjectMatchesTable(*GetMonoManager(), kMonoManagerForm));
}

// A script's fields below the behaviour's own: lists and arrays of ints as "vector", an
// array of a serializable class under the class's name with "Generic Mono" elements, a
// nested object inline and a string whose "Array" is marked 1, each field node marked 0x800.
TEST_F(ScriptFieldsTest, ScriptFieldsBuildTheirStoredForm)
{
    const TypeTree tree = Tree(New("Containers"));
    EXPECT_TRUE(TypeTreeMatchesTable(tree, R"(
Fields Base
  vector list flags=0x800
    int data
  vector numbers flags=0x800
    int data
  Inner inners flags=0x800
    Array Array
      SInt32 size
      "Generic Mono" data
        int value flags=0x800
        string label flags=0x800
          Array Array flags=1 align
            SInt32 size
            char data
  Inner inner flags=0x800
    int value flags=0x800
    string label flags=0x800
      Array Array flags=1 align
        SInt32 size
        char data
  string text flags=0x800
    Array Array flags=1 align
      SInt32 size
      char data
)"));
}
} // namespace
