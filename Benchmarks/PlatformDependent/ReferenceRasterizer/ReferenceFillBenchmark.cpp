// Fill rate of the reference rasteriser against Mesa's llvmpipe on one thread: a quad
// covering an 800 x 600 target, textured (a 256 x 256 A8R8G8B8 texture, bilinear, wrapped
// three times across), fogged (a per-vertex factor from 1 to 0.2 blending towards a fog
// colour) and blended (source alpha 0.5 over the target). The rasteriser draws it through
// the texture stages (texture times diffuse) and through a ps_2_0 program doing the same;
// llvmpipe draws the same quad through the OpenGL device's context (texture environment
// MODULATE, linear fog over the quad's depth). Pixels per second of each (wall time, the
// median of the repetitions) and the rasteriser's over llvmpipe's. With --record the figures
// go to ReferenceFillBenchmark.csv beside this file.

#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "Benchmarks/Runtime/GfxDevice/opengl/GLBenchmarkDevice.h"
#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/Win/d3d9/StandInProfiles.h"
#include "PlatformDependent/Win/d3d9/StandInShaderAssembler.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Runtime/Math/Matrix4x4.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kTextureSize = 256;
// Applies down the quad as well: 3 x 256 = 768 texels fall on 800 pixels across (0.96 per pixel)
// but on 600 down (1.28 per pixel).
constexpr float kRepeats = 3.0f;
// Multiplied by the texel's alpha before blending. Texel gives 128 to 255, so the blend sees about
// 0.25 to 0.5.
constexpr float kQuadAlpha = 0.5f;
const float kFogColor[4] = {0.5f, 0.55f, 0.6f, 1.0f};

// The texture's texel at (x, y) as bytes blue, green, red, alpha (A8R8G8B8 in memory) and as
// GL's red, green, blue, alpha: a pattern with every channel changing.
void Texel(int x, int y, std::uint8_t bgra[4])
{
    bgra[0] = static_cast<std::uint8_t>(x ^ y);
    bgra[1] = static_cast<std::uint8_t>(y);
    bgra[2] = static_cast<std::uint8_t>(x);
    // The mask keeps the subtracted part within 0 to 127, so alpha stays within 128 to 255 and no
    // texel is fully transparent. At (200, 100), 300 & 0x7F is 44 and alpha is 211.
    bgra[3] = static_cast<std::uint8_t>(255 - ((x + y) & 0x7F));
}

// ---- the reference rasteriser ----

struct FillVertex
{
    // Already in clip space, since kVertexProgram copies it through without a matrix. The byte
    // offsets in SetUpReference's vertex declaration (0, 16, 32) follow this member order, so the
    // two must change together.
    float position[4];
    float color[4];
    // u, v and the fog factor.
    float texcoord[4];
};

// Bound for both reference benchmarks, so they differ only in how the pixel colour is made. The
// fog factor travels in the third texture coordinate and leaves through oFog: 1 keeps the pixel's
// colour, 0 gives the fog colour.
constexpr const char* kVertexProgram = "vs_2_0\ndcl_position v0\ndcl_color v1\ndcl_texcoord v2\n"
                                       "mov oPos, v0\nmov oD0, v1\nmov oT0, v2\nmov oFog, v2.z\n";
// The same product as texture stage 0 in SetUpReference. Fog and blending are not written here
// because Direct3D 9 applies both after a ps_2_0 program.
constexpr const char* kPixelProgram = "ps_2_0\ndcl t0.xy\ndcl v0\ndcl_2d s0\n"
                                      "texld r0, t0, s0\nmul r0, r0, v0\nmov oC0, r0\n";

struct ReferenceScene
{
    StandInDevice* device = nullptr;
    IDirect3DSurface9* target = nullptr;
    IDirect3DTexture9* texture = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    FillVertex quad[4] = {};
    // Becomes true only at the end of SetUpReference, so after a failure part-way the benchmarks
    // skip instead of drawing with missing objects.
    bool ready = false;
};
ReferenceScene gReference;

// Returns the shader's tokens, or an empty vector after printing the assembler's messages.
// SetUpReference takes empty as failure.
std::vector<DWORD> Assemble(const char* text)
{
    const ShaderAssembly assembly = AssembleShaderText(text, std::strlen(text), false);
    if (!assembly.succeeded)
        std::fprintf(stderr, "%s\n", assembly.messages.c_str());
    return assembly.succeeded ? assembly.tokens : std::vector<DWORD>();
}

bool SetUpReference()
{
    ReferenceScene& s = gReference;
    s.device = new StandInDevice(MakeStandInReferenceAdapter().caps);
    StandInDevice& d = *s.device;
    if (d.CreateRenderTarget(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &s.target, nullptr) != D3D_OK ||
        d.SetRenderTarget(0, s.target) != D3D_OK)
        return false;
    if (d.CreateTexture(kTextureSize, kTextureSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &s.texture, nullptr) !=
        D3D_OK)
        return false;
    D3DLOCKED_RECT locked = {};
    if (s.texture->LockRect(0, &locked, nullptr, 0) != D3D_OK)
        return false;
    // Rows are stepped by the Pitch that LockRect returned, which may be larger than the 256 x 4 =
    // 1024 bytes of texels in a row.
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x)
            Texel(x, y, static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4);
    s.texture->UnlockRect(0);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 16, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 32, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END};
    const std::vector<DWORD> vertexTokens = Assemble(kVertexProgram), pixelTokens = Assemble(kPixelProgram);
    // The emptiness tests come first, so the create calls never receive the data pointer of an
    // empty vector.
    if (vertexTokens.empty() || pixelTokens.empty() || d.CreateVertexDeclaration(elements, &s.declaration) != D3D_OK ||
        d.CreateVertexShader(vertexTokens.data(), &s.vertexShader) != D3D_OK ||
        d.CreatePixelShader(pixelTokens.data(), &s.pixelShader) != D3D_OK)
        return false;
    d.SetVertexDeclaration(s.declaration);
    d.SetVertexShader(s.vertexShader);
    d.SetTexture(0, s.texture);
    // Both filters are needed for bilinear sampling, as the texture is slightly enlarged across
    // and reduced down the quad. The address modes stay at Direct3D's default, wrap, which
    // coordinates up to 3 rely on.
    d.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    // Stage states take effect only while no pixel shader is bound. They can therefore be set once
    // here and stay in place while the ps_2_0 benchmark runs.
    d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Ends the stage cascade, making stage 0's product the final colour.
    d.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d.SetRenderState(D3DRS_ZENABLE, 0);
    d.SetRenderState(D3DRS_LIGHTING, 0);
    d.SetRenderState(D3DRS_FOGENABLE, 1);
    D3DCOLOR fogColor = 0;
    // Packs alpha, red, green, blue from the top byte down, the order of a D3DCOLOR, rounding each
    // to the nearest byte. The four values become 255, 128, 140 and 153, giving 0xFF808C99.
    for (int c : {3, 0, 1, 2})
        fogColor = (fogColor << 8) | static_cast<D3DCOLOR>(kFogColor[c] * 255.0f + 0.5f);
    d.SetRenderState(D3DRS_FOGCOLOR, fogColor);
    d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Corners in clip space with their texture coordinates and fog factors: the quad
    // covers the target, Direct3D's pixel centres on integers notwithstanding.
    const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    // The corners run top left, top right, bottom left, bottom right, as a two-triangle strip
    // needs. With w at 1 the coordinates and fog factor vary linearly over the screen.
    for (int i = 0; i < 4; ++i)
    {
        FillVertex& v = s.quad[i];
        v.position[0] = corners[i][0], v.position[1] = corners[i][1], v.position[2] = 0.5f, v.position[3] = 1.0f;
        v.color[0] = v.color[1] = v.color[2] = 1.0f, v.color[3] = kQuadAlpha;
        v.texcoord[0] = (corners[i][0] + 1.0f) * 0.5f * kRepeats;
        // Clip space has y up while v grows downwards, hence the flip: the top edge (y = 1) gets v
        // = 0 and the bottom (y = -1) gets 3.
        v.texcoord[1] = (1.0f - corners[i][1]) * 0.5f * kRepeats;
        v.texcoord[2] = corners[i][1] > 0 ? 1.0f : 0.2f;
        v.texcoord[3] = 1.0f;
    }
    s.ready = true;
    return true;
}

// Draws one full quad per iteration, each blending over the last because the target is cleared
// only once. The rate rests on the rasteriser's own count of written pixels.
void DrawReferenceQuads(benchmark::State& state, bool pixelProgram)
{
    ReferenceScene& s = gReference;
    if (!s.ready)
    {
        state.SkipWithError("no reference device");
        return;
    }
    // A null pixel shader sends the draw through the texture stages.
    s.device->SetPixelShader(pixelProgram ? s.pixelShader : nullptr);
    s.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
    ReferenceRasterizer& rasterizer = s.device->GetReferenceRasterizer();
    // Reset after the clear and just before the loop, so that the count holds the quads alone.
    rasterizer.ResetCounters();
    for (auto _ : state)
        s.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, s.quad, sizeof(FillVertex));
    state.SetItemsProcessed(static_cast<std::int64_t>(rasterizer.GetCounters().pixelsWritten));
    // Each iteration must write exactly 800 x 600 = 480,000 pixels. A gap at an edge, or a
    // diagonal pixel written by both triangles, breaks the equality. The cast comes first so that
    // the product is formed in 64 bits.
    if (rasterizer.GetCounters().pixelsWritten != static_cast<std::uint64_t>(state.iterations()) * kWidth * kHeight)
        state.SkipWithError("the quad did not cover the target");
}

void BM_FillReferenceTextureStages(benchmark::State& state)
{
    DrawReferenceQuads(state, false);
}

void BM_FillReferencePixelProgram(benchmark::State& state)
{
    DrawReferenceQuads(state, true);
}

// ---- llvmpipe through the OpenGL device ----

GfxDeviceGL* gGLDevice = nullptr;
GLuint gGLTexture = 0;

bool SetUpOpenGL()
{
    gGLDevice = glbench::CreateWindowedDevice("fill", kWidth, kHeight, false);
    if (gGLDevice == nullptr)
        return false;
    Matrix4x4f projection;
    // One unit is one pixel with y up, so BM_FillLlvmpipe gives its vertices in pixels. The depths
    // it uses, 0 and -40, lie inside the -100 to 100 range.
    projection.SetOrtho(0, static_cast<float>(kWidth), 0, static_cast<float>(kHeight), -100, 100);
    gGLDevice->SetProjectionMatrix(projection);
    Matrix4x4f identity;
    // With an identity modelview the vertex z is the eye z, which the fog distances below depend
    // on.
    identity.SetIdentity();
    gGLDevice->SetModelviewMatrix(identity);
    std::vector<std::uint8_t> rgba(kTextureSize * kTextureSize * 4);
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x)
        {
            std::uint8_t bgra[4];
            Texel(x, y, bgra);
            std::uint8_t* out = &rgba[(y * kTextureSize + x) * 4];
            // Swaps blue and red so that both sides sample the same picture.
            out[0] = bgra[2], out[1] = bgra[1], out[2] = bgra[0], out[3] = bgra[3];
        }
    gGL.glGenTextures(1, &gGLTexture);
    gGL.glBindTexture(GL_TEXTURE_2D, gGLTexture);
    gGL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba.data());
    // Only level 0 is uploaded. GL's default minifying filter expects mipmaps, and with it the
    // texture would be incomplete and the quad drawn untextured.
    gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    gGL.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gGL.glEnable(GL_TEXTURE_2D);
    gGL.glDisable(GL_DEPTH_TEST);
    gGL.glDisable(GL_CULL_FACE);
    gGL.glDisable(GL_LIGHTING);
    gGL.glEnable(GL_BLEND);
    gGL.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Linear fog over the eye depth: factor 1 at the top edge (depth 0) to 0.2 at the bottom.
    gGL.glEnable(GL_FOG);
    gGL.glFogi(GL_FOG_MODE, GL_LINEAR);
    gGL.glFogf(GL_FOG_START, 0.0f);
    // The factor is (end - depth) / (end - start): at the bottom edge's depth of 40, (50 - 40) /
    // 50 = 0.2. Changing this or the depths in BM_FillLlvmpipe alone would part the fog from the
    // reference quad's.
    gGL.glFogf(GL_FOG_END, 50.0f);
    gGL.glFogfv(GL_FOG_COLOR, kFogColor);
    return true;
}

void BM_FillLlvmpipe(benchmark::State& state)
{
    if (gGLDevice == nullptr)
    {
        state.SkipWithError("no OpenGL device");
        return;
    }
    // The same colour as the reference target's 0xFF204060: 0.125, 0.25 and 0.375 of 255 round to
    // 32, 64 and 96.
    gGL.glClearColor(0.125f, 0.25f, 0.375f, 1.0f);
    gGL.glClear(GL_COLOR_BUFFER_BIT);
    for (auto _ : state)
    {
        gGL.glBegin(GL_QUADS);
        gGL.glColor4f(1, 1, 1, kQuadAlpha);
        // y up: the top edge (y = kHeight) sits at depth 0, the bottom at 40 (factor 0.2).
        gGL.glTexCoord3f(0, 0, 0), gGL.glVertex3f(0, kHeight, 0);
        gGL.glTexCoord3f(kRepeats, 0, 0), gGL.glVertex3f(kWidth, kHeight, 0);
        gGL.glTexCoord3f(kRepeats, kRepeats, 0), gGL.glVertex3f(kWidth, 0, -40);
        gGL.glTexCoord3f(0, kRepeats, 0), gGL.glVertex3f(0, 0, -40);
        gGL.glEnd();
        // GL may queue the draw and return at once. Waiting for completion makes each iteration
        // time the filling, not just the submission.
        gGL.glFinish();
    }
    // Computed from the quad's size, not counted as on the reference side.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Wall time matters because llvmpipe can rasterise on a worker thread, which the library's default
// clock, the calling thread's processor time, would miss. The median exists only with two or more
// repetitions, so a count of 1 would leave MedianReporter empty.
#define QUARN_FILL_RUNS Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_FillReferenceTextureStages)->QUARN_FILL_RUNS;
BENCHMARK(BM_FillReferencePixelProgram)->QUARN_FILL_RUNS;
BENCHMARK(BM_FillLlvmpipe)->QUARN_FILL_RUNS;

// Keeps the median pixels per second of each benchmark.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
            {
                const auto items = run.counters.find("items_per_second");
                // The key is the bare function name, without the suffixes the library adds for
                // repetitions and real time, so main can look it up by the plain name. A run
                // lacking the counter stores nothing.
                if (items != run.counters.end())
                    pixelsPerSecond[run.run_name.function_name] = items->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> pixelsPerSecond;
};
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, REFERENCE_FILL_BENCHMARK_FIGURES);
    // llvmpipe on one thread, as the comparison asks.
    setenv("LP_NUM_THREADS", "1", 1);
    // Must come before SetUpOpenGL, as Mesa reads these variables when the context is created.
    glbench::SetSoftwareRendererEnvironment();
    // A failed set-up on either side does not stop the program: that side's benchmarks skip
    // themselves and the other's still run and print.
    if (!SetUpReference())
        std::fprintf(stderr, "the reference device could not be set up\n");
    if (!SetUpOpenGL())
        std::fprintf(stderr, "No OpenGL device\n");
    InitializeInterleavedBenchmarks(argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Same order as labels below, since the output loop pairs the two by index.
    const char* names[] = {"BM_FillReferenceTextureStages", "BM_FillReferencePixelProgram", "BM_FillLlvmpipe"};
    for (const char* name : names)
        if (reporter.pixelsPerSecond.count(name) == 0)
            return 0; // a filtered run leaves the saved figures alone
    const double llvmpipe = reporter.pixelsPerSecond["BM_FillLlvmpipe"];
    FILE* csv = figureFile.File();
    std::fprintf(csv, "quad,pixels per second,share of llvmpipe 1 thread\n");
    const char* labels[] = {"reference rasteriser texture stages", "reference rasteriser ps_2_0",
                            "llvmpipe 1 thread"};
    std::printf("\n%-40s %16s %12s\n", "quad (800 x 600, textured, fogged, blended)", "pixels/s", "of llvmpipe");
    for (int i = 0; i < 3; ++i)
    {
        const double rate = reporter.pixelsPerSecond[names[i]];
        // A share of 0.5 means half of llvmpipe's pixels per second, and llvmpipe's own row shows
        // 1. A zero rate gives 0 instead of a division by zero.
        std::printf("%-40s %16.0f %12.3f\n", labels[i], rate, llvmpipe > 0 ? rate / llvmpipe : 0.0);
        std::fprintf(csv, "%s,%.0f,%.4f\n", labels[i], rate, llvmpipe > 0 ? rate / llvmpipe : 0.0);
    }
    return figureFile.Finish() ? 0 : 1;
}
