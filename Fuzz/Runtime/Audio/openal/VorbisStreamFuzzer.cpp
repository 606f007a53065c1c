// A download's Ogg Vorbis bytes through the kit's file stream, arriving in slices: the
// sound is made again until its identification header has come, then read between
// arrivals until it waits for bytes, and to its end once the file is complete. The first
// input byte picks the slice size; the rest is the file. Nothing may crash, leak, read
// outside its buffers or spin; every file opened is closed.

#include "Runtime/Audio/openal/VorbisStreamDecoder.h"
#include "Tests/Runtime/Audio/openal/GrowingFile.h"
#include "Tools/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr long kBlockFrames = 4096;
// Frames decoded at most per input: a file of silence can be long.
constexpr long kMostFrames = 1 << 22;

// Reads until the decoder waits for bytes, ends or fails; false once it ended or failed.
bool ReadAvailable(PcmDecoder& decoder, std::vector<std::int16_t>& block, long& frames)
{
    while (frames < kMostFrames)
    {
        const long got = decoder.Read(block.data(), kBlockFrames);
        if (got == PcmDecoder::kNotReady)
            return true;
        if (got <= 0)
            return false;
        FUZZ_CHECK(got <= kBlockFrames);
        frames += got;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t slice = std::size_t(data[0]) * 61 + 1;
    GrowingFile file;
    file.bytes.assign(data + 1, data + size);
    const AudioCreateSoundInfo info = file.Info();
    std::unique_ptr<PcmDecoder> decoder;
    std::vector<std::int16_t> block;
    long frames = 0;
    bool reading = true;
    while (reading)
    {
        file.arrived = std::min(file.bytes.size(), file.arrived + slice);
        file.complete = file.arrived == file.bytes.size();
        if (decoder == nullptr)
        {
            int result = kAudioOK;
            decoder = OpenVorbisStreamDecoder(&file, info, &result);
            FUZZ_CHECK((decoder != nullptr) == (result == kAudioOK));
            if (decoder == nullptr && (result != kAudioErrNotReady || file.complete))
                break;
            if (decoder == nullptr)
                continue;
            FUZZ_CHECK(decoder->channels >= 1 && decoder->channels <= kMaxSoundChannels && decoder->frequency > 0);
            block.resize(std::size_t(kBlockFrames) * std::size_t(decoder->channels));
        }
        reading = ReadAvailable(*decoder, block, frames);
        // A complete file never waits: it plays to its end or fails.
        FUZZ_CHECK(!(file.complete && reading));
        // The start stays reachable: a looping sound reads the file again.
        if (!reading && frames < kMostFrames && decoder->SeekFrame(0))
            ReadAvailable(*decoder, block, frames);
    }
    decoder.reset();
    FUZZ_CHECK(file.opens == file.closes);
    return 0;
}
