#pragma once
// Decoders that turn a sound's bytes into interleaved 16-bit PCM: Ogg Vorbis through
// vorbisfile, WAV (integer PCM and float) and raw PCM by readers of ours, and streams fed
// by the engine's PCM read callback. The bytes decide the decoder; the sound type is a
// hint used only for raw PCM, which has no header.

#include <cstddef>
#include <cstdint>
#include <memory>

struct AudioCreateSoundInfo;
class AudioSound;
class VorbisSetupCache;

// Channel orders differ between files: Vorbis puts the centre second, WAV third.
enum class ChannelOrder
{
    kWave,
    kVorbis,
};

class PcmDecoder
{
public:
    virtual ~PcmDecoder() = default;

    // Reads up to `frames` frames; answers the frames read, 0 at the end, kNotReady when a
    // stream has no data yet, or kFailed.
    virtual long Read(std::int16_t* out, long frames) = 0;
    virtual bool SeekFrame(std::int64_t frame) = 0;

    static constexpr long kNotReady = -1;
    static constexpr long kFailed = -2;

    int channels = 0;
    int frequency = 0;
    // The bits of the source data (8, 16, 24, 32); the output is 16 bits.
    int bits = 16;
    // -1 when unknown.
    std::int64_t totalFrames = -1;
    ChannelOrder order = ChannelOrder::kWave;
};

static constexpr int kMaxSoundChannels = 8;

// A decoder over `size` bytes at `data` (kept alive by the caller), or null with an audio
// result code in `result`. Ogg Vorbis decoders share their header setups through
// `vorbisSetups` when given.
std::unique_ptr<PcmDecoder> OpenMemoryDecoder(const unsigned char* data, std::size_t size, unsigned mode,
                                              const AudioCreateSoundInfo& info, int* result,
                                              VorbisSetupCache* vorbisSetups = nullptr);
// Ogg Vorbis (chained links of one format too) through vorbisfile.
std::unique_ptr<PcmDecoder> OpenVorbisFileDecoder(const unsigned char* data, std::size_t size, int* result);
// A decoder over the engine's PCM read callback (16-bit PCM of the info's format).
std::unique_ptr<PcmDecoder> OpenUserDecoder(AudioSound* sound, const AudioCreateSoundInfo& info, int* result);

// True when the bytes begin with the RIFF/WAVE or Ogg signature.
bool LooksLikeWav(const unsigned char* data, std::size_t size);
bool LooksLikeOgg(const unsigned char* data, std::size_t size);
