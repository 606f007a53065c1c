/*
 * Turns stored bytes, a download or a movie's audio into sounds of the audio system and hands out
 * channels that play them. LoadIntoFMOD is the centre: awakening, new data and readiness polling
 * lead to it, and it releases the old sounds before creating new ones. Small or decompressed clips
 * share one sound, while larger ones keep a list of streams, each with its own channel. Queued
 * audio passes through a locked byte queue that the PCM callback drains. Clips in the old layout
 * are converted on reading, raw samples being wrapped as WAV.
 */
#include "Runtime/Audio/AudioClip.h"

#include "Runtime/Audio/AudioClipMovieSource.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Export/WWW/WWW.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

IMPLEMENT_OBJECT_CLASS(AudioClip)
IMPLEMENT_OBJECT_SERIALIZE(AudioClip)

namespace
{

// One row of kOldFormats, picked by the stored format index. The channel count of the Ogg row is a
// default that the data's own header can replace.
struct OldFormat
{
    int format;
    int type;
    int channels;
};

// Stored format indices of old clips: sample format, sound type and channel count.
constexpr OldFormat kOldFormats[] = {
    {kAudioFormatNone, kAudioSoundTypeUnknown, 2}, {kAudioFormatPCM8, kAudioSoundTypeRaw, 1},
    {kAudioFormatPCM16, kAudioSoundTypeRaw, 1},    {kAudioFormatPCM8, kAudioSoundTypeRaw, 2},
    {kAudioFormatPCM16, kAudioSoundTypeRaw, 2},    {kAudioFormatPCM16, kAudioSoundTypeOggVorbis, 2},
};
// The last valid row, and the only one whose bytes are kept as they are instead of getting a WAV
// header.
constexpr int kOldOggFormatIndex = 5;
// 12 bytes of RIFF and WAVE tags, 24 of the format chunk and 8 of the data chunk's tag and size.
constexpr std::size_t kWavHeaderBytes = 44;

// WAV numbers are little-endian whatever the processor: 0x1234 is written as 0x34, 0x12.
void PutU16(std::uint8_t* at, unsigned value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::uint8_t* at, std::uint32_t value)
{
    PutU16(at, value & 0xffff);
    PutU16(at + 2, value >> 16);
}

// A float's integer part, limited to what the integer type holds (NaN gives 0).
template <class Int>
Int SaturatingTruncate(double value)
{
    // Written as a negated test so that NaN, which fails every comparison, lands here together
    // with zero and negative values.
    if (!(value > 0.0))
        return 0;
    // Must come before the cast: converting a double that the integer type cannot hold is
    // undefined.
    if (value >= static_cast<double>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

// Bytes per second of PCM, in 64 bits: a stored frequency can be any 32-bit value.
std::int64_t WavByteRate(int frequency, int channelCount, int bits)
{
    // The cast comes first so that the whole product is 64-bit: 2,000,000,000 Hz, 2 channels and
    // 16 bits give 8,000,000,000, which no 32-bit type holds.
    return static_cast<std::int64_t>(frequency) * channelCount * bits / 8;
}

} // namespace

AudioClip::AudioClip(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}

// The sounds go first, since a streamed one was created from the download or the movie. The clip
// holds a reference to the download and gives it back; the movie is only told to detach.
AudioClip::~AudioClip()
{
    ReleaseSounds();
    if (m_Download != nullptr)
        m_Download->Release();
    if (m_Movie != nullptr)
        m_Movie->DetachAudioClip(this);
}

// Null when there is no manager, so callers test the result before each use.
AudioSystem* AudioClip::System() const
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr ? manager->GetSystem() : nullptr;
}

void AudioClip::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // With the OnLoadThread bit set, loading is left to AwakeOnLoadThread, so the sound is not
    // created a second time here.
    if ((static_cast<int>(mode) & static_cast<int>(AwakeMode::OnLoadThread)) == 0)
        LoadIntoFMOD();
}

void AudioClip::AwakeOnLoadThread()
{
    Super::AwakeOnLoadThread();
    LoadIntoFMOD();
}

// Stops each channel before releasing the sound it plays. m_Sound may still point at one of the
// released sounds, so a caller has to reset it.
void AudioClip::ReleaseStreamInstances()
{
    AudioSystem* system = System();
    for (StreamInstance& instance : m_StreamInstances)
    {
        if (system == nullptr)
            continue;
        if (instance.channel)
            system->ChannelStop(instance.channel);
        system->ReleaseSound(instance.sound);
    }
    m_StreamInstances.clear();
}

// With stream instances present, m_Sound is only another pointer to one of their sounds, so it is
// not released separately; that would release the same sound twice.
void AudioClip::ReleaseSounds()
{
    if (m_StreamInstances.empty())
    {
        if (m_Sound != nullptr)
            if (AudioSystem* system = System())
                system->ReleaseSound(m_Sound);
    }
    else
        ReleaseStreamInstances();
    m_Sound = nullptr;
}

// Replaces the clip's channel count, sample size and frequency with what the system reports for
// the created sound. The frequency loses its fraction.
void AudioClip::ReadSoundFormat()
{
    AudioSystem* system = System();
    if (m_Sound == nullptr || system == nullptr)
        return;
    system->GetSoundFormat(m_Sound, &m_Channels, &m_BitsPerSample);
    float frequency = 0;
    system->GetSoundDefaults(m_Sound, &frequency);
    m_Frequency = static_cast<int>(frequency);
}

// Rebuilds the sound from the current fields, so they must be set beforehand. A streamed clip
// takes its download if it has one, otherwise its movie; other clips use m_AudioData. Returns
// false when no sound results.
bool AudioClip::LoadIntoFMOD()
{
    ReleaseSounds();
    AudioManager* manager = GetAudioManager();
    if (m_Streamed)
    {
        if (m_Download != nullptr && manager != nullptr)
            m_Sound = manager->CreateDownloadStreamSound(*m_Download, m_3D, m_Type, m_Format, m_Frequency, m_Channels);
        else if (m_Movie != nullptr)
        {
            // Asked again on every load, because the movie may not have had usable values earlier.
            // Until both are positive no sound is created and the clip stays not loaded.
            m_Channels = m_Movie->GetMovieAudioChannelCount();
            m_Frequency = m_Movie->GetMovieAudioRate();
            if (m_Channels > 0 && m_Frequency > 0 && manager != nullptr)
                m_Sound = manager->CreateMovieStreamSound(*this, m_3D);
        }
        // Not reported as an error: IsReadyToPlay tries again on its next call.
        if (m_Sound == nullptr)
        {
            m_ReadyState = kReadyNotLoaded;
            return false;
        }
        m_ReadyState = kReadyLoaded;
        ReadSoundFormat();
        return true;
    }
    // A clip with no data, rate or channels is simply empty and fails without an error message.
    if (m_AudioData.empty() && m_Frequency == 0 && m_Channels == 0)
        return false;
    // Measured in 64 bits: a 32-bit form of this test wraps for data near 390 MB.
    const std::uint64_t size = m_AudioData.size();
    // Decides how CreateChannel works: true means one sound shared by all channels, false one
    // stream per simultaneous channel. Data below the threshold counts as decoded even when
    // m_DecompressOnLoad is off.
    m_DecodedInMemory = m_DecompressOnLoad || size < kStreamThresholdBytes;
    if (manager != nullptr && size <= std::numeric_limits<unsigned>::max())
    {
        m_Sound = manager->CreateSound(m_AudioData.data(), static_cast<unsigned>(size), m_3D, m_Type, m_Format,
                                       m_Frequency, m_Channels, !m_DecodedInMemory);
        if (!m_DecodedInMemory)
        {
            if (m_Sound == nullptr)
            {
                ErrorString("Error loading audio (stream) data into FMOD (" + manager->GetLastErrorText() + ")");
                ReleaseStreamInstances();
                return false;
            }
            // The first stream is listed with an empty channel, so the first CreateChannel call
            // finds it free and plays it instead of opening another.
            m_StreamInstances.push_back({m_Sound, AudioChannel{}});
        }
    }
    if (m_Sound == nullptr)
    {
        ErrorString("Error loading audio data into FMOD");
        return false;
    }
    ReadSoundFormat();
    return true;
}

// More than a query: for a streamed clip that is not loaded, each call attempts the load again, so
// polling it is what eventually makes such a clip ready.
bool AudioClip::IsReadyToPlay()
{
    if (!m_Streamed)
        return m_Sound != nullptr;
    if (m_ReadyState == kReadyLoaded)
        return true;
    LoadIntoFMOD();
    return m_ReadyState == kReadyLoaded;
}

// Returns a channel for one more playback. A decoded clip plays its shared sound; otherwise the
// first stream not in use is taken, and a new stream is opened only when all are busy. The result
// can be empty, so callers must test it.
AudioChannel AudioClip::CreateChannel()
{
    AudioManager* manager = GetAudioManager();
    AudioSystem* system = System();
    if (manager == nullptr || system == nullptr)
        return AudioChannel{};
    if (m_DecodedInMemory)
        return manager->PlaySound(m_Sound, true);

    for (StreamInstance& instance : m_StreamInstances)
    {
        m_Sound = instance.sound;
        bool paused = false;
        bool playing = false;
        // A stream never played, or whose channel handle the system no longer accepts, counts as
        // ended and is started anew below.
        const bool ended = !instance.channel || system->ChannelGetPaused(instance.channel, &paused) != kAudioOK;
        if (!ended)
        {
            if (system->ChannelIsPlaying(instance.channel, &playing) != kAudioOK)
                continue;
            // A paused channel is still in use even though it may not be playing, so both states
            // keep the stream from being taken.
            if (playing || paused)
                continue;
            return instance.channel;
        }
        const int result = system->PlaySound(kAudioChannelReuse, instance.sound, true, &instance.channel);
        if (result != kAudioOK)
            ErrorString(std::string("Error playing sound[") + AudioErrorText(result) + "]");
        return instance.channel;
    }

    // Opens another stream over the same bytes, which is why m_AudioData must be kept after
    // loading. The list therefore grows to the largest number of simultaneous playbacks.
    AudioSound* sound = manager->CreateSound(m_AudioData.data(), static_cast<unsigned>(m_AudioData.size()), m_3D,
                                             m_Type, m_Format, m_Frequency, m_Channels, true);
    if (sound == nullptr)
    {
        ErrorString("Error loading audio (stream) data into FMOD (" + manager->GetLastErrorText() + ")");
        ReleaseStreamInstances();
        m_Sound = nullptr;
        return AudioChannel{};
    }
    m_Sound = sound;
    const AudioChannel channel = manager->PlaySound(sound, true);
    if (channel)
        m_StreamInstances.push_back({sound, channel});
    else
        system->ReleaseSound(sound);
    return channel;
}

// Sets every field before loading, as LoadIntoFMOD reads them. Frequency and channel count are not
// passed in: the old values go to the load, and ReadSoundFormat replaces them once a sound exists.
bool AudioClip::SetAudioData(const std::uint8_t* data, std::size_t size, bool is3D, bool decompressOnLoad,
                             bool streamed, int soundType, int soundFormat)
{
    m_3D = is3D;
    m_DecompressOnLoad = decompressOnLoad;
    m_Streamed = streamed;
    m_Type = soundType;
    m_Format = soundFormat;
    m_AudioData.assign(data, data + size);
    return LoadIntoFMOD();
}

void AudioClip::SetDownload(WWW* download)
{
    // Retained before the old one is released, so setting the same download again cannot drop its
    // last reference in between.
    if (download != nullptr)
        download->Retain();
    if (m_Download != nullptr)
        m_Download->Release();
    m_Download = download;
    if (download == nullptr)
        return;
    m_Streamed = true;
    {
        // The scope ends the lock before LoadIntoFMOD, because the read callback takes the same
        // lock in ReadQueuedAudio. The reservation only saves early reallocations; it is not the
        // queue's limit.
        Mutex::AutoLock lock(m_QueueLock);
        m_Queue.reserve(65536);
    }
    LoadIntoFMOD();
}

// Makes the clip a 16-bit raw stream fed by the movie. The download is dropped because
// LoadIntoFMOD would prefer it to the movie. No sound is created here; the not-loaded state leaves
// that to IsReadyToPlay.
void AudioClip::SetMovieSource(AudioClipMovieSource* movie)
{
    m_Movie = movie;
    if (movie == nullptr)
        return;
    m_Streamed = true;
    if (m_Download != nullptr)
    {
        m_Download->Release();
        m_Download = nullptr;
    }
    m_Channels = movie->GetMovieAudioChannelCount();
    m_Frequency = movie->GetMovieAudioRate();
    m_Format = kAudioFormatPCM16;
    m_Type = kAudioSoundTypeRaw;
    m_BitsPerSample = 16;
    m_ReadyState = kReadyNotLoaded;
}

bool AudioClip::QueueAudioData(const void* bytes, std::size_t length)
{
    Mutex::AutoLock lock(m_QueueLock);
    // Subtracting from the limit avoids the overflow that adding a huge length to the size could
    // cause. A block that does not fit is refused whole, so the queue never holds part of one.
    if (length > kMaxQueuedBytes - m_Queue.size())
        return false;
    const auto* begin = static_cast<const std::uint8_t*>(bytes);
    m_Queue.insert(m_Queue.end(), begin, begin + length);
    return true;
}

void AudioClip::ClearAudioQueue()
{
    Mutex::AutoLock lock(m_QueueLock);
    m_Queue.clear();
}

// Takes the oldest bytes, all or nothing: with fewer than length queued, both buffer and queue
// stay untouched and the caller can ask again later.
bool AudioClip::ReadQueuedAudio(void* buffer, std::size_t length)
{
    Mutex::AutoLock lock(m_QueueLock);
    if (m_Queue.size() < length)
        return false;
    std::memcpy(buffer, m_Queue.data(), length);
    m_Queue.erase(m_Queue.begin(), m_Queue.begin() + static_cast<std::ptrdiff_t>(length));
    return true;
}

// Length in bytes, doubled: 10 seconds at 44100 Hz, 2 channels and 16 bits are 1,764,000 bytes,
// and 3,528,000 is returned. A negative duration gives the largest value, no movie gives 0.
unsigned AudioClip::GetMovieStreamLength() const
{
    const double duration = m_Movie != nullptr ? m_Movie->GetMovieDuration() : 0.0;
    if (duration < 0.0)
        return std::numeric_limits<unsigned>::max();
    return SaturatingTruncate<unsigned>(duration * m_Frequency * m_Channels * (m_BitsPerSample / 8) * 2);
}

// In seconds. A movie's duration takes precedence over the sound's; without either, or when the
// query fails, the length is 0.
float AudioClip::GetLength() const
{
    if (m_Movie != nullptr)
        return static_cast<float>(m_Movie->GetMovieDuration());
    AudioSystem* system = System();
    unsigned milliseconds = 0;
    if (m_Sound != nullptr && system != nullptr &&
        system->GetSoundLength(m_Sound, &milliseconds, kAudioTimeUnitMilliseconds) == kAudioOK)
        return static_cast<float>(milliseconds) / 1000.0f;
    return 0.0f;
}

// Both paths are capped at the largest int, so a very long sound cannot come out negative.
int AudioClip::GetSamples() const
{
    if (m_Movie != nullptr)
        return SaturatingTruncate<int>(static_cast<double>(m_Frequency) * m_Movie->GetMovieDuration() * m_Channels);
    AudioSystem* system = System();
    unsigned samples = 0;
    if (m_Sound != nullptr && system != nullptr &&
        system->GetSoundLength(m_Sound, &samples, kAudioTimeUnitPCM) == kAudioOK)
        return static_cast<int>(std::min<unsigned>(samples, std::numeric_limits<int>::max()));
    return 0;
}

// Returns a buffer for the whole file with the sample area zeroed, for the caller to fill. The
// size must leave room for 36 more in 32 bits, which ConvertRawToWav checks first.
std::vector<std::uint8_t> WriteWavHeader(int frequency, std::size_t size, int channelCount, int bits)
{
    std::vector<std::uint8_t> out(kWavHeaderBytes + size);
    std::uint8_t* h = out.data();
    std::memcpy(h, "RIFF", 4);
    // Counts everything after this field: 44 header bytes less the first 8, plus the samples, so
    // 1000 bytes of samples give 1036.
    PutU32(h + 4, static_cast<std::uint32_t>(36 + size));
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    // The format chunk's body is 16 bytes long, and the 1 after it marks uncompressed PCM.
    PutU32(h + 16, 16);
    PutU16(h + 20, 1);
    PutU16(h + 22, static_cast<unsigned>(channelCount));
    PutU32(h + 24, static_cast<std::uint32_t>(frequency));
    PutU32(h + 28, static_cast<std::uint32_t>(WavByteRate(frequency, channelCount, bits)));
    // Bytes per frame across all channels: 2 channels of 16 bits give 4.
    PutU16(h + 32, static_cast<unsigned>(channelCount * bits / 8));
    PutU16(h + 34, static_cast<unsigned>(bits));
    std::memcpy(h + 36, "data", 4);
    PutU32(h + 40, static_cast<std::uint32_t>(size));
    return out;
}

void AudioClip::ConvertRawToWav(int frequency, std::size_t size, int channelCount, int bits,
                                const std::uint8_t* samples)
{
    // The header's sizes and rates are 32-bit: what they cannot describe is refused.
    const std::int64_t byteRate = WavByteRate(frequency, channelCount, bits);
    // A negative rate comes from a negative stored frequency or channel count. Refused input
    // leaves the clip without data, not with a header that misstates it.
    if (size > std::numeric_limits<std::uint32_t>::max() - 36 || byteRate < 0 ||
        byteRate > std::numeric_limits<std::uint32_t>::max())
    {
        ErrorString("Error loading audio data into FMOD");
        m_AudioData.clear();
        return;
    }
    std::vector<std::uint8_t> wav = WriteWavHeader(frequency, size, channelCount, bits);
    if (size > 0)
        std::memcpy(wav.data() + kWavHeaderBytes, samples, size);
    m_AudioData = std::move(wav);
    m_Channels = channelCount;
    m_Frequency = frequency;
    m_Format = kAudioFormatPCM16;
    m_Type = kAudioSoundTypeWav;
}

// Reads the old layout and converts it to the current fields. It creates no sound; that happens
// when the clip awakes.
void AudioClip::TransferOldVersion(SafeBinaryRead& transfer, int storedVersion)
{
    std::int32_t index = 0;
    transfer.TransferWithTypeString(index, "m_Format", "SInt32", 16);
    std::int32_t frequency = 0;
    transfer.Transfer(frequency, storedVersion == 2 ? "m_Frequency" : "m_Freq", 16);
    std::uint32_t size = 0;
    transfer.Transfer(size, "m_Size", 16);
    std::int32_t byteCount = 0;
    std::int64_t position = 0;
    // Yields only the length and position of the bytes. They are read further down, once the
    // stored size has been checked against that length.
    transfer.TransferTypelessData("audio data", byteCount, position);
    transfer.Transfer(m_DecompressOnLoad, "m_DecompressOnLoad", 16);

    m_AudioData.clear();
    // Checked before the index reaches the table and before size bytes are allocated. A negative
    // byte count is treated as 0, so only an empty clip passes then.
    if (index < 0 || index > kOldOggFormatIndex || size > static_cast<std::uint32_t>(std::max(byteCount, 0)))
    {
        ErrorString("Error loading audio data into FMOD");
        return;
    }
    const OldFormat& old = kOldFormats[index];
    m_Format = old.format;
    m_Type = old.type;
    m_Frequency = frequency;
    std::vector<std::uint8_t> data(size);
    transfer.ReadTypelessDataAt(position, 0, static_cast<std::int32_t>(size), data.data());
    // Only 16-bit raw samples depend on byte order. The Ogg row also says PCM16, hence the
    // separate type test. An odd last byte stays as it is.
    if (transfer.ConvertEndianess() && m_Type != kAudioSoundTypeOggVorbis && m_Format == kAudioFormatPCM16)
        for (std::size_t i = 0; i + 1 < data.size(); i += 2)
            std::swap(data[i], data[i + 1]);
    int channels = old.channels;
    if (index == kOldOggFormatIndex)
    {
        int headerChannels = 0;
        // The header's own count replaces the table's 2; data without a recognisable header keeps
        // 2.
        if (IsOggVorbisHeader(data.data(), data.size(), &headerChannels))
            channels = headerChannels;
    }
    m_Channels = channels;
    // The old layout is read without a 3D setting, so mono clips become 3D and all others 2D.
    m_3D = channels == 1;
    if (index == kOldOggFormatIndex)
    {
        m_AudioData = std::move(data);
        return;
    }
    // Old 8-bit samples are signed; a WAV file's 8-bit samples are unsigned.
    int bits = 16;
    if (m_Format == kAudioFormatPCM8)
    {
        bits = 8;
        // Flipping the top bit adds 128: the lowest sample, -128 (0x80), becomes 0, and silence
        // (0) becomes 128.
        for (std::uint8_t& sample : data)
            sample = static_cast<std::uint8_t>(sample ^ 0x80);
    }
    ConvertRawToWav(frequency, data.size(), channels, bits, data.data());
}

// Recognises the first page of an Ogg stream holding a Vorbis identification header, assuming a
// one-entry segment table, so that the packet starts at byte 28. channelCount may be null and is
// written only on success.
bool IsOggVorbisHeader(const std::uint8_t* bytes, std::size_t length, int* channelCount)
{
    // Byte 39, the channel count, is the last one read, so 40 bytes are needed.
    if (bytes == nullptr || length < 40)
        return false;
    // The flags must say start of stream (0x02) and neither continued packet (0x01) nor end of
    // stream (0x04).
    if (std::memcmp(bytes, "OggS", 4) != 0 || bytes[4] != 0 || (bytes[5] & 0x02) == 0 || (bytes[5] & 0x05) != 0 ||
        bytes[28] != 1 || std::memcmp(bytes + 29, "vorbis", 6) != 0)
        return false;
    if (channelCount != nullptr)
        *channelCount = bytes[39];
    return true;
}

// Finds the clip through the sound's user data, which must be an AudioClip pointer. Too little
// queued data gives the not-ready code and leaves the buffer unwritten.
int AudioClipPCMReadCallback(AudioSound* sound, void* buffer, unsigned length)
{
    AudioManager* manager = GetAudioManager();
    void* userData = nullptr;
    if (manager == nullptr || manager->GetSystem() == nullptr ||
        manager->GetSystem()->GetSoundUserData(sound, &userData) != kAudioOK || userData == nullptr)
        return kAudioErrInvalidParam;
    return static_cast<AudioClip*>(userData)->ReadQueuedAudio(buffer, length) ? kAudioOK : kAudioErrNotReady;
}
