// The playback scene of the Godot comparison (Tools/bench/animation-vs-godot.sh): builds
// the characters, runs warm-up frames, then times a number of frames of the time and
// animation managers' updates back to back and prints the wall time per frame as
// "frame_us <microseconds>". Run with 0 characters it measures the empty frame.
//
// Usage: AnimationPlaybackRun --characters N [--frames F] [--warmup W]

#include "Benchmarks/Runtime/Animation/AnimationPlaybackScene.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    int characters = -1;
    int frames = 300;
    int warmup = 30;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp(argv[i], "--characters") == 0)
            characters = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--frames") == 0)
            frames = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--warmup") == 0)
            warmup = std::atoi(argv[i + 1]);
    }
    if (characters < 0 || frames <= 0 || warmup < 0)
    {
        std::fprintf(stderr, "usage: AnimationPlaybackRun --characters N [--frames F] [--warmup W]\n");
        return 2;
    }
    playback_scene::Scene scene = playback_scene::MakeScene(characters);
    TimeManager* time = GetTimeManager();
    auto frame = [&] {
        time->Update();
        scene.manager->Update();
    };
    for (int i = 0; i < warmup; ++i)
        frame();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        frame();
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("frame_us %.3f\n", elapsed.count() / frames);
    return 0;
}
