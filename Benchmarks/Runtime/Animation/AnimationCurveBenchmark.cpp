// Curve evaluation as playback uses it: a looping 30-key curve sampled at 60 frames per
// second, so that consecutive times mostly stay inside one segment, against the same times
// evaluated without the segment cache and against times in random order. With --record it
// writes the ratios to AnimationCurveBenchmark.csv beside this file.

#include "Runtime/Animation/AnimationCurve.h"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int kKeys = 30;
constexpr int kSamples = 1000000;

AnimationCurve MakeLoopingCurve()
{
    AnimationCurve curve;
    std::mt19937 random(321);
    std::uniform_real_distribution<float> value(-5.0f, 5.0f);
    for (int i = 0; i < kKeys; ++i)
        curve.AddKey(Keyframe(static_cast<float>(i) * 0.25f, value(random), value(random), value(random)));
    curve.SetPreWrapMode(kWrapModeLoop);
    curve.SetPostWrapMode(kWrapModeLoop);
    return curve;
}

// Frame times of a clip that loops for about four and a half hours of play.
const std::vector<float>& FrameTimes()
{
    static const std::vector<float> times = [] {
        std::vector<float> result(kSamples);
        for (int i = 0; i < kSamples; ++i)
            result[static_cast<std::size_t>(i)] = static_cast<float>(i) / 60.0f;
        return result;
    }();
    return times;
}

const std::vector<float>& RandomTimes()
{
    static const std::vector<float> times = [] {
        std::vector<float> result = FrameTimes();
        std::shuffle(result.begin(), result.end(), std::mt19937(99));
        return result;
    }();
    return times;
}

// Evaluates a looping curve at every time of the list, once per iteration.
template <class Evaluate>
void EvaluateAtTimes(benchmark::State& state, const std::vector<float>& times, Evaluate evaluate)
{
    AnimationCurve curve = MakeLoopingCurve();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float t : times)
            sum += evaluate(curve, t);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void UncachedFrameTimes(benchmark::State& state)
{
    EvaluateAtTimes(state, FrameTimes(), [](AnimationCurve& curve, float t) { return curve.EvaluateUncached(t); });
}

void CachedFrameTimes(benchmark::State& state)
{
    EvaluateAtTimes(state, FrameTimes(), [](AnimationCurve& curve, float t) { return curve.Evaluate(t); });
}

void CachedRandomTimes(benchmark::State& state)
{
    EvaluateAtTimes(state, RandomTimes(), [](AnimationCurve& curve, float t) { return curve.Evaluate(t); });
}

BENCHMARK(UncachedFrameTimes)->Unit(benchmark::kMillisecond);
BENCHMARK(CachedFrameTimes)->Unit(benchmark::kMillisecond);
BENCHMARK(CachedRandomTimes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, std::string(BENCHMARK_FIGURES_DIR) + "/AnimationCurveBenchmark.csv");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FrameTimes();
    RandomTimes();
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double baseline = reporter.Milliseconds("UncachedFrameTimes");
    const double cached = reporter.Milliseconds("CachedFrameTimes");
    const double random = reporter.Milliseconds("CachedRandomTimes");
    if (baseline <= 0.0 || cached <= 0.0)
        return 0;
    std::printf("cached / uncached evaluation at frame times: %.3f (goal: below 1)\n", cached / baseline);

    {
        FILE* file = figureFile.File();
        std::fprintf(file, "benchmark,milliseconds_per_million_evaluations,ratio_to_uncached\n");
        std::fprintf(file, "UncachedFrameTimes,%.3f,1.000\n", baseline);
        std::fprintf(file, "CachedFrameTimes,%.3f,%.3f\n", cached, cached / baseline);
        if (random > 0.0)
            std::fprintf(file, "CachedRandomTimes,%.3f,%.3f\n", random, random / baseline);
        figureFile.Finish();
    }
    return 0;
}
