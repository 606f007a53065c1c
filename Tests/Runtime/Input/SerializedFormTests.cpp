// The type trees of the input and time managers, compared node by node with the form
// their data has on disk.

#include "Runtime/Input/TimeManager.h"
#include "Tests/Runtime/Input/InputManagerFixture.h"
#include "Tests/TestSupport/ObjectSerializedForm.h"

namespace
{
using SerializedFormTest = InputManagerTest;

TEST_F(SerializedFormTest, EachManagerBuildsItsStoredForm)
{
    const SerializedFormCase cases[] = {
        {InputManager::kClassID, R"(
InputManager Base
  vector m_Axes flags=0x800
    InputAxis data version=3
      string m_Name
      string descriptiveName
      string descriptiveNegativeName
      string negativeButton flags=0x800
      string positiveButton flags=0x800
      string altNegativeButton
      string altPositiveButton
      float gravity
      float dead
      float sensitivity flags=0x800
      bool snap
      bool invert align
      int type flags=0x800
      int axis
      int joyNum
)"},
        {TimeManager::kClassID, R"(
TimeManager Base
  float "Fixed Timestep" flags=0x800
  float m_TimeScale flags=0x800
)"},
    };
    for (const SerializedFormCase& form : cases)
        EXPECT_TRUE(NewObjectMatchesTable(form.classID, form.table)) << ClassIDToString(form.classID);
}
} // namespace
