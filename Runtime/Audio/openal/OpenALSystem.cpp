#include "Runtime/Audio/openal/OpenALSystem.h"

#include "Runtime/Audio/openal/OpenALKit.h"
#include "Runtime/Audio/openal/VorbisStreamDecoder.h"

// alBufferSubDataSOFT is exported but not advertised as an extension, so it has no
// address through alGetProcAddress and is called by its prototype.
#define AL_ALEXT_PROTOTYPES
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <span>

namespace
{

constexpr int kIndexBits = 8;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr int kMaxVoices = 255;
constexpr int kNoSoundFrequency = 44100;
// How often the output thread refills streams (and renders the silent output). Nothing
// is heard from the silent output, so it may render in longer blocks. A device's streams
// are looked at four times per buffer played, within these bounds: a stream's queue of
// four buffers outlasts that by far, and a thread waking more often only finds every
// buffer still queued.
constexpr std::chrono::microseconds kShortestRefillInterval(5000);
constexpr std::chrono::microseconds kLongestRefillInterval(25000);
constexpr int kRefillsPerStreamBuffer = 4;
constexpr std::chrono::milliseconds kNoSoundRenderInterval(20);

std::recursive_mutex& KitLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// OpenAL's current context is process state; the kit makes its own current under the lock.
ALCcontext*& CurrentContext()
{
    static ALCcontext* current = nullptr;
    return current;
}

struct OutputLayout
{
    int channels;
    ALenum format;
};

// OpenAL Soft has no 3- or 5-channel format: those pad to 5.1 with silent channels.
OutputLayout LayoutFor(int sourceChannels)
{
    switch (sourceChannels)
    {
    case 1: return {1, AL_FORMAT_MONO16};
    case 2: return {2, AL_FORMAT_STEREO16};
    case 4: return {4, AL_FORMAT_QUAD16};
    case 3:
    case 5:
    case 6: return {6, AL_FORMAT_51CHN16};
    case 7: return {7, AL_FORMAT_61CHN16};
    case 8: return {8, AL_FORMAT_71CHN16};
    default: return {0, 0};
    }
}

// For each OpenAL output channel, the source channel that feeds it (-1: silent). OpenAL's
// orders are FL FR FC LFE RL RR (SL SR); WAV's match them, Vorbis puts the centre second.
std::array<int, kMaxSoundChannels> ChannelMap(int sourceChannels, ChannelOrder order)
{
    static const int kWave[9][8] = {{},
                                    {0},
                                    {0, 1},
                                    {0, 1, 2, -1, -1, -1},
                                    {0, 1, 2, 3},
                                    {0, 1, 2, -1, 3, 4},
                                    {0, 1, 2, 3, 4, 5},
                                    {0, 1, 2, 3, 4, 5, 6},
                                    {0, 1, 2, 3, 4, 5, 6, 7}};
    static const int kVorbis[9][8] = {{},
                                      {0},
                                      {0, 1},
                                      {0, 2, 1, -1, -1, -1},
                                      {0, 1, 2, 3},
                                      {0, 2, 1, -1, 3, 4},
                                      {0, 2, 1, 5, 3, 4},
                                      {0, 2, 1, 6, 5, 3, 4},
                                      {0, 2, 1, 7, 5, 6, 3, 4}};
    std::array<int, kMaxSoundChannels> map{};
    const int (*table)[8] = order == ChannelOrder::kVorbis ? kVorbis : kWave;
    for (int i = 0; i < kMaxSoundChannels; ++i)
        map[static_cast<std::size_t>(i)] = table[sourceChannels][i];
    return map;
}

ALfloat Finite(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

} // namespace

OpenALSystem::OpenALSystem(const AudioSystemOptions& options) : m_Options(options)
{
    m_OutputFrequency = options.loopbackFrequency;
}

OpenALSystem::~OpenALSystem()
{
    {
        std::lock_guard<std::mutex> wakeLock(m_ThreadMutex);
        m_StopThread = true;
    }
    m_ThreadWake.notify_all();
    if (m_OutputThread.joinable())
        m_OutputThread.join();
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    if (m_Context != nullptr)
    {
        MakeCurrent();
        for (Voice& voice : m_Voices)
        {
            alSourceStop(voice.source);
            alSourcei(voice.source, AL_BUFFER, 0);
            alDeleteSources(1, &voice.source);
        }
    }
    for (AudioSound* sound : m_Sounds)
    {
        if (m_Context != nullptr)
        {
            alDeleteBuffers(1, &sound->buffer);
            if (sound->stream)
                alDeleteBuffers(AudioSound::kStreamBufferCount, sound->streamBuffers.data());
        }
        delete sound;
    }
    if (m_Context != nullptr)
    {
        alcMakeContextCurrent(nullptr);
        CurrentContext() = nullptr;
        alcDestroyContext(m_Context);
    }
    if (m_Device != nullptr)
        alcCloseDevice(m_Device);
}

void OpenALSystem::MakeCurrent()
{
    if (CurrentContext() != m_Context)
    {
        alcMakeContextCurrent(m_Context);
        CurrentContext() = m_Context;
    }
}

void OpenALSystem::DeferSourceUpdates()
{
    static auto defer = reinterpret_cast<LPALDEFERUPDATESSOFT>(alGetProcAddress("alDeferUpdatesSOFT"));
    if (m_Deferring || defer == nullptr)
        return;
    MakeCurrent();
    defer();
    m_Deferring = true;
}

void OpenALSystem::ProcessSourceUpdates()
{
    static auto process = reinterpret_cast<LPALPROCESSUPDATESSOFT>(alGetProcAddress("alProcessUpdatesSOFT"));
    if (!m_Deferring || process == nullptr)
        return;
    MakeCurrent();
    process();
    m_Deferring = false;
}

int OpenALSystem::GetNumDrivers(int* count)
{
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    if (count == nullptr)
        return kAudioErrInvalidParam;
    if (m_Options.output == AudioOutputKind::kLoopback)
    {
        *count = 1;
        return kAudioOK;
    }
    // The default device is opened with the output; when it does not open then, the kit
    // plays through the silent output instead, so the default driver is always there
    // until the chosen silent output or a lost device says otherwise.
    *count = m_DeviceLost || m_NoSound ? 0 : 1;
    return kAudioOK;
}

int OpenALSystem::SetOutputNoSound()
{
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    if (Ready())
        return kAudioErrInitialization;
    if (m_Device != nullptr)
    {
        alcCloseDevice(m_Device);
        m_Device = nullptr;
    }
    m_NoSound = true;
    return kAudioOK;
}

int OpenALSystem::OpenContext(ALCdevice* device, bool loopback)
{
    // The kit sends nothing to effect slots: without auxiliary sends each of the context's
    // voices is a third of the size, which the context clears as it is made.
    std::vector<ALCint> attributes = {ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE,
                                      ALC_MAX_AUXILIARY_SENDS, 0};
    if (loopback)
    {
        const ALCint more[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                               ALC_FREQUENCY, m_OutputFrequency};
        attributes.insert(attributes.end(), std::begin(more), std::end(more));
    }
    attributes.push_back(0);
    m_Context = alcCreateContext(device, attributes.data());
    if (m_Context == nullptr)
        return kAudioErrOutputInit;
    if (!loopback)
        alcGetIntegerv(device, ALC_FREQUENCY, 1, &m_OutputFrequency);
    MakeCurrent();
    alDistanceModel(AL_NONE);
    return kAudioOK;
}

int OpenALSystem::Init(int maxChannels)
{
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    if (Ready())
        return kAudioErrInitialization;
    if (maxChannels < 1 || maxChannels > kMaxVoices)
        return kAudioErrInvalidParam;
    m_MaxChannels = maxChannels;
    m_Initialized = true;
    return kAudioOK;
}

int OpenALSystem::OpenDevice(bool* loopback)
{
    *loopback = m_Options.output == AudioOutputKind::kLoopback || m_NoSound;
    if (!*loopback)
    {
        m_Device = alcOpenDevice(nullptr);
        // No output device on this machine: play through the silent output.
        if (m_Device == nullptr)
            *loopback = m_NoSound = true;
    }
    // The silent output mixes at the rate most game sounds are made at, so that it
    // resamples none of them.
    if (m_NoSound && m_Options.output == AudioOutputKind::kDefaultDevice)
        m_OutputFrequency = kNoSoundFrequency;
    if (*loopback)
    {
        auto openLoopback =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        if (openLoopback != nullptr)
            m_Device = openLoopback(nullptr);
    }
    return m_Device != nullptr ? kAudioOK : kAudioErrOutputInit;
}

int OpenALSystem::OpenOutput()
{
    if (m_OutputFailure != kAudioOK || OutputOpen())
        return m_OutputFailure;
    bool loopback = false;
    int result = OpenDevice(&loopback);
    if (result == kAudioOK)
        result = OpenContext(m_Device, loopback);
    if (result == kAudioOK)
    {
        m_Voices.resize(static_cast<std::size_t>(m_MaxChannels));
        for (Voice& voice : m_Voices)
        {
            alGenSources(1, &voice.source);
            if (alGetError() != AL_NO_ERROR)
            {
                voice.source = 0;
                result = kAudioErrMemory;
                break;
            }
        }
    }
    if (result != kAudioOK)
    {
        m_OutputFailure = result;
        return result;
    }
    alDopplerFactor(m_DopplerScale);
    SendListener();
    if (m_Options.output == AudioOutputKind::kDefaultDevice)
        m_OutputThread = std::thread([this] { RunOutputThread(); });
    return kAudioOK;
}

int OpenALSystem::SetStreamBufferSize(unsigned size, unsigned timeUnit)
{
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    if (timeUnit != kAudioTimeUnitRawBytes || size == 0)
        return kAudioErrInvalidParam;
    m_StreamBufferBytes = size;
    return kAudioOK;
}

int OpenALSystem::SetCallback(AudioSystemCallback* callback)
{
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    m_Callback = callback;
    return kAudioOK;
}

int OpenALSystem::Set3DRolloffCallback(AudioKitRolloffCallback* callback)
{
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    m_Rolloff = callback;
    return kAudioOK;
}

int OpenALSystem::CreateChannelGroup(const char* name, AudioChannelGroup** group)
{
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    if (group == nullptr)
        return kAudioErrInvalidParam;
    m_Groups.push_back(std::make_unique<AudioChannelGroup>(name != nullptr ? name : ""));
    *group = m_Groups.back().get();
    return kAudioOK;
}

int OpenALSystem::GetMasterChannelGroup(AudioChannelGroup** group)
{
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    if (group == nullptr)
        return kAudioErrInvalidParam;
    *group = &m_Master;
    return kAudioOK;
}

int OpenALSystem::SetDriver(int driver)
{
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    if (driver != 0)
        return kAudioErrInvalidParam;
    return m_DeviceLost ? kAudioErrDeviceLost : kAudioOK;
}

int OpenALSystem::Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    if (!Ready())
        return kAudioErrUninitialized;
    if (!(dopplerScale >= 0.0f) || !std::isfinite(dopplerScale) || !(distanceFactor > 0.0f) || !(rolloffScale >= 0.0f))
        return kAudioErrInvalidParam;
    m_DopplerScale = dopplerScale;
    if (!OutputOpen())
        return kAudioOK;
    MakeCurrent();
    alDopplerFactor(dopplerScale);
    return kAudioOK;
}

int OpenALSystem::Set3DListenerAttributes(int listener, const Vector3f& position, const Vector3f& velocity,
                                          const Vector3f& forward, const Vector3f& up)
{
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    if (!Ready())
        return kAudioErrUninitialized;
    if (listener != 0)
        return kAudioErrInvalidParam;
    m_ListenerPosition = position;
    m_ListenerVelocity = velocity;
    m_ListenerForward = forward;
    m_ListenerUp = up;
    if (!OutputOpen())
        return kAudioOK;
    MakeCurrent();
    SendListener();
    for (std::size_t i = 0; i < m_Voices.size(); ++i)
        if (m_Voices[i].active)
            ApplyVoice(HandleOf(static_cast<int>(i)), m_Voices[i]);
    return kAudioOK;
}

void OpenALSystem::SendListener()
{
    // OpenAL's space is right-handed: the engine's forward z is OpenAL's -z.
    const Vector3f& position = m_ListenerPosition;
    const Vector3f& velocity = m_ListenerVelocity;
    const Vector3f& forward = m_ListenerForward;
    const Vector3f& up = m_ListenerUp;
    alListener3f(AL_POSITION, Finite(position.x), Finite(position.y), -Finite(position.z));
    alListener3f(AL_VELOCITY, Finite(velocity.x), Finite(velocity.y), -Finite(velocity.z));
    const ALfloat orientation[6] = {Finite(forward.x), Finite(forward.y), -Finite(forward.z),
                                    Finite(up.x),      Finite(up.y),      -Finite(up.z)};
    alListenerfv(AL_ORIENTATION, orientation);
}

int OpenALSystem::Get3DListenerAttributes(int listener, Vector3f* position, Vector3f* velocity, Vector3f* forward,
                                          Vector3f* up)
{
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    if (listener != 0)
        return kAudioErrInvalidParam;
    if (position != nullptr)
        *position = m_ListenerPosition;
    if (velocity != nullptr)
        *velocity = m_ListenerVelocity;
    if (forward != nullptr)
        *forward = m_ListenerForward;
    if (up != nullptr)
        *up = m_ListenerUp;
    return kAudioOK;
}

int OpenALSystem::Update()
{
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    if (!Ready())
        return kAudioErrUninitialized;
    // Nothing plays before the output opens.
    if (!OutputOpen())
        return kAudioOK;
    MakeCurrent();
    ProcessSourceUpdates();
    for (std::size_t i = 0; i < m_Voices.size(); ++i)
    {
        Voice& voice = m_Voices[i];
        if (!voice.active)
            continue;
        // The output thread refills streams on its own, as often as their buffers need.
        if (voice.sound->stream && !m_OutputThread.joinable())
            RefillStream(voice);
        if (VoiceEnded(voice))
            EndVoice(voice);
        else
            ApplyVoice(HandleOf(static_cast<int>(i)), voice);
    }
    CheckDevice();
    return kAudioOK;
}

void OpenALSystem::CheckDevice()
{
    if (m_NoSound || m_DeviceLost || m_Options.output != AudioOutputKind::kDefaultDevice)
        return;
    if (!alcIsExtensionPresent(m_Device, "ALC_EXT_disconnect"))
        return;
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(m_Device, ALC_CONNECTED, 1, &connected);
    if (connected != ALC_FALSE)
        return;
    m_DeviceLost = true;
    // A lost device stops every source, looping ones too.
    for (Voice& voice : m_Voices)
        voice.sent.loopSeenPlaying = false;
    if (m_Callback != nullptr)
        m_Callback(0, nullptr, nullptr);
}

int OpenALSystem::LoadWholeSound(AudioSound& sound, PcmDecoder& decoder)
{
    const long block = 16384;
    const std::size_t channels = static_cast<std::size_t>(decoder.channels);
    // Decoded straight into the growing block. A length the header states is only a hint
    // (damaged files state any), so at most a bounded part of it is reserved ahead.
    constexpr std::int64_t kMostFramesReserved = 1 << 20;
    std::vector<std::int16_t> pcm;
    if (decoder.totalFrames > 0)
        pcm.reserve(static_cast<std::size_t>(std::min(decoder.totalFrames, kMostFramesReserved)) * channels);
    for (;;)
    {
        const std::size_t done = pcm.size();
        pcm.resize(done + static_cast<std::size_t>(block) * channels);
        const long got = decoder.Read(pcm.data() + done, block);
        if (got == PcmDecoder::kFailed)
            return kAudioErrFormat;
        pcm.resize(done + static_cast<std::size_t>(std::max(got, 0L)) * channels);
        if (got <= 0)
            break;
    }
    const long frames = static_cast<long>(pcm.size() / static_cast<std::size_t>(decoder.channels));
    sound.frames = frames;
    alGenBuffers(1, &sound.buffer);
    if (alGetError() != AL_NO_ERROR)
    {
        sound.buffer = 0;
        return kAudioErrMemory;
    }
    return UploadFrames(sound, sound.buffer, pcm.data(), frames) ? kAudioOK : kAudioErrMemory;
}

bool OpenALSystem::UploadFrames(AudioSound& sound, ALuint buffer, const std::int16_t* frames, long count,
                                long* heldFrames)
{
    // Replacing a buffer's data makes OpenAL Soft allocate fresh storage and copy into it;
    // a stream's buffers are refilled many times a second, mostly with as many frames as
    // they hold, and those refills overwrite the storage in place (the buffer is not
    // queued then, so the mixer does not read it meanwhile).
    std::vector<std::int16_t> output;
    const std::int16_t* data = frames;
    if (sound.outputChannels != sound.sourceChannels ||
        sound.channelMap != ChannelMap(sound.sourceChannels, ChannelOrder::kWave))
    {
        output.assign(static_cast<std::size_t>(count) * static_cast<std::size_t>(sound.outputChannels), 0);
        for (long frame = 0; frame < count; ++frame)
            for (int out = 0; out < sound.outputChannels; ++out)
            {
                const int in = sound.channelMap[static_cast<std::size_t>(out)];
                if (in >= 0)
                    output[static_cast<std::size_t>(frame * sound.outputChannels + out)] =
                        frames[frame * sound.sourceChannels + in];
            }
        data = output.data();
    }
    const auto bytes = static_cast<ALsizei>(count * sound.outputChannels * static_cast<long>(sizeof(std::int16_t)));
    if (heldFrames != nullptr && *heldFrames == count)
    {
        alBufferSubDataSOFT(buffer, sound.alFormat, data, 0, bytes);
        if (alGetError() == AL_NO_ERROR)
            return true;
    }
    alBufferData(buffer, sound.alFormat, data, bytes, sound.frequency);
    const bool uploaded = alGetError() == AL_NO_ERROR;
    if (heldFrames != nullptr)
        *heldFrames = uploaded ? count : 0;
    return uploaded;
}

int OpenALSystem::CreateSound(const void* nameOrData, unsigned mode, const AudioCreateSoundInfo& info,
                              AudioSound** out)
{
    if (out == nullptr)
        return kAudioErrInvalidParam;
    *out = nullptr;
    auto sound = std::make_unique<AudioSound>();
    sound->mode = mode;
    sound->stream = (mode & kAudioModeCreateStream) != 0;
    sound->is3D = (mode & kAudioMode3D) != 0;
    sound->userData = info.userData;

    int result = kAudioErrInvalidParam;
    std::unique_ptr<PcmDecoder> decoder;
    // Decoding happens outside the lock: sounds are made on the loading thread too.
    if ((mode & kAudioModeOpenUser) != 0)
        decoder = OpenUserDecoder(sound.get(), info, &result);
    else if ((mode & kAudioModeOpenMemory) != 0)
        decoder = OpenMemoryDecoder(static_cast<const unsigned char*>(nameOrData), info.length, mode, info, &result,
                                    &m_VorbisSetups);
    // A file read through the callbacks arrives while it plays: it can only be streamed.
    else if (info.fileOpen != nullptr && sound->stream)
        decoder = OpenVorbisStreamDecoder(nameOrData, info, &result);
    if (decoder == nullptr)
        return result;
    const OutputLayout layout = LayoutFor(decoder->channels);
    if (layout.channels == 0)
        return kAudioErrFormat;
    sound->sourceChannels = decoder->channels;
    sound->outputChannels = layout.channels;
    sound->alFormat = layout.format;
    sound->channelMap = ChannelMap(decoder->channels, decoder->order);
    sound->frequency = decoder->frequency;
    sound->bits = decoder->bits;
    sound->frames = decoder->totalFrames;

    std::lock_guard<std::recursive_mutex> lock(KitLock());
    if (!Ready())
        return kAudioErrUninitialized;
    if (const int opened = OpenOutput(); opened != kAudioOK)
        return opened;
    MakeCurrent();
    if (sound->stream)
    {
        alGenBuffers(AudioSound::kStreamBufferCount, sound->streamBuffers.data());
        if (alGetError() != AL_NO_ERROR)
            return kAudioErrMemory;
        const unsigned frameBytes = 2u * static_cast<unsigned>(sound->outputChannels);
        sound->streamBufferFrames = static_cast<int>(
            std::max(1024u, m_StreamBufferBytes / AudioSound::kStreamBufferCount / frameBytes));
        sound->decoder = std::move(decoder);
    }
    else if (const int loaded = LoadWholeSound(*sound, *decoder); loaded != kAudioOK)
    {
        alDeleteBuffers(1, &sound->buffer);
        return loaded;
    }
    *out = sound.release();
    m_Sounds.push_back(*out);
    return kAudioOK;
}

int OpenALSystem::ReleaseSound(AudioSound* sound)
{
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    auto found = std::find(m_Sounds.begin(), m_Sounds.end(), sound);
    if (found == m_Sounds.end())
        return kAudioErrInvalidParam;
    MakeCurrent();
    for (Voice& voice : m_Voices)
        if (voice.active && voice.sound == sound)
            EndVoice(voice);
    alDeleteBuffers(1, &sound->buffer);
    if (sound->stream)
        alDeleteBuffers(AudioSound::kStreamBufferCount, sound->streamBuffers.data());
    m_Sounds.erase(found);
    delete sound;
    return kAudioOK;
}

int OpenALSystem::SetSoundMode(AudioSound* sound, unsigned mode)
{
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    if (sound == nullptr)
        return kAudioErrInvalidParam;
    if ((mode & kAudioModeLoopOff) != 0)
        sound->mode = (sound->mode & ~unsigned(kAudioModeLoopNormal)) | kAudioModeLoopOff;
    if ((mode & kAudioModeLoopNormal) != 0)
        sound->mode = (sound->mode & ~unsigned(kAudioModeLoopOff)) | kAudioModeLoopNormal;
    return kAudioOK;
}

int OpenALSystem::GetSoundFormat(AudioSound* sound, int* channelCount, int* bits)
{
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    if (sound == nullptr)
        return kAudioErrInvalidParam;
    if (channelCount != nullptr)
        *channelCount = sound->sourceChannels;
    if (bits != nullptr)
        *bits = sound->bits;
    return kAudioOK;
}

int OpenALSystem::GetSoundDefaults(AudioSound* sound, float* frequency)
{
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    if (sound == nullptr || frequency == nullptr)
        return kAudioErrInvalidParam;
    *frequency = static_cast<float>(sound->frequency);
    return kAudioOK;
}

int OpenALSystem::GetSoundLength(AudioSound* sound, unsigned* length, unsigned timeUnit)
{
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    if (sound == nullptr || length == nullptr)
        return kAudioErrInvalidParam;
    const std::int64_t frames = std::max<std::int64_t>(sound->frames, 0);
    std::int64_t value;
    if (timeUnit == kAudioTimeUnitPCM)
        value = frames;
    else if (timeUnit == kAudioTimeUnitMilliseconds)
        value = frames * 1000 / sound->frequency;
    else
        return kAudioErrInvalidParam;
    *length = static_cast<unsigned>(std::min<std::int64_t>(value, 0xffffffffll));
    return kAudioOK;
}

int OpenALSystem::GetSoundUserData(AudioSound* sound, void** userData)
{
    if (sound == nullptr || userData == nullptr)
        return kAudioErrInvalidParam;
    *userData = sound->userData;
    return kAudioOK;
}

AudioChannel OpenALSystem::HandleOf(int index) const
{
    AudioChannel channel;
    channel.handle = (m_Voices[static_cast<std::size_t>(index)].generation << kIndexBits) |
                     static_cast<std::uint32_t>(index + 1);
    return channel;
}

OpenALSystem::Voice* OpenALSystem::Resolve(AudioChannel channel)
{
    const std::uint32_t slot = channel.handle & kIndexMask;
    if (slot == 0 || slot > m_Voices.size())
        return nullptr;
    Voice& voice = m_Voices[slot - 1];
    if (!voice.active || voice.generation != (channel.handle >> kIndexBits))
        return nullptr;
    MakeCurrent();
    // A voice whose sound ended answers as gone from the moment it ended.
    if (VoiceEnded(voice))
    {
        EndVoice(voice);
        return nullptr;
    }
    return &voice;
}

void OpenALSystem::EndVoice(Voice& voice)
{
    alSourceStop(voice.source);
    alSourcei(voice.source, AL_BUFFER, 0);
    if (voice.sound != nullptr && voice.sound->voice >= 0 &&
        &m_Voices[static_cast<std::size_t>(voice.sound->voice)] == &voice)
        voice.sound->voice = -1;
    voice.active = false;
    voice.sound = nullptr;
    voice.queuedStarts.clear();
    // Generations wrap within the handle's bits; zero is skipped so no handle is zero.
    voice.generation = (voice.generation + 1) & (0xffffffffu >> kIndexBits);
    if (voice.generation == 0)
        voice.generation = 1;
}

bool OpenALSystem::VoiceEnded(Voice& voice)
{
    if (voice.paused || IsStill(voice))
        return false;
    if (voice.sent.loopSeenPlaying)
        return false;
    // A stream ends only once its decoder ended and its loop is off: until then its
    // source's state need not be asked.
    if (voice.sound->stream && (voice.loop || !voice.decoderAtEnd))
        return false;
    ALint state = AL_INITIAL;
    alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
    if (state != AL_STOPPED)
    {
        voice.sent.loopSeenPlaying = !voice.sound->stream && voice.sent.valid && voice.sent.looping == AL_TRUE;
        return false;
    }
    if (!voice.sound->stream)
        return true;
    // A stream that ran dry waits for data; it ends only when its decoder ended and the
    // queue played out.
    ALint queued = 0;
    ALint processed = 0;
    alGetSourcei(voice.source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(voice.source, AL_BUFFERS_PROCESSED, &processed);
    return voice.decoderAtEnd && !voice.loop && queued == processed;
}

bool OpenALSystem::IsStill(const Voice& voice) const
{
    return !(voice.frequency > 0.0f) || !std::isfinite(voice.frequency);
}

namespace
{
// Each setter sends its value only when it differs from what the source holds (or the
// record is invalid), and records what it sent.
void SendFloat(ALuint source, ALenum parameter, ALfloat value, ALfloat& sent, bool valid)
{
    if (valid && sent == value)
        return;
    alSourcef(source, parameter, value);
    sent = value;
}

void SendInt(ALuint source, ALenum parameter, ALint value, ALint& sent, bool valid)
{
    if (valid && sent == value)
        return;
    alSourcei(source, parameter, value);
    sent = value;
}

void SendVector(ALuint source, ALenum parameter, const std::array<ALfloat, 3>& value, std::array<ALfloat, 3>& sent,
                bool valid)
{
    if (valid && sent == value)
        return;
    alSource3f(source, parameter, value[0], value[1], value[2]);
    sent = value;
}

// The engine's space (z forward) in OpenAL's right-handed one (z backward).
std::array<ALfloat, 3> InOpenALSpace(const Vector3f& v)
{
    return {Finite(v.x), Finite(v.y), -Finite(v.z)};
}
} // namespace

void OpenALSystem::ApplyVoice(AudioChannel channel, Voice& voice)
{
    const ALuint source = voice.source;
    SentSettings& sent = voice.sent;
    if (!IsStill(voice))
        SendFloat(source, AL_PITCH, voice.frequency / static_cast<float>(voice.sound->frequency), sent.pitch,
                  sent.valid);
    float gain = voice.volume * voice.group->m_Volume;
    if (voice.sound->is3D)
    {
        if (m_Rolloff != nullptr && (voice.sound->mode & kAudioModeCustomRolloff) != 0)
        {
            gain *= m_Rolloff(channel, Magnitude(voice.position - m_ListenerPosition));
            // The callback may use its channel, and a voice whose sound ended meanwhile (a
            // device renders on its own thread) ends there: nothing is left to apply.
            if (Resolve(channel) != &voice)
                return;
        }
        SendInt(source, AL_SOURCE_RELATIVE, AL_FALSE, sent.relative, sent.valid);
        SendInt(source, AL_DIRECT_CHANNELS_SOFT, AL_FALSE, sent.directChannels, sent.valid);
        SendVector(source, AL_POSITION, InOpenALSpace(voice.position), sent.position, sent.valid);
        SendVector(source, AL_VELOCITY, InOpenALSpace(voice.velocity), sent.velocity, sent.valid);
    }
    else
    {
        SendInt(source, AL_SOURCE_RELATIVE, AL_TRUE, sent.relative, sent.valid);
        SendInt(source, AL_DIRECT_CHANNELS_SOFT, voice.sound->outputChannels > 1 ? AL_TRUE : AL_FALSE,
                sent.directChannels, sent.valid);
        SendVector(source, AL_POSITION, {0.0f, 0.0f, 0.0f}, sent.position, sent.valid);
        SendVector(source, AL_VELOCITY, {0.0f, 0.0f, 0.0f}, sent.velocity, sent.valid);
    }
    SendFloat(source, AL_GAIN, std::isfinite(gain) && gain > 0.0f ? gain : 0.0f, sent.gain, sent.valid);
    // A stream loops by rewinding its decoder, never its queue of buffers: its source is
    // told so too, as it may still loop from a sample that played on it before.
    const ALint looping = voice.loop && !voice.sound->stream ? AL_TRUE : AL_FALSE;
    if (!sent.valid || looping != sent.looping)
        sent.loopSeenPlaying = false;
    SendInt(source, AL_LOOPING, looping, sent.looping, sent.valid);
    // The play state moves on by itself only towards stopped (an ended sound, a starved
    // stream), which the end checks and the stream refills handle; here it changes only
    // when the wish to play does.
    const bool wanted = !voice.paused && !IsStill(voice);
    if (!sent.valid || wanted != sent.playing)
        ApplyPlayState(voice);
    sent.valid = true;
}

void OpenALSystem::ApplyPlayState(Voice& voice)
{
    ALint state = AL_INITIAL;
    alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
    const bool wanted = !voice.paused && !IsStill(voice);
    voice.sent.playing = wanted;
    if (wanted && state != AL_PLAYING)
    {
        if (voice.sound->stream)
        {
            ALint queued = 0;
            alGetSourcei(voice.source, AL_BUFFERS_QUEUED, &queued);
            if (queued == 0)
                return;
        }
        else if (state == AL_STOPPED)
            return;
        // A voice starts with every setting it was given, deferred ones included.
        ProcessSourceUpdates();
        alSourcePlay(voice.source);
    }
    else if (!wanted && state == AL_PLAYING)
        alSourcePause(voice.source);
}

void OpenALSystem::ResetStream(Voice& voice, std::int64_t frame)
{
    alSourceStop(voice.source);
    alSourcei(voice.source, AL_BUFFER, 0);
    voice.queuedStarts.clear();
    voice.decoderAtEnd = false;
    voice.decodeFrame = voice.sound->decoder->SeekFrame(frame) ? frame : 0;
    if (voice.decodeFrame != frame)
        voice.sound->decoder->SeekFrame(0);
}

void OpenALSystem::RefillStream(Voice& voice)
{
    AudioSound& sound = *voice.sound;
    ALint state = AL_INITIAL;
    alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
    const bool starved = state == AL_STOPPED;
    ALint processed = 0;
    alGetSourcei(voice.source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(voice.source, 1, &buffer);
        if (!voice.queuedStarts.empty())
            voice.queuedStarts.pop_front();
    }
    std::array<std::size_t, AudioSound::kStreamBufferCount> free{};
    std::size_t freeCount = 0;
    for (std::size_t i = 0; i < sound.streamBuffers.size(); ++i)
        if (std::none_of(voice.queuedStarts.begin(), voice.queuedStarts.end(),
                         [&](const auto& queued) { return queued.first == sound.streamBuffers[i]; }))
            free[freeCount++] = i;
    // Every stream decodes into the kit's one block (refills run under the kit's lock), so
    // the samples on their way into a buffer stay in the processor's cache from one
    // stream to the next.
    const std::size_t blockSamples =
        static_cast<std::size_t>(sound.streamBufferFrames) * static_cast<std::size_t>(sound.sourceChannels);
    if (freeCount != 0 && m_DecodeBlock.size() < blockSamples)
        m_DecodeBlock.resize(blockSamples);
    std::int16_t* const pcm = m_DecodeBlock.data();
    for (std::size_t index : std::span(free.data(), freeCount))
    {
        ALuint buffer = sound.streamBuffers[index];
        if (voice.decoderAtEnd)
        {
            if (!voice.loop || !sound.decoder->SeekFrame(0))
                break;
            voice.decoderAtEnd = false;
            voice.decodeFrame = 0;
        }
        long got = sound.decoder->Read(pcm, sound.streamBufferFrames);
        if (got == PcmDecoder::kNotReady)
            break;
        std::int64_t nextFrame = voice.decodeFrame + std::max(got, 0L);
        // A looping sound that ended exactly at its known length goes on from its start in
        // the same buffer: its buffers keep their size, so each refill overwrites one in
        // place instead of giving it new storage twice a loop. Only for sounds longer than
        // the whole queue, which then holds at most one pass over the start, as it would
        // with a short buffer at the end: turning the loop off ends them as soon.
        if (got > 0 && got < sound.streamBufferFrames && voice.loop && nextFrame == sound.frames &&
            sound.frames > std::int64_t(sound.streamBufferFrames) * AudioSound::kStreamBufferCount)
        {
            if (sound.decoder->SeekFrame(0))
            {
                const long more = sound.decoder->Read(pcm + got * sound.sourceChannels,
                                                      sound.streamBufferFrames - got);
                nextFrame = std::max(more, 0L);
                got += std::max(more, 0L);
            }
            else
                voice.decoderAtEnd = true;
        }
        // An empty or failing decoder ends; a looping one rewinds once per refill at most.
        if (got <= 0 || !UploadFrames(sound, buffer, pcm, got, &sound.streamBufferHeld[index]))
        {
            voice.decoderAtEnd = true;
            if (got <= 0 && voice.decodeFrame == 0)
                break;
            continue;
        }
        alSourceQueueBuffers(voice.source, 1, &buffer);
        voice.queuedStarts.emplace_back(buffer, voice.decodeFrame);
        voice.decodeFrame = nextFrame;
    }
    if (starved || state == AL_INITIAL)
        ApplyPlayState(voice);
}

void OpenALSystem::RefillAllStreams()
{
    for (Voice& voice : m_Voices)
        if (voice.active && voice.sound->stream)
            RefillStream(voice);
}

int OpenALSystem::PlaySound(int index, AudioSound* sound, bool paused, AudioChannel* channel)
{
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    if (!Ready())
        return kAudioErrUninitialized;
    if (sound == nullptr || channel == nullptr ||
        std::find(m_Sounds.begin(), m_Sounds.end(), sound) == m_Sounds.end())
        return kAudioErrInvalidParam;
    MakeCurrent();
    int slot = -1;
    if (index == kAudioChannelReuse)
    {
        const std::uint32_t reused = channel->handle & kIndexMask;
        if (reused >= 1 && reused <= m_Voices.size())
        {
            slot = static_cast<int>(reused - 1);
            Voice& previous = m_Voices[static_cast<std::size_t>(slot)];
            // The slot is taken over only when the handle is still its own, or it is free.
            if (previous.active && previous.generation == (channel->handle >> kIndexBits))
                EndVoice(previous);
            else if (previous.active)
                slot = -1;
        }
    }
    else if (index != kAudioChannelFree)
        return kAudioErrInvalidParam;
    if (slot < 0)
    {
        for (std::size_t i = 0; i < m_Voices.size(); ++i)
        {
            if (m_Voices[i].active && VoiceEnded(m_Voices[i]))
                EndVoice(m_Voices[i]);
            if (!m_Voices[i].active)
            {
                slot = static_cast<int>(i);
                break;
            }
        }
    }
    if (slot < 0)
    {
        *channel = AudioChannel{};
        return kAudioErrNoFreeChannel;
    }
    // A stream plays on one voice at a time.
    if (sound->stream && sound->voice >= 0)
        EndVoice(m_Voices[static_cast<std::size_t>(sound->voice)]);

    Voice& voice = m_Voices[static_cast<std::size_t>(slot)];
    voice.active = true;
    voice.sound = sound;
    voice.paused = paused;
    voice.loop = (sound->mode & kAudioModeLoopNormal) != 0 && (sound->mode & kAudioModeLoopOff) == 0;
    voice.volume = 1.0f;
    voice.frequency = static_cast<float>(sound->frequency);
    voice.position = Vector3f::zero;
    voice.velocity = Vector3f::zero;
    voice.userData = nullptr;
    voice.group = &m_Master;
    voice.sent.valid = false;
    voice.sent.loopSeenPlaying = false;
    alSourceRewind(voice.source);
    if (sound->stream)
    {
        sound->voice = slot;
        ResetStream(voice, 0);
        RefillStream(voice);
    }
    else
        alSourcei(voice.source, AL_BUFFER, static_cast<ALint>(sound->buffer));
    *channel = HandleOf(slot);
    ApplyVoice(*channel, voice);
    return kAudioOK;
}

#define RESOLVE_VOICE(channel)                                  \
    std::lock_guard<std::recursive_mutex> lock(KitLock());      \
    Voice* voice = Ready() ? Resolve(channel) : nullptr;        \
    if (voice == nullptr)                                       \
        return Ready() ? kAudioErrInvalidHandle : kAudioErrUninitialized;

int OpenALSystem::ChannelStop(AudioChannel channel)
{
    RESOLVE_VOICE(channel);
    EndVoice(*voice);
    return kAudioOK;
}

int OpenALSystem::ChannelSetPaused(AudioChannel channel, bool paused)
{
    RESOLVE_VOICE(channel);
    voice->paused = paused;
    ApplyPlayState(*voice);
    return kAudioOK;
}

int OpenALSystem::ChannelGetPaused(AudioChannel channel, bool* paused)
{
    RESOLVE_VOICE(channel);
    if (paused == nullptr)
        return kAudioErrInvalidParam;
    *paused = voice->paused;
    return kAudioOK;
}

int OpenALSystem::ChannelIsPlaying(AudioChannel channel, bool* playing)
{
    RESOLVE_VOICE(channel);
    if (playing == nullptr)
        return kAudioErrInvalidParam;
    *playing = true;
    return kAudioOK;
}

int OpenALSystem::ChannelSetFrequency(AudioChannel channel, float frequency)
{
    RESOLVE_VOICE(channel);
    voice->frequency = frequency;
    ApplyVoice(channel, *voice);
    return kAudioOK;
}

int OpenALSystem::ChannelSetVolume(AudioChannel channel, float volume)
{
    RESOLVE_VOICE(channel);
    voice->volume = volume;
    ApplyVoice(channel, *voice);
    return kAudioOK;
}

int OpenALSystem::ChannelSetMode(AudioChannel channel, unsigned mode)
{
    RESOLVE_VOICE(channel);
    if ((mode & kAudioModeLoopNormal) != 0)
        voice->loop = true;
    else if ((mode & kAudioModeLoopOff) != 0)
        voice->loop = false;
    ApplyVoice(channel, *voice);
    return kAudioOK;
}

int OpenALSystem::ChannelSet3DAttributes(AudioChannel channel, const Vector3f* position, const Vector3f* velocity)
{
    RESOLVE_VOICE(channel);
    if (position != nullptr)
        voice->position = *position;
    if (velocity != nullptr)
        voice->velocity = *velocity;
    if (OutputOpen())
        DeferSourceUpdates();
    ApplyVoice(channel, *voice);
    return kAudioOK;
}

int OpenALSystem::ChannelSetPosition(AudioChannel channel, unsigned position, unsigned timeUnit)
{
    RESOLVE_VOICE(channel);
    std::int64_t frame;
    if (timeUnit == kAudioTimeUnitPCM)
        frame = position;
    else if (timeUnit == kAudioTimeUnitMilliseconds)
        // The first frame at or after the time, so that reading it back gives the same time.
        frame = (static_cast<std::int64_t>(position) * voice->sound->frequency + 999) / 1000;
    else
        return kAudioErrInvalidParam;
    if (voice->sound->frames >= 0 && frame >= voice->sound->frames)
        return kAudioErrInvalidParam;
    if (voice->sound->stream)
    {
        ResetStream(*voice, frame);
        RefillStream(*voice);
    }
    else
        alSourcei(voice->source, AL_SAMPLE_OFFSET, static_cast<ALint>(frame));
    ApplyPlayState(*voice);
    return kAudioOK;
}

int OpenALSystem::ChannelGetPosition(AudioChannel channel, unsigned* position, unsigned timeUnit)
{
    RESOLVE_VOICE(channel);
    if (position == nullptr)
        return kAudioErrInvalidParam;
    ALint offset = 0;
    alGetSourcei(voice->source, AL_SAMPLE_OFFSET, &offset);
    std::int64_t frame = offset;
    if (voice->sound->stream)
    {
        frame += voice->queuedStarts.empty() ? voice->decodeFrame : voice->queuedStarts.front().second;
        if (voice->sound->frames > 0)
            frame %= voice->sound->frames;
    }
    if (timeUnit == kAudioTimeUnitPCM)
        *position = static_cast<unsigned>(frame);
    else if (timeUnit == kAudioTimeUnitMilliseconds)
        *position = static_cast<unsigned>(frame * 1000 / voice->sound->frequency);
    else
        return kAudioErrInvalidParam;
    return kAudioOK;
}

int OpenALSystem::ChannelSetUserData(AudioChannel channel, void* userData)
{
    RESOLVE_VOICE(channel);
    voice->userData = userData;
    return kAudioOK;
}

int OpenALSystem::ChannelGetUserData(AudioChannel channel, void** userData)
{
    RESOLVE_VOICE(channel);
    if (userData == nullptr)
        return kAudioErrInvalidParam;
    *userData = voice->userData;
    return kAudioOK;
}

int OpenALSystem::ChannelSetChannelGroup(AudioChannel channel, AudioChannelGroup* group)
{
    RESOLVE_VOICE(channel);
    if (group == nullptr)
        return kAudioErrInvalidParam;
    voice->group = group;
    ApplyVoice(channel, *voice);
    return kAudioOK;
}

int OpenALSystem::GroupSetVolume(AudioChannelGroup* group, float volume)
{
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    if (group == nullptr)
        return kAudioErrInvalidParam;
    group->m_Volume = volume;
    if (!OutputOpen())
        return kAudioOK;
    MakeCurrent();
    for (std::size_t i = 0; i < m_Voices.size(); ++i)
        if (m_Voices[i].active && m_Voices[i].group == group)
            ApplyVoice(HandleOf(static_cast<int>(i)), m_Voices[i]);
    return kAudioOK;
}

int OpenALSystem::GroupGetVolume(AudioChannelGroup* group, float* volume)
{
    if (group == nullptr || volume == nullptr)
        return kAudioErrInvalidParam;
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    *volume = group->m_Volume;
    return kAudioOK;
}

bool OpenALSystem::IsOutputOpen() const
{
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    return OutputOpen();
}

bool OpenALSystem::RenderLoopback(float* out, int frames)
{
    static auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    if (m_Options.output != AudioOutputKind::kLoopback || !Ready() || render == nullptr || frames < 0 ||
        OpenOutput() != kAudioOK)
        return false;
    MakeCurrent();
    ProcessSourceUpdates();
    RefillAllStreams();
    render(m_Device, out, frames);
    return true;
}

std::chrono::microseconds OpenALSystem::DeviceRefillInterval() const
{
    double shortest = std::chrono::duration<double>(kLongestRefillInterval).count();
    for (const Voice& voice : m_Voices)
        if (voice.active && voice.sound->stream && voice.frequency > 0.0f)
            shortest = std::min(shortest, voice.sound->streamBufferFrames / double(voice.frequency) /
                                              kRefillsPerStreamBuffer);
    const auto interval = std::chrono::microseconds(static_cast<std::int64_t>(shortest * 1e6));
    return std::max(interval, kShortestRefillInterval);
}

void OpenALSystem::RunOutputThread()
{
    static auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    constexpr int kBlockFrames = 1024;
    std::vector<float> scratch(2 * kBlockFrames);
    auto last = std::chrono::steady_clock::now();
    double owed = 0.0;
    const bool rendering = m_NoSound && render != nullptr;
    std::chrono::microseconds interval = kNoSoundRenderInterval;
    for (;;)
    {
        {
            std::unique_lock<std::mutex> wakeLock(m_ThreadMutex);
            if (m_ThreadWake.wait_for(wakeLock, interval, [this] { return m_StopThread.load(); }))
                return;
        }
        std::lock_guard<std::recursive_mutex> lock(KitLock());
        MakeCurrent();
        ProcessSourceUpdates();
        if (!rendering)
        {
            RefillAllStreams();
            interval = DeviceRefillInterval();
            continue;
        }
        // The silent output renders in real time into nothing, so voices advance and end.
        // Only rendering plays buffers out, so streams are refilled after each block (new
        // voices, seeks and the game's update fill theirs themselves).
        const auto now = std::chrono::steady_clock::now();
        owed += std::chrono::duration<double>(now - last).count() * m_OutputFrequency;
        last = now;
        while (owed >= kBlockFrames)
        {
            render(m_Device, scratch.data(), kBlockFrames);
            owed -= kBlockFrames;
            RefillAllStreams();
        }
    }
}
