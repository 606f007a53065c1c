/*
 * Plays a clip on one main channel and any number of overlapping one-shot channels, and keeps them
 * in step with the game object's movement. Starting a sound creates a channel through the clip,
 * puts it in a channel group, tags it with its owner and links the source into the audio manager's
 * playing list. The manager then calls the update methods, which push volume, pitch, position and
 * velocity to the channels and discard finished one-shots. Distance attenuation takes the other
 * way: the kit calls back with a channel, and the owner is found through the channel's user data.
 */
#include "Runtime/Audio/AudioSource.h"

#include "Runtime/Audio/AudioBodyVelocity.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioClipMovieSource.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

IMPLEMENT_OBJECT_CLASS(AudioSource)
IMPLEMENT_OBJECT_SERIALIZE(AudioSource)

namespace
{

// Marks user data that points to a one-shot instead of a source. Both types hold pointers and are
// aligned accordingly, so the lowest bit of their addresses is always free.
constexpr std::uintptr_t kOneShotTag = 1;

// Null when there is no manager as well as when it has no kit. A non-null result therefore also
// proves that GetAudioManager gives a manager.
AudioSystem* System()
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr ? manager->GetSystem() : nullptr;
}

float Clamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

} // namespace

AudioSource::AudioSource(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode), m_Node(this)
{
}

AudioSource::~AudioSource()
{
    Stop();
    // Stop unlinks through a PPtr, which does nothing if the dying object no longer resolves. This
    // direct unlink keeps the manager's lists from holding a dead node.
    m_Node.RemoveFromList();
}

Vector3f AudioSource::GetWorldPosition() const
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f::zero;
}

void AudioSource::Activate(int mode)
{
    Super::Activate(mode);
    // Without this the first velocity would be measured from wherever the source was before it
    // became active.
    m_LastPosition = GetWorldPosition();
}

void AudioSource::Deactivate(int mode)
{
    // Objects kept across a level load are deactivated for a moment: they keep playing.
    if (mode == 1)
        return;
    Super::Deactivate(mode);
    Stop();
}

void AudioSource::AddToManager()
{
    // Activation alone does not put the source in the playing list; Play does that. Here only a
    // delayed call is scheduled, bound to the instance ID.
    if (!m_PlayOnAwake || !IsWorldPlaying())
        return;
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->Schedule(&AudioSource::PlayOnAwakeCallback, GetInstanceID(), -10.0f, nullptr, 0.0f, nullptr,
                        DelayedCallManager::kRunDynamicFrameRate);
}

void AudioSource::RemoveFromManager()
{
    Stop();
}

void AudioSource::PlayOnAwakeCallback(Object* object, void*)
{
    auto* source = static_cast<AudioSource*>(object);
    // The state may have changed since scheduling: a script may have started the sound, which must
    // not restart, or switched off the object or the play-on-awake flag, checked below.
    if (!IsWorldPlaying() || source->IsPlaying())
        return;
    GameObject* gameObject = source->GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive() && source->m_PlayOnAwake)
        source->Play();
}

void AudioSource::Play()
{
    AudioClip* clip = m_AudioClip;
    AudioSystem* system = System();
    AudioManager* manager = GetAudioManager();
    // Past this check the manager is non-null too, because the system was obtained from it.
    if (clip == nullptr || !clip->IsReadyToPlay() || system == nullptr)
        return;
    // Must run before AddPlayingSource, since it tells an idle source by its node not being in a
    // list.
    StartMovingFromHereWhenIdle();
    if (m_Channel)
    {
        bool paused = false;
        // A paused channel goes on from its position. One that is playing or has ended is stopped
        // instead, and the clip starts anew.
        if (system->ChannelGetPaused(m_Channel, &paused) == kAudioOK && paused)
        {
            system->ChannelSetPaused(m_Channel, false);
            manager->AddPlayingSource(PPtr<AudioSource>(this));
            return;
        }
        Stop();
    }
    m_Channel = clip->CreateChannel();
    manager->AddChannel(m_Channel, m_IgnoreListenerVolume);
    // The plain, untagged pointer tells AudioRolloffCallback that this is the source's main
    // channel.
    system->ChannelSetUserData(m_Channel, this);
    if (m_Channel)
    {
        // The frame's update gives the velocity of the whole frame; until then the movement
        // so far, which is left for that update to take.
        ApplyChannelParameters(m_Channel, nullptr, MovementVelocity(false));
        if (AudioClipMovieSource* movie = clip->GetMovieSource())
            movie->SetAudioChannel(m_Channel);
        // Released only after volume, pitch, mode and position are set, so that nothing is heard
        // with default values.
        system->ChannelSetPaused(m_Channel, false);
    }
    // One-shots are left here only if there was no main channel on entry, as Stop above deletes
    // them. These may have been halted by Pause.
    for (AudioSourceOneShot* oneShot : m_OneShots)
        system->ChannelSetPaused(oneShot->channel, false);
    manager->AddPlayingSource(PPtr<AudioSource>(this));
}

void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    AudioSystem* system = System();
    AudioManager* manager = GetAudioManager();
    if (system == nullptr)
        return;
    StartMovingFromHereWhenIdle();
    // Owned by m_OneShots once pushed; until then this method must delete it, as it does when no
    // channel could be made. UpdateChannels or StopOneShots deletes it later.
    auto* oneShot = new AudioSourceOneShot();
    oneShot->channel = clip.CreateChannel();
    manager->AddChannel(oneShot->channel, m_IgnoreListenerVolume);
    system->ChannelSetUserData(oneShot->channel,
                               reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(oneShot) | kOneShotTag));
    oneShot->clip = &clip;
    oneShot->volumeScale = volumeScale;
    oneShot->source = this;
    if (!oneShot->channel)
    {
        delete oneShot;
        return;
    }
    const Vector3f position = GetWorldPosition();
    // Only the position is set at the start. Volume with its scale, pitch and velocity follow at
    // the next UpdateChannels.
    system->ChannelSet3DAttributes(oneShot->channel, &position, nullptr);
    system->ChannelSetPaused(oneShot->channel, false);
    m_OneShots.push_back(oneShot);
    manager->AddPlayingSource(PPtr<AudioSource>(this));
}

void AudioSource::StopOneShots()
{
    AudioSystem* system = System();
    for (AudioSourceOneShot* oneShot : m_OneShots)
    {
        // The channel is stopped before its record is deleted, because its user data points to
        // that record. Without a system the records are still freed.
        if (system != nullptr)
            system->ChannelStop(oneShot->channel);
        delete oneShot;
    }
    m_OneShots.clear();
}

// May be called repeatedly and without a kit or manager. Whatever the state, it has to end with
// the node unlinked, as the manager's destructor relies on it.
void AudioSource::Stop()
{
    if (AudioSystem* system = System(); system != nullptr && m_Channel)
        system->ChannelStop(m_Channel);
    m_Channel = AudioChannel{};
    StopOneShots();
    if (AudioManager* manager = GetAudioManager())
        manager->RemovePlayingSource(PPtr<AudioSource>(this));
    else
        m_Node.RemoveFromList();
}

// Halts the channels but leaves the source in its list; moving it to the paused list is up to
// AudioManager::SetPause.
void AudioSource::Pause()
{
    AudioSystem* system = System();
    if (system == nullptr)
        return;
    if (m_Channel)
        system->ChannelSetPaused(m_Channel, true);
    for (AudioSourceOneShot* oneShot : m_OneShots)
        system->ChannelSetPaused(oneShot->channel, true);
}

// Speaks for the main channel only: one-shots do not count, and a paused channel or a failing
// query gives false.
bool AudioSource::IsPlaying()
{
    AudioSystem* system = System();
    if (system == nullptr || !m_Channel)
        return false;
    bool playing = false;
    bool paused = false;
    return system->ChannelIsPlaying(m_Channel, &playing) == kAudioOK && playing &&
           system->ChannelGetPaused(m_Channel, &paused) == kAudioOK && !paused;
}

void AudioSource::SetClip(AudioClip* clip)
{
    // Setting the same clip again must not interrupt it. A different clip stops the main channel
    // without starting the new one, and one-shots play on.
    if (m_AudioClip.GetInstanceID() == PPtr<AudioClip>(clip).GetInstanceID())
        return;
    if (AudioSystem* system = System(); system != nullptr && m_Channel)
        system->ChannelStop(m_Channel);
    m_Channel = AudioChannel{};
    m_AudioClip = clip;
    SetDirty();
}

void AudioSource::SetVolume(float volume)
{
    // Stored only; a playing channel takes it at its next parameter update. 1.5 becomes 1 and -0.2
    // becomes 0.
    m_Volume = Clamp01(volume);
    SetDirty();
}

void AudioSource::SetMinVolume(float volume)
{
    m_MinVolume = Clamp01(volume);
    SetDirty();
}

void AudioSource::SetMaxVolume(float volume)
{
    m_MaxVolume = Clamp01(volume);
    SetDirty();
}

void AudioSource::SetPitch(float pitch)
{
    m_Pitch = pitch;
    SetDirty();
}

void AudioSource::SetRolloffFactor(float factor)
{
    m_RolloffFactor = factor;
    SetDirty();
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    SetDirty();
}

void AudioSource::SetPlayOnAwake(bool playOnAwake)
{
    m_PlayOnAwake = playOnAwake;
    SetDirty();
}

void AudioSource::SetIgnoreListenerVolume(bool ignore)
{
    m_IgnoreListenerVolume = ignore;
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr)
        return;
    // Applied to running channels at once, because the regular updates do not touch the channel
    // group.
    if (m_Channel)
        manager->AddChannel(m_Channel, ignore);
    for (AudioSourceOneShot* oneShot : m_OneShots)
        manager->AddChannel(oneShot->channel, ignore);
}

float AudioSource::GetTime()
{
    AudioSystem* system = System();
    unsigned milliseconds = 0;
    if (system == nullptr || !m_Channel ||
        system->ChannelGetPosition(m_Channel, &milliseconds, kAudioTimeUnitMilliseconds) != kAudioOK)
        return 0.0f;
    return static_cast<float>(milliseconds) / 1000.0f;
}

void AudioSource::SetTime(float seconds)
{
    AudioSystem* system = System();
    // A time that is not finite or outside what a position can be leaves the position.
    const double milliseconds = std::trunc(static_cast<double>(seconds) * 1000.0);
    // The upper limit is the largest 32-bit unsigned value; casting anything beyond it would be
    // undefined. 1.2345 seconds becomes 1234 ms, and -0.0005 truncates to zero and so passes as
    // the start.
    if (system == nullptr || !m_Channel || !std::isfinite(milliseconds) || milliseconds < 0.0 ||
        milliseconds > 4294967295.0)
        return;
    system->ChannelSetPosition(m_Channel, static_cast<unsigned>(milliseconds), kAudioTimeUnitMilliseconds);
}

int AudioSource::GetTimeSamples()
{
    AudioSystem* system = System();
    unsigned samples = 0;
    if (system == nullptr || !m_Channel || system->ChannelGetPosition(m_Channel, &samples, kAudioTimeUnitPCM) != kAudioOK)
        return 0;
    return static_cast<int>(samples);
}

void AudioSource::SetTimeSamples(int samples)
{
    AudioSystem* system = System();
    // A negative count would wrap in the cast, -1 turning into 4294967295.
    if (system == nullptr || !m_Channel || samples < 0)
        return;
    system->ChannelSetPosition(m_Channel, static_cast<unsigned>(samples), kAudioTimeUnitPCM);
}

void AudioSource::StartMovingFromHereWhenIdle()
{
    // An idle source was not updated while it moved: its last position is stale.
    if (!m_Node.IsInList())
        m_LastPosition = GetWorldPosition();
}

// Moving 0.5 units with an inverse delta of 50 gives 25 units per second. Where
// GetAudioBodyVelocity supplies a velocity, it replaces this estimate. With advance false the last
// position stays, so the next update still measures the whole movement.
Vector3f AudioSource::MovementVelocity(bool advance)
{
    const Vector3f position = GetWorldPosition();
    TimeManager* time = GetTimeManager();
    const float inverseDelta = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
    const Vector3f moved = (position - m_LastPosition) * inverseDelta;
    if (advance)
        m_LastPosition = position;
    GameObject* gameObject = GetGameObject();
    Vector3f bodyVelocity;
    return gameObject != nullptr && GetAudioBodyVelocity(*gameObject, bodyVelocity) ? bodyVelocity : moved;
}

bool AudioSource::ApplyChannelParameters(AudioChannel channel, AudioSourceOneShot* oneShot, const Vector3f& velocity)
{
    AudioSystem* system = System();
    bool playing = false;
    // Only an invalid handle counts as failure here; the playing flag itself is not looked at.
    if (system == nullptr || system->ChannelIsPlaying(channel, &playing) == kAudioErrInvalidHandle)
        return false;
    const Vector3f position = GetWorldPosition();
    AudioClip* clip = oneShot != nullptr ? oneShot->clip : static_cast<AudioClip*>(m_AudioClip);
    // Pitch scales the playback rate: a 44100 Hz clip at pitch 1.5 plays at 66150 Hz.
    if (clip != nullptr)
        system->ChannelSetFrequency(channel, static_cast<float>(static_cast<unsigned>(clip->GetFrequency())) * m_Pitch);
    float volume = m_Volume;
    if (oneShot != nullptr)
        volume *= oneShot->volumeScale;
    // Clips that are not 3D get their limits here, after the one-shot's scale: 0.5 scaled by 0.4
    // is 0.2, which a minimum of 0.3 raises to 0.3. For 3D clips the limits belong after the
    // distance attenuation, in AudioRolloffCallback.
    if (clip != nullptr && !clip->Is3D())
    {
        if (volume < m_MinVolume)
            volume = m_MinVolume;
        else if (volume > m_MaxVolume)
            volume = m_MaxVolume;
    }
    system->ChannelSetVolume(channel, volume);
    // One-shots keep the loop-off mode their sound was made with, so they end and can be
    // collected.
    if (oneShot == nullptr)
        system->ChannelSetMode(channel, m_Loop ? kAudioModeLoopNormal : kAudioModeLoopOff);
    system->ChannelSet3DAttributes(channel, &position, &velocity);
    return true;
}

void AudioSource::UpdateChannels()
{
    AudioSystem* system = System();
    if (system == nullptr)
        return;
    // Taken once and shared by all channels: it advances the last position, so a second call in
    // this pass would measure no movement.
    const Vector3f velocity = MovementVelocity(true);
    std::size_t kept = 0;
    for (AudioSourceOneShot* oneShot : m_OneShots)
    {
        bool playing = false;
        if (system->ChannelIsPlaying(oneShot->channel, &playing) == kAudioOK && playing &&
            ApplyChannelParameters(oneShot->channel, oneShot, velocity))
        {
            // Survivors are packed to the front in order: of A, B and C with B finished, A and C
            // remain and the size becomes 2. The write index never passes the read position, so
            // nothing unread is overwritten.
            m_OneShots[kept++] = oneShot;
            continue;
        }
        system->ChannelStop(oneShot->channel);
        delete oneShot;
    }
    m_OneShots.resize(kept);
    if (m_Channel)
    {
        bool paused = false;
        const int result = system->ChannelGetPaused(m_Channel, &paused);
        // The kit no longer knows the handle, so it is dropped and later calls see no main
        // channel. A paused channel is kept but gets no new parameters until it resumes.
        if (result == kAudioErrInvalidHandle)
            m_Channel = AudioChannel{};
        else if (!paused)
            ApplyChannelParameters(m_Channel, nullptr, velocity);
    }
}

void AudioSource::DecideVelocityUpdateMode()
{
    GameObject* gameObject = GetGameObject();
    // Decided once and then kept; a mode already set to another value is respected. Without a game
    // object it stays undecided, and neither update method touches the channels.
    if (m_VelocityUpdateMode == AudioManager::kVelocityUpdateUndecided && gameObject != nullptr)
        m_VelocityUpdateMode = AudioManager::GetVelocityUpdateMode(*gameObject);
}

void AudioSource::Update()
{
    DecideVelocityUpdateMode();
    // Exactly one of the two update methods serves a decided source. If both did, the last
    // position would advance twice and the measured velocities would be wrong.
    if (m_VelocityUpdateMode == AudioManager::kVelocityUpdateDynamic)
        UpdateChannels();
}

void AudioSource::FixedUpdate()
{
    DecideVelocityUpdateMode();
    if (m_VelocityUpdateMode == AudioManager::kVelocityUpdateFixed)
        UpdateChannels();
}

float AudioRolloffCallback(AudioChannel channel, float distance)
{
    AudioSystem* system = System();
    void* userData = nullptr;
    if (system == nullptr || system->ChannelGetUserData(channel, &userData) != kAudioOK || userData == nullptr)
        return 0.0f;
    const auto bits = reinterpret_cast<std::uintptr_t>(userData);
    // The tag bit must be cleared before the pointer is used; the one-shot then leads to its
    // source, whose rolloff and volume settings apply to both kinds of channel.
    const AudioSource* source = (bits & kOneShotTag) != 0
                                    ? reinterpret_cast<AudioSourceOneShot*>(bits & ~kOneShotTag)->source
                                    : static_cast<const AudioSource*>(userData);
    float gain = 1.0f;
    // With factor 1, distance 1 gives gain 1 and distance 5 gives 0.2; with factor 0.5, distance 5
    // gives 1/3. Closer than 1 the gain rises above 1, and where the denominator reaches zero or
    // less it stays at 1, which avoids a division by zero or a negative gain.
    const float denominator = (distance - 1.0f) * source->m_RolloffFactor + 1.0f;
    if (denominator > 0.0f)
        gain = 1.0f / denominator;
    gain *= source->m_Volume;
    if (gain > source->m_MaxVolume)
        gain = source->m_MaxVolume;
    // Applied after the maximum, so the minimum wins if the two are set the wrong way round.
    if (gain < source->m_MinVolume)
        gain = source->m_MinVolume;
    return gain;
}
