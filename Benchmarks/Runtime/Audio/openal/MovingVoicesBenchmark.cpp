// 100 looping 3D voices moving around the listener, their positions, velocities and
// distance gains updated every 1/60 s, rendered on a loopback device (float stereo, 48
// kHz): through the audio kit, and through OpenAL Soft driven directly with the same calls
// a hand-written mixer would make. Measures processor time per second of audio; with
// --record it writes the times, the ratio and the real-time factor to
// MovingVoicesBenchmark.csv beside this file.

#include "Runtime/Audio/openal/OpenALKit.h"
#include "Tools/TestSounds/TestSoundWriter.h"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// The two benchmark functions play the same tone on the same paths, so the difference between
// their times is what the kit adds. Tone, PositionOf and VelocityOf feed both; KitVoices leaves
// the distance gain to a rolloff callback, while DirectVoices computes it and sets it per source.
// Each tick moves every voice and then renders one block, and the block is pulled by the loop
// itself, so no sound device sets the pace. Afterwards main reads both times by benchmark name and
// turns them into the ratio and the real-time factor.
constexpr int kVoices = 100;
constexpr int kRate = 48000;
constexpr int kTicksPerSecond = 60;
// 48000 / 60 is exactly 800 frames. A rate that 60 does not divide would be truncated here, and an
// iteration would then render less than a full second.
constexpr int kFramesPerTick = kRate / kTicksPerSecond;

TestTone Tone()
{
    TestTone tone;
    tone.frequency = 44100;
    tone.sineHz = {440.0f};
    tone.seconds = 1.0f;
    return tone;
}

// Voice v at tick t: on a circle of its own radius about the listener.
Vector3f PositionOf(int voice, int tick)
{
    // Radii run from 2 to 11 and heights from 0 to 0.6, so no voice comes within distance 1, where
    // the gain would be clamped. Voice 13, for example, circles at radius 5 and height 0.6, and
    // turns 0.05 radians a tick.
    const float radius = 2.0f + static_cast<float>(voice % 10);
    const float angle = 0.05f * static_cast<float>(tick) + 0.37f * static_cast<float>(voice);
    return Vector3f(radius * std::cos(angle), 0.1f * static_cast<float>(voice % 7), radius * std::sin(angle));
}

Vector3f VelocityOf(int voice, int tick)
{
    // A forward difference over one tick, scaled by 60 to units per second. At radius 2 a voice
    // covers about 0.1 units a tick, which gives a speed of about 6; the height never changes, so
    // y is 0.
    const Vector3f now = PositionOf(voice, tick), next = PositionOf(voice, tick + 1);
    return Vector3f((next.x - now.x) * kTicksPerSecond, (next.y - now.y) * kTicksPerSecond,
                    (next.z - now.z) * kTicksPerSecond);
}

float Distance(const Vector3f& position)
{
    return std::sqrt(position.x * position.x + position.y * position.y + position.z * position.z);
}

// Gain is 1 up to distance 1 and falls as 1/distance beyond it: 0.25 at distance 4. DirectVoices
// repeats this formula for its source gains, so a change here must be made there too.
float InverseDistance(AudioChannel, float distance)
{
    return 1.0f / std::max(distance, 1.0f);
}

void KitVoices(benchmark::State& state)
{
    RegisterOpenALAudioKit();
    AudioSetDebugLevel(0);
    AudioSystemOptions options;
    options.output = AudioOutputKind::kLoopback;
    options.loopbackFrequency = kRate;
    int result = 0;
    std::unique_ptr<AudioSystem> system(CreateAudioSystem(options, &result));
    if (system == nullptr || system->Init(kVoices) != kAudioOK)
    {
        state.SkipWithError("the kit did not start");
        return;
    }
    // This callback belongs with kAudioModeCustomRolloff in the sound's mode below.
    system->Set3DRolloffCallback(&InverseDistance);
    const std::vector<std::uint8_t> wav = WriteTestToneWav(Tone());
    // The sound is opened from memory, so the length of the WAV image in bytes has to be passed
    // along with the pointer.
    AudioCreateSoundInfo info;
    info.length = static_cast<unsigned>(wav.size());
    AudioSound* sound = nullptr;
    system->CreateSound(wav.data(),
                        kAudioModeOpenMemory | kAudioModeSoftware | kAudioMode3D | kAudioModeLoopNormal |
                            kAudioModeCustomRolloff,
                        info, &sound);
    std::vector<AudioChannel> channels(kVoices);
    for (AudioChannel& channel : channels)
        if (system->PlaySound(kAudioChannelFree, sound, false, &channel) != kAudioOK)
        {
            state.SkipWithError("a voice did not start");
            return;
        }
    const Vector3f zero(0, 0, 0), forward(0, 0, 1), up(0, 1, 0);
    system->Set3DListenerAttributes(0, zero, zero, forward, up);
    // Two interleaved floats, left and right, for each of the 800 frames.
    std::vector<float> out(2 * kFramesPerTick);
    // The tick lives outside the benchmark loop, so the voices carry on along their circles from
    // one iteration to the next instead of jumping back.
    int tick = 0;
    for (auto _ : state)
    {
        // The counter steps through the 60 ticks of one second, so an iteration renders 60 * 800 =
        // 48000 frames.
        for (int second = 0; second < kTicksPerSecond; ++second, ++tick)
        {
            for (int v = 0; v < kVoices; ++v)
            {
                const Vector3f position = PositionOf(v, tick), velocity = VelocityOf(v, tick);
                system->ChannelSet3DAttributes(channels[v], &position, &velocity);
            }
            system->Update();
            system->RenderLoopback(out.data(), kFramesPerTick);
        }
        benchmark::DoNotOptimize(out.data());
    }
    system->ReleaseSound(sound);
}

void DirectVoices(benchmark::State& state)
{
    // The loopback functions are an extension of OpenAL Soft, so they are looked up at run time
    // and may be null; both pointers are checked before use.
    auto openLoopback =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = openLoopback != nullptr ? openLoopback(nullptr) : nullptr;
    // Pairs of key and value, ended by a zero. Stereo float at kRate matches the layout of the
    // output buffer that render fills, and a mono source is requested for each voice.
    const ALCint attributes[] = {ALC_HRTF_SOFT,      ALC_FALSE,      ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE,
                                 ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,  ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,      kRate,          ALC_MONO_SOURCES,        kVoices,
                                 0};
    ALCcontext* context = device != nullptr ? alcCreateContext(device, attributes) : nullptr;
    if (context == nullptr || render == nullptr)
    {
        state.SkipWithError("no loopback device");
        return;
    }
    alcMakeContextCurrent(context);
    // Turns off OpenAL's own distance attenuation. Otherwise it would be applied on top of the
    // gain set for each source in the loop.
    alDistanceModel(AL_NONE);
    const std::vector<std::int16_t> samples = TestToneSamples(Tone());
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    // The size is in bytes, two per 16-bit sample. The data is mono because OpenAL positions only
    // mono buffers in space.
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * 2), 44100);
    std::vector<ALuint> sources(kVoices);
    alGenSources(kVoices, sources.data());
    for (ALuint source : sources)
    {
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(source, AL_LOOPING, AL_TRUE);
        alSourcePlay(source);
    }
    alListener3f(AL_POSITION, 0, 0, 0);
    // The listener faces -z here but +z in KitVoices, so the loop negates z in positions and
    // velocities to keep each voice on the same side of the listener.
    const ALfloat orientation[] = {0, 0, -1, 0, 1, 0};
    alListenerfv(AL_ORIENTATION, orientation);
    std::vector<float> out(2 * kFramesPerTick);
    int tick = 0;
    for (auto _ : state)
    {
        for (int second = 0; second < kTicksPerSecond; ++second, ++tick)
        {
            for (int v = 0; v < kVoices; ++v)
            {
                const Vector3f position = PositionOf(v, tick), velocity = VelocityOf(v, tick);
                alSource3f(sources[v], AL_POSITION, position.x, position.y, -position.z);
                alSource3f(sources[v], AL_VELOCITY, velocity.x, velocity.y, -velocity.z);
                alSourcef(sources[v], AL_GAIN, 1.0f / std::max(Distance(position), 1.0f));
            }
            render(device, out.data(), kFramesPerTick);
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Sources go before the buffer, since OpenAL refuses to delete a buffer that is still attached
    // to a source. The context is likewise released as current before it is destroyed, and the
    // device is closed last.
    alDeleteSources(kVoices, sources.data());
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}

// One iteration is one second of audio; processor time, since the machine is shared.
BENCHMARK(DirectVoices)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);
// The function names registered here are the strings main passes to the reporter, so renaming one
// means changing both places.
BENCHMARK(KitVoices)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, std::string(BENCHMARK_FIGURES_DIR) + "/MovingVoicesBenchmark.csv");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double direct = reporter.ProcessorMilliseconds("DirectVoices");
    const double kit = reporter.ProcessorMilliseconds("KitVoices");
    // Both figures are divisors below, so without two positive times the program ends with no
    // ratio and no figures written.
    if (direct <= 0.0 || kit <= 0.0)
        return 0;
    // An iteration is 1000 ms of audio, so 1000 / kit is how many times faster than real time the
    // kit renders: 50 ms gives a factor of 20.
    std::printf("kit / direct processor time: %.3f (goal: at most 1.1); kit real-time factor: %.1f (goal: at least "
                "20)\n",
                kit / direct, 1000.0 / kit);
    {
        FILE* file = figureFile.File();
        std::fprintf(file, "benchmark,processor_milliseconds_per_second_of_audio,ratio_to_direct,real_time_factor\n");
        std::fprintf(file, "DirectVoices,%.3f,1.000,%.1f\n", direct, 1000.0 / direct);
        std::fprintf(file, "KitVoices,%.3f,%.3f,%.1f\n", kit, kit / direct, 1000.0 / kit);
        figureFile.Finish();
    }
    return 0;
}
