// Debug.isDebugBuild as scripts read it: the build settings' debug-build flag.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/Behaviours/BuildSettings.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"

namespace
{
// Reads the managed property through the runtime, so the whole path from a script's call to the
// native flag is covered.
class DebugBindingsTest : public BindingScriptsTest
{
protected:
    // A missing getter or a null result fails the test or reads as false, so the box is never
    // dereferenced when null.
    bool ReadIsDebugBuild()
    {
        MonoMethod* getter = FindMethod(EngineImage(), "QuarnEngine", "Debug", "get_isDebugBuild", 0);
        EXPECT_NE(getter, nullptr);
        if (getter == nullptr)
            return false;
        MonoObject* exception = nullptr;
        MonoObject* result = InvokeStatic(getter, nullptr, &exception);
        EXPECT_EQ(exception, nullptr);
        return result != nullptr && *static_cast<bool*>(mono_object_unbox(result));
    }
};

TEST_F(DebugBindingsTest, IsDebugBuildAnswersTheBuildSettingsFlag)
{
    // Before the build settings load the player counts as a release build.
    ASSERT_EQ(GetBuildSettings(), nullptr);
    EXPECT_FALSE(ReadIsDebugBuild());

    auto* settings = static_cast<BuildSettings*>(
        CreateObjectOfClass(BuildSettings::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    SetManagerInContext(ManagerContext::kBuildSettings, settings);
    // Both directions of the change are covered, so a value cached after the first read would be
    // noticed.
    for (const bool debugBuild : {false, true, false})
    {
        settings->SetDebugBuild(debugBuild);
        EXPECT_EQ(ReadIsDebugBuild(), debugBuild);
    }
    // Cleared before the object is destroyed, so that the context does not keep a dangling
    // pointer.
    SetManagerInContext(ManagerContext::kBuildSettings, nullptr);
    DestroySingleObject(settings);
}
} // namespace
