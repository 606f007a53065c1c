/*
 * Builds and tears down the small world the audio tests run in: object model, log capture, three
 * managers and a kit that renders into memory. Clips and game objects are recorded in m_Objects by
 * instance ID, and TearDown destroys them in reverse. Components go to their game object and are
 * not recorded. Each Frame() advances time, updates the manager and appends 1/50 s of stereo to
 * m_Output, from which OutputSince() cuts what a test measures.
 */
#include "Tests/Runtime/Audio/AudioSceneFixture.h"

#include "Runtime/Audio/openal/OpenALKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/TestSupport/ObjectModelForTests.h"
#include "Tools/TestSounds/TestSoundWriter.h"

namespace
{

// Static because the log callback is a plain function without access to the fixture; SetUp empties
// it for each test.
std::vector<std::string>& LoggedErrors()
{
    static std::vector<std::string> errors;
    return errors;
}

void RecordLog(const std::string& message, std::string&, int, std::string&, int&, int mode, Object*)
{
    if (mode == kLogModeError)
        LoggedErrors().push_back(message);
}

template <class T>
T* Create(int classID)
{
    // The cast is unchecked, so `classID` must be that of T.
    return static_cast<T*>(CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered));
}

} // namespace

void AudioSceneTest::SetUp()
{
    StartObjectModelForTests();
    // The kit is registered and its options are set before the audio manager is created, because
    // the manager has its system at once: GetSystem() is checked right after creation.
    RegisterOpenALAudioKit();
    AudioManager::KitStart start;
    start.options.output = AudioOutputKind::kLoopback;
    start.options.loopbackFrequency = kRate;
    AudioManager::SetKitStart(start);
    LoggedErrors().clear();
    SetLogPreprocessCallback(&RecordLog);

    auto* time = Create<TimeManager>(TimeManager::kClassID);
    time->SetCaptureFramerate(kFramesPerSecond);
    SetManagerInContext(ManagerContext::kTimeManager, time);
    SetManagerInContext(ManagerContext::kDelayedCallManager, Create<DelayedCallManager>(DelayedCallManager::kClassID));
    m_Manager = Create<AudioManager>(AudioManager::kClassID);
    ASSERT_NE(m_Manager->GetSystem(), nullptr);
    SetManagerInContext(ManagerContext::kAudioManager, m_Manager);
    m_Manager->ApplySettings();
    time->Update();
}

void AudioSceneTest::TearDown()
{
    // Tests may destroy objects themselves, so an ID that no longer resolves is passed over.
    for (auto id = m_Objects.rbegin(); id != m_Objects.rend(); ++id)
        if (Object* object = FindLoadedObjectByInstanceID(*id))
            DestroySingleObject(object);
    // The managers outlive the scene, and the audio manager goes before the time manager.
    for (int slot : {ManagerContext::kAudioManager, ManagerContext::kDelayedCallManager, ManagerContext::kTimeManager})
        DestroySingleObject(GetManagerFromContext(slot));
    SetLogPreprocessCallback(nullptr);
}

const std::vector<std::string>& AudioSceneTest::Errors() const
{
    return LoggedErrors();
}

AudioClip* AudioSceneTest::MakeClip(std::vector<std::uint8_t> bytes, bool is3D, bool decompressOnLoad, int soundType)
{
    auto* clip = Create<AudioClip>(AudioClip::kClassID);
    m_Objects.push_back(clip->GetInstanceID());
    clip->SetSerializedFields(kAudioFormatNone, soundType, is3D, std::move(bytes), decompressOnLoad);
    // Loading works on the fields set above, so the order matters.
    clip->AwakeAfterLoad(AwakeMode::FromFile);
    return clip;
}

AudioClip* AudioSceneTest::MakeToneClip(float hz, float seconds, bool is3D)
{
    // At the output's rate, so the kit does not resample and measures stay exact.
    TestTone tone;
    tone.frequency = kRate;
    tone.sineHz = {hz};
    tone.seconds = seconds;
    return MakeClip(WriteTestToneWav(tone), is3D);
}

GameObject* AudioSceneTest::MakeObject(const char* name, const Vector3f& position)
{
    auto* gameObject = Create<GameObject>(GameObject::kClassID);
    gameObject->SetName(name);
    m_Objects.push_back(gameObject->GetInstanceID());
    gameObject->AddComponentInternal(Create<Transform>(Transform::kClassID));
    TransformOf(gameObject).SetPosition(position);
    return gameObject;
}

Transform& AudioSceneTest::TransformOf(GameObject* gameObject)
{
    return *gameObject->QueryComponent<Transform>();
}

AudioSource* AudioSceneTest::AddSource(GameObject* gameObject, AudioClip* clip)
{
    auto* source = Create<AudioSource>(AudioSource::kClassID);
    // Both are set before the source joins its object, since joining schedules playback for a
    // source that plays on awake.
    source->SetPlayOnAwake(false);
    source->SetClip(clip);
    gameObject->AddComponentInternal(source);
    return source;
}

AudioListener* AudioSceneTest::AddListener(GameObject* gameObject)
{
    auto* listener = Create<AudioListener>(AudioListener::kClassID);
    gameObject->AddComponentInternal(listener);
    return listener;
}

void AudioSceneTest::Frame(int fixedSteps)
{
    TimeManager* time = GetTimeManager();
    time->Update();
    for (int i = 0; i < fixedSteps; ++i)
        m_Manager->FixedUpdate();
    m_Manager->Update();
    const std::size_t frames = kRate / kFramesPerSecond;
    // Kept as an offset, since the resize may move the buffer. Each call adds 960 stereo frames,
    // 1920 floats.
    const std::size_t at = m_Output.samples.size();
    m_Output.samples.resize(at + 2 * frames);
    AudioSystem* system = m_Manager->GetSystem();
    ASSERT_TRUE(system != nullptr && system->RenderLoopback(m_Output.samples.data() + at, static_cast<int>(frames)));
}

void AudioSceneTest::Frames(int count)
{
    for (int i = 0; i < count; ++i)
        Frame();
}

StereoBlock AudioSceneTest::OutputSince(int fromFrame) const
{
    StereoBlock block;
    // Frame 5 starts at 5 * 960 * 2 = 9600 floats. A start beyond the output is held to its end
    // and gives an empty block.
    const std::size_t from = static_cast<std::size_t>(fromFrame) * (kRate / kFramesPerSecond) * 2;
    block.samples.assign(m_Output.samples.begin() + static_cast<std::ptrdiff_t>(std::min(from, m_Output.samples.size())),
                         m_Output.samples.end());
    return block;
}
