// Plays looping streamed Ogg Vorbis voices through the audio kit on its silent output (a
// device rendered into nothing in real time) for a number of seconds, updating the kit
// 60 times a second as the player's frame does, then ends. Run with 0 voices it measures
// the idle process, so that a caller can take the processor time the voices add (the
// Godot comparison script Tools/bench/audio-vs-godot.sh does). With --write-ogg it only
// writes the Ogg file the voices play, for the other side of such a comparison.
//
// Usage: StreamedVoicesRun --voices N --seconds S
//        StreamedVoicesRun --write-ogg PATH

#include "Runtime/Audio/openal/OpenALKit.h"
#include "Tools/TestSounds/TestSoundWriter.h"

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
} // namespace

int main(int argc, char** argv)
{
    int voices = -1;
    double seconds = 0.0;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp(argv[i], "--voices") == 0)
            voices = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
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
        std::fprintf(stderr, "usage: %s --voices N (0 to 255) --seconds S | --write-ogg PATH\n", argv[0]);
        return 2;
    }

    RegisterOpenALAudioKit();

    AudioSetDebugLevel(0);
    AudioSystemOptions options;
    int result = kAudioOK;
    std::unique_ptr<AudioSystem> system(CreateAudioSystem(options, &result));
    if (system == nullptr)
        return Fail("the kit did not start", result);
    if ((result = system->SetOutputNoSound()) != kAudioOK || (result = system->Init(std::max(voices, 1))) != kAudioOK ||
        (result = system->SetStreamBufferSize(64000, kAudioTimeUnitRawBytes)) != kAudioOK)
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
    const auto end = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(seconds));
    auto tick = start;
    while (tick < end)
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
