/*
 * Writes a growing float stereo wave file with a frame list beside it, and reads both back for the
 * tests. On the writing side, the environment decides whether a writer is opened and handed to the
 * audio manager as its loopback frame sink; each call of that sink then goes to Append. Open has
 * to succeed before Append does anything. On the reading side, ReadRecording joins the two readers
 * and checks the rate. Both sides count in sample frames, one float for each of the two channels.
 */
#include "Tests/PlatformDependent/WinPlayer/Player/WaveRecording.h"

#include "Runtime/Audio/AudioManager.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace
{
constexpr int kDefaultRate = 48000;
constexpr unsigned kFrameBytes = 2 * sizeof(float);
// RIFF header, a 16-byte "fmt " chunk, then the data chunk's header.
constexpr long kRiffSizeAt = 4;
constexpr long kDataSizeAt = 40;
// 12 bytes of RIFF header, 24 of "fmt " chunk with its own header, and 8 of data chunk header: 12
// + 24 + 8 = 44, where the samples begin.
constexpr unsigned kHeaderBytes = 44;

std::uint32_t LittleU32(const std::uint8_t* at)
{
    // The top byte is widened to unsigned before the shift, since a byte of 128 or more shifted by
    // 24 would not fit a signed int.
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

unsigned LittleU16(const std::uint8_t* at)
{
    return at[0] | (at[1] << 8);
}

void PutU32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutU16(std::uint8_t* at, unsigned value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

// Uses errno, so call it straight after the failing call, before another library call can change
// it.
std::string Reason(const std::string& path)
{
    return path + ": " + std::strerror(errno);
}
} // namespace

LoopbackWaveWriter::~LoopbackWaveWriter()
{
    // Either file can be null here, as Open may have failed part way or never been called.
    if (m_Wave != nullptr)
        std::fclose(m_Wave);
    if (m_Frames != nullptr)
        std::fclose(m_Frames);
}

bool LoopbackWaveWriter::Open(const std::string& wavePath, int rate, std::string& error)
{
    m_Wave = std::fopen(wavePath.c_str(), "wb");
    if (m_Wave == nullptr)
    {
        error = Reason(wavePath);
        return false;
    }
    const std::string framesPath = wavePath + ".frames";
    m_Frames = std::fopen(framesPath.c_str(), "w");
    if (m_Frames == nullptr)
    {
        error = Reason(framesPath);
        return false;
    }
    std::uint8_t header[kHeaderBytes] = {};
    std::memcpy(header, "RIFF", 4);
    // A RIFF size leaves out its own 8 bytes of tag and size, so an empty recording holds 36.
    PutU32(header + kRiffSizeAt, kHeaderBytes - 8);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutU32(header + 16, 16);
    // IEEE float, two channels, 32 bits a sample.
    PutU16(header + 20, 3);
    PutU16(header + 22, 2);
    PutU32(header + 24, static_cast<std::uint32_t>(rate));
    // Bytes a second: at 48000 Hz, 48000 * 8 = 384000.
    PutU32(header + 28, static_cast<std::uint32_t>(rate) * kFrameBytes);
    PutU16(header + 32, kFrameBytes);
    PutU16(header + 34, 32);
    std::memcpy(header + 36, "data", 4);
    // Flushing here makes a failed header write show up in Open, where it can still be reported.
    if (std::fwrite(header, 1, sizeof(header), m_Wave) != sizeof(header) || std::fflush(m_Wave) != 0)
    {
        error = Reason(wavePath);
        return false;
    }
    return true;
}

void LoopbackWaveWriter::Append(double gameTime, const float* samples, int frames)
{
    if (m_Wave == nullptr || m_Frames == nullptr)
        return;
    if (frames > 0)
    {
        // The last call left the position at byte 44, just after the data size; without this seek
        // the new samples would overwrite the first ones.
        std::fseek(m_Wave, 0, SEEK_END);
        std::fwrite(samples, kFrameBytes, static_cast<std::size_t>(frames), m_Wave);
        m_Recorded += static_cast<unsigned>(frames);
        std::uint8_t size[4];
        const auto dataBytes = static_cast<std::uint32_t>(m_Recorded * kFrameBytes);
        // For 480 frames recorded so far, the data size is 3840 and the RIFF size 3840 + 44 - 8 =
        // 3876.
        PutU32(size, dataBytes + kHeaderBytes - 8);
        std::fseek(m_Wave, kRiffSizeAt, SEEK_SET);
        std::fwrite(size, 1, 4, m_Wave);
        PutU32(size, dataBytes);
        std::fseek(m_Wave, kDataSizeAt, SEEK_SET);
        std::fwrite(size, 1, 4, m_Wave);
        std::fflush(m_Wave);
    }
    // Written even when the frame brought no samples, so the list then repeats the previous count.
    // The sound is flushed before its line.
    std::fprintf(m_Frames, "%.9f %llu\n", gameTime, m_Recorded);
    std::fflush(m_Frames);
}

bool StartSoundRecordingFromEnvironment(LoopbackWaveWriter& writer, std::string& error)
{
    const char* path = std::getenv(kSoundRecordingVariable);
    if (path == nullptr || *path == '\0')
        return true;
    const char* rateText = std::getenv(kSoundRecordingRateVariable);
    const int rate = rateText != nullptr ? std::atoi(rateText) : kDefaultRate;
    // Text that is not a number gives 0 from atoi and is refused here. The default rate is
    // positive, so rateText cannot be null inside this branch.
    if (rate <= 0)
    {
        error = std::string(kSoundRecordingRateVariable) + " is no rate: " + rateText;
        return false;
    }
    if (!writer.Open(path, rate, error))
        return false;
    AudioManager::KitStart start;
    start.options.output = AudioOutputKind::kLoopback;
    start.options.loopbackFrequency = rate;
    // The sink holds the writer by reference, so the writer must outlive every audio manager that
    // may still call it.
    start.loopbackFrameSink = [&writer](double gameTime, const float* samples, int frames) {
        writer.Append(gameTime, samples, frames);
    };
    AudioManager::SetKitStart(start);
    return true;
}

bool ReadFloatStereoWave(const std::string& path, StereoBlock& block, int& rate, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0)
    {
        error = "not a RIFF/WAVE file (" + std::to_string(file.size()) + " bytes)";
        return false;
    }
    bool isFloat = false;
    unsigned channels = 0, bits = 0;
    for (std::size_t at = 12; at + 8 <= file.size();)
    {
        const std::uint8_t* chunk = file.data() + at;
        std::size_t size = LittleU32(chunk + 4);
        // Offsets from here on count from the chunk's start, 8 bytes before its body: the tag is
        // at 8, the channels at 10, the rate at 12 and the bits at 22.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && at + 8 + size <= file.size())
        {
            unsigned tag = LittleU16(chunk + 8);
            channels = LittleU16(chunk + 10);
            rate = static_cast<int>(LittleU32(chunk + 12));
            bits = LittleU16(chunk + 22);
            // WAVE_FORMAT_EXTENSIBLE: the sub-format's first two bytes are the format tag.
            if (tag == 0xFFFE && size >= 26)
                tag = LittleU16(chunk + 32);
            isFloat = tag == 3;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            // isFloat stays false until a "fmt " chunk has been read, so a data chunk that comes
            // first is refused too.
            if (!isFloat || channels != 2 || bits != 32)
            {
                error = "expected float stereo, found " + std::to_string(channels) + " channels of " +
                        std::to_string(bits) + " bits, float: " + std::to_string(isFloat);
                return false;
            }
            if (size == 0 || at + 8 + size > file.size())
                size = file.size() - at - 8;
            // The division drops a last sample cut short: 4099 bytes give 1024 floats.
            block.samples.resize(size / 4);
            std::memcpy(block.samples.data(), chunk + 8, block.samples.size() * 4);
            return true;
        }
        // Chunks are padded to an even length that their size does not count: a body of 5 bytes
        // moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    error = "no data chunk";
    return false;
}

bool ReadRecordedFrames(const std::string& wavePath, std::vector<RecordedFrame>& frames, std::string& error)
{
    const std::string path = wavePath + ".frames";
    std::ifstream in(path);
    if (!in)
    {
        error = Reason(path);
        return false;
    }
    frames.clear();
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        RecordedFrame frame;
        // Equal times or counts are accepted, since a frame may add no sound; only a step
        // backwards is an error. Each earlier line added one entry, so the size plus one is this
        // line's number.
        if (!(fields >> frame.gameTime >> frame.end) ||
            (!frames.empty() && (frame.gameTime < frames.back().gameTime || frame.end < frames.back().end)))
        {
            error = path + ": line " + std::to_string(frames.size() + 1) + " is not a later frame: " + line;
            return false;
        }
        frames.push_back(frame);
    }
    if (frames.empty())
        error = path + ": no frames";
    return !frames.empty();
}

bool ReadRecording(const std::string& wavePath, int rate, StereoBlock& block, std::vector<RecordedFrame>& frames,
                   std::string& error)
{
    int recordedRate = 0;
    if (!ReadFloatStereoWave(wavePath, block, recordedRate, error) || !ReadRecordedFrames(wavePath, frames, error))
        return false;
    if (recordedRate != rate)
    {
        error = "recorded at " + std::to_string(recordedRate) + " Hz, not " + std::to_string(rate);
        return false;
    }
    return true;
}
