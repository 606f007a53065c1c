// The shader language on the null device: parses of the built-in texts, parsing and
// scanning a generated 100 KB shader, property lookups through the current shader
// against one std::map::find, and a pass state's Apply against the device calls it makes
// with the values already resolved. Prints the figures; with --record also writes them
// to VexilBenchmark.csv beside this file.

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "Benchmarks/BenchmarkSupport/PassStateDeviceCalls.h"
#include "External/vexil/Library/BuiltinShaderTexts.h"
#include "External/vexil/Library/PassState.h"
#include "External/vexil/Library/ShaderLexer.h"
#include "External/vexil/Library/ShaderParser.h"
#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Tests/TestSupport/NullGfxDeviceStart.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A lower bound, not the exact length: the text is finished at the first subshader boundary past
// 102400 bytes, so the throughput figures divide by gGenerated.size() instead of this constant.
constexpr std::size_t kGeneratedBytes = 100 * 1024;
// Properties in the active sheet and in the map it is measured against.
constexpr int kSheetSize = 16;

std::string gGenerated;
// Owns the shader that the lookups and gState read their properties from. SetCurrentShader is
// handed only the raw pointer, so this has to stay alive while benchmarks run.
std::unique_ptr<IntShader> gShader;
std::map<int, float> gMap;
int gActiveID = -1;
int gGlobalID = -1;
std::unique_ptr<PassState> gState;

// Properties, then subshaders of two passes each with the usual state commands, until the
// text reaches the size.
std::string GenerateShader(std::size_t bytes)
{
    std::string text = "Shader \"Generated\" {\n Properties {\n";
    // The passes below refer to _Color1, _Color2, _Tex0 and _Tex1, so this loop must declare at
    // least the first three pairs.
    for (int i = 0; i < 40; ++i)
        text += "  _Color" + std::to_string(i) + " (\"Colour " + std::to_string(i) + "\", Color) = (1, 0.5, 0.25, 1)\n" +
                "  _Tex" + std::to_string(i) + " (\"Texture\", 2D) = \"white\" { TexGen ObjectLinear }\n";
    text += " }\n";
    // The size is tested only between subshaders, so the text never stops inside a block. A
    // subshader adds a little under 1 KB, which makes about a hundred of them for 100 KB and lets
    // the LOD fall from 1000 to around 900, still positive.
    for (int lod = 0; text.size() < bytes; ++lod)
    {
        text += " SubShader {\n  LOD " + std::to_string(1000 - lod) + "\n  Tags { \"Queue\" = \"Transparent+1\" }\n";
        for (int pass = 0; pass < 2; ++pass)
            text += "  Pass {\n   Name \"P" + std::to_string(pass) +
                    "\"\n   ZWrite Off Cull Back Blend SrcAlpha OneMinusSrcAlpha\n"
                    "   AlphaTest Greater 0.5 ColorMask RGB\n"
                    "   Material { Diffuse [_Color1] Ambient (0.2, 0.2, 0.2, 1) Shininess 0.7 }\n"
                    "   Lighting On SeparateSpecular On\n"
                    "   // A comment the scanner skips.\n"
                    "   SetTexture [_Tex0] { ConstantColor [_Color2] combine texture * primary DOUBLE, texture }\n"
                    "   SetTexture [_Tex1] { combine previous lerp (texture) constant }\n  }\n";
        text += " }\n";
    }
    return text + "}\n";
}

bool Start()
{
    if (!StartNullGfxDevice())
        return false;
    InitializeShaderSystem();
    gGenerated = GenerateShader(kGeneratedBytes);
    // A trial parse before timing: a text the parser rejects would otherwise be timed up to its
    // first error and give a meaningless speed.
    if (ParseShader(gGenerated) == nullptr)
    {
        std::fprintf(stderr, "the generated shader does not parse\n");
        return false;
    }

    gShader = ParseShader("Shader \"Lookups\" { SubShader { Pass { } } }");
    PropertySheet& active = gShader->GetDefaultSheet();
    for (int i = 0; i < kSheetSize; ++i)
    {
        // The sheet and the map get the same 16 IDs and values, so both searches look for the same
        // key among the same floats.
        const int id = FastPropertyName(("_BenchFloat" + std::to_string(i)).c_str()).index;
        active.SetFloat(id, static_cast<float>(i));
        gMap[id] = static_cast<float>(i);
    }
    // Set in the loop above with i = 7, so the lookup and the map search both hit, with the value
    // 7.
    gActiveID = FastPropertyName("_BenchFloat7").index;
    // This name goes into global sheet 0 and not into the active sheet, so the active sheet cannot
    // answer a lookup of it.
    gGlobalID = FastPropertyName("_BenchGlobal").index;
    GetGlobalPropertySheet(0)->SetFloat(gGlobalID, 2.0f);

    // A lit, blended, alpha-tested state with values from properties.
    gState = std::make_unique<PassState>();
    gState->lighting = true;
    gState->blendSource = 5;
    gState->blendDestination = 10;
    gState->alphaCompare = 5;
    // Reads _BenchFloat7 instead of a constant, which gives Apply a property to resolve on each
    // call. The baseline resolves it once, before its loop.
    gState->alphaReference.SetPropertyName(gActiveID);
    gState->color.vectorProperty = FastPropertyName("_BenchColor").index;
    gState->diffuse.vectorProperty = gState->color.vectorProperty;
    active.SetVector(gState->color.vectorProperty, {1.0f, 0.5f, 0.25f, 1.0f});
    SetCurrentShader(gShader.get());
    return true;
}

// One iteration parses the whole set of texts, so the time per iteration is that of the set and
// main divides the number of texts by it.
void BM_ParseBuiltinTexts(benchmark::State& state)
{
    for (auto _ : state)
        for (const BuiltinShaderText& builtin : GetBuiltinShaderTexts())
            benchmark::DoNotOptimize(ParseShader(builtin.text));
    // Repetitions are interleaved at random, so a lookup or Apply benchmark may run next. Those
    // need gShader current, whatever the parses left behind.
    SetCurrentShader(gShader.get());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(GetBuiltinShaderTexts().size()));
}
// The reporter gives times in the unit chosen here and main converts from microseconds with 1e6,
// so a change of unit must be made in both places.
BENCHMARK(BM_ParseBuiltinTexts)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_ParseGenerated(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseShader(gGenerated));
    SetCurrentShader(gShader.get());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(gGenerated.size()));
}
BENCHMARK(BM_ParseGenerated)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_ScanGenerated(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A lexer is used up once it reaches the end token, so each iteration makes a new one over
        // the same text.
        ShaderLexer lexer(gGenerated);
        int tokens = 0;
        while (lexer.NextToken().kind != kTokenEnd)
            ++tokens;
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(gGenerated.size()));
}
BENCHMARK(BM_ScanGenerated)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The divisor of both lookup ratios. It keeps the default unit, nanoseconds, as the lookups do, so
// the units cancel.
void BM_MapFind(benchmark::State& state)
{
    int id = gActiveID;
    for (auto _ : state)
    {
        // Makes the compiler treat id as changed in every iteration; otherwise it could do the
        // search once and move it out of the loop.
        benchmark::DoNotOptimize(id);
        const auto found = gMap.find(id);
        benchmark::DoNotOptimize(found != gMap.end() ? found->second : 0.0f);
    }
}
BENCHMARK(BM_MapFind)->Repetitions(5);

void BM_LookupActiveSheet(benchmark::State& state)
{
    int id = gActiveID;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(id);
        benchmark::DoNotOptimize(GetCurrentShaderFloat(id));
    }
}
BENCHMARK(BM_LookupActiveSheet)->Repetitions(5);

void BM_LookupGlobalSheet0(benchmark::State& state)
{
    int id = gGlobalID;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(id);
        benchmark::DoNotOptimize(GetCurrentShaderFloat(id));
    }
}
BENCHMARK(BM_LookupGlobalSheet0)->Repetitions(5);

// Resolves the property values anew in each iteration, so its ratio to BM_DeviceCallsResolved
// shows what resolving and Apply's own work add to the device calls.
void BM_PassStateApply(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(gState->Apply());
}
BENCHMARK(BM_PassStateApply)->Repetitions(5);

// The calls Apply makes for the state, with its values resolved once beforehand.
void BM_DeviceCallsResolved(benchmark::State& state)
{
    RunResolvedPassStateDeviceCalls(state, GetGfxDevice(), *gState);
}
BENCHMARK(BM_DeviceCallsResolved)->Repetitions(5);

// One row of the CSV. The fields are written without quotes, so none may contain a comma; goal and
// met stay empty for a figure that has no target.
struct Figure
{
    std::string name;
    double value;
    std::string goal;
    std::string met;
};

std::string Met(bool met)
{
    return met ? "yes" : "no";
}
} // namespace

// The BENCHMARK lines only register functions before main begins; their bodies run in
// RunSpecifiedBenchmarks, so Start must have filled the globals by then.
int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, BENCHMARK_FIGURES_DIR "/VexilBenchmark.csv");
    if (!Start())
        return 1;
    InitializeInterleavedBenchmarks(argc, argv);
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Each benchmark the figures use has to be listed, since several of these times are divisors
    // below. If one is missing, main leaves before anything is written to the figures.
    const char* required[] = {"BM_ParseBuiltinTexts", "BM_ParseGenerated",    "BM_ScanGenerated",
                              "BM_MapFind",           "BM_LookupActiveSheet", "BM_LookupGlobalSheet0",
                              "BM_PassStateApply",    "BM_DeviceCallsResolved"};
    for (const char* name : required)
        if (reporter.Milliseconds(name) <= 0.0)
            return 0; // a filtered run reports nothing

    // Processor times, in each benchmark's unit (microseconds, milliseconds or
    // nanoseconds): every benchmark runs on one thread, and on a loaded machine the wall
    // time also counts the time others had the core.
    const double parseMicroseconds = reporter.ProcessorMilliseconds("BM_ParseBuiltinTexts");
    const double generatedMilliseconds = reporter.ProcessorMilliseconds("BM_ParseGenerated");
    const double scanMilliseconds = reporter.ProcessorMilliseconds("BM_ScanGenerated");
    const double mapFind = reporter.ProcessorMilliseconds("BM_MapFind");
    const double active = reporter.ProcessorMilliseconds("BM_LookupActiveSheet") / mapFind;
    const double global = reporter.ProcessorMilliseconds("BM_LookupGlobalSheet0") / mapFind;
    const double apply =
        reporter.ProcessorMilliseconds("BM_PassStateApply") / reporter.ProcessorMilliseconds("BM_DeviceCallsResolved");
    const double textCount = static_cast<double>(GetBuiltinShaderTexts().size());
    // With 8 texts in 400 microseconds, the first row is 8 / 0.0004 = 20000 parses per second. A
    // scan of 0.5 ms over 102500 bytes is 500000 / 102500, about 4.88 ns per byte. Goals are
    // tested on unrounded ratios, so 1.2004 prints as 1.200 and still counts as not met.
    const std::vector<Figure> figures = {
        {"parses per second of the eight built-in texts", textCount / (parseMicroseconds / 1e6), "", ""},
        {"MB/s parsing a generated 100 KB shader", gGenerated.size() / 1e6 / (generatedMilliseconds / 1e3), "", ""},
        {"scanner ns per byte", scanMilliseconds * 1e6 / static_cast<double>(gGenerated.size()), "", ""},
        {"active-sheet lookup / std::map::find (16 entries)", active, "<= 1.2", Met(active <= 1.2)},
        {"global sheet 0 lookup / std::map::find (16 entries)", global, "<= 3.5", Met(global <= 3.5)},
        {"PassState::Apply / its device calls resolved (null device)", apply, "<= 1.5", Met(apply <= 1.5)},
    };

    std::fprintf(figureFile.File(), "figure,value,goal,met\n");
    for (const Figure& f : figures)
        std::fprintf(figureFile.File(), "%s,%.3f,%s,%s\n", f.name.c_str(), f.value, f.goal.c_str(), f.met.c_str());
    // The exit code tells whether the figures were finished, not whether the goals were met: a
    // missed goal shows only as "no" in its row.
    return figureFile.Finish() ? 0 : 1;
}
