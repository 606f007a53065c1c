/*
 * Synthesises sine tones and packs them as raw PCM, WAV or Ogg Vorbis in memory. The PCM path runs
 * through TestToneSamples: the raw writer turns its samples into bytes, and the WAV writer puts a
 * header in front of those. The Ogg path skips the 16-bit step and feeds SineValue straight to the
 * encoder, one complete logical stream per tone. Both paths take their length from FrameCount, so
 * a tone has the same number of frames in each format.
 */
#include "Tools/TestSounds/TestSoundWriter.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace
{

// Writes the low byte first, as WAV needs, whatever the machine's own byte order: 0x1234 becomes
// 34 12.
void PutU16(std::vector<std::uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    PutU16(out, value & 0xffff);
    PutU16(out, value >> 16);
}

void PutTag(std::vector<std::uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// Counts frames, not samples: half a second at 44100 Hz is 22050 whether the tone has one channel
// or two. Rounding keeps a float product just below a whole number from losing a frame.
std::size_t FrameCount(const TestTone& tone)
{
    return static_cast<std::size_t>(std::lround(tone.seconds * static_cast<float>(tone.frequency)));
}

// The phase is computed from the absolute frame number, so blocks made separately join without a
// jump. It is worked out in double because frame numbers grow large. At 440 Hz and 44100 frames
// per second a cycle takes about 100.2 frames, so frame 25 is close to the peak.
float SineValue(const TestTone& tone, std::size_t frame, std::size_t channel)
{
    const double phase = 2.0 * std::numbers::pi * tone.sineHz[channel] * static_cast<double>(frame) / tone.frequency;
    return tone.amplitude * static_cast<float>(std::sin(phase));
}

// Without flush only pages that libogg considers full come out, and the rest waits in the stream;
// with flush everything waiting is written. A page points into the stream's own memory, so its
// bytes are copied before the next call.
void AppendPages(ogg_stream_state& stream, std::vector<std::uint8_t>& out, bool flush)
{
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream, &page) != 0 : ogg_stream_pageout(&stream, &page) != 0)
    {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    }
}

// Encodes one tone as a self-contained Ogg stream with its own headers and end mark, so links with
// different rates or channel counts can follow each other.
void AppendLink(const TestTone& tone, int serial, std::vector<std::uint8_t>& out)
{
    const int channels = static_cast<int>(tone.sineHz.size());
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, channels, tone.frequency, 0.6f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    // Vorbis audio must begin on a fresh page, so the headers are flushed before any sound goes
    // in.
    AppendPages(stream, out, true);

    const std::size_t frames = FrameCount(tone);
    const std::size_t chunk = 4096;
    // Blocks of samples, then a write of nothing, which marks the end of the stream.
    for (std::size_t start = 0;; start += chunk)
    {
        // A tone of 10000 frames goes in as 4096, 4096 and 1808 frames, then 0. The test on start
        // keeps the unsigned subtraction from wrapping once the tone is used up.
        const std::size_t count = start < frames ? std::min(chunk, frames - start) : 0;
        if (count > 0)
        {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
                for (std::size_t i = 0; i < count; ++i)
                    buffer[c][i] = SineValue(tone, start + i, c);
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            // No packet is taken here; the block goes through the bitrate manager, and the
            // finished packets are collected from it in the loop below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
            {
                ogg_stream_packetin(&stream, &packet);
                AppendPages(stream, out, false);
            }
        }
        if (count == 0)
            break;
    }
    AppendPages(stream, out, true);
    // The block goes before the dsp state it was made from, and the info last, because the dsp
    // state refers to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
}

} // namespace

// Channels alternate within a frame: in stereo, frame 3 lies at indexes 6 and 7. A full-scale peak
// at amplitude 1 becomes 32767, and one at 0.5 is rounded from 16383.5 to 16384.
std::vector<std::int16_t> TestToneSamples(const TestTone& tone)
{
    const std::size_t frames = FrameCount(tone);
    const std::size_t channels = tone.sineHz.size();
    std::vector<std::int16_t> samples(frames * channels);
    for (std::size_t frame = 0; frame < frames; ++frame)
        for (std::size_t c = 0; c < channels; ++c)
            samples[frame * channels + c] = static_cast<std::int16_t>(std::lround(SineValue(tone, frame, c) * 32767.0f));
    return samples;
}

std::vector<std::uint8_t> WriteTestToneRaw(const TestTone& tone)
{
    std::vector<std::uint8_t> out;
    // The cast to unsigned keeps the two's complement bits, so -2 is stored as FE FF.
    for (std::int16_t sample : TestToneSamples(tone))
        PutU16(out, static_cast<std::uint16_t>(sample));
    return out;
}

std::vector<std::uint8_t> WriteTestToneWav(const TestTone& tone)
{
    const std::vector<std::uint8_t> data = WriteTestToneRaw(tone);
    const unsigned channels = static_cast<unsigned>(tone.sineHz.size());
    std::vector<std::uint8_t> out;
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field: 4 bytes for "WAVE", 24 for the format
    // chunk and 8 for the data chunk's head make 36. One second of mono at 44100 Hz has 88200 data
    // bytes and gives 88236.
    PutU32(out, static_cast<std::uint32_t>(36 + data.size()));
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    // The format chunk has 16 bytes of fields, in fixed order: format 1 for PCM, channels, frame
    // rate, bytes per second, bytes per frame and bits per sample. For stereo at 44100 Hz that is
    // 176400 bytes per second and 4 per frame.
    PutU32(out, 16);
    PutU16(out, 1);
    PutU16(out, channels);
    PutU32(out, static_cast<std::uint32_t>(tone.frequency));
    PutU32(out, static_cast<std::uint32_t>(tone.frequency) * channels * 2);
    PutU16(out, channels * 2);
    PutU16(out, 16);
    PutTag(out, "data");
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Each link gets the next serial number, because chained streams in one file must be told apart by
// it. No links give an empty result.
std::vector<std::uint8_t> WriteTestToneOgg(const std::vector<TestTone>& links)
{
    std::vector<std::uint8_t> out;
    int serial = 1;
    for (const TestTone& tone : links)
        AppendLink(tone, serial++, out);
    return out;
}
