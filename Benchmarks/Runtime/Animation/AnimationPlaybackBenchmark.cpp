// 1000 characters of 20 bones, each bone with a position and a rotation curve of 60 keys
// in two clips, every character cross-fading between the two: one manager update per
// frame against a plain loop that evaluates the same curves of both clips and blends them
// into an array. Prints animated transforms per second and the ratio of the two times
// (goal: the manager at most twice the plain loop). With --record the figures go to
// AnimationPlaybackBenchmark.csv beside this file.

#include "Benchmarks/Runtime/Animation/AnimationPlaybackScene.h"
#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using namespace playback_scene;
constexpr int kCharacters = 1000;

Scene& TheScene()
{
    static Scene scene = MakeScene(kCharacters);
    return scene;
}

void ManagerUpdate(benchmark::State& state)
{
    Scene& scene = TheScene();
    TimeManager* time = GetTimeManager();
    for (auto _ : state)
    {
        time->Update();
        scene.manager->Update();
    }
    state.counters["transforms_per_second"] =
        benchmark::Counter(double(kCharacters) * kBones, benchmark::Counter::kIsIterationInvariantRate);
}

// The same curves of both clips evaluated for every character and blended into arrays.
void PlainLoop(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::vector<Vector3f> positions(static_cast<std::size_t>(kCharacters) * kBones);
    std::vector<Quaternionf> rotations(positions.size());
    float t = 0.0f;
    for (auto _ : state)
    {
        t = std::fmod(t + 1.0f / 60.0f, kLength);
        const float w = 0.5f;
        std::size_t out = 0;
        for (int c = 0; c < kCharacters; ++c)
            for (int b = 0; b < kBones; ++b, ++out)
            {
                const std::size_t i = static_cast<std::size_t>(b);
                positions[out] = scene.walk->GetPositionCurves()[i].curve.Evaluate(t) * w +
                                 scene.run->GetPositionCurves()[i].curve.Evaluate(t) * (1.0f - w);
                Quaternionf a = scene.walk->GetRotationCurves()[i].curve.Evaluate(t);
                Quaternionf r = scene.run->GetRotationCurves()[i].curve.Evaluate(t);
                Quaternionf sum = a * w;
                sum = sum + (Dot(sum, r) < 0.0f ? -(1.0f - w) : (1.0f - w)) * r;
                rotations[out] = NormalizeQuaternionSafe(sum);
            }
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(rotations.data());
        benchmark::ClobberMemory();
    }
    state.counters["transforms_per_second"] =
        benchmark::Counter(double(kCharacters) * kBones, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(ManagerUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLoop)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, std::string(BENCHMARK_FIGURES_DIR) + "/AnimationPlaybackBenchmark.csv");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TheScene();
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double manager = reporter.Milliseconds("ManagerUpdate");
    const double plain = reporter.Milliseconds("PlainLoop");
    if (manager <= 0.0 || plain <= 0.0)
        return 0;
    const double transforms = double(kCharacters) * kBones;
    std::printf("manager / plain loop time: %.3f (goal: at most 2)\n", manager / plain);
    std::printf("animated transforms per second: manager %.0f, plain loop %.0f\n", transforms / (manager / 1000.0),
                transforms / (plain / 1000.0));
    FILE* file = figureFile.File();
    std::fprintf(file, "benchmark,milliseconds_per_frame,transforms_per_second,ratio_to_plain_loop\n");
    std::fprintf(file, "ManagerUpdate,%.3f,%.0f,%.3f\n", manager, transforms / (manager / 1000.0), manager / plain);
    std::fprintf(file, "PlainLoop,%.3f,%.0f,1.000\n", plain, transforms / (plain / 1000.0));
    figureFile.Finish();
    return 0;
}
