#pragma once
// Plays an audio clip at its game object's position: one main channel for its clip and
// any number of one-shot channels. Each update writes the channels' frequency (clip rate
// × pitch), volume, loop mode, position and velocity; 3D channels are attenuated by the
// kit through AudioRolloffCallback.

#include "Runtime/Audio/AudioKit.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/Behaviours/Behaviour.h"
#include "Runtime/Utilities/List.h"

#include <vector>

class AudioClip;
class AudioSource;

// One playing one-shot channel. Its address, with bit 0 set, is the channel's user data.
struct alignas(8) AudioSourceOneShot
{
    AudioChannel channel;
    AudioClip* clip = nullptr;
    float volumeScale = 1.0f;
    AudioSource* source = nullptr;
};

class AudioSource : public Behaviour
{
    DECLARE_OBJECT_CLASS(AudioSource, Behaviour, 82)
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioSource(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AudioSource() override;

    void Activate(int mode) override;
    void Deactivate(int mode) override;
    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    void Play();
    void PlayOneShot(AudioClip& clip, float volumeScale);
    void Stop();
    void Pause();
    bool IsPlaying();

    void SetClip(AudioClip* clip);
    PPtr<AudioClip> GetClip() const { return m_AudioClip; }
    void SetVolume(float volume);
    float GetVolume() const { return m_Volume; }
    void SetMinVolume(float volume);
    float GetMinVolume() const { return m_MinVolume; }
    void SetMaxVolume(float volume);
    float GetMaxVolume() const { return m_MaxVolume; }
    void SetPitch(float pitch);
    float GetPitch() const { return m_Pitch; }
    void SetRolloffFactor(float factor);
    float GetRolloffFactor() const { return m_RolloffFactor; }
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }
    void SetPlayOnAwake(bool playOnAwake);
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetIgnoreListenerVolume(bool ignore);
    bool GetIgnoreListenerVolume() const { return m_IgnoreListenerVolume; }

    float GetTime();
    void SetTime(float seconds);
    int GetTimeSamples();
    void SetTimeSamples(int samples);

    // Read and written directly by scripts, unchecked.
    int m_VelocityUpdateMode = 0;

    ListNode<AudioSource>& GetListNode() { return m_Node; }
    AudioChannel GetMainChannel() const { return m_Channel; }
    const std::vector<AudioSourceOneShot*>& GetOneShots() const { return m_OneShots; }

    static void PlayOnAwakeCallback(Object* object, void* userData);

private:
    friend float AudioRolloffCallback(AudioChannel channel, float distance);

    // Writes one channel's frequency, volume, loop mode, position and the given velocity.
    bool ApplyChannelParameters(AudioChannel channel, AudioSourceOneShot* oneShot, const Vector3f& velocity);
    // The source's velocity now: its own rigidbody's, else its movement since the last
    // update over the current delta time. Each update takes it once (`advance` moves the
    // last position on) and gives it to every channel of the source, so a one-shot playing
    // beside the main channel does not leave the main channel still.
    Vector3f MovementVelocity(bool advance);
    // A source that starts playing from idle starts from rest where it is.
    void StartMovingFromHereWhenIdle();
    void UpdateChannels();
    void DecideVelocityUpdateMode();
    Vector3f GetWorldPosition() const;
    void StopOneShots();

    float m_Pitch = 1.0f;
    float m_Volume = 1.0f;
    float m_RolloffFactor = 0.1f;
    bool m_Loop = false;
    std::vector<AudioSourceOneShot*> m_OneShots;
    PPtr<AudioClip> m_AudioClip;
    AudioChannel m_Channel;
    ListNode<AudioSource> m_Node;
    float m_MinVolume = 0.0f;
    float m_MaxVolume = 1.0f;
    bool m_IgnoreListenerVolume = false;
    bool m_PlayOnAwake = true;
    Vector3f m_LastPosition = Vector3f::zero;
};

template <class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AudioClip, "m_audioClip", 2);
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", 2048);
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_MinVolume, "m_MinVolume");
    transfer.Transfer(m_MaxVolume, "m_MaxVolume");
    transfer.Transfer(m_RolloffFactor, "m_RolloffFactor");
    transfer.Transfer(m_Loop, "Loop");
}

// The kit's gain of a 3D channel at a distance from the listener: the inverse-distance
// rolloff of its source, times the source's volume, within its volume limits.
float AudioRolloffCallback(AudioChannel channel, float distance);
