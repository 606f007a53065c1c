// The OpenGL device on Mesa's software rasterizer without a display, against the same work
// done with raw OpenGL calls: a pass-like state sequence applied again unchanged (with the
// GL calls it still makes), immediate-mode vertices, and 1 000 lit and fogged
// immediate-mode draws. With --record it writes the figures to GfxDeviceGLBenchmark.csv
// beside this file.

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureStage.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Tests/Runtime/GfxDevice/opengl/GLCallCounter.h"

#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "Benchmarks/Runtime/GfxDevice/opengl/GLBenchmarkDevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace
{
// Measures what the device's state tracking and immediate mode cost by running the same state
// changes and vertices through the device and through direct OpenGL calls. Both sides take their
// colours from shared constants, while other values are repeated by hand and must be kept equal.
// CreateDevice has to succeed before anything else, because the benchmarks use the global device
// and combiners unchecked. After the timed runs main counts the OpenGL calls of one repeated pass,
// then turns the medians into ratios.
constexpr int kWindowSize = 64;
// Four vertices make a quad, so this is 1000 quads per iteration; keep it a multiple of 4.
constexpr int kImmediateVertices = 4000;
constexpr int kDraws = 1000;

GfxDeviceGL* gDevice = nullptr;
TextureCombinersHandle gCombiners = nullptr;
TextureStage gStages[2];

// Makes the device and the two-stage combiners that ApplyPassThroughDevice needs. It returns false
// if either is missing, so after success both globals are usable.
bool CreateDevice()
{
    gDevice = glbench::CreateDevice(kWindowSize);
    if (gDevice == nullptr)
        return false;
    // Two units: texture × primary colour, then previous + constant.
    gStages[0].colorCombiner = 0x01010103u;
    gStages[1].colorCombiner = 0x01000202u;
    // The raw side repeats this 0.25 as the first component of its constant array in ApplyPassRaw;
    // the two have to change together.
    gStages[1].constantColor.components[0].SetLiteral(0.25f);
    gCombiners = gDevice->CreateTextureCombiners(2, gStages, false, false);
    return gCombiners != nullptr;
}

// Used by both sides. The raw calls pass the address of the r member and OpenGL reads four floats
// from there, so the colour type must keep its four components contiguous, starting with r.
const ColorRGBAf kAmbient{0.2f, 0.2f, 0.2f, 1}, kDiffuse{0.8f, 0.6f, 0.4f, 1}, kSpecular{0, 0, 0, 1},
    kEmission{0.05f, 0, 0, 1};
const float kFogColor[4] = {0.5f, 0.5f, 0.6f, 1};
const float kCurrentColor[4] = {1, 1, 1, 1};

// Depth, blend, cull, alpha, lighting, material, fog and two combiner units.
void ApplyPassThroughDevice(GfxDeviceGL& d)
{
    d.SetDepthState(kDepthWriteOn, kFuncLEqual);
    d.SetBlendFunc(kBlendSrcAlpha, kBlendOneMinusSrcAlpha);
    d.SetCullMode(kCullBack);
    d.SetAlphaTest(kFuncGreater, 0.5f, false);
    d.SetLighting(true, false);
    d.SetColorMaterial(kColorMatDiffuse);
    // The last argument is a shininess fraction: the raw side sends 32, which is 0.25 × 128, where
    // 128 is OpenGL's upper limit.
    d.SetMaterial(kAmbient, kDiffuse, kSpecular, kEmission, 0.25f);
    // Linear fog uses only the start and end, here 1 and 50, so the density is passed as 0.
    d.EnableFog(kFogLinear, 1.0f, 50.0f, 0.0f, kFogColor);
    d.SetTextureCombiners(gCombiners, 0);
    d.SetColor(kCurrentColor);
}

// Texture environment calls act on the active unit, so the unit is selected first. It stays
// selected on return, and the caller has to switch back itself.
void SetRawCombiner(GLenum unit, GLint operation, GLint source1, const float* constant)
{
    gGL.glActiveTextureARB(unit);
    gGL.glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
    gGL.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    gGL.glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, operation);
    gGL.glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_TEXTURE);
    gGL.glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    gGL.glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, source1);
    gGL.glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
    gGL.glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, 1.0f);
}

// The same state with every call sent, as code without a cache sends it.
void ApplyPassRaw()
{
    // Together with the two SetRawCombiner calls this sends 42 OpenGL calls per pass, whatever the
    // current state is. That is the cost the device avoids when it recognises unchanged state.
    gGL.glDepthFunc(GL_LEQUAL);
    gGL.glEnable(GL_DEPTH_TEST);
    gGL.glDepthMask(GL_TRUE);
    gGL.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gGL.glEnable(GL_BLEND);
    gGL.glCullFace(GL_BACK);
    gGL.glEnable(GL_CULL_FACE);
    gGL.glAlphaFunc(GL_GREATER, 0.5f);
    gGL.glEnable(GL_ALPHA_TEST);
    gGL.glEnable(GL_LIGHTING);
    gGL.glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    gGL.glEnable(GL_COLOR_MATERIAL);
    gGL.glMaterialfv(GL_FRONT, GL_AMBIENT, &kAmbient.r);
    gGL.glMaterialfv(GL_FRONT, GL_DIFFUSE, &kDiffuse.r);
    gGL.glMaterialfv(GL_FRONT, GL_SPECULAR, &kSpecular.r);
    gGL.glMaterialfv(GL_FRONT, GL_EMISSION, &kEmission.r);
    gGL.glMaterialf(GL_FRONT, GL_SHININESS, 32.0f);
    gGL.glFogi(GL_FOG_MODE, GL_LINEAR);
    gGL.glEnable(GL_FOG);
    gGL.glFogf(GL_FOG_START, 1.0f);
    gGL.glFogf(GL_FOG_END, 50.0f);
    gGL.glFogfv(GL_FOG_COLOR, kFogColor);
    const float zero[4] = {0, 0, 0, 0}, constant[4] = {0.25f, 0, 0, 0};
    SetRawCombiner(GL_TEXTURE0_ARB, GL_MODULATE, GL_PRIMARY_COLOR_ARB, zero);
    SetRawCombiner(GL_TEXTURE1_ARB, GL_ADD, GL_CONSTANT_ARB, constant);
    // The second combiner call left unit 1 active; going back to unit 0 gives the next pass and
    // later code the usual starting point.
    gGL.glActiveTextureARB(GL_TEXTURE0_ARB);
    gGL.glColor4fv(kCurrentColor);
}

void BM_PassStateAgainThroughDevice(benchmark::State& state)
{
    // Applied once before timing so that every timed pass finds its state already set. Without it
    // the first iteration would include the real state changes.
    ApplyPassThroughDevice(*gDevice);
    for (auto _ : state)
        ApplyPassThroughDevice(*gDevice);
}

void BM_PassStateRaw(benchmark::State& state)
{
    for (auto _ : state)
        ApplyPassRaw();
    // The raw calls changed the state without the device knowing, so it must not go on trusting
    // what it remembers.
    gDevice->InvalidateState();
}

// Tiny quads, so that the figure is the cost of handing vertices over.
void BM_ImmediateVerticesThroughDevice(benchmark::State& state)
{
    gDevice->InvalidateState();
    for (auto _ : state)
    {
        gDevice->ImmediateBegin(kPrimitiveQuads);
        // The four vertices of a quad share one y, so they lie on a line and cover practically no
        // pixels, which keeps rasterizing out of the figure. Vertices 4 to 7 are (4, 1), (5, 1),
        // (6, 1) and (7, 1); the remainder by 61 keeps them inside the 64-pixel window.
        for (int i = 0; i < kImmediateVertices; ++i)
            gDevice->ImmediateVertex(static_cast<float>(i % 61), static_cast<float>((i / 4) % 61), 0.0f);
        gDevice->ImmediateEnd();
        gGL.glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kImmediateVertices);
}

void BM_ImmediateVerticesRaw(benchmark::State& state)
{
    for (auto _ : state)
    {
        gGL.glBegin(GL_QUADS);
        // Must produce the same coordinates as the device version, including the conversions, or
        // the two loops would not cost the same.
        for (int i = 0; i < kImmediateVertices; ++i)
            gGL.glVertex3f(static_cast<float>(i % 61), static_cast<float>((i / 4) % 61), 0.0f);
        gGL.glEnd();
        gGL.glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kImmediateVertices);
}

// The remainder by 56 leaves room for the side of 8, since 56 + 8 = 64 is the window size. Quad 57
// starts at (1, 1). Call it only between glBegin and glEnd; the single normal holds for all four
// corners.
void QuadVertices(int i)
{
    const float x = static_cast<float>(i % 56), y = static_cast<float>((i / 56) % 56);
    gGL.glNormal3f(0, 0, 1);
    gGL.glVertex3f(x, y, -5);
    gGL.glVertex3f(x + 8, y, -5);
    gGL.glVertex3f(x + 8, y + 8, -5);
    gGL.glVertex3f(x, y + 8, -5);
}

void BM_LitFoggedDrawsThroughDevice(benchmark::State& state)
{
    GfxDeviceGL& d = *gDevice;
    d.InvalidateState();
    LightData light;
    light.type = kLightDirectional;
    light.position[2] = -1.0f;
    light.color = ColorRGBAf{1, 1, 1, 1};
    for (auto _ : state)
    {
        // State is set again before every quad although it never changes, imitating objects that
        // each set up their own lighting. After the first draw this mostly measures how cheaply
        // the device handles repeats.
        for (int i = 0; i < kDraws; ++i)
        {
            d.SetLighting(true, false);
            d.SetLight(0, light, true);
            d.EnableLight(0);
            d.SetMaterial(kAmbient, kDiffuse, kSpecular, kEmission, 0.25f);
            // Squared exponential fog uses only the density, so start and end are 0. At the quads'
            // eye distance of 5 the fog factor is exp(-(0.05 × 5)²), about 0.94.
            d.EnableFog(kFogExp2, 0.0f, 0.0f, 0.05f, kFogColor);
            d.ImmediateBegin(kPrimitiveQuads);
            d.ImmediateNormal(0, 0, 1);
            // The same positions as QuadVertices, written out because that helper calls OpenGL
            // directly; a change in one has to be made in the other.
            const float x = static_cast<float>(i % 56), y = static_cast<float>((i / 56) % 56);
            d.ImmediateVertex(x, y, -5);
            d.ImmediateVertex(x + 8, y, -5);
            d.ImmediateVertex(x + 8, y + 8, -5);
            d.ImmediateVertex(x, y + 8, -5);
            d.ImmediateEnd();
        }
        gGL.glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

void BM_LitFoggedDrawsRaw(benchmark::State& state)
{
    // A fourth component of 0 makes the light directional, coming from positive z, towards which
    // the quads' normals point. OpenGL transforms this position by the current modelview matrix,
    // which the device setup leaves as identity.
    const float position[4] = {0, 0, 1, 0}, white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 0};
    for (auto _ : state)
    {
        for (int i = 0; i < kDraws; ++i)
        {
            gGL.glEnable(GL_LIGHTING);
            gGL.glLightfv(GL_LIGHT0, GL_POSITION, position);
            gGL.glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
            gGL.glLightfv(GL_LIGHT0, GL_SPECULAR, white);
            gGL.glLightfv(GL_LIGHT0, GL_AMBIENT, black);
            gGL.glEnable(GL_LIGHT0);
            gGL.glMaterialfv(GL_FRONT, GL_AMBIENT, &kAmbient.r);
            gGL.glMaterialfv(GL_FRONT, GL_DIFFUSE, &kDiffuse.r);
            gGL.glMaterialfv(GL_FRONT, GL_SPECULAR, &kSpecular.r);
            gGL.glMaterialfv(GL_FRONT, GL_EMISSION, &kEmission.r);
            gGL.glMaterialf(GL_FRONT, GL_SHININESS, 32.0f);
            gGL.glFogi(GL_FOG_MODE, GL_EXP2);
            gGL.glEnable(GL_FOG);
            gGL.glFogf(GL_FOG_DENSITY, 0.05f);
            gGL.glFogfv(GL_FOG_COLOR, kFogColor);
            gGL.glBegin(GL_QUADS);
            QuadVertices(i);
            gGL.glEnd();
        }
        gGL.glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    gDevice->InvalidateState();
}

// Processor time of the whole process (Mesa's rasterizer threads included): on a loaded
// machine the wall time mostly measures waiting for a processor.
#define QUARN_MEDIAN_OF_RUNS                                                                                  \
    Repetitions(9)->ReportAggregatesOnly(true)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond)
// The pairs in main look these functions up by name, so a rename has to be made in both places.
BENCHMARK(BM_PassStateAgainThroughDevice)->QUARN_MEDIAN_OF_RUNS;
BENCHMARK(BM_PassStateRaw)->QUARN_MEDIAN_OF_RUNS;
BENCHMARK(BM_ImmediateVerticesThroughDevice)->QUARN_MEDIAN_OF_RUNS;
BENCHMARK(BM_ImmediateVerticesRaw)->QUARN_MEDIAN_OF_RUNS;
BENCHMARK(BM_LitFoggedDrawsThroughDevice)->QUARN_MEDIAN_OF_RUNS;
BENCHMARK(BM_LitFoggedDrawsRaw)->QUARN_MEDIAN_OF_RUNS;

// Keeps the median processor time of each benchmark, in seconds.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                seconds[run.run_name.function_name] = run.GetAdjustedCPUTime() / 1e6;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

// The GL calls a repeated pass still makes, by function.
std::string CountRepeatedPassCalls(int& total)
{
    // The first pass brings the state to a known point before the counter exists, so the counter
    // sees only what the second, identical pass sends.
    ApplyPassThroughDevice(*gDevice);
    GLCallCounter counter;
    ApplyPassThroughDevice(*gDevice);
    total = counter.TotalGLCalls();
    std::string calls;
    const struct
    {
        GLEntryPointIndex entry;
        const char* name;
    } entries[] = {{kGLEntry_glColor4fv, "glColor4fv"},
                   {kGLEntry_glActiveTextureARB, "glActiveTextureARB"},
                   {kGLEntry_glTexEnvfv, "glTexEnvfv"},
                   {kGLEntry_glMaterialfv, "glMaterialfv"}};
    int listed = 0;
    for (const auto& entry : entries)
    {
        listed += counter.Calls(entry.entry);
        // Entries are joined by spaces and not commas, which lets the list fit into a single CSV
        // field.
        calls += std::string(calls.empty() ? "" : " ") + entry.name + " " + std::to_string(counter.Calls(entry.entry));
    }
    // Whatever the named entries do not cover is reported as one number: 12 calls in total with 10
    // listed gives "other 2".
    calls += " other " + std::to_string(total - listed);
    return calls;
}
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, GFX_DEVICE_GL_BENCHMARK_FIGURES);
    glbench::SetSoftwareRendererEnvironment();
    if (!CreateDevice())
    {
        std::fprintf(stderr, "No OpenGL device\n");
        return 1;
    }
    InitializeInterleavedBenchmarks(argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    int repeatedCalls = 0;
    // Counted after the timed runs, so the counter is not in place while anything is being
    // measured.
    const std::string callList = CountRepeatedPassCalls(repeatedCalls);

    const char* pairs[][2] = {{"BM_PassStateAgainThroughDevice", "BM_PassStateRaw"},
                              {"BM_ImmediateVerticesThroughDevice", "BM_ImmediateVerticesRaw"},
                              {"BM_LitFoggedDrawsThroughDevice", "BM_LitFoggedDrawsRaw"}};
    for (const auto& pair : pairs)
        if (reporter.seconds.count(pair[0]) == 0 || reporter.seconds.count(pair[1]) == 0)
            return 0; // a filtered run leaves the saved figures alone
    // One text per pair, in the same order; the empty text means that the state pair is reported
    // without a goal. The numbers are repeated in the comparison inside the loop, so a new goal
    // must be entered in both places.
    const char* goals[] = {"", ">= 0.9", ">= 0.95"};
    FILE* csv = figureFile.File();
    std::fprintf(csv, "figure,device processor us,raw processor us,speed ratio to raw,goal,met\n");
    std::printf("\n%-34s %12s %12s %8s %8s\n", "figure", "device cpu us", "raw cpu us", "x raw", "goal");
    for (int i = 0; i < 3; ++i)
    {
        const double device = reporter.seconds[pairs[i][0]] * 1e6, raw = reporter.seconds[pairs[i][1]] * 1e6;
        // Above 1 the device is faster: 300 µs raw against 100 µs gives 3.
        const double ratio = raw / device;
        const bool hasGoal = goals[i][0] != '\0';
        const char* met = !hasGoal ? "" : ratio >= (i == 1 ? 0.9 : 0.95) ? "yes" : "no";
        // Skips the three characters "BM_", leaving for example PassStateAgainThroughDevice.
        const std::string name = std::string(pairs[i][0] + 3);
        std::printf("%-34s %12.2f %12.2f %8.3f %8s %s\n", name.c_str(), device, raw, ratio, goals[i], met);
        std::fprintf(csv, "%s,%.2f,%.2f,%.3f,%s,%s\n", name.c_str(), device, raw, ratio, goals[i], met);
    }
    std::printf("GL calls of the repeated pass: %d (%s)\n", repeatedCalls, callList.c_str());
    // Reuses the columns of the header: the count goes under the device time, the call list under
    // the goal, and the other fields stay empty to keep six columns.
    std::fprintf(csv, "GL calls of the repeated pass,%d,,,%s,\n", repeatedCalls, callList.c_str());
    figureFile.Finish();
    return 0;
}
