#pragma once
// The audio kit on OpenAL Soft: voices are OpenAL sources, in-memory sounds one buffer,
// streams a queue of buffers that the kit refills from their decoder. One process-wide
// lock guards every call, since OpenAL's current context is process state.
//
// The output (device, context, voices and output thread) opens when the first sound is
// made, not in Init: OpenAL Soft probes its back ends and fills a context of 256 voices
// (several megabytes, a large share of a silent game's start and exit) whatever the game
// needs. Settings made before then are kept and sent when the output opens.

#include "Runtime/Audio/AudioKit.h"
#include "Runtime/Audio/openal/PcmDecoder.h"
#include "Runtime/Audio/openal/VorbisMemoryDecoder.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class AudioChannelGroup
{
public:
    explicit AudioChannelGroup(std::string name) : m_Name(std::move(name)) {}
    std::string m_Name;
    float m_Volume = 1.0f;
};

class AudioSound
{
public:
    static constexpr int kStreamBufferCount = 4;

    unsigned mode = 0;
    bool stream = false;
    bool is3D = false;
    int sourceChannels = 0;
    int outputChannels = 0;
    int frequency = 0;
    int bits = 16;
    std::int64_t frames = -1;
    ALenum alFormat = 0;
    std::array<int, kMaxSoundChannels> channelMap{};
    void* userData = nullptr;

    // In memory: the whole sound.
    ALuint buffer = 0;

    // Streamed: the decoder, its buffers and the voice that plays it (-1 for none).
    std::unique_ptr<PcmDecoder> decoder;
    std::array<ALuint, kStreamBufferCount> streamBuffers{};
    int streamBufferFrames = 0;
    // The frames each stream buffer's storage holds (0 before its first fill).
    std::array<long, kStreamBufferCount> streamBufferHeld{};
    int voice = -1;
};

class OpenALSystem : public AudioSystem
{
public:
    explicit OpenALSystem(const AudioSystemOptions& options);
    ~OpenALSystem() override;

    int GetNumDrivers(int* count) override;
    int SetOutputNoSound() override;
    int Init(int maxChannels) override;
    int SetStreamBufferSize(unsigned size, unsigned timeUnit) override;
    int SetCallback(AudioSystemCallback* callback) override;
    int Set3DRolloffCallback(AudioKitRolloffCallback* callback) override;
    int CreateChannelGroup(const char* name, AudioChannelGroup** group) override;
    int GetMasterChannelGroup(AudioChannelGroup** group) override;
    int SetDriver(int driver) override;
    int Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale) override;
    int Set3DListenerAttributes(int listener, const Vector3f& position, const Vector3f& velocity,
                                const Vector3f& forward, const Vector3f& up) override;
    int Get3DListenerAttributes(int listener, Vector3f* position, Vector3f* velocity, Vector3f* forward,
                                Vector3f* up) override;
    int Update() override;

    int CreateSound(const void* nameOrData, unsigned mode, const AudioCreateSoundInfo& info,
                    AudioSound** sound) override;
    int ReleaseSound(AudioSound* sound) override;
    int SetSoundMode(AudioSound* sound, unsigned mode) override;
    int GetSoundFormat(AudioSound* sound, int* channelCount, int* bits) override;
    int GetSoundDefaults(AudioSound* sound, float* frequency) override;
    int GetSoundLength(AudioSound* sound, unsigned* length, unsigned timeUnit) override;
    int GetSoundUserData(AudioSound* sound, void** userData) override;

    int PlaySound(int index, AudioSound* sound, bool paused, AudioChannel* channel) override;

    int ChannelStop(AudioChannel channel) override;
    int ChannelSetPaused(AudioChannel channel, bool paused) override;
    int ChannelGetPaused(AudioChannel channel, bool* paused) override;
    int ChannelIsPlaying(AudioChannel channel, bool* playing) override;
    int ChannelSetFrequency(AudioChannel channel, float frequency) override;
    int ChannelSetVolume(AudioChannel channel, float volume) override;
    int ChannelSetMode(AudioChannel channel, unsigned mode) override;
    int ChannelSet3DAttributes(AudioChannel channel, const Vector3f* position, const Vector3f* velocity) override;
    int ChannelSetPosition(AudioChannel channel, unsigned position, unsigned timeUnit) override;
    int ChannelGetPosition(AudioChannel channel, unsigned* position, unsigned timeUnit) override;
    int ChannelSetUserData(AudioChannel channel, void* userData) override;
    int ChannelGetUserData(AudioChannel channel, void** userData) override;
    int ChannelSetChannelGroup(AudioChannel channel, AudioChannelGroup* group) override;

    int GroupSetVolume(AudioChannelGroup* group, float volume) override;
    int GroupGetVolume(AudioChannelGroup* group, float* volume) override;

    bool RenderLoopback(float* out, int frames) override;
    // Whether the output has opened (it opens with the first sound or loopback render).
    bool IsOutputOpen() const;

private:
    // The settings of a voice as its OpenAL source holds them (OpenAL's space, z negated).
    // Invalid for a voice just started, whose source may hold another voice's settings.
    struct SentSettings
    {
        bool valid = false;
        bool playing = false;
        ALfloat pitch = 1.0f;
        ALfloat gain = 1.0f;
        ALint relative = AL_FALSE;
        ALint directChannels = AL_FALSE;
        ALint looping = AL_FALSE;
        // The source was seen playing while looping its whole buffer since the looping was
        // last sent: it cannot stop by itself, so the end check need not ask OpenAL.
        bool loopSeenPlaying = false;
        std::array<ALfloat, 3> position{};
        std::array<ALfloat, 3> velocity{};
    };

    struct Voice
    {
        std::uint32_t generation = 1;
        bool active = false;
        ALuint source = 0;
        AudioSound* sound = nullptr;
        bool paused = false;
        bool loop = false;
        float volume = 1.0f;
        float frequency = 0.0f;
        Vector3f position = Vector3f::zero;
        Vector3f velocity = Vector3f::zero;
        void* userData = nullptr;
        AudioChannelGroup* group = nullptr;
        // Streams: each queued buffer with its first frame, the next frame to decode, and
        // whether the decoder reached the end (a looping voice rewinds it at the next refill).
        std::deque<std::pair<ALuint, std::int64_t>> queuedStarts;
        std::int64_t decodeFrame = 0;
        bool decoderAtEnd = false;
        // What the OpenAL source was last given. Every setting reaches the mixer as a new
        // set of source properties, so only the settings that changed are sent again.
        SentSettings sent;
    };

    // Ready: Init succeeded, so the kit takes calls. Open: the output exists.
    bool Ready() const { return m_Initialized; }
    bool OutputOpen() const { return m_Context != nullptr && m_OutputFailure == kAudioOK; }
    int OpenOutput();
    int OpenDevice(bool* loopback);
    void SendListener();
    void MakeCurrent();
    // Each setting sent to OpenAL Soft on its own becomes a whole new set of source
    // properties for its mixer. Moving voices change position, velocity and gain every
    // frame, so those changes are sent with OpenAL's updates deferred (they only mark the
    // source) and reach the mixer as one set per source when processed: at the kit's
    // update and before the kit renders.
    void DeferSourceUpdates();
    void ProcessSourceUpdates();
    Voice* Resolve(AudioChannel channel);
    AudioChannel HandleOf(int index) const;
    void EndVoice(Voice& voice);
    bool VoiceEnded(Voice& voice);
    void ApplyVoice(AudioChannel channel, Voice& voice);
    void ApplyPlayState(Voice& voice);
    bool IsStill(const Voice& voice) const;
    void RefillStream(Voice& voice);
    void ResetStream(Voice& voice, std::int64_t frame);
    // Gives the buffer the frames, in the sound's output layout. With heldFrames (the frames
    // the buffer's storage holds, updated) a buffer refilled with as many frames is
    // overwritten in place.
    bool UploadFrames(AudioSound& sound, ALuint buffer, const std::int16_t* frames, long count,
                      long* heldFrames = nullptr);
    int LoadWholeSound(AudioSound& sound, PcmDecoder& decoder);
    void RefillAllStreams();
    void CheckDevice();
    void RunOutputThread();
    // How long the output thread of a device waits between refills of the streams playing.
    std::chrono::microseconds DeviceRefillInterval() const;
    int OpenContext(ALCdevice* device, bool loopback);

    AudioSystemOptions m_Options;
    // Vorbis header setups shared by the streams of the same clip.
    VorbisSetupCache m_VorbisSetups;
    bool m_Initialized = false;
    int m_MaxChannels = 0;
    // Why the output could not open, answered again to every later call that needs it.
    int m_OutputFailure = kAudioOK;
    float m_DopplerScale = 1.0f;
    ALCdevice* m_Device = nullptr;
    ALCcontext* m_Context = nullptr;
    bool m_NoSound = false;
    bool m_DeviceLost = false;
    bool m_Deferring = false;
    int m_OutputFrequency = 48000;
    unsigned m_StreamBufferBytes = 64000;
    AudioSystemCallback* m_Callback = nullptr;
    AudioKitRolloffCallback* m_Rolloff = nullptr;
    AudioChannelGroup m_Master{"master"};
    std::vector<std::unique_ptr<AudioChannelGroup>> m_Groups;
    std::vector<Voice> m_Voices;
    std::vector<AudioSound*> m_Sounds;
    // Decoded frames on their way into a stream buffer, for every stream in turn.
    std::vector<std::int16_t> m_DecodeBlock;
    Vector3f m_ListenerPosition = Vector3f::zero;
    Vector3f m_ListenerVelocity = Vector3f::zero;
    Vector3f m_ListenerForward{0, 0, 1};
    Vector3f m_ListenerUp{0, 1, 0};
    std::thread m_OutputThread;
    std::atomic<bool> m_StopThread{false};
    // Wakes the output thread from its wait between refills when the kit shuts down.
    std::mutex m_ThreadMutex;
    std::condition_variable m_ThreadWake;
};
