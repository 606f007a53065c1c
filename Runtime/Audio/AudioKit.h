#pragma once
// The audio kit as the engine sees it: a system that mixes up to a fixed number of voices
// (channels), sounds made from file bytes in memory or fed by a stream, two kinds of
// channel group and numeric result codes. The audio manager, clips and sources speak only
// to this interface; the one backend (Runtime/Audio/openal) is the only code that knows
// the library underneath.
//
// Space: x right, y up, z forward, as the engine's transforms. Channels are handles with a
// generation, so a handle kept past the end of its voice answers kAudioErrInvalidHandle
// and never reaches the voice that reuses the slot.

#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

// Result codes. The engine's steps test some of them by value (36, 37, 56, 22, 20).
enum AudioResult : int
{
    kAudioOK = 0,
    kAudioErrInitialization = 1,
    kAudioErrOutputInit = 2,
    kAudioErrNoFreeChannel = 3,
    kAudioErrFormat = 4,
    kAudioErrMemory = 5,
    kAudioErrUninitialized = 6,
    kAudioErrNotStream = 7,
    kAudioErrDeviceLost = 8,
    kAudioErrFileCouldNotSeek = 20,
    kAudioErrFileEOF = 22,
    kAudioErrInvalidHandle = 36,
    kAudioErrInvalidParam = 37,
    kAudioErrNotReady = 56,
};

// Our text of a result code; "No errors." for kAudioOK.
const char* AudioErrorText(int result);

// Sound types (a hint: the bytes decide) and sample formats.
enum AudioSoundType : int
{
    kAudioSoundTypeUnknown = 0,
    kAudioSoundTypeOggVorbis = 14,
    kAudioSoundTypeRaw = 16,
    kAudioSoundTypeWav = 20,
};

enum AudioSoundFormat : int
{
    kAudioFormatNone = 0,
    kAudioFormatPCM8 = 1,
    kAudioFormatPCM16 = 2,
};

// Mode bits of a sound and of a channel.
enum AudioMode : unsigned
{
    kAudioModeLoopOff = 0x1,
    kAudioModeLoopNormal = 0x2,
    kAudioMode2D = 0x8,
    kAudioMode3D = 0x10,
    kAudioModeSoftware = 0x40,
    kAudioModeCreateStream = 0x80,
    kAudioModeOpenUser = 0x400,
    kAudioModeOpenMemory = 0x800,
    kAudioModeOpenRaw = 0x1000,
    kAudioModeMpegSearch = 0x8000,
    kAudioModeIgnoreTags = 0x02000000,
    kAudioModeCustomRolloff = 0x04000000,
};

// Units of a channel position or a sound length.
enum AudioTimeUnit : unsigned
{
    kAudioTimeUnitMilliseconds = 1,
    kAudioTimeUnitPCM = 2,
    kAudioTimeUnitRawBytes = 8,
};

class AudioSound;
class AudioChannelGroup;

// A channel handle: slot index and generation. Zero is no channel.
struct AudioChannel
{
    std::uint32_t handle = 0;

    explicit operator bool() const { return handle != 0; }
    bool operator==(const AudioChannel&) const = default;
};

// Where a played sound goes: any free channel, or the slot of the channel passed in.
enum AudioChannelIndex : int
{
    kAudioChannelFree = -1,
    kAudioChannelReuse = -2,
};

// A stream fed by the engine: fills `length` bytes of 16-bit PCM, answers kAudioOK, or
// kAudioErrNotReady when it has none yet (the channel waits, and resumes when data comes).
typedef int AudioPCMReadCallback(AudioSound* sound, void* buffer, unsigned length);
// The gain of a 3D channel at a distance from the listener.
typedef float AudioKitRolloffCallback(AudioChannel channel, float distance);
// The output device went away (type 0: the device list changed).
typedef int AudioSystemCallback(int type, void* command1, void* command2);

// File callbacks through which a stream reads a file that is no memory block (a running
// download). `name` is the creation info's file name; the handle and user data are the
// callbacks' own.
typedef int AudioFileOpenCallback(const void* name, unsigned* fileSize, void** handle, void** userData);
typedef int AudioFileCloseCallback(void* handle, void* userData);
typedef int AudioFileReadCallback(void* handle, void* buffer, unsigned size, unsigned* bytesRead, void* userData);
typedef int AudioFileSeekCallback(void* handle, unsigned position, void* userData);

struct AudioCreateSoundInfo
{
    // Bytes of the memory block (open memory), or the length of a user stream in bytes.
    unsigned length = 0;
    int channelCount = 0;
    int defaultFrequency = 0;
    int format = kAudioFormatNone;
    int suggestedSoundType = kAudioSoundTypeUnknown;
    unsigned decodeBufferSize = 0;
    AudioPCMReadCallback* pcmReadCallback = nullptr;
    AudioFileOpenCallback* fileOpen = nullptr;
    AudioFileCloseCallback* fileClose = nullptr;
    AudioFileReadCallback* fileRead = nullptr;
    AudioFileSeekCallback* fileSeek = nullptr;
    void* userData = nullptr;
};

class AudioSystem
{
public:
    virtual ~AudioSystem() = default;

    // Start-up, in the order the manager calls it.
    virtual int GetNumDrivers(int* count) = 0;
    // Chooses the silent output: a device rendered into nothing in real time.
    virtual int SetOutputNoSound() = 0;
    virtual int Init(int maxChannels) = 0;
    virtual int SetStreamBufferSize(unsigned size, unsigned timeUnit) = 0;
    virtual int SetCallback(AudioSystemCallback* callback) = 0;
    virtual int Set3DRolloffCallback(AudioKitRolloffCallback* callback) = 0;
    virtual int CreateChannelGroup(const char* name, AudioChannelGroup** group) = 0;
    virtual int GetMasterChannelGroup(AudioChannelGroup** group) = 0;
    virtual int SetDriver(int driver) = 0;

    virtual int Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale) = 0;
    // Listener 0 only; the others are refused.
    virtual int Set3DListenerAttributes(int listener, const Vector3f& position, const Vector3f& velocity,
                                        const Vector3f& forward, const Vector3f& up) = 0;
    virtual int Get3DListenerAttributes(int listener, Vector3f* position, Vector3f* velocity, Vector3f* forward,
                                        Vector3f* up) = 0;
    // Ends voices whose sound ended, recomputes 3D gains, refills streams, and notices a
    // lost output device.
    virtual int Update() = 0;
    // Renders `frames` stereo float frames of a system made on a loopback output (its options
    // name a loopback frequency) into `out` (2 × frames floats), refilling streams before
    // each block. False for a system that plays to a device.
    virtual bool RenderLoopback(float* out, int frames)
    {
        (void)out;
        (void)frames;
        return false;
    }

    // Safe on any thread.
    virtual int CreateSound(const void* nameOrData, unsigned mode, const AudioCreateSoundInfo& info,
                            AudioSound** sound) = 0;
    virtual int ReleaseSound(AudioSound* sound) = 0;
    virtual int SetSoundMode(AudioSound* sound, unsigned mode) = 0;
    virtual int GetSoundFormat(AudioSound* sound, int* channelCount, int* bits) = 0;
    virtual int GetSoundDefaults(AudioSound* sound, float* frequency) = 0;
    virtual int GetSoundLength(AudioSound* sound, unsigned* length, unsigned timeUnit) = 0;
    virtual int GetSoundUserData(AudioSound* sound, void** userData) = 0;

    // `index` is kAudioChannelFree or kAudioChannelReuse (then `channel` names the slot).
    virtual int PlaySound(int index, AudioSound* sound, bool paused, AudioChannel* channel) = 0;

    virtual int ChannelStop(AudioChannel channel) = 0;
    virtual int ChannelSetPaused(AudioChannel channel, bool paused) = 0;
    virtual int ChannelGetPaused(AudioChannel channel, bool* paused) = 0;
    virtual int ChannelIsPlaying(AudioChannel channel, bool* playing) = 0;
    virtual int ChannelSetFrequency(AudioChannel channel, float frequency) = 0;
    virtual int ChannelSetVolume(AudioChannel channel, float volume) = 0;
    virtual int ChannelSetMode(AudioChannel channel, unsigned mode) = 0;
    virtual int ChannelSet3DAttributes(AudioChannel channel, const Vector3f* position, const Vector3f* velocity) = 0;
    virtual int ChannelSetPosition(AudioChannel channel, unsigned position, unsigned timeUnit) = 0;
    virtual int ChannelGetPosition(AudioChannel channel, unsigned* position, unsigned timeUnit) = 0;
    virtual int ChannelSetUserData(AudioChannel channel, void* userData) = 0;
    virtual int ChannelGetUserData(AudioChannel channel, void** userData) = 0;
    virtual int ChannelSetChannelGroup(AudioChannel channel, AudioChannelGroup* group) = 0;

    virtual int GroupSetVolume(AudioChannelGroup* group, float volume) = 0;
    virtual int GroupGetVolume(AudioChannelGroup* group, float* volume) = 0;
};

// How the system outputs sound.
enum class AudioOutputKind
{
    // The default device; without one, the silent output (as SetOutputNoSound chooses it).
    kDefaultDevice,
    // Rendered only on request (the backend's loopback render): float stereo, for tests.
    kLoopback,
};

struct AudioSystemOptions
{
    AudioOutputKind output = AudioOutputKind::kDefaultDevice;
    int loopbackFrequency = 48000;
};

// The kit's backend as the shell registers it (Runtime/Audio/openal registers OpenAL
// Soft's): a creator of its system, null with the result in `result` when the library
// cannot be started at all, and the setter of the library's own debug output level.
typedef AudioSystem* (*AudioSystemCreator)(const AudioSystemOptions& options, int* result);
typedef int (*AudioDebugLevelSetter)(int level);
struct AudioKitCreators
{
    AudioSystemCreator createSystem = nullptr;
    AudioDebugLevelSetter setDebugLevel = nullptr;
};

// Replaces the registered creators; a default-made one unregisters the kit.
void RegisterAudioKitCreators(const AudioKitCreators& creators);
const AudioKitCreators& GetAudioKitCreators();
// The registered kit's system; without one, null with kAudioErrInitialization, so the
// audio manager runs silent as it does when a library cannot start.
AudioSystem* CreateAudioSystem(const AudioSystemOptions& options, int* result);
// Sets the kit's debug output level; 0 turns the library's own log off.
// kAudioErrUninitialized without a registered kit.
int AudioSetDebugLevel(int level);
