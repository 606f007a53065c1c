/*
 * Turns WAV, raw PCM, Ogg Vorbis and callback audio into interleaved 16-bit frames behind the
 * PcmDecoder interface. OpenMemoryDecoder picks an opener from the mode flag first and the leading
 * signature second, while OpenUserDecoder wraps a read callback. An opener validates the channel
 * count and rate, builds its decoder and fills in the public layout fields before handing it out.
 * Read depends on those fields, since it derives its frame and sample sizes from `channels`. The
 * decoders over memory borrow the bytes and keep their own read position, so two of them can walk
 * the same block independently.
 */
#include "Runtime/Audio/openal/PcmDecoder.h"

#include "Runtime/Audio/AudioKit.h"
#include "Runtime/Audio/openal/VorbisMemoryDecoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

// Assembles the value byte by byte, low byte first, so neither the alignment of `p` nor the host's
// byte order matters: 34 12 gives 0x1234.
std::uint16_t ReadU16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t ReadU32(const unsigned char* p)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Callers divide by frame sizes built from the channel count, so a count of zero has to be refused
// before any decoder is made.
bool ValidLayout(int channels, int frequency)
{
    return channels >= 1 && channels <= kMaxSoundChannels && frequency > 0;
}

std::int16_t FloatToPcm16(float value)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, also lands
    // here and gives -32768 instead of reaching lrintf.
    if (!(value > -1.0f))
        return -32768;
    if (value >= 1.0f)
        return 32767;
    // The scale is 32767, not 32768 as in ToPcm16, so the two conversions can differ by a step. In
    // the default rounding mode ties go to even: 0.5 becomes 16383.5 and then 16384.
    return static_cast<std::int16_t>(std::lrintf(value * 32767.0f));
}

// Interleaved integer or float samples at fixed frame size: WAV data and raw PCM.
class FrameDecoder : public PcmDecoder
{
public:
    enum class Encoding
    {
        kUnsigned8,
        kSigned8,
        kSigned16,
        kSigned24,
        kSigned32,
        kFloat32,
    };

    FrameDecoder(const unsigned char* data, std::size_t frameCount, std::size_t frameBytes, Encoding encoding)
        : m_Data(data), m_FrameCount(frameCount), m_FrameBytes(frameBytes), m_Encoding(encoding)
    {
        // Set here because the frame count is known at once; `channels`, `frequency` and `bits`
        // are left to the opener, which must set them before the first Read.
        totalFrames = static_cast<std::int64_t>(frameCount);
    }

    long Read(std::int16_t* out, long frames) override
    {
        // m_Position never passes m_FrameCount, so the subtraction can't wrap. At the end it gives
        // 0, and Read then answers 0.
        const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(frames), m_FrameCount - m_Position);
        // Sample width comes from the frame size, not the encoding, so the opener must pass a
        // frame size of exactly channels times the encoding's bytes.
        const std::size_t sampleBytes = m_FrameBytes / static_cast<std::size_t>(channels);
        const unsigned char* in = m_Data + m_Position * m_FrameBytes;
        const std::size_t samples = count * static_cast<std::size_t>(channels);
        for (std::size_t i = 0; i < samples; ++i, in += sampleBytes)
            out[i] = Convert(in);
        m_Position += count;
        return static_cast<long>(count);
    }

    bool SeekFrame(std::int64_t frame) override
    {
        // The frame count itself is accepted as a target: it places the decoder at the end, where
        // the next Read answers 0.
        if (frame < 0 || static_cast<std::uint64_t>(frame) > m_FrameCount)
            return false;
        m_Position = static_cast<std::size_t>(frame);
        return true;
    }

private:
    std::int16_t Convert(const unsigned char* p) const
    {
        switch (m_Encoding)
        {
        // Eight-bit WAV samples are offset by 128: 128 becomes 0, 0 becomes -32768 and 255 becomes
        // 32512.
        case Encoding::kUnsigned8: return static_cast<std::int16_t>((p[0] - 128) * 256);
        case Encoding::kSigned8: return static_cast<std::int16_t>(static_cast<std::int8_t>(p[0]) * 256);
        case Encoding::kSigned16: return static_cast<std::int16_t>(ReadU16(p));
        // Keeps the upper two of three little-endian bytes. The lowest is dropped without
        // rounding, as are the lower two of a 32-bit sample.
        case Encoding::kSigned24: return static_cast<std::int16_t>(p[1] | (p[2] << 8));
        case Encoding::kSigned32: return static_cast<std::int16_t>(ReadU16(p + 2));
        case Encoding::kFloat32:
        {
            const std::uint32_t bits = ReadU32(p);
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return FloatToPcm16(value);
        }
        }
        // Every enumerator returns above; this only gives the function a value for anything
        // outside them.
        return 0;
    }

    const unsigned char* m_Data;
    std::size_t m_FrameCount;
    std::size_t m_FrameBytes;
    Encoding m_Encoding;
    std::size_t m_Position = 0;
};

// Walks the RIFF chunks and decodes the first "data" chunk found. A "fmt " chunk has to come
// before it, and if several do, the last one counts. The result starts as a format error, so each
// early return reports that without setting it again.
std::unique_ptr<PcmDecoder> OpenWav(const unsigned char* data, std::size_t size, int* result)
{
    *result = kAudioErrFormat;
    if (!LooksLikeWav(data, size))
        return nullptr;
    // Skips "RIFF", the four-byte file size, which is not consulted, and "WAVE".
    std::size_t offset = 12;
    const unsigned char* format = nullptr;
    std::size_t formatSize = 0;
    while (offset + 8 <= size)
    {
        const std::uint32_t chunkSize = ReadU32(data + offset + 4);
        const unsigned char* chunk = data + offset + 8;
        const std::size_t left = size - offset - 8;
        // Compares with the bytes left instead of adding to the offset, so a huge size field can't
        // overflow the test. Past this point the whole chunk lies inside the block.
        if (chunkSize > left)
            return nullptr;
        if (std::memcmp(data + offset, "fmt ", 4) == 0)
        {
            format = chunk;
            formatSize = chunkSize;
        }
        else if (std::memcmp(data + offset, "data", 4) == 0)
        {
            // The fields read below end at byte 16 of the format chunk.
            if (format == nullptr || formatSize < 16)
                return nullptr;
            int tag = ReadU16(format);
            const int channels = ReadU16(format + 2);
            const std::uint32_t frequency = ReadU32(format + 4);
            const int blockAlign = ReadU16(format + 12);
            const int bits = ReadU16(format + 14);
            // The extensible header names the real encoding in its sub-format's first word.
            if (tag == 0xFFFE && formatSize >= 26)
                tag = ReadU16(format + 24);
            // A rate above the int range is passed as 0 so that ValidLayout refuses it. The block
            // size must match exactly, which is what lets Read recover the sample width: 2
            // channels of 16 bits need 4 bytes. Widths such as 12 bits are refused.
            if (!ValidLayout(channels, frequency > 0x7fffffffu ? 0 : static_cast<int>(frequency)) ||
                blockAlign == 0 || bits == 0 || bits % 8 != 0 || blockAlign != channels * bits / 8)
                return nullptr;
            FrameDecoder::Encoding encoding;
            if (tag == 1 && bits == 8)
                encoding = FrameDecoder::Encoding::kUnsigned8;
            else if (tag == 1 && bits == 16)
                encoding = FrameDecoder::Encoding::kSigned16;
            else if (tag == 1 && bits == 24)
                encoding = FrameDecoder::Encoding::kSigned24;
            else if (tag == 1 && bits == 32)
                encoding = FrameDecoder::Encoding::kSigned32;
            else if (tag == 3 && bits == 32)
                encoding = FrameDecoder::Encoding::kFloat32;
            else
                return nullptr;
            // The division drops an incomplete last frame: 10 bytes at 4 per frame give 2 frames.
            // The decoder points into the caller's block and copies nothing.
            auto decoder = std::make_unique<FrameDecoder>(chunk, chunkSize / static_cast<std::size_t>(blockAlign),
                                                          static_cast<std::size_t>(blockAlign), encoding);
            decoder->channels = channels;
            decoder->frequency = static_cast<int>(frequency);
            decoder->bits = bits;
            *result = kAudioOK;
            return decoder;
        }
        // Chunks are padded to an even length that the size field leaves out: a 5-byte chunk at
        // offset 12 puts the next one at 26. If the pad byte is missing at the very end, the
        // offset lands one past the size and the loop condition stops the walk.
        offset += 8 + chunkSize + (chunkSize & 1);
    }
    return nullptr;
}

// Without a header, the layout comes entirely from `info`. Only 8-bit and 16-bit formats are
// accepted, and 8-bit samples are taken as signed here, unlike those in a WAV.
std::unique_ptr<PcmDecoder> OpenRaw(const unsigned char* data, std::size_t size, const AudioCreateSoundInfo& info,
                                    int* result)
{
    *result = kAudioErrFormat;
    if (!ValidLayout(info.channelCount, info.defaultFrequency))
        return nullptr;
    int sampleBytes;
    FrameDecoder::Encoding encoding;
    if (info.format == kAudioFormatPCM8)
    {
        sampleBytes = 1;
        encoding = FrameDecoder::Encoding::kSigned8;
    }
    else if (info.format == kAudioFormatPCM16)
    {
        sampleBytes = 2;
        encoding = FrameDecoder::Encoding::kSigned16;
    }
    else
        return nullptr;
    const std::size_t frameBytes = static_cast<std::size_t>(sampleBytes * info.channelCount);
    // Bytes beyond the last whole frame are ignored, and an empty block gives a decoder with zero
    // frames.
    auto decoder = std::make_unique<FrameDecoder>(data, size / frameBytes, frameBytes, encoding);
    decoder->channels = info.channelCount;
    decoder->frequency = info.defaultFrequency;
    decoder->bits = sampleBytes * 8;
    *result = kAudioOK;
    return decoder;
}

// vorbisfile over a block of memory.
class VorbisDecoder : public PcmDecoder
{
public:
    VorbisDecoder(const unsigned char* data, std::size_t size) : m_Data(data), m_Size(size) {}
    ~VorbisDecoder() override
    {
        // ov_clear runs only after a successful open. Open may still return false after that, for
        // example on a bad layout, and the file is then released here.
        if (m_Open)
            ov_clear(&m_File);
    }

    // Must succeed before Read or SeekFrame is used, because both work on m_File.
    bool Open()
    {
        // The close callback is null because the bytes belong to the caller. `this` becomes the
        // data source, so the object must stay at the same address while the file is open.
        const ov_callbacks callbacks = {&ReadBytes, &SeekBytes, nullptr, &TellBytes};
        if (ov_open_callbacks(this, &m_File, nullptr, 0, callbacks) != 0)
            return false;
        m_Open = true;
        const long links = ov_streams(&m_File);
        const vorbis_info* first = ov_info(&m_File, 0);
        if (first == nullptr || first->rate <= 0 || first->rate > std::numeric_limits<int>::max() ||
            !ValidLayout(first->channels, static_cast<int>(first->rate)))
            return false;
        // Every link must share the first one's layout: the output has one format.
        for (long link = 1; link < links; ++link)
        {
            const vorbis_info* other = ov_info(&m_File, static_cast<int>(link));
            if (other == nullptr || other->channels != first->channels || other->rate != first->rate)
                return false;
        }
        channels = first->channels;
        frequency = static_cast<int>(first->rate);
        order = ChannelOrder::kVorbis;
        // Link -1 asks for the sum over all links; an error code, which is negative, is stored as
        // -1 for unknown.
        const ogg_int64_t total = ov_pcm_total(&m_File, -1);
        totalFrames = total >= 0 ? total : -1;
        // After opening a chained file vorbisfile may stand at a later link's start; decoding
        // begins at the first frame.
        return ov_pcm_seek(&m_File, 0) == 0;
    }

    // ov_read may return far less than asked, so it is called until the request is filled or the
    // data ends.
    long Read(std::int16_t* out, long frames) override
    {
        char* bytes = reinterpret_cast<char*>(out);
        const long frameBytes = 2L * channels;
        long wanted = frames * frameBytes;
        long done = 0;
        while (wanted > 0)
        {
            int link = 0;
            // The cap of 1 << 20 bytes keeps the length within an int. The arguments 0, 2, 1 ask
            // for little-endian, 16-bit, signed samples. The link number is ignored because Open
            // has checked that all links share one layout.
            const long got = ov_read(&m_File, bytes + done, static_cast<int>(std::min<long>(wanted, 1 << 20)), 0, 2, 1,
                                     &link);
            // A hole reports a gap in the data, not the end; decoding resumes after it and the
            // counters stay as they are.
            if (got == OV_HOLE)
                continue;
            // Frames already decoded are handed out in preference to the error; kFailed is
            // answered only when this call has produced nothing.
            if (got < 0)
                return done > 0 ? done / frameBytes : kFailed;
            if (got == 0)
                break;
            done += got;
            wanted -= got;
        }
        return done / frameBytes;
    }

    bool SeekFrame(std::int64_t frame) override { return ov_pcm_seek(&m_File, frame) == 0; }

private:
    // Follows fread's contract: it answers whole items, fewer near the end and 0 once the bytes
    // run out. The size test avoids a division by zero.
    static size_t ReadBytes(void* buffer, size_t size, size_t count, void* source)
    {
        auto* self = static_cast<VorbisDecoder*>(source);
        const std::size_t wanted = size * count;
        const std::size_t n = std::min(wanted, self->m_Size - self->m_Position);
        std::memcpy(buffer, self->m_Data + self->m_Position, n);
        self->m_Position += n;
        return size == 0 ? 0 : n / size;
    }

    // Follows fseek's contract: 0 on success, -1 on failure with the position unmoved. With 1000
    // bytes, SEEK_END and -100 lead to 900. Keeping the target within 0 to m_Size is what stops
    // the subtraction in ReadBytes from wrapping.
    static int SeekBytes(void* source, ogg_int64_t offset, int whence)
    {
        auto* self = static_cast<VorbisDecoder*>(source);
        ogg_int64_t base = 0;
        if (whence == SEEK_CUR)
            base = static_cast<ogg_int64_t>(self->m_Position);
        else if (whence == SEEK_END)
            base = static_cast<ogg_int64_t>(self->m_Size);
        const ogg_int64_t target = base + offset;
        if (target < 0 || target > static_cast<ogg_int64_t>(self->m_Size))
            return -1;
        self->m_Position = static_cast<std::size_t>(target);
        return 0;
    }

    // vorbisfile learns the length of the data by seeking to the end and asking for the position.
    static long TellBytes(void* source) { return static_cast<long>(static_cast<VorbisDecoder*>(source)->m_Position); }

    const unsigned char* m_Data;
    std::size_t m_Size;
    // A byte offset into the compressed data, not a frame number.
    std::size_t m_Position = 0;
    OggVorbis_File m_File{};
    bool m_Open = false;
};

// Pulls 16-bit PCM from the engine's read callback in blocks of the decode buffer size.
class UserDecoder : public PcmDecoder
{
public:
    UserDecoder(AudioSound* sound, AudioPCMReadCallback* callback, unsigned blockBytes)
        : m_Sound(sound), m_Callback(callback), m_BlockBytes(blockBytes)
    {
    }

    // Fills whole blocks only, so a request smaller than one block answers kNotReady without
    // calling the callback. It never answers 0, so this decoder does not signal an end.
    long Read(std::int16_t* out, long frames) override
    {
        const unsigned frameBytes = 2u * static_cast<unsigned>(channels);
        // Rounds the block down to whole frames, with at least one: 4096 bytes of stereo are 1024
        // frames, and a request for 2500 frames then yields at most 2048.
        const long blockFrames = std::max<long>(1, static_cast<long>(m_BlockBytes / frameBytes));
        long done = 0;
        while (done + blockFrames <= frames)
        {
            // Any result but kAudioOK ends the loop; blocks delivered before it are still
            // returned.
            if (m_Callback(m_Sound, out + done * channels, static_cast<unsigned>(blockFrames) * frameBytes) != kAudioOK)
                break;
            done += blockFrames;
        }
        return done > 0 ? done : kNotReady;
    }

    // The callback can't be repositioned from here, so only frame 0 is accepted, and accepting it
    // changes nothing.
    bool SeekFrame(std::int64_t frame) override { return frame == 0; }

private:
    AudioSound* m_Sound;
    AudioPCMReadCallback* m_Callback;
    unsigned m_BlockBytes;
};

} // namespace

bool LooksLikeWav(const unsigned char* data, std::size_t size)
{
    // The size test comes first so that the comparisons stay inside the block. Bytes 4 to 7 hold a
    // length and are not examined.
    return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
}

bool LooksLikeOgg(const unsigned char* data, std::size_t size)
{
    return size >= 4 && std::memcmp(data, "OggS", 4) == 0;
}

std::unique_ptr<PcmDecoder> OpenVorbisFileDecoder(const unsigned char* data, std::size_t size, int* result)
{
    auto decoder = std::make_unique<VorbisDecoder>(data, size);
    if (!decoder->Open())
    {
        *result = kAudioErrFormat;
        return nullptr;
    }
    *result = kAudioOK;
    return decoder;
}

std::unique_ptr<PcmDecoder> OpenMemoryDecoder(const unsigned char* data, std::size_t size, unsigned mode,
                                              const AudioCreateSoundInfo& info, int* result,
                                              VorbisSetupCache* vorbisSetups)
{
    // A null pointer with size 0 passes this test and is treated as empty data: the signature
    // checks fail on size before touching it.
    if (data == nullptr && size > 0)
    {
        *result = kAudioErrInvalidParam;
        return nullptr;
    }
    // Raw mode is tested before the signatures, so bytes that happen to begin with "RIFF" are
    // still played as samples.
    if ((mode & kAudioModeOpenRaw) != 0)
        return OpenRaw(data, size, info, result);
    if (LooksLikeWav(data, size))
        return OpenWav(data, size, result);
    if (LooksLikeOgg(data, size))
    {
        // A null answer here is not an error: OpenVorbisMemoryDecoder declines chained or
        // multiplexed data and streams that don't start at sample 0, and vorbisfile then gets its
        // try.
        if (vorbisSetups != nullptr)
            if (auto decoder = OpenVorbisMemoryDecoder(data, size, *vorbisSetups))
            {
                *result = kAudioOK;
                return decoder;
            }
        return OpenVorbisFileDecoder(data, size, result);
    }
    *result = kAudioErrFormat;
    return nullptr;
}

std::unique_ptr<PcmDecoder> OpenUserDecoder(AudioSound* sound, const AudioCreateSoundInfo& info, int* result)
{
    if (info.pcmReadCallback == nullptr || info.format != kAudioFormatPCM16 ||
        !ValidLayout(info.channelCount, info.defaultFrequency))
    {
        *result = kAudioErrInvalidParam;
        return nullptr;
    }
    // The size is in bytes, and 0 selects the default of 4096.
    const unsigned block = info.decodeBufferSize > 0 ? info.decodeBufferSize : 4096u;
    auto decoder = std::make_unique<UserDecoder>(sound, info.pcmReadCallback, block);
    decoder->channels = info.channelCount;
    decoder->frequency = info.defaultFrequency;
    // `length` is in bytes: 176400 bytes of stereo are 44100 frames.
    decoder->totalFrames = info.length / (2u * static_cast<unsigned>(info.channelCount));
    *result = kAudioOK;
    return decoder;
}
