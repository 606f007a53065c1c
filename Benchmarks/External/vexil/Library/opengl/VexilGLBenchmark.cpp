// A texture environment applied again unchanged on the OpenGL device (Mesa's software
// rasterizer without a display), against the two device calls it then makes: selecting
// the unit and storing the scale-and-offset vector. Prints the figure; with --record also
// writes it to VexilGLBenchmark.csv beside this file.

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "Benchmarks/Runtime/GfxDevice/opengl/GLBenchmarkDevice.h"
#include "External/vexil/Library/TexEnv.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderSystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kWindowSize = 16;
constexpr int kTextureID = 9001;
constexpr int kUnit = 1;
constexpr int kParamKey = 7;

std::unique_ptr<TexEnv> gEnvironment;

bool Start()
{
    if (glbench::CreateWindowedDevice("benchmark", kWindowSize, kWindowSize, false) == nullptr)
        return false;
    InitializeShaderSystem();
    const std::vector<std::uint8_t> pixels(2 * 2 * 4, 255);
    GetGfxDevice().UploadTexture2D(kTextureID, 2, pixels.data(), 2, 2, kTexFormatRGBA32, 1, true, 0);
    gEnvironment = std::make_unique<TexEnv>();
    gEnvironment->SetTexture(0, kTextureID, 2);
    gEnvironment->SetScale(2.0f, 4.0f);
    gEnvironment->ApplyTexture(kUnit, kParamKey);
    return true;
}

void BM_ApplyTextureUnchanged(benchmark::State& state)
{
    for (auto _ : state)
        gEnvironment->ApplyTexture(kUnit, kParamKey);
}
BENCHMARK(BM_ApplyTextureUnchanged)->Repetitions(5);

void BM_UnitSelectionAndVectorStore(benchmark::State& state)
{
    GfxDevice& device = GetGfxDevice();
    const float scaleOffset[4] = {2.0f, 4.0f, 0.0f, 0.0f};
    for (auto _ : state)
    {
        device.SelectTextureUnit(kUnit);
        device.SetBuiltinVectorParam(kParamKey, scaleOffset);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UnitSelectionAndVectorStore)->Repetitions(5);
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, BENCHMARK_FIGURES_DIR "/VexilGLBenchmark.csv");
    // No display needed, and pixels that do not depend on the machine's graphics card.
    glbench::SetSoftwareRendererEnvironment();
    if (!Start())
    {
        std::fprintf(stderr, "no OpenGL device\n");
        return 1;
    }
    InitializeInterleavedBenchmarks(argc, argv);
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Processor times: on a loaded machine the wall time also counts others' turns.
    const double apply = reporter.ProcessorMilliseconds("BM_ApplyTextureUnchanged");
    const double calls = reporter.ProcessorMilliseconds("BM_UnitSelectionAndVectorStore");
    if (apply <= 0.0 || calls <= 0.0)
        return 0; // a filtered run reports nothing

    const double ratio = apply / calls;
    std::fprintf(figureFile.File(), "figure,value,goal,met\n");
    std::fprintf(figureFile.File(), "unchanged ApplyTexture / its two device calls (OpenGL),%.3f,<= 1.3,%s\n", ratio,
                 ratio <= 1.3 ? "yes" : "no");
    return figureFile.Finish() ? 0 : 1;
}
