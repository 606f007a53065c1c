// Plays looping streamed Ogg Vorbis voices through the audio kit on its silent output (a
// device rendered into nothing in real time) for a number of seconds, updating the kit
// 60 times a second as the player's frame does, then ends. Run with 0 voices it measures
// the idle process, so that a caller can take the processor time the voices add (the
// Godot comparison script Tools/bench/audio-vs-godot.sh does). With --write-ogg it only
// writes the Ogg file the voices play, for the other side of such a comparison.
//
// With --libvorbis it measures the floor of that work instead: vorbisfile alone
// (ov_open_callbacks and ov_read into 16-bit samples, as the kit's buffers hold them)
// decodes the same Ogg file for as many voices and as many samples as the voices play in
// that time, a stream buffer's worth per voice at a time, looping at the end, with no audio
// output at all: in real time, each voice's samples as they fall due at 60 ticks a second,
// so that it runs as long as the voices and meets the same load. Its run with 0 voices is
// its idle process.
//
// With --at-once either side does the same work as fast as it can, with no waiting: the
// floor decodes every voice's samples in turn; the kit renders the seconds of audio on a
// loopback output at the silent output's rate, updated 60 times per second of audio, with
// no thread. The same work on every run, for counts of instructions under a profiler.
//
// Usage: StreamedVoicesRun [--libvorbis] [--at-once] --voices N --seconds S
//        StreamedVoicesRun --write-ogg PATH

#include "Runtime/Audio/openal/OpenALKit.h"
#include "Tools/TestSounds/TestSoundWriter.h"
#include "Benchmarks/Runtime/Audio/openal/MemoryOgg.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Three seconds of a stereo chord at 44.1 kHz: long enough that every stream refills and
// loops several times within a run.
std::vector<std::uint8_t> VoiceOgg()
{
    TestTone tone;
    tone.frequency = 44100;
    tone.sineHz = {440.0f, 660.0f};
    tone.seconds = 3.0f;
    return WriteTestToneOgg({tone});
}

int Fail(const char* what, int result)
{
    std::fprintf(stderr, "%s: %s\n", what, AudioErrorText(result));
    return 1;
}

// The size the kit is given for a stream's buffers, in bytes of 16-bit samples.
constexpr unsigned kStreamBufferBytes = 64000;
// The rate the silent output mixes at (that of the voices' file).
constexpr int kSilentOutputFrequency = 44100;

// The floor: vorbisfile decoding every voice's samples for the given time, with nothing
// around it: in real time, each voice's due samples a stream buffer at a time at 60 ticks
// a second, or at once as fast as it can. Prints the frames decoded per voice.
int DecodeWithLibvorbis(int voices, double seconds, bool atOnce)
{
    const std::vector<std::uint8_t> ogg = VoiceOgg();
    std::vector<MemoryOgg> files(static_cast<std::size_t>(voices));
    std::vector<OggVorbis_File> decoders(static_cast<std::size_t>(voices));
    const ov_callbacks callbacks = MemoryOggCallbacks();
    for (std::size_t i = 0; i < decoders.size(); ++i)
    {
        files[i].bytes = &ogg;
        if (ov_open_callbacks(&files[i], &decoders[i], nullptr, 0, callbacks) != 0)
        {
            std::fprintf(stderr, "vorbisfile did not open the Ogg file\n");
            return 1;
        }
    }
    long rate = 44100;
    int channels = 2;
    if (!decoders.empty())
    {
        rate = ov_info(&decoders[0], -1)->rate;
        channels = ov_info(&decoders[0], -1)->channels;
    }
    const long frameBytes = 2L * channels;
    const long blockBytes = std::max(1024L * frameBytes, long(kStreamBufferBytes / 4) / frameBytes * frameBytes);
    const std::int64_t total = static_cast<std::int64_t>(seconds * double(rate)) * frameBytes;
    std::vector<char> block(static_cast<std::size_t>(blockBytes));
    std::vector<std::int64_t> done(decoders.size(), 0);
    // Decodes the next block of voice i (looping at the file's end); false on a failure.
    const auto decodeBlock = [&](std::size_t i) {
        long filled = 0;
        const long want = long(std::min<std::int64_t>(blockBytes, total - done[i]));
        while (filled < want)
        {
            int link = 0;
            const long got = ov_read(&decoders[i], block.data() + filled, int(want - filled), 0, 2, 1, &link);
            if (got == 0 && ov_pcm_seek(&decoders[i], 0) == 0)
                continue;
            if (got <= 0)
            {
                std::fprintf(stderr, "vorbisfile failed to decode\n");
                return false;
            }
            filled += got;
        }
        done[i] += filled;
        return true;
    };
    const auto start = std::chrono::steady_clock::now();
    for (bool more = true; more;)
    {
        std::int64_t due = total;
        if (!atOnce)
        {
            const auto tick = start + std::chrono::microseconds(16667) *
                                          (1 + (std::chrono::steady_clock::now() - start) /
                                                   std::chrono::microseconds(16667));
            std::this_thread::sleep_until(tick);
            const double elapsed = std::chrono::duration<double>(tick - start).count();
            due = std::min(total, static_cast<std::int64_t>(elapsed * double(rate)) * frameBytes);
            more = elapsed < seconds;
        }
        else
            more = false;
        for (std::size_t i = 0; i < decoders.size(); ++i)
            while (done[i] < due)
                if (!decodeBlock(i))
                    return 1;
    }
    for (OggVorbis_File& decoder : decoders)
        ov_clear(&decoder);
    std::printf("voices %d\nframes_per_voice %lld\n", voices,
                static_cast<long long>(done.empty() ? 0 : done[0] / frameBytes));
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    int voices = -1;
    double seconds = 0.0;
    bool libvorbis = false;
    bool atOnce = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--libvorbis") == 0)
            libvorbis = true;
        else if (std::strcmp(argv[i], "--at-once") == 0)
            atOnce = true;
        else if (i + 1 == argc)
            break;
        else if (std::strcmp(argv[i], "--voices") == 0)
            voices = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--write-ogg") == 0)
        {
            const std::vector<std::uint8_t> ogg = VoiceOgg();
            FILE* file = std::fopen(argv[i + 1], "wb");
            const bool written = file != nullptr && std::fwrite(ogg.data(), 1, ogg.size(), file) == ogg.size();
            if (file != nullptr)
                std::fclose(file);
            return written ? 0 : 1;
        }
    }
    if (voices < 0 || voices > 255 || !(seconds > 0.0))
    {
        std::fprintf(stderr,
                     "usage: %s [--libvorbis] [--at-once] --voices N (0 to 255) --seconds S | --write-ogg PATH\n",
                     argv[0]);
        return 2;
    }
    if (libvorbis)
        return DecodeWithLibvorbis(voices, seconds, atOnce);

    RegisterOpenALAudioKit();

    AudioSetDebugLevel(0);
    AudioSystemOptions options;
    options.output = atOnce ? AudioOutputKind::kLoopback : AudioOutputKind::kDefaultDevice;
    options.loopbackFrequency = kSilentOutputFrequency;
    int result = kAudioOK;
    std::unique_ptr<AudioSystem> system(CreateAudioSystem(options, &result));
    if (system == nullptr)
        return Fail("the kit did not start", result);
    if ((!atOnce && (result = system->SetOutputNoSound()) != kAudioOK) ||
        (result = system->Init(std::max(voices, 1))) != kAudioOK ||
        (result = system->SetStreamBufferSize(kStreamBufferBytes, kAudioTimeUnitRawBytes)) != kAudioOK)
        return Fail("the silent output did not start", result);

    const std::vector<std::uint8_t> ogg = VoiceOgg();
    AudioCreateSoundInfo info;
    info.length = static_cast<unsigned>(ogg.size());
    const unsigned mode = kAudioModeOpenMemory | kAudioModeCreateStream | kAudioModeLoopNormal | kAudioMode2D |
                          kAudioModeSoftware;
    // A stream plays on one voice at a time: one sound per voice, as the clips make them.
    std::vector<AudioSound*> sounds(static_cast<std::size_t>(voices), nullptr);
    for (AudioSound*& sound : sounds)
    {
        AudioChannel channel;
        if ((result = system->CreateSound(ogg.data(), mode, info, &sound)) != kAudioOK ||
            (result = system->PlaySound(kAudioChannelFree, sound, false, &channel)) != kAudioOK)
            return Fail("a voice did not start", result);
    }

    const auto start = std::chrono::steady_clock::now();
    if (atOnce)
    {
        // 1024 frames a block, as the silent output renders, and an update every 735 frames.
        constexpr int kBlock = 1024;
        constexpr int kFramesPerUpdate = kSilentOutputFrequency / 60;
        std::vector<float> scratch(2 * kBlock);
        const auto total = static_cast<std::int64_t>(seconds * kSilentOutputFrequency);
        std::int64_t nextUpdate = kFramesPerUpdate;
        for (std::int64_t done = 0; done < total; done += kBlock)
        {
            if (!system->RenderLoopback(scratch.data(), kBlock))
                return Fail("the loopback output did not render", kAudioErrOutputInit);
            for (; nextUpdate <= done + kBlock; nextUpdate += kFramesPerUpdate)
                system->Update();
        }
    }
    const auto end = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(seconds));
    auto tick = start;
    while (!atOnce && tick < end)
    {
        tick += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(tick);
        system->Update();
    }
    for (AudioSound* sound : sounds)
        system->ReleaseSound(sound);
    system.reset();
    std::printf("voices %d\nseconds %.3f\n", voices,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}
