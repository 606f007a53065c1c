// One script runtime for the whole executable: it starts before the first test and
// stops after the last; tests isolate themselves by reloading the script domain. Start-ups
// that need a fresh process run as child scenarios of this same executable.

#include "Runtime/Mono/LoadMono.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class ScriptRuntimeEnvironment : public testing::Environment
{
public:
    ScriptRuntimeEnvironment(int argc, char** argv) : m_Argc(argc), m_Argv(argv) {}

    void SetUp() override
    {
        ASSERT_TRUE(StartTestRuntime(m_Argc, m_Argv));
    }

    void TearDown() override
    {
        StopManagedRuntime();
        UnloadMono();
        EXPECT_FALSE(AreMonoFunctionsBound());
    }

private:
    int m_Argc;
    char** m_Argv;
};
} // namespace

int main(int argc, char** argv)
{
    int scenarioResult = 0;
    if (RunChildScenarioFromEnvironment(scenarioResult))
        return scenarioResult;

    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new ScriptRuntimeEnvironment(argc, argv));
    return RUN_ALL_TESTS();
}
