#pragma once
// The global manager of sound. It owns the audio kit's system with its master and
// "ignore" channel groups, makes the kit's sounds for clips and the channels for sources,
// keeps the playing and paused sources and the listeners, drives them once per frame and
// per fixed step, and pauses and resumes all sound with the player. Without a kit (it
// could not start, or the program asked for none) every operation does nothing, so the
// game runs silent.

#include "Runtime/Audio/AudioKit.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/List.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AudioClip;
class AudioListener;
class AudioSource;
class GameObject;
class WWW;

class AudioManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(AudioManager, GlobalGameManager, 11)
    DECLARE_OBJECT_SERIALIZE()

public:
    // Takes one frame's sound from a loopback kit: the game time the frame reached and
    // the frame's interleaved stereo float samples.
    typedef std::function<void(double gameTime, const float* samples, int frames)> LoopbackFrameSink;

    // How managers made from now on start the kit: not at all (tools that only write
    // data), on the default device (the player), or on a loopback device (tests).
    struct KitStart
    {
        bool enabled = true;
        AudioSystemOptions options;
        // With the loopback output only: each frame's update ends by rendering exactly the
        // samples of the game time the frame advanced (the fraction of a sample carried to
        // the next frame) and handing them here, so a recording follows the game's clock
        // however slowly a loaded machine runs the game. Test builds of the player set it.
        LoopbackFrameSink loopbackFrameSink;
    };
    static void SetKitStart(const KitStart& start);
    static const KitStart& GetKitStart();

    // A movie clip's stream is read in blocks of this many bytes (its decode buffer size);
    // less than a block waits in the clip's queue for more.
    static constexpr unsigned kMovieStreamReadBytes = 4096;

    // Velocity update modes of sources and listeners.
    enum
    {
        kVelocityUpdateUndecided = 0,
        kVelocityUpdateFixed = 1,
        kVelocityUpdateDynamic = 2,
    };

    AudioManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AudioManager() override;

    void AwakeAfterLoad(AwakeMode mode) override;

    // Starts the kit; false on the first failing step, logged with the kit's text.
    bool InitFMOD();
    void ApplySettings();

    void Update();
    void FixedUpdate();
    void SetPause(bool pause);
    bool GetPause() const { return m_IsPaused; }
    void SetVolume(float volume);
    float GetVolume() const { return m_ListenerVolume; }

    void AddChannel(AudioChannel channel, bool ignoreListenerVolume);
    void SetListenerAttributes(const Vector3f& position, const Vector3f& velocity, const Vector3f& up,
                               const Vector3f& forward);
    // Null on failure, with the kit's text and code in the last-error fields.
    AudioSound* CreateSound(const void* data, unsigned size, bool is3D, int soundType, int soundFormat, int frequency,
                            int channelCount, bool stream);
    AudioSound* CreateMovieStreamSound(AudioClip& clip, bool is3D);
    // A stream the kit reads from the download's received bytes through the file callbacks;
    // null (last error 56) until its first Ogg page has come.
    AudioSound* CreateDownloadStreamSound(WWW& download, bool is3D, int soundType, int soundFormat, int frequency,
                                          int channelCount);
    AudioChannel PlaySound(AudioSound* sound, bool paused);

    void AddPlayingSource(PPtr<AudioSource> source);
    void RemovePlayingSource(PPtr<AudioSource> source);
    void AddListener(AudioListener& listener);
    void RemoveListener(AudioListener& listener);
    // 1 when the game object or an ancestor's has a rigidbody, else 2.
    static int GetVelocityUpdateMode(GameObject& gameObject);

    AudioSystem* GetSystem() const { return m_System.get(); }
    const std::string& GetLastErrorText() const { return m_LastErrorText; }
    int GetLastErrorCode() const { return m_LastErrorCode; }
    float GetDopplerFactor() const { return m_DopplerFactor; }
    void SetDopplerFactor(float factor) { m_DopplerFactor = factor; }
    float GetSpeedOfSound() const { return m_SpeedOfSound; }

    // For tests and the bindings' pause flag.
    List<AudioSource>& GetPlayingSources() { return m_Sources; }
    List<AudioSource>& GetPausedSources() { return m_PausedSources; }
    List<AudioListener>& GetListeners() { return m_Listeners; }

private:
    bool KitStepFailed(int result, const char* message);
    // The kit's sound, played once; null with the kit's error stored.
    AudioSound* MakeSound(const void* nameOrData, unsigned mode, const AudioCreateSoundInfo& info);
    void StoreError(int result);
    void RenderFrameIntoSink();

    float m_Volume = 1.0f;
    float m_ListenerVolume = 1.0f;
    float m_SpeedOfSound = 347.0f;
    float m_DopplerFactor = 1.0f;
    bool m_IsPaused = false;
    List<AudioSource> m_Sources;
    List<AudioSource> m_PausedSources;
    List<AudioListener> m_Listeners;
    std::unique_ptr<AudioSystem> m_System;
    AudioChannelGroup* m_MasterGroup = nullptr;
    AudioChannelGroup* m_IgnoreGroup = nullptr;
    std::string m_LastErrorText;
    int m_LastErrorCode = 0;
    // The loopback sink this manager was started with and its kit's rate, the game time its
    // first frame's sound starts at, the samples rendered since, and the frame's block.
    LoopbackFrameSink m_LoopbackSink;
    int m_LoopbackRate = 0;
    double m_LoopbackStartTime = 0.0;
    bool m_LoopbackStarted = false;
    std::int64_t m_LoopbackRendered = 0;
    std::vector<float> m_LoopbackBlock;
};

template <class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Volume, "m_Volume", 2048);
    transfer.Transfer(m_SpeedOfSound, "m_SpeedOfSound");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
}

AudioManager* GetAudioManager();
// The kit's system callback: a changed device list selects the default device again.
int AudioDeviceChangeCallback(int type, void* command1, void* command2);
