// The audio bindings driven from scripts: settings with their clamps, clips set and read,
// one-shots with a null clip, and the listener's global volume and pause.

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tools/TestSounds/TestSoundWriter.h"

// Drives one audio source and one clip from managed code. The script domain is loaded once for the
// suite, while the manager, clip, game object and source are made anew for each test.
class AudioScriptsTest : public BindingScriptsTest
{
protected:
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        s_ReloadResult = Reload(*s_Manager, {"Assemblies/AudioScripts.dll"});
    }

    void SetUp() override
    {
        BindingScriptsTest::SetUp();
        // The start options go in before the manager is created, so that the manager finds the
        // loopback output already chosen.
        AudioManager::KitStart start;
        start.options.output = AudioOutputKind::kLoopback;
        AudioManager::SetKitStart(start);
        m_Audio = static_cast<AudioManager*>(
            CreateObjectOfClass(AudioManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        SetManagerInContext(ManagerContext::kAudioManager, m_Audio);
        m_Clip = static_cast<AudioClip*>(
            CreateObjectOfClass(AudioClip::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        // Two seconds of tone give the sample count that the clip test expects: 2.0 times 44100 is
        // 88200.
        TestTone tone;
        tone.seconds = 2.0f;
        m_Clip->SetSerializedFields(kAudioFormatNone, kAudioSoundTypeUnknown, false, WriteTestToneWav(tone), true);
        m_Clip->AwakeAfterLoad(AwakeMode::FromFile);
        m_GameObject = static_cast<GameObject*>(
            CreateObjectOfClass(GameObject::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_GameObject->AddComponentInternal(static_cast<Component*>(
            CreateObjectOfClass(Transform::kClassID, 0, nullptr, ObjectCreationMode::Registered)));
        m_Source = static_cast<AudioSource*>(
            CreateObjectOfClass(AudioSource::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        // Turned off before the source joins the game object, so that joining cannot start
        // playback and the scripts alone decide what plays.
        m_Source->SetPlayOnAwake(false);
        m_GameObject->AddComponentInternal(m_Source);
    }

    void TearDown() override
    {
        // The game object goes first and takes its transform and source with it; the manager goes
        // last, so that it outlives the source and the clip.
        DestroySingleObject(m_GameObject);
        DestroySingleObject(m_Clip);
        DestroySingleObject(m_Audio);
    }

    // The script method has to return a string, since the result is cast to one. Its parameters
    // must match the flag: the source alone, or the source followed by the clip.
    std::string CallAudio(const char* method, bool withClip = false)
    {
        MonoObject* source = GetScriptWrapper(m_Source);
        MonoObject* clip = GetScriptWrapper(m_Clip);
        MonoObject* result = withClip
                                 ? CallStaticExpectingSuccess(ScriptsImage(), "AudioScripts", "Audio", method, {source, clip})
                                 : CallStaticExpectingSuccess(ScriptsImage(), "AudioScripts", "Audio", method, {source});
        return ToStdString(reinterpret_cast<MonoString*>(result));
    }

    AudioManager* m_Audio = nullptr;
    AudioClip* m_Clip = nullptr;
    GameObject* m_GameObject = nullptr;
    AudioSource* m_Source = nullptr;
};

TEST_F(AudioScriptsTest, SettingsClampVolumesAndStoreTheRestAsGiven)
{
    EXPECT_EQ(CallAudio("Settings"), "1 0 1 -2.5 0.25 True False True 7");
}

TEST_F(AudioScriptsTest, ClipsAreSetReadAndClearedByScripts)
{
    EXPECT_EQ(CallAudio("Clip", true), "True True False True 1 44100 88200 2 True");
}

TEST_F(AudioScriptsTest, OneShotWithANullClipRaisesBeforeAnythingPlays)
{
    EXPECT_EQ(CallAudio("OneShots", true), "NullReferenceException none False");
    // One entry is left although the script also passed a null clip, so the call that raised added
    // none.
    EXPECT_EQ(m_Source->GetOneShots().size(), 1u);
}

TEST_F(AudioScriptsTest, TheListenersPauseStopsAndResumesEverySource)
{
    EXPECT_EQ(CallAudio("ListenerPause", true), "True False False True 0.5");
}
