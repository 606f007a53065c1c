// Linking fixed-function vertex shaders: the unlit one-unit shader, the sphere-mapped one
// and the largest key (eight units, three light kinds with specular, colour material),
// each from a fresh snippet list, beside a memcpy of the same output text and the
// stand-in's assembler on it (linking should cost no more than assembling). Links per
// second and nanoseconds per output byte. With --record it writes the figures to
// VertexShaderLinkerBenchmark.csv beside this file.
#include "PlatformDependent/Win/d3d9/StandInShaderAssembler.h"
#include "Runtime/GfxDevice/d3d/FixedFunctionKey.h"
#include "Runtime/GfxDevice/d3d/VertexShaderSnippets.h"

#include "Benchmarks/BenchmarkSupport/FigureFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
FixedFunctionKey UnlitKey()
{
    FixedFunctionKey key;
    key.SetVertexColor(true);
    key.SetUnitCount(1);
    return key;
}

FixedFunctionKey SphereMapKey()
{
    FixedFunctionKey key;
    key.SetUnitCount(1);
    key.SetTexCoordSource(0, kTexSourceSphereMap);
    key.SetMatrixKind(0, kTexMatrixTwoComponent);
    return key;
}

FixedFunctionKey LargestKey()
{
    FixedFunctionKey key;
    key.SetLighting(true, true);
    key.SetLightKinds(kLightKindSpot | kLightKindDirectional | kLightKindPoint);
    key.SetColorMaterial(5);
    key.SetVertexColor(true);
    key.SetUnitCount(8);
    for (int unit = 0; unit < 8; ++unit)
    {
        key.SetTexCoordSource(unit, unit % 7);
        key.SetMatrixKind(unit, 1 + unit % 3);
    }
    return key;
}

const FixedFunctionKey& KeyOf(int which)
{
    static const FixedFunctionKey keys[3] = {UnlitKey(), SphereMapKey(), LargestKey()};
    return keys[which];
}

const char* const kNames[3] = {"unlit", "sphere map", "largest key"};

void BM_Link(benchmark::State& state)
{
    const FixedFunctionKey& key = KeyOf(static_cast<int>(state.range(0)));
    std::string text;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(GenerateFixedFunctionVertexShaderText(key, text));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_MemcpyOutput(benchmark::State& state)
{
    std::string text;
    GenerateFixedFunctionVertexShaderText(KeyOf(static_cast<int>(state.range(0))), text);
    std::vector<char> destination(text.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), text.data(), text.size());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_AssembleOutput(benchmark::State& state)
{
    std::string text;
    GenerateFixedFunctionVertexShaderText(KeyOf(static_cast<int>(state.range(0))), text);
    for (auto _ : state)
    {
        ShaderAssembly assembly = AssembleShaderText(text.c_str(), text.size(), true);
        benchmark::DoNotOptimize(assembly.tokens.data());
        if (!assembly.succeeded)
            state.SkipWithError(assembly.messages.c_str());
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}

BENCHMARK(BM_Link)->DenseRange(0, 2)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AssembleOutput)->DenseRange(0, 2)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MemcpyOutput)->DenseRange(0, 2)->Repetitions(5)->ReportAggregatesOnly(true);

class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
            {
                seconds[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime() / 1e9;
                const auto bytes = run.counters.find("bytes");
                if (bytes != run.counters.end())
                    outputBytes[run.run_name.args] = bytes->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
    std::map<std::string, double> outputBytes;
};
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, VERTEX_SHADER_LINKER_BENCHMARK_FIGURES);
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int which = 0; which < 3; ++which)
    {
        const std::string arg = std::to_string(which);
        if (reporter.seconds.count("BM_Link/" + arg) == 0 || reporter.seconds.count("BM_MemcpyOutput/" + arg) == 0 ||
            reporter.seconds.count("BM_AssembleOutput/" + arg) == 0)
            return 0; // a filtered run leaves the saved figures alone
    }
    FILE* csv = figureFile.File();
    std::printf("\n%-14s %8s %14s %12s %14s %16s\n", "shader", "bytes", "links per s", "ns per byte", "x memcpy time",
                "x assemble time");
    std::fprintf(csv, "shader,output bytes,links per second,ns per output byte,link time over memcpy time,"
                      "link time over assemble time\n");
    for (int which = 0; which < 3; ++which)
    {
        const std::string arg = std::to_string(which);
        const double link = reporter.seconds["BM_Link/" + arg];
        const double copy = reporter.seconds["BM_MemcpyOutput/" + arg];
        const double assemble = reporter.seconds["BM_AssembleOutput/" + arg];
        const double bytes = reporter.outputBytes[arg];
        std::printf("%-14s %8.0f %14.0f %12.2f %14.1f %16.2f\n", kNames[which], bytes, 1.0 / link,
                    link * 1e9 / bytes, link / copy, link / assemble);
        std::fprintf(csv, "%s,%.0f,%.0f,%.2f,%.1f,%.2f\n", kNames[which], bytes, 1.0 / link, link * 1e9 / bytes,
                     link / copy, link / assemble);
    }
    figureFile.Finish();
    return 0;
}
