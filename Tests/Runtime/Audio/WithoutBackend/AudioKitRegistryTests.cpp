/*
 * Checks how the audio manager starts when no kit is registered and when the registered kit
 * refuses to start. The fixture catches error logs through a preprocess callback, makes managers
 * through the object system and destroys them afterwards. Kit creators, the manager's start
 * options and the log callback are shared by the whole program, so each has to be put back after
 * use or it would reach the next test.
 */
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/TestSupport/ObjectModelForTests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::vector<std::string>& LoggedErrors()
{
    // A function-local static, because the log callback is a plain function with no object to
    // store into.
    static std::vector<std::string> errors;
    return errors;
}

void RecordLog(const std::string& message, std::string&, int, std::string&, int&, int mode, Object*)
{
    if ((mode & kLogModeError) != 0)
        LoggedErrors().push_back(message);
}

// A kit whose library refuses to start, recording what the manager asked of it.
struct RefusingKit
{
    // The creators are static functions, so what they record has to live in static members.
    static inline int created = 0;
    // Starts at -1 so that the level 0 the manager passes can be told from no call at all.
    static inline int debugLevel = -1;
    static inline AudioOutputKind output = AudioOutputKind::kDefaultDevice;

    static AudioSystem* Create(const AudioSystemOptions& options, int* result)
    {
        ++created;
        output = options.output;
        *result = kAudioErrOutputInit;
        return nullptr;
    }
    static int SetDebugLevel(int level)
    {
        debugLevel = level;
        return kAudioOK;
    }
};

class AudioKitRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModelForTests();
        // Cleared after the object model has started and before the callback is set, so errors
        // logged by that start are not counted.
        LoggedErrors().clear();
        SetLogPreprocessCallback(&RecordLog);
    }
    void TearDown() override
    {
        for (AudioManager* manager : m_Managers)
            DestroySingleObject(manager);
        SetLogPreprocessCallback(nullptr);
        // An empty set of creators unregisters the kit for the next test.
        RegisterAudioKitCreators(AudioKitCreators());
    }

    AudioManager& MakeManager()
    {
        auto* manager = static_cast<AudioManager*>(
            CreateObjectOfClass(AudioManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Managers.push_back(manager);
        return *manager;
    }

    std::vector<AudioManager*> m_Managers;
};

// This program links no backend: with nothing registered the manager's start fails at its
// first kit step and the game runs silent.
TEST_F(AudioKitRegistryTest, WithoutARegisteredKitTheManagerRunsSilent)
{
    int result = kAudioOK;
    EXPECT_EQ(CreateAudioSystem(AudioSystemOptions(), &result), nullptr);
    EXPECT_EQ(result, kAudioErrInitialization);
    EXPECT_EQ(AudioSetDebugLevel(0), kAudioErrUninitialized);

    AudioManager& manager = MakeManager();
    EXPECT_EQ(manager.GetSystem(), nullptr);
    EXPECT_EQ(manager.GetLastErrorText(), "The audio library could not be started.");
    EXPECT_EQ(LoggedErrors(),
              std::vector<std::string>{"FMOD failed to initialize ... The audio library could not be started."});
    // Without a system the new volume does not stick: 0.5 goes in and 1.0 is still read back.
    manager.SetVolume(0.5f);
    manager.Update();
    EXPECT_FLOAT_EQ(manager.GetVolume(), 1.0f);
}

TEST_F(AudioKitRegistryTest, TheRegisteredKitIsAskedWithTheManagersOptions)
{
    AudioKitCreators creators;
    creators.createSystem = &RefusingKit::Create;
    creators.setDebugLevel = &RefusingKit::SetDebugLevel;
    RegisterAudioKitCreators(creators);
    AudioManager::KitStart start;
    start.options.output = AudioOutputKind::kLoopback;
    AudioManager::SetKitStart(start);

    AudioManager& manager = MakeManager();
    // The manager has read the options by now, so the defaults return at once.
    AudioManager::SetKitStart(AudioManager::KitStart());
    EXPECT_EQ(RefusingKit::created, 1);
    EXPECT_EQ(RefusingKit::output, AudioOutputKind::kLoopback);
    EXPECT_EQ(RefusingKit::debugLevel, 0);
    EXPECT_EQ(manager.GetSystem(), nullptr);
    EXPECT_EQ(LoggedErrors(),
              std::vector<std::string>{"FMOD failed to initialize ... The output device could not be opened."});

    // With the creators emptied, a second manager must not reach the kit: the count stays at 1.
    RegisterAudioKitCreators(AudioKitCreators());
    EXPECT_EQ(GetAudioKitCreators().createSystem, nullptr);
    MakeManager();
    EXPECT_EQ(RefusingKit::created, 1);
}

} // namespace
