// The type tree each player-side manager builds, compared node by node with the form its
// data has on disk.

#include "Runtime/Misc/Behaviours/BehaviourManager.h"
#include "Runtime/Misc/Behaviours/BuildSettings.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Misc/Behaviours/NotificationManager.h"
#include "Tests/Runtime/Misc/Loading/SettingsTestSupport.h"
#include "Tests/TestSupport/ObjectSerializedForm.h"

#include <functional>
#include <string>

using namespace settings_test;

namespace
{
struct FormCase
{
    const char* className;
    std::function<ObjectHandle<Object>()> create;
    const char* table;
};

template <class T>
ObjectHandle<Object> Make()
{
    return ObjectHandle<Object>(CreateManagedObject<T>().release());
}

// Managers without fields of their own keep the root type of their base: global
// managers "GlobalGameManager", level managers "GameManager".
TEST(SerializedForm, EachManagerBuildsItsStoredForm)
{
    const FormCase cases[] = {
        {"BuildSettings", Make<BuildSettings>, R"(
BuildSettings Base
  vector levels
    string data
  string m_Version align
)"},
        {"DelayedCallManager", Make<DelayedCallManager>, "GlobalGameManager Base\n"},
        {"NotificationManager", Make<NotificationManager>, "GlobalGameManager Base\n"},
        {"BehaviourManager", Make<BehaviourManager>, "GameManager Base\n"},
        {"FixedBehaviourManager", Make<FixedBehaviourManager>, "GameManager Base\n"},
        {"LateBehaviourManager", Make<LateBehaviourManager>, "GameManager Base\n"},
        {"UpdateManager", Make<UpdateManager>, "GameManager Base\n"},
    };
    for (const FormCase& form : cases)
    {
        ObjectHandle<Object> object = form.create();
        ASSERT_NE(object, nullptr) << form.className;
        EXPECT_TRUE(ObjectMatchesTable(*object, form.table)) << form.className;
    }
}
} // namespace
