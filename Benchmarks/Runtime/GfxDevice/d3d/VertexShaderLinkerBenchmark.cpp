// Linking fixed-function vertex shaders: the unlit one-unit shader, the sphere-mapped one
// and the largest key (eight units, three light kinds with specular, colour material),
// each from a fresh snippet list, beside a memcpy of the same output text and the
// stand-in's assembler on it (goal: linking costs no more than assembling). Links per
// second and nanoseconds per output byte. A key's first use on the reference device is
// reported in its four steps: link, assemble, create the shader from its code, and the
// constants of its first draw (every register uploaded, as after a fresh key). With
// --record it writes the figures to VertexShaderLinkerBenchmark.csv beside this file.
#include "PlatformDependent/Win/d3d9/StandInDirect3D.h"
#include "PlatformDependent/Win/d3d9/StandInProfiles.h"
#include "PlatformDependent/Win/d3d9/StandInShaderAssembler.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/ConstantCacheD3D9.h"
#include "Runtime/GfxDevice/d3d/D3D9Context.h"
#include "Runtime/GfxDevice/d3d/FixedFunctionKey.h"
#include "Runtime/GfxDevice/d3d/FixedFunctionStateD3D9.h"
#include "Runtime/GfxDevice/d3d/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/d3d/GpuProgramsD3D9.h"
#include "Runtime/GfxDevice/d3d/VertexShaderSnippets.h"

#include "Benchmarks/BenchmarkSupport/FigureFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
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

// Every unit gets a non-zero matrix kind and the coordinate sources cycle. Units 0 to 7 take
// sources 0, 1, 2, 3, 4, 5, 6, 0 and matrix kinds 1, 2, 3, 1, 2, 3, 1, 2, so the repeated source 0
// meets kind 1 on unit 0 and kind 2 on unit 7.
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

// The index must be 0, 1 or 2, as nothing checks it. The keys are built on the first call and live
// until the program ends, so callers may hold the reference.
const FixedFunctionKey& KeyOf(int which)
{
    static const FixedFunctionKey keys[3] = {UnlitKey(), SphereMapKey(), LargestKey()};
    return keys[which];
}

// Same order as the keys in KeyOf; the result tables pair the two by index.
const char* const kNames[3] = {"unlit", "sphere map", "largest key"};

void BM_Link(benchmark::State& state)
{
    const FixedFunctionKey& key = KeyOf(static_cast<int>(state.range(0)));
    // Declared outside the loop because the size of the last linked text is needed once timing has
    // ended.
    std::string text;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(GenerateFixedFunctionVertexShaderText(key, text));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    // MedianReporter looks this counter up by its name "bytes", so renaming it here would leave
    // the size missing from the tables.
    state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_MemcpyOutput(benchmark::State& state)
{
    std::string text;
    GenerateFixedFunctionVertexShaderText(KeyOf(static_cast<int>(state.range(0))), text);
    // Sized before the loop so that the timed part is the copy alone, without an allocation.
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
        // The assembly is built and destroyed in each pass, so the time includes the cost of its
        // storage as well as the assembling.
        ShaderAssembly assembly = AssembleShaderText(text.c_str(), text.size(), true);
        benchmark::DoNotOptimize(assembly.tokens.data());
        if (!assembly.succeeded)
            state.SkipWithError(assembly.messages.c_str());
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}

// The reference device of the player's board, made once for the first-use steps.
std::unique_ptr<GfxDevice> gReferenceDevice;

// The profile and the library offer have to be in place before the device is created.
// Initialization is attempted only if creation gave a device, and either failure returns false.
bool CreateReferenceDevice()
{
    StandInProfile profile;
    profile.adapters.push_back(MakeStandInReferenceAdapter());
    SetStandInProfile(profile);
    OfferStandInD3D9Library(true);
    gReferenceDevice.reset(CreateGfxDeviceD3D9(true));
    D3D9SurfaceValues surface;
    return gReferenceDevice != nullptr && InitializeD3D9Device(nullptr, 64, 64, 60, false, false, 0, surface);
}

void ReleaseReferenceDevice()
{
    gReferenceDevice.reset();
    OfferStandInD3D9Library(false);
    ResetStandInProfile();
    gGraphicsCaps = GraphicsCaps();
}

std::vector<DWORD> AssembledCode(int which)
{
    std::string text;
    GenerateFixedFunctionVertexShaderText(KeyOf(which), text);
    return AssembleShaderText(text.c_str(), text.size(), true).tokens;
}

void BM_CreateFromCode(benchmark::State& state)
{
    // Linked and assembled before timing, so this step does not count work that BM_Link and
    // BM_AssembleOutput already measure.
    const std::vector<DWORD> code = AssembledCode(static_cast<int>(state.range(0)));
    IDirect3DDevice9* device = GetD3DDevice();
    for (auto _ : state)
    {
        // Reset in each pass, so that a call which reports success but stores no shader is caught
        // by the null test below.
        IDirect3DVertexShader9* shader = nullptr;
        if (device == nullptr || FAILED(device->CreateVertexShader(code.data(), &shader)) || shader == nullptr)
        {
            state.SkipWithError("the shader was not created");
            break;
        }
        // Releasing inside the loop keeps shaders from piling up over the iterations; the reported
        // creation time therefore includes the release.
        shader->Release();
    }
}

// A state that lights with one light of each kind the key names, so that the shader the
// draw binds is the key's own.
D3D9FixedFunctionState StateFor(const FixedFunctionKey& key)
{
    D3D9FixedFunctionState state;
    state.modelview.SetIdentity();
    state.viewFlip.SetIdentity();
    state.projection.SetIdentity();
    for (Matrix4x4f& matrix : state.textureMatrices)
        matrix.SetIdentity();
    state.materialDiffuse = ColorRGBAf{0.8f, 0.6f, 0.4f, 1.0f};
    state.materialAmbient = ColorRGBAf{0.2f, 0.2f, 0.2f, 1.0f};
    state.materialSpecular = ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f};
    state.specularPower = 32.0f;
    state.ambientClamped = ColorRGBAf{0.1f, 0.1f, 0.1f, 1.0f};
    // A key without lighting needs no lights, so the state goes back with its light fields
    // untouched.
    if (!key.IsLightingOn())
        return state;
    // The three kinds are fixed here, not read from the key. They match LargestKey, the one key
    // above that names light kinds; a lit key with fewer kinds would need a different list.
    const int kinds[3] = {kLightSpot, kLightDirectional, kLightPoint};
    for (int i = 0; i < 3; ++i)
    {
        LightData& light = state.lights[i];
        light.type = kinds[i];
        light.color = ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f};
        light.position[2] = 1.0f;
        light.spotDirection[2] = -1.0f;
        light.spotAngle = 45.0f;
        light.range = 10.0f;
        light.quadraticAttenuation = 0.5f;
        // Light i is switched on through bit i, so the three passes set 1, 2 and 4, together 7.
        state.lightsEnabled |= 1u << i;
    }
    return state;
}

// The constants of a key's first draw: the shader is made before timing, the caches are
// empty in every iteration.
void BM_FirstDrawConstants(benchmark::State& state)
{
    const FixedFunctionKey& key = KeyOf(static_cast<int>(state.range(0)));
    IDirect3DDevice9* device = GetD3DDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no reference device");
        return;
    }
    D3D9FixedFunctionState fixedState = StateFor(key);
    GenerateFixedFunctionVertexShader(key);
    for (auto _ : state)
    {
        // Both caches are constructed inside the timed loop, because one kept from the previous
        // pass would already hold this key's values and hide the uploads. Their construction is
        // part of the measured time.
        FixedFunctionPathCache cache;
        D3D9VertexConstantCache constants;
        ApplyFixedFunctionVertexShader(*device, key, fixedState, cache, constants, false);
        benchmark::ClobberMemory();
    }
}

// The range gives arguments 0, 1 and 2, which are KeyOf's indices. The repetitions are needed for
// the library to compute a median at all, and the median is what MedianReporter collects.
BENCHMARK(BM_Link)->DenseRange(0, 2)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AssembleOutput)->DenseRange(0, 2)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MemcpyOutput)->DenseRange(0, 2)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CreateFromCode)->DenseRange(0, 2)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FirstDrawConstants)->DenseRange(0, 2)->Repetitions(5)->ReportAggregatesOnly(true);

// Prints the usual console output and also keeps the median of each benchmark, so that main can
// compare steps once all of them have run.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
            {
                // The key is built from function name and argument, such as "BM_Link/0", since the
                // full run name also carries the repetition count. The adjusted time is in the
                // run's own unit, and dividing by 1e9 is right only while the benchmarks keep the
                // default nanoseconds: 2500 becomes 0.0000025 s.
                seconds[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime() / 1e9;
                const auto bytes = run.counters.find("bytes");
                // Just the link, memcpy and assemble benchmarks set this counter. They share one
                // entry per argument, as all three work on the text of the same key.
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
    // Sees the command line before benchmark::Initialize removes the library's own flags from it.
    FigureFile figureFile(argc, argv, VERTEX_SHADER_LINKER_BENCHMARK_FIGURES);
    benchmark::Initialize(&argc, argv);
    // Must come before the run, because the creation and first-draw benchmarks fetch this device
    // through GetD3DDevice.
    if (!CreateReferenceDevice())
    {
        std::fprintf(stderr, "No reference Direct3D 9 device\n");
        return 1;
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The shaders generated for the first-draw benchmark are released while the device they belong
    // to still exists.
    ReleaseFixedFunctionVertexShaders();
    ReleaseReferenceDevice();
    const char* const steps[] = {"BM_Link/", "BM_MemcpyOutput/", "BM_AssembleOutput/", "BM_CreateFromCode/",
                                 "BM_FirstDrawConstants/"};
    // All fifteen medians, five steps for three keys, must be present before anything is written.
    // The test uses count because operator[] would insert a zero for a missing step, and that zero
    // would later be divided by.
    for (int which = 0; which < 3; ++which)
        for (const char* step : steps)
            if (reporter.seconds.count(step + std::to_string(which)) == 0)
                return 0; // a filtered run leaves the saved figures alone
    FILE* csv = figureFile.File();
    std::printf("\n%-14s %8s %14s %12s %14s %16s %6s\n", "shader", "bytes", "links per s", "ns per byte",
                "x memcpy time", "x assemble time", "met");
    std::fprintf(csv, "shader,output bytes,links per second,ns per output byte,link time over memcpy time,"
                      "link time over assemble time,goal,met\n");
    for (int which = 0; which < 3; ++which)
    {
        const std::string arg = std::to_string(which);
        const double link = reporter.seconds["BM_Link/" + arg];
        const double copy = reporter.seconds["BM_MemcpyOutput/" + arg];
        const double assemble = reporter.seconds["BM_AssembleOutput/" + arg];
        const double bytes = reporter.outputBytes[arg];
        // Equal times meet the goal. A link of 2 us against an assembly of 8 us gives a ratio of
        // 0.25 and "yes"; for 4000 bytes the same link is 500000 links per second and 0.50 ns per
        // byte.
        const char* met = link <= assemble ? "yes" : "no";
        std::printf("%-14s %8.0f %14.0f %12.2f %14.1f %16.2f %6s\n", kNames[which], bytes, 1.0 / link,
                    link * 1e9 / bytes, link / copy, link / assemble, met);
        // The literal "<= 1" fills the goal column, so each row has the eight fields of the
        // header.
        std::fprintf(csv, "%s,%.0f,%.0f,%.2f,%.1f,%.2f,<= 1,%s\n", kNames[which], bytes, 1.0 / link,
                     link * 1e9 / bytes, link / copy, link / assemble, met);
    }
    std::printf("\n%-14s %10s %10s %10s %10s %10s\n", "first use", "link us", "assemble", "create", "constants",
                "total us");
    // A second table in the same file, with six columns instead of eight; whatever reads the file
    // has to expect the change at this header.
    std::fprintf(csv, "first use of a key,link us,assemble us,create us,constants us,total us\n");
    for (int which = 0; which < 3; ++which)
    {
        const std::string arg = std::to_string(which);
        // Seconds become microseconds, in the order of the column titles.
        const double parts[4] = {reporter.seconds["BM_Link/" + arg] * 1e6,
                                 reporter.seconds["BM_AssembleOutput/" + arg] * 1e6,
                                 reporter.seconds["BM_CreateFromCode/" + arg] * 1e6,
                                 reporter.seconds["BM_FirstDrawConstants/" + arg] * 1e6};
        // A sum of four medians measured in separate loops, not the median of whole first uses.
        const double total = parts[0] + parts[1] + parts[2] + parts[3];
        std::printf("%-14s %10.2f %10.2f %10.2f %10.2f %10.2f\n", kNames[which], parts[0], parts[1], parts[2],
                    parts[3], total);
        std::fprintf(csv, "%s,%.2f,%.2f,%.2f,%.2f,%.2f\n", kNames[which], parts[0], parts[1], parts[2], parts[3],
                     total);
    }
    // The exit code reports whether the figure file was finished; a missed goal shows up in the
    // tables but does not fail the run.
    return figureFile.Finish() ? 0 : 1;
}
