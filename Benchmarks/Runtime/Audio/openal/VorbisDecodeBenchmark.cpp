// Decoding a 10-second stereo Ogg Vorbis file into a sound in memory through the audio kit,
// against a plain ov_read loop over the same bytes. With --record it writes the times and
// the ratio to VorbisDecodeBenchmark.csv beside this file.

#include "Runtime/Audio/openal/OpenALKit.h"
#include "Tools/TestSounds/TestSoundWriter.h"
#include "Benchmarks/Runtime/Audio/openal/MemoryOgg.h"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
const std::vector<std::uint8_t>& OggFile()
{
    static const std::vector<std::uint8_t> bytes = [] {
        TestTone tone;
        tone.frequency = 44100;
        tone.sineHz = {440.0f, 660.0f};
        tone.seconds = 10.0f;
        return WriteTestToneOgg({tone});
    }();
    return bytes;
}

// The baseline: vorbisfile's own decoding loop into one growing block of 16-bit samples,
// as a program that decodes a whole file into memory would write it.
void OvReadLoop(benchmark::State& state)
{
    const std::vector<std::uint8_t>& bytes = OggFile();
    for (auto _ : state)
    {
        MemoryOgg file{&bytes};
        OggVorbis_File vorbis;
        if (ov_open_callbacks(&file, &vorbis, nullptr, 0, MemoryOggCallbacks()) != 0)
        {
            state.SkipWithError("ov_open_callbacks failed");
            break;
        }
        const vorbis_info* info = ov_info(&vorbis, -1);
        std::vector<char> pcm(static_cast<std::size_t>(ov_pcm_total(&vorbis, -1)) * 2u *
                              static_cast<std::size_t>(info->channels));
        std::size_t done = 0;
        int link = 0;
        for (long got = 1; got > 0 && done < pcm.size(); done += static_cast<std::size_t>(std::max(got, 0L)))
            got = ov_read(&vorbis, pcm.data() + done, static_cast<int>(std::min<std::size_t>(pcm.size() - done, 1 << 20)),
                          0, 2, 1, &link);
        benchmark::DoNotOptimize(pcm.data());
        ov_clear(&vorbis);
    }
}

AudioSystem& Kit()
{
    static AudioSystem* system = [] {
        RegisterOpenALAudioKit();
        AudioSetDebugLevel(0);
        AudioSystemOptions options;
        options.output = AudioOutputKind::kLoopback;
        int result = 0;
        AudioSystem* created = CreateAudioSystem(options, &result);
        if (created != nullptr && created->Init(8) != kAudioOK)
            created = nullptr;
        return created;
    }();
    return *system;
}

// The kit's decode of the same bytes into a sound that plays from memory.
void KitDecodeIntoSound(benchmark::State& state)
{
    const std::vector<std::uint8_t>& bytes = OggFile();
    AudioCreateSoundInfo info;
    info.length = static_cast<unsigned>(bytes.size());
    info.suggestedSoundType = kAudioSoundTypeOggVorbis;
    for (auto _ : state)
    {
        AudioSound* sound = nullptr;
        if (Kit().CreateSound(bytes.data(), kAudioModeOpenMemory | kAudioModeSoftware | kAudioMode2D, info, &sound) !=
            kAudioOK)
        {
            state.SkipWithError("CreateSound failed");
            break;
        }
        Kit().ReleaseSound(sound);
    }
}

BENCHMARK(OvReadLoop)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK(KitDecodeIntoSound)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, std::string(BENCHMARK_FIGURES_DIR) + "/VorbisDecodeBenchmark.csv");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    OggFile();
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Processor time: both decode on this thread, and the machine is shared.
    const double loop = reporter.ProcessorMilliseconds("OvReadLoop");
    const double kit = reporter.ProcessorMilliseconds("KitDecodeIntoSound");
    if (loop <= 0.0 || kit <= 0.0)
        return 0;
    std::printf("kit decode speed / ov_read loop: %.3f (goal: at least 0.95)\n", loop / kit);
    {
        FILE* file = figureFile.File();
        std::fprintf(file, "benchmark,processor_milliseconds_per_10s_stereo_file,speed_ratio_to_ov_read_loop\n");
        std::fprintf(file, "OvReadLoop,%.3f,1.000\n", loop);
        std::fprintf(file, "KitDecodeIntoSound,%.3f,%.3f\n", kit, loop / kit);
        figureFile.Finish();
    }
    return 0;
}
