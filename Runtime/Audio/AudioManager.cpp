/*
 * Starts the sound kit from the process-wide start setting and keeps the playing, paused and
 * listener lists that drive it. Each frame the listeners are updated first, then the playing
 * sources, then the kit, and last a loopback sink may receive the frame's samples; the fixed step
 * runs only the listeners and sources. Sounds for clips are made through one shared helper that
 * stores the kit's error for later queries. A source sits in the playing or the paused list
 * through its single node, so playing, pausing and stopping move or unlink that node. Methods that
 * reach the kit check for its system first.
 */
#include "Runtime/Audio/AudioManager.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioClipDownloadStream.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(AudioManager)
IMPLEMENT_OBJECT_SERIALIZE(AudioManager)

namespace
{

constexpr int kChannelCount = 100;
constexpr unsigned kStreamBufferBytes = 64000;
// The rigidbody component is looked up by this class number, so no physics header is needed here.
constexpr int kRigidbodyClassID = 54;

AudioManager::KitStart& KitStartSetting()
{
    // Built on first use, so a start setting may be given even while other static objects are
    // still being constructed.
    static AudioManager::KitStart start;
    return start;
}

} // namespace

void AudioManager::SetKitStart(const KitStart& start)
{
    // Read by the constructor alone: a manager that already exists keeps the kit it was started
    // with.
    KitStartSetting() = start;
}

const AudioManager::KitStart& AudioManager::GetKitStart()
{
    return KitStartSetting();
}

AudioManager::AudioManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode)
{
    const KitStart& start = GetKitStart();
    // The order matters: a disabled start never touches the kit, and the sink is taken only after
    // a successful start with the loopback output. In the other cases the sink stays empty and
    // Update skips the rendering.
    if (start.enabled && InitFMOD() && start.options.output == AudioOutputKind::kLoopback)
    {
        m_LoopbackSink = start.loopbackFrameSink;
        m_LoopbackRate = start.options.loopbackFrequency;
    }
    m_IsPaused = false;
}

AudioManager::~AudioManager()
{
    if (m_System == nullptr)
        return;
    // Ends only because Stop unlinks the source from whichever list it is in. A change that lets
    // Stop return before unlinking would make this loop endless.
    while (!m_Sources.empty())
        m_Sources.begin()->Stop();
    while (!m_PausedSources.empty())
        m_PausedSources.begin()->Stop();
    // Released after the sources, whose Stop still needs the system to stop their channels.
    m_System.reset();
}

void AudioManager::StoreError(int result)
{
    m_LastErrorCode = result;
    m_LastErrorText = AudioErrorText(result);
}

// Returns true on failure, so that calls can be chained with || and the chain ends at the first
// step that fails. Both the stored error and the log get the kit's text.
bool AudioManager::KitStepFailed(int result, const char* message)
{
    if (result == kAudioOK)
        return false;
    StoreError(result);
    ErrorString(std::string(message) + m_LastErrorText);
    return true;
}

bool AudioManager::InitFMOD()
{
    AudioSetDebugLevel(0);
    int result = kAudioOK;
    m_System.reset(CreateAudioSystem(GetKitStart().options, &result));
    // No system together with an OK result would pass the check below and be dereferenced, so it
    // is turned into an error first.
    if (m_System == nullptr && result == kAudioOK)
        result = kAudioErrInitialization;
    if (KitStepFailed(result, "FMOD failed to initialize ... "))
        return false;
    int drivers = 0;
    result = m_System->GetNumDrivers(&drivers);
    // Without any driver the kit is switched to its silent output, which has to happen before
    // Init. With a driver present the && skips the switch, and a failed driver query is not fatal:
    // the start goes on with the kit's own choice.
    if (result == kAudioOK && drivers == 0 &&
        KitStepFailed(m_System->SetOutputNoSound(), "FMOD failed to initialize nosound device... "))
        return false;
    // Evaluated left to right: Init must come first, since the groups are created and fetched on a
    // running system. The texts repeat for several steps, so only the kit's error text appended to
    // them tells those failures apart.
    if (KitStepFailed(m_System->Init(kChannelCount), "FMOD failed to initialize ... ") ||
        KitStepFailed(m_System->SetStreamBufferSize(kStreamBufferBytes, kAudioTimeUnitRawBytes),
                      "FMOD failed to initialize ... ") ||
        KitStepFailed(m_System->SetCallback(&AudioDeviceChangeCallback), "FMOD failed to setup system callbacks ... ") ||
        KitStepFailed(m_System->Set3DRolloffCallback(&AudioRolloffCallback),
                      "FMOD failed to setup channel callbacks ... ") ||
        KitStepFailed(m_System->CreateChannelGroup("ignore", &m_IgnoreGroup),
                      "FMOD failed to setup channel groups ... ") ||
        KitStepFailed(m_System->GetMasterChannelGroup(&m_MasterGroup), "FMOD failed to setup channel groups ... "))
        return false;
    return true;
}

int AudioDeviceChangeCallback(int type, void*, void*)
{
    AudioManager* manager = GetAudioManager();
    if (type != 0 || manager == nullptr || manager->GetSystem() == nullptr)
        return 0;
    AudioSystem& system = *manager->GetSystem();
    int drivers = 0;
    if (const int result = system.GetNumDrivers(&drivers); result != kAudioOK)
        return result;
    // With the last device gone there is nothing to select; the current output stays until a later
    // call finds a driver.
    if (drivers == 0)
        return 0;
    const int result = system.SetDriver(0);
    if (result != kAudioOK)
        ErrorString(std::string("FMOD failed to initialize default device...(") + AudioErrorText(result) + ")");
    return result;
}

void AudioManager::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    ApplySettings();
}

void AudioManager::ApplySettings()
{
    if (m_System == nullptr)
        return;
    // m_Volume is the serialized setting and m_ListenerVolume the one in force. SetVolume changes
    // only the latter, so applying the settings again discards a volume set at run time.
    m_ListenerVolume = m_Volume;
    AudioChannelGroup* master = nullptr;
    if (m_System->GetMasterChannelGroup(&master) == kAudioOK)
        m_System->GroupSetVolume(master, m_ListenerVolume);
    // SetDopplerFactor merely stores its value; it reaches the kit here.
    m_System->Set3DSettings(m_DopplerFactor, 1.0f, 1.0f);
}

void AudioManager::Update()
{
    if (m_System == nullptr)
        return;
    // The iterator moves on before the call, because an update may unlink its own object from the
    // list. Listeners go before sources, and both before the kit's update, so that the kit works
    // with this frame's positions.
    for (List<AudioListener>::iterator it = m_Listeners.begin(); it != m_Listeners.end();)
        (it++)->Update();
    for (List<AudioSource>::iterator it = m_Sources.begin(); it != m_Sources.end();)
        (it++)->Update();
    m_System->Update();
    if (m_LoopbackSink)
        RenderFrameIntoSink();
}

void AudioManager::RenderFrameIntoSink()
{
    TimeManager* time = GetTimeManager();
    if (time == nullptr)
        return;
    const TimeManager::TimeHolder& frame = time->GetFrameTimeHolder();
    if (!m_LoopbackStarted)
    {
        // Starting at the frame's beginning includes the first frame's own sound. The smaller
        // value is taken so that a clock set back in that frame cannot give a start later than the
        // present time.
        m_LoopbackStartTime = std::min(frame.lastTime, frame.time);
        m_LoopbackStarted = true;
    }
    // Counted from the start rather than summed per frame, so no fraction of a sample is
    // lost between frames; a clock set back renders nothing until it passes the samples
    // already given.
    const std::int64_t due =
        static_cast<std::int64_t>(std::floor((frame.time - m_LoopbackStartTime) * static_cast<double>(m_LoopbackRate)));
    // At 44100 Hz and frames of 1/64 second, each frame is worth 689.0625 samples. The first gives
    // 689, and after 16 frames the total is exactly 11025, where rounding down each frame alone
    // would have given 11024.
    const std::int64_t count = std::max<std::int64_t>(due - m_LoopbackRendered, 0);
    // Two floats per sample frame, left and right interleaved. A count of zero is valid: the loop
    // is skipped and the sink still gets the frame's time.
    m_LoopbackBlock.resize(static_cast<std::size_t>(count) * 2);
    // In blocks: streams are refilled before each one, and a long frame needs more sound
    // than their buffers hold at once.
    constexpr std::int64_t kBlockFrames = 1024;
    // A count of 2500 is rendered as 1024, 1024 and 452 frames, each written at an offset of twice
    // the frames already done.
    for (std::int64_t done = 0; done < count; done += kBlockFrames)
    {
        const int frames = static_cast<int>(std::min(kBlockFrames, count - done));
        if (!m_System->RenderLoopback(m_LoopbackBlock.data() + done * 2, frames))
        {
            ErrorString("The loopback audio output could not render; the frame sink gets no more sound");
            m_LoopbackSink = nullptr;
            return;
        }
    }
    // Advanced only after every block succeeded, and it counts sample frames, not floats, to match
    // the due value.
    m_LoopbackRendered += count;
    m_LoopbackSink(frame.time, m_LoopbackBlock.data(), static_cast<int>(count));
}

void AudioManager::FixedUpdate()
{
    if (m_System == nullptr)
        return;
    for (List<AudioListener>::iterator it = m_Listeners.begin(); it != m_Listeners.end();)
        (it++)->FixedUpdate();
    for (List<AudioSource>::iterator it = m_Sources.begin(); it != m_Sources.end();)
        (it++)->FixedUpdate();
}

void AudioManager::SetPause(bool pause)
{
    m_IsPaused = pause;
    if (pause)
    {
        for (List<AudioSource>::iterator it = m_Sources.begin(); it != m_Sources.end();)
        {
            AudioSource& source = *it++;
            if (!source.IsPlaying())
                continue;
            source.Pause();
            // Joining the paused list takes the node out of the playing list, which is why the
            // iterator was advanced before the source was touched.
            m_PausedSources.PushBack(source.GetListNode());
        }
    }
    else
    {
        // Play moves a resumed source back to the playing list. It can also return early, for
        // instance when the clip is not ready, and then the source stays here; a loop that waited
        // for an empty list would not end.
        for (List<AudioSource>::iterator it = m_PausedSources.begin(); it != m_PausedSources.end();)
            (it++)->Play();
    }
}

void AudioManager::SetVolume(float volume)
{
    if (m_System == nullptr)
        return;
    m_ListenerVolume = volume;
    m_System->GroupSetVolume(m_MasterGroup, volume);
}

void AudioManager::AddChannel(AudioChannel channel, bool ignoreListenerVolume)
{
    if (m_System == nullptr || !channel)
        return;
    // Also used to move a channel that is already playing when its source changes the setting.
    m_System->ChannelSetChannelGroup(channel, ignoreListenerVolume ? m_IgnoreGroup : m_MasterGroup);
}

void AudioManager::SetListenerAttributes(const Vector3f& position, const Vector3f& velocity, const Vector3f& up,
                                         const Vector3f& forward)
{
    if (m_System == nullptr)
        return;
    // The kit takes forward before up, the reverse of this method's own parameters. All listeners
    // write to the kit's listener 0.
    m_System->Set3DListenerAttributes(0, position, velocity, forward, up);
}

// Callers must have checked m_System. What the pointer means depends on the mode: encoded bytes in
// memory, nothing for a stream fed by callback, or the download.
AudioSound* AudioManager::MakeSound(const void* nameOrData, unsigned mode, const AudioCreateSoundInfo& info)
{
    AudioSound* sound = nullptr;
    const int result = m_System->CreateSound(nameOrData, mode, info, &sound);
    if (result != kAudioOK)
    {
        StoreError(result);
        return nullptr;
    }
    // Made with looping allowed, a sound plays once until a channel asks it to loop.
    m_System->SetSoundMode(sound, kAudioModeLoopOff);
    return sound;
}

AudioSound* AudioManager::CreateSound(const void* data, unsigned size, bool is3D, int soundType, int soundFormat,
                                      int frequency, int channelCount, bool stream)
{
    if (m_System == nullptr)
        return nullptr;
    AudioCreateSoundInfo info;
    info.length = size;
    info.channelCount = channelCount;
    info.defaultFrequency = frequency;
    info.format = soundFormat;
    info.suggestedSoundType = soundType;
    // The open-memory flag makes the kit take the pointer as data of info.length bytes instead of
    // a file name. Raw data has no header, so there the format, rate and channel count given above
    // are what describes it.
    unsigned mode = kAudioModeLoopNormal | (is3D ? kAudioMode3D : kAudioMode2D) | kAudioModeSoftware |
                    kAudioModeOpenMemory | kAudioModeMpegSearch | kAudioModeCustomRolloff;
    if (stream)
        mode |= kAudioModeCreateStream;
    if (soundType == kAudioSoundTypeRaw)
        mode |= kAudioModeOpenRaw;
    return MakeSound(data, mode, info);
}

AudioSound* AudioManager::CreateMovieStreamSound(AudioClip& clip, bool is3D)
{
    if (m_System == nullptr || clip.GetMovieSource() == nullptr)
        return nullptr;
    AudioCreateSoundInfo info;
    info.length = clip.GetMovieStreamLength();
    info.decodeBufferSize = kMovieStreamReadBytes;
    info.format = kAudioFormatPCM16;
    info.channelCount = clip.GetChannels();
    info.defaultFrequency = clip.GetFrequency();
    info.pcmReadCallback = &AudioClipPCMReadCallback;
    // The read callback finds its clip through this pointer, so the clip must outlive the sound.
    info.userData = &clip;
    const unsigned mode = kAudioModeLoopNormal | kAudioModeSoftware | kAudioModeCreateStream | kAudioModeOpenUser |
                          kAudioModeIgnoreTags | kAudioModeCustomRolloff | (is3D ? kAudioMode3D : kAudioMode2D);
    return MakeSound(nullptr, mode, info);
}

AudioSound* AudioManager::CreateDownloadStreamSound(WWW& download, bool is3D, int soundType, int soundFormat,
                                                    int frequency, int channelCount)
{
    if (m_System == nullptr)
        return nullptr;
    AudioCreateSoundInfo info;
    info.channelCount = channelCount;
    info.defaultFrequency = frequency;
    info.format = soundFormat;
    info.suggestedSoundType = soundType;
    info.decodeBufferSize = 16384;
    // The kit keeps reading through this pointer while the stream is open, so the download has to
    // live at least as long as the sound.
    info.userData = &download;
    info.fileOpen = &AudioClipStreamOpen;
    info.fileClose = &AudioClipStreamClose;
    info.fileRead = &AudioClipStreamRead;
    info.fileSeek = &AudioClipStreamSeek;
    unsigned mode = kAudioModeLoopNormal | kAudioModeSoftware | kAudioModeCreateStream | kAudioModeIgnoreTags |
                    kAudioModeCustomRolloff | (is3D ? kAudioMode3D : kAudioMode2D);
    if (soundType == kAudioSoundTypeRaw)
        mode |= kAudioModeOpenRaw;
    return MakeSound(&download, mode, info);
}

AudioChannel AudioManager::PlaySound(AudioSound* sound, bool paused)
{
    AudioChannel channel;
    if (m_System == nullptr)
        return channel;
    const int result = m_System->PlaySound(kAudioChannelFree, sound, paused, &channel);
    if (result != kAudioOK)
    {
        StoreError(result);
        // A fresh empty channel is returned, not the local one, which the failed call may have
        // written to.
        return AudioChannel{};
    }
    return channel;
}

void AudioManager::AddPlayingSource(PPtr<AudioSource> source)
{
    if (AudioSource* resolved = source)
        m_Sources.PushBack(resolved->GetListNode());
}

void AudioManager::RemovePlayingSource(PPtr<AudioSource> source)
{
    // Unlinks from the playing or the paused list alike. A reference that no longer resolves is
    // ignored, so a caller being destroyed must unlink its node itself.
    if (AudioSource* resolved = source)
        resolved->GetListNode().RemoveFromList();
}

void AudioManager::AddListener(AudioListener& listener)
{
    m_Listeners.PushBack(listener.GetListNode());
}

void AudioManager::RemoveListener(AudioListener& listener)
{
    listener.GetListNode().RemoveFromList();
}

// Checks the object itself, then walks up through its parents, since a body on an ancestor carries
// the object along in the physics steps. The answer is never the undecided value, so callers can
// store it as final; a body added later is then not noticed.
int AudioManager::GetVelocityUpdateMode(GameObject& gameObject)
{
    if (gameObject.GetComponentByClassID(kRigidbodyClassID) != nullptr)
        return kVelocityUpdateFixed;
    Transform* transform = gameObject.QueryComponent<Transform>();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
    {
        GameObject* ancestor = parent->GetGameObject();
        if (ancestor != nullptr && ancestor->GetComponentByClassID(kRigidbodyClassID) != nullptr)
            return kVelocityUpdateFixed;
    }
    return kVelocityUpdateDynamic;
}

AudioManager* GetAudioManager()
{
    Object* manager = GetManagerFromContext(ManagerContext::kAudioManager);
    // The class is checked before the cast, so callers get either a real audio manager or null and
    // have to handle null.
    if (manager == nullptr || !manager->IsDerivedFrom(AudioManager::kClassID))
        return nullptr;
    return static_cast<AudioManager*>(manager);
}
