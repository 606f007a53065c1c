// The type trees of the script runtime's own classes, compared node by node with the form
// their data has on disk. A behaviour without a script instance holds only its own fields.

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/MonoScript.h"
#include "Tests/Runtime/Mono/BehaviourScriptsFixture.h"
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
    struct FormCase
    {
        int classID;
        const char* table;
    };
    const FormCase cases[] = {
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
    for (const FormCase& form : cases)
    {
        Object* object = CreateObjectOfClass(form.classID, 0, nullptr, ObjectCreationMode::Registered);
        ASSERT_NE(object, nullptr) << form.classID;
        EXPECT_TRUE(ObjectMatchesSerializedForm(*object, form.table)) << ClassIDToString(form.classID);
        DestroySingleObject(object);
    }

    ASSERT_NE(GetMonoManager(), nullptr);
    EXPECT_TRUE(ObjectMatchesSerializedForm(*GetMonoManager(), kMonoManagerForm));
}
} // namespace
