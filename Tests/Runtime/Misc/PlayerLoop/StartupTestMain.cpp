// One script runtime for the whole executable, as in the player: it starts before the
// first test and stops after the last.

#include "Runtime/Audio/openal/OpenALKit.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/Mono/LoadMono.h"
#include "Runtime/Mono/ManagedRuntime.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class ScriptRuntimeEnvironment : public testing::Environment
{
public:
    ScriptRuntimeEnvironment(int argc, char** argv) : m_Argc(argc), m_Argv(argv) {}

    void SetUp() override
    {
        const std::string data = STARTUP_TEST_DATA_FOLDER;
        ASSERT_TRUE(LoadMono(data, data, data + "/" + kMonoRuntimeFolderName + "/" + kMonoRuntimeLibraryName, nullptr,
                             m_Argc, m_Argv));
    }

    void TearDown() override
    {
        StopManagedRuntime();
        UnloadMono();
    }

private:
    int m_Argc;
    char** m_Argv;
};
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The engine starts on the kits the player ships, as the player's shell registers them.
    RegisterBulletPhysicsKit();
    RegisterOpenALAudioKit();
    testing::AddGlobalTestEnvironment(new ScriptRuntimeEnvironment(argc, argv));
    return RUN_ALL_TESTS();
}
