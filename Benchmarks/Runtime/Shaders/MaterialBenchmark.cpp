// Materials on the null device: Material::SetPass with nothing changed since the last
// call against the pass's own ApplyPass and against the device calls that pass makes with
// its values resolved beforehand; a property block of twelve floats applied to a material
// against twelve direct PropertySheet::SetFloat calls; and shaders made from text and
// parsed again by ReloadAllShaders, in shaders per second. Prints the figures; with
// --record also writes them to MaterialBenchmark.csv beside this file.

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "Benchmarks/BenchmarkSupport/PassStateDeviceCalls.h"
#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/pass.h"
#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/ObjectModelSetup.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/TestSupport/NullGfxDeviceStart.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int kBlockFloats = 12;
constexpr int kLoadedShaders = 200;

Material* gMaterial = nullptr;
Shader* gShader = nullptr;
MaterialPropertyBlock gBlock;
int gFloatIDs[kBlockFloats];

// A lit, blended, alpha-tested pass whose values come from the material.
constexpr const char* kShaderText = R"(Shader "Bench/Material" {
    Properties { _Color ("Color", Color) = (1, 0.5, 0.25, 1) _Cutoff ("Cutoff", Float) = 0.5 }
    SubShader { Pass {
        Lighting On Blend SrcAlpha OneMinusSrcAlpha AlphaTest Greater [_Cutoff] Color [_Color]
    } } })";

// A lit, textured two-pass shader of the kind games carry, under a name of its own.
std::string LoadedShaderText(int index)
{
    return "Shader \"Bench/Loaded" + std::to_string(index) + R"text(" {
    Properties {
        _Color ("Main Color", Color) = (1, 1, 1, 1)
        _Shininess ("Shininess", Range (0.01, 1)) = 0.7
        _MainTex ("Base (RGB)", 2D) = "white" {}
    }
    SubShader {
        Tags { "Queue" = "Geometry" "RenderType" = "Opaque" }
        Pass {
            Name "BASE"
            Lighting On
            Material { Diffuse [_Color] Ambient [_Color] Shininess [_Shininess] Specular (1, 1, 1, 1) }
            SetTexture [_MainTex] { constantColor [_Color] combine texture * primary DOUBLE, texture * constant }
        }
        Pass {
            Blend One One ZWrite Off Fog { Color (0, 0, 0, 0) }
            SetTexture [_MainTex] { combine texture * previous }
        }
    }
    Fallback Off })text";
}

std::vector<std::string> gLoadedShaderTexts;

// Taken at each benchmark's start: reloading the shaders replaces the parsed passes.
Pass& BenchmarkPass()
{
    return *gShader->GetParsedShader()->GetSubShaders().front()->GetPasses().front();
}

Shader* MakeShader(const std::string& text)
{
    auto* shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    shader->SetScriptText(text);
    return shader;
}

bool Start()
{
    RegisterAllClasses();
    InitializeAllClasses();
    if (!StartNullGfxDevice())
        return false;
    gShader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    if (gShader == nullptr || !gShader->SetScriptText(kShaderText))
    {
        std::fprintf(stderr, "the benchmark shader does not parse\n");
        return false;
    }
    gMaterial = Material::CreateWithShader(gShader, 0);
    for (int i = 0; i < kBlockFloats; ++i)
    {
        gFloatIDs[i] = FastPropertyName(("_BlockFloat" + std::to_string(i)).c_str()).GetIndex();
        gBlock.AddFloat(gFloatIDs[i], static_cast<float>(i));
    }
    gBlock.Apply(*gMaterial);
    for (int i = 0; i < kLoadedShaders; ++i)
        gLoadedShaderTexts.push_back(LoadedShaderText(i));
    return true;
}

void BM_MaterialSetPass(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(gMaterial->SetPass(0));
}
BENCHMARK(BM_MaterialSetPass)->Repetitions(5);

// The pass alone, with the material's sheet already active.
void BM_PassApplyPass(benchmark::State& state)
{
    gMaterial->SetPass(0);
    Pass& pass = BenchmarkPass();
    for (auto _ : state)
        benchmark::DoNotOptimize(pass.ApplyPass());
}
BENCHMARK(BM_PassApplyPass)->Repetitions(5);

// The calls ApplyPass makes for the pass, with its values resolved once beforehand.
void BM_DeviceCallsResolved(benchmark::State& state)
{
    gMaterial->SetPass(0);
    RunResolvedPassDeviceCalls(state, GetGfxDevice(), BenchmarkPass());
}
BENCHMARK(BM_DeviceCallsResolved)->Repetitions(5);

void BM_BlockApply(benchmark::State& state)
{
    for (auto _ : state)
    {
        gBlock.Apply(*gMaterial);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlockApply)->Repetitions(5);

void BM_TwelveSetFloat(benchmark::State& state)
{
    PropertySheet& sheet = gMaterial->GetProperties();
    for (auto _ : state)
    {
        for (int i = 0; i < kBlockFloats; ++i)
            sheet.SetFloat(gFloatIDs[i], static_cast<float>(i));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TwelveSetFloat)->Repetitions(5);

// Shaders made from their text and parsed; destroying them is not timed.
void BM_LoadShaders(benchmark::State& state)
{
    std::vector<Shader*> shaders;
    shaders.reserve(kLoadedShaders);
    for (auto _ : state)
    {
        for (const std::string& text : gLoadedShaderTexts)
            shaders.push_back(MakeShader(text));
        state.PauseTiming();
        for (Shader* shader : shaders)
            DestroySingleObject(shader);
        shaders.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadShaders)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// Every shader parsed again: the loaded ones and the benchmark's own.
void BM_ReloadAllShaders(benchmark::State& state)
{
    std::vector<Shader*> shaders;
    for (const std::string& text : gLoadedShaderTexts)
        shaders.push_back(MakeShader(text));
    for (auto _ : state)
        Shader::ReloadAllShaders();
    for (Shader* shader : shaders)
        DestroySingleObject(shader);
}
BENCHMARK(BM_ReloadAllShaders)->Unit(benchmark::kMicrosecond)->Repetitions(5);

int LiveShaderCount()
{
    std::vector<Object*> shaders;
    Object::FindAllDerivedObjectPointers(Shader::kClassID, &shaders);
    return static_cast<int>(shaders.size());
}

struct Figure
{
    std::string name;
    double value;
    std::string goal;
    bool met;
};
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, BENCHMARK_FIGURES_DIR "/MaterialBenchmark.csv");
    if (!Start())
        return 1;
    InitializeInterleavedBenchmarks(argc, argv);
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const char* required[] = {"BM_MaterialSetPass", "BM_PassApplyPass", "BM_DeviceCallsResolved", "BM_BlockApply",
                              "BM_TwelveSetFloat",  "BM_LoadShaders",   "BM_ReloadAllShaders"};
    for (const char* name : required)
        if (reporter.Milliseconds(name) <= 0.0)
            return 0; // a filtered run reports nothing

    // Processor times: every benchmark runs on one thread, and on a loaded machine the
    // wall time also counts the time others had the core.
    const double setPass = reporter.ProcessorMilliseconds("BM_MaterialSetPass");
    const double applyPass = setPass / reporter.ProcessorMilliseconds("BM_PassApplyPass");
    const double deviceCalls = setPass / reporter.ProcessorMilliseconds("BM_DeviceCallsResolved");
    const double block =
        reporter.ProcessorMilliseconds("BM_BlockApply") / reporter.ProcessorMilliseconds("BM_TwelveSetFloat");
    // Microseconds per iteration; the reload parses the loaded shaders and those alive
    // beside them.
    const double loadedPerSecond = kLoadedShaders / (reporter.ProcessorMilliseconds("BM_LoadShaders") * 1e-6);
    const double reloadedPerSecond =
        (kLoadedShaders + LiveShaderCount()) / (reporter.ProcessorMilliseconds("BM_ReloadAllShaders") * 1e-6);
    const std::vector<Figure> figures = {
        {"Material::SetPass / Pass::ApplyPass (unchanged state; null device)", applyPass, "<= 1.15", applyPass <= 1.15},
        {"Material::SetPass / its device calls resolved (null device)", deviceCalls, "<= 2", deviceCalls <= 2.0},
        {"12-float block Apply / twelve PropertySheet::SetFloat", block, "<= 1.2", block <= 1.2},
        {"200 shaders made from text and parsed, shaders per second", loadedPerSecond, "reported", true},
        {"ReloadAllShaders, shaders per second", reloadedPerSecond, "reported", true},
    };
    std::fprintf(figureFile.File(), "figure,value,goal,met\n");
    for (const Figure& f : figures)
        std::fprintf(figureFile.File(), "%s,%.3f,%s,%s\n", f.name.c_str(), f.value, f.goal.c_str(),
                     f.met ? "yes" : "no");
    return figureFile.Finish() ? 0 : 1;
}
