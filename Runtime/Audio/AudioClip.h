#pragma once
// Sound data and the audio kit's sound made from it: a whole sound file's bytes (Ogg
// Vorbis, WAV or raw PCM), decoded into memory or, when long and not asked to decompress,
// streamed from memory with one stream instance per concurrent player; a running download's
// Ogg Vorbis bytes, streamed while they arrive; or a movie's audio track, fed to a kit
// stream through a queue of 16-bit PCM.

#include "Runtime/Audio/AudioKit.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

class AudioClipMovieSource;
class SafeBinaryRead;
class WWW;

class AudioClip : public NamedObject
{
    DECLARE_OBJECT_CLASS(AudioClip, NamedObject, 83)
    DECLARE_OBJECT_SERIALIZE()

public:
    // Clips of fewer bytes are always decoded into memory.
    static constexpr std::uint64_t kStreamThresholdBytes = 180000;
    static constexpr std::size_t kMaxQueuedBytes = 65535;
    enum ReadyState
    {
        kReadyLoaded = 0,
        kReadyNotLoaded = 3,
    };

    AudioClip(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AudioClip() override;

    // Loaded into the kit here unless it was read on the loading thread, which loaded it.
    void AwakeAfterLoad(AwakeMode mode) override;
    void AwakeOnLoadThread() override;

    bool LoadIntoFMOD();
    bool IsReadyToPlay();
    // A paused channel playing the clip, or none.
    AudioChannel CreateChannel();
    void ReleaseSounds();
    void ReadSoundFormat();
    bool SetAudioData(const std::uint8_t* data, std::size_t size, bool is3D, bool decompressOnLoad, bool streamed,
                      int soundType, int soundFormat);

    // Streams the clip from a running download, which it retains; loads at once (not ready
    // until the download's first Ogg page has come).
    void SetDownload(WWW* download);
    WWW* GetDownload() const { return m_Download; }
    void SetMovieSource(AudioClipMovieSource* movie);
    AudioClipMovieSource* GetMovieSource() const { return m_Movie; }
    bool QueueAudioData(const void* bytes, std::size_t length);
    void ClearAudioQueue();
    bool ReadQueuedAudio(void* buffer, std::size_t length);
    // The kit stream's length in bytes for the movie's duration (saturating).
    unsigned GetMovieStreamLength() const;

    float GetLength() const;
    int GetSamples() const;
    int GetChannels() const { return m_Channels; }
    int GetFrequency() const { return m_Frequency; }
    int GetBitsPerSample() const { return m_BitsPerSample; }
    bool Is3D() const { return m_3D; }
    bool IsDecodedInMemory() const { return m_DecodedInMemory; }
    int GetType() const { return m_Type; }
    int GetFormat() const { return m_Format; }
    const std::vector<std::uint8_t>& GetAudioData() const { return m_AudioData; }
    std::size_t GetStreamInstanceCount() const { return m_StreamInstances.size(); }

    // Writers and tests set the serialized fields directly.
    void SetSerializedFields(int format, int type, bool is3D, std::vector<std::uint8_t> data, bool decompressOnLoad)
    {
        m_Format = format;
        m_Type = type;
        m_3D = is3D;
        m_AudioData = std::move(data);
        m_DecompressOnLoad = decompressOnLoad;
    }

    // Wraps 16-bit samples in a 44-byte RIFF/WAVE header and makes them the clip's data.
    void ConvertRawToWav(int frequency, std::size_t size, int channelCount, int bits, const std::uint8_t* samples);

private:
    struct StreamInstance
    {
        AudioSound* sound = nullptr;
        AudioChannel channel;
    };

    AudioSystem* System() const;
    void ReleaseStreamInstances();
    void TransferOldVersion(SafeBinaryRead& transfer, int storedVersion);

    int m_Frequency = 0;
    int m_Type = 0;
    int m_Format = 0;
    int m_Channels = 0;
    bool m_3D = true;
    int m_BitsPerSample = 0;
    std::vector<std::uint8_t> m_AudioData;
    bool m_DecodedInMemory = true;
    std::vector<std::uint8_t> m_Queue;
    Mutex m_QueueLock;
    bool m_DecompressOnLoad = true;
    bool m_Streamed = false;
    WWW* m_Download = nullptr;
    AudioClipMovieSource* m_Movie = nullptr;
    AudioSound* m_Sound = nullptr;
    int m_ReadyState = kReadyNotLoaded;
    std::vector<StreamInstance> m_StreamInstances;
};

template <class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetClassVersion(3);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        for (int version : {1, 2})
            if (transfer.StoredVersionIs(version))
            {
                TransferOldVersion(transfer, version);
                return;
            }
    }
    transfer.TransferWithTypeString(m_Format, "m_Format", "SInt32", 16);
    transfer.TransferWithTypeString(m_Type, "m_Type", "SInt32", 16);
    transfer.Transfer(m_3D, "m_3D", 16);
    transfer.Align();
    transfer.Transfer(m_AudioData, "m_AudioData");
    transfer.Align();
    transfer.Transfer(m_DecompressOnLoad, "m_DecompressOnLoad", 16);
}

// The 44-byte RIFF/WAVE header of 16-bit PCM followed by `size` bytes of samples.
std::vector<std::uint8_t> WriteWavHeader(int frequency, std::size_t size, int channelCount, int bits);
// True when the bytes begin with an Ogg page that holds a Vorbis identification header;
// the header's channel count goes to `channelCount`.
bool IsOggVorbisHeader(const std::uint8_t* bytes, std::size_t length, int* channelCount);
// The kit's read callback of a movie stream: the clip's queued bytes, or "not ready".
int AudioClipPCMReadCallback(AudioSound* sound, void* buffer, unsigned length);
