// Layout per character: TextGenerator::SetText and GenerateQuads over a 2 000-character
// ASCII paragraph in the default font (DejaVu Sans Bold at 16 pixels, rasterised as the data
// writer does) without its kerning pairs, against a plain loop over stb_truetype's baked
// table of the same face and size that writes the same vertices and indices. Beside it: the
// generator with the pairs, the GUI text cache's BuildMesh wrapping the paragraph at 400
// pixels, and a loop over FreeType's advances and kerning. Prints nanoseconds per character
// and the ratio of the generator to the baked loop (goal: at most 1.5); with --record it
// writes them to TextLayoutBenchmark.csv beside this file, headed by the machine and the
// commit.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Filters/Misc/Font/TextGenerator.h"
#include "Runtime/Gui/Rendering/TextMeshCache.h"
#include "Tools/DataWriter/Font/FontDescription.h"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/OwnArguments.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr const char* kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr int kPixelSize = 16;
constexpr int kCharacters = 2000;
constexpr float kWrapWidth = 400.0f;
// The baked table holds printable ASCII.
constexpr int kFirstBaked = 32;
constexpr int kBakedCount = 95;

// Words of 2 to 9 letters and some punctuation, with a line break every 10 words or so.
std::string Paragraph()
{
    static const char* const kWords[] = {"layout", "of", "text", "Quick", "brown", "foxes,", "jump", "over",
                                          "lazy", "dogs.", "AVATAR", "To", "WAVE", "kerning", "pairs", "glyph"};
    std::string text;
    std::uint32_t noise = 7;
    int words = 0;
    while (text.size() < kCharacters)
    {
        noise = noise * 1664525u + 1013904223u;
        if (!text.empty())
            text += ++words % 10 == 0 ? '\n' : ' ';
        text += kWords[(noise >> 24) % std::size(kWords)];
    }
    text.resize(kCharacters);
    return text;
}

struct Fixture
{
    std::string text = Paragraph();
    std::vector<std::uint16_t> units{text.begin(), text.end()};
    Font* font = nullptr;
    Font::KerningValues pairs;
    std::vector<unsigned char> faceBytes;
    std::vector<stbtt_bakedchar> baked = std::vector<stbtt_bakedchar>(kBakedCount);
    FT_Library freetype = nullptr;
    FT_Face face = nullptr;
    bool ready = false;
};

Fixture& TheFixture()
{
    static Fixture fixture;
    if (fixture.font != nullptr || fixture.ready)
        return fixture;
    fixture.ready = true;
    RegisterAllClasses();
    InitializeAllClasses();
    Font* font = static_cast<Font*>(CreateObjectOfClass(Font::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    font->Reset();
    std::string error;
    if (!FillFontFromDescription({{"face", kFace}, {"pixelSize", kPixelSize}, {"characters", "latin1"}}, *font, error))
    {
        std::fprintf(stderr, "The default font could not be made: %s\n", error.c_str());
        return fixture;
    }
    fixture.pairs = font->m_KerningValues;
    font->m_KerningValues.clear();
    font->AwakeAfterLoad(AwakeMode::FromFile);
    fixture.font = font;

    std::ifstream file(kFace, std::ios::binary);
    fixture.faceBytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    stbtt_fontinfo info;
    if (fixture.faceBytes.empty() || !stbtt_InitFont(&info, fixture.faceBytes.data(), 0))
    {
        std::fprintf(stderr, "%s could not be read\n", kFace);
        fixture.font = nullptr;
        return fixture;
    }
    // The baker sizes by ascent minus descent; FreeType's pixel size is the em.
    const float height = kPixelSize * stbtt_ScaleForMappingEmToPixels(&info, 1.0f) / stbtt_ScaleForPixelHeight(&info, 1.0f);
    std::vector<unsigned char> atlas(512 * 512);
    stbtt_BakeFontBitmap(fixture.faceBytes.data(), 0, height, atlas.data(), 512, 512, kFirstBaked, kBakedCount,
                         fixture.baked.data());

    if (FT_Init_FreeType(&fixture.freetype) != 0 || FT_New_Face(fixture.freetype, kFace, 0, &fixture.face) != 0 ||
        FT_Set_Pixel_Sizes(fixture.face, 0, kPixelSize) != 0)
    {
        std::fprintf(stderr, "FreeType could not open %s\n", kFace);
        fixture.font = nullptr;
    }
    return fixture;
}

// The fixture, or null with the benchmark marked failed when the font could not be made.
Fixture* ReadyFixture(benchmark::State& state)
{
    Fixture& fixture = TheFixture();
    if (fixture.font != nullptr)
        return &fixture;
    state.SkipWithError("no default font");
    return nullptr;
}

// The generator's output arrays, with room for every unit.
struct QuadArrays
{
    std::vector<TextVertex> vertices = std::vector<TextVertex>(kCharacters * TextGenerator::kVerticesPerUnit);
    std::vector<std::uint16_t> indices = std::vector<std::uint16_t>(kCharacters * TextGenerator::kIndicesPerUnit);
};

void WriteQuad(TextVertex* v, std::uint16_t* i, int base, float x0, float y0, float x1, float y1, float s0, float t0,
               float s1, float t1)
{
    v[0] = {{x0, y0, 0.0f}, {s0, t0}};
    v[1] = {{x1, y0, 0.0f}, {s1, t0}};
    v[2] = {{x1, y1, 0.0f}, {s1, t1}};
    v[3] = {{x0, y1, 0.0f}, {s0, t1}};
    const std::uint16_t q = static_cast<std::uint16_t>(base);
    const std::uint16_t pattern[6] = {q, static_cast<std::uint16_t>(q + 1), static_cast<std::uint16_t>(q + 2), q,
                                      static_cast<std::uint16_t>(q + 2), static_cast<std::uint16_t>(q + 3)};
    std::copy(pattern, pattern + 6, i);
}

void Generate(benchmark::State& state, bool withPairs)
{
    Fixture* ready = ReadyFixture(state);
    if (ready == nullptr)
        return;
    Fixture& fixture = *ready;
    fixture.font->m_KerningValues = withPairs ? fixture.pairs : Font::KerningValues();
    fixture.font->AwakeAfterLoad(AwakeMode::FromFile);
    QuadArrays arrays;
    for (auto _ : state)
    {
        TextGenerator generator;
        generator.SetFont(fixture.font);
        generator.SetText(fixture.text);
        generator.lineSpacing = 1.0f;
        generator.tabWidth = fixture.font->GetTabUnitWidth() * 4.0f;
        int vertexCount = 0, indexCount = 0;
        AABB bounds;
        generator.GenerateQuads(arrays.vertices.data(), arrays.indices.data(), vertexCount, indexCount, bounds);
        benchmark::DoNotOptimize(vertexCount);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}

void GeneratorWithoutPairs(benchmark::State& state)
{
    Generate(state, false);
}

void GeneratorWithPairs(benchmark::State& state)
{
    Generate(state, true);
}

// What a program that bakes its glyphs with stb_truetype writes per character: a quad of the
// baked table at the pen, a line break on "\n".
void BakedTableLoop(benchmark::State& state)
{
    Fixture* ready = ReadyFixture(state);
    if (ready == nullptr)
        return;
    Fixture& fixture = *ready;
    QuadArrays arrays;
    const float lineHeight = fixture.font->GetLineSpacing();
    for (auto _ : state)
    {
        float x = 0.0f, y = 0.0f;
        int quads = 0;
        for (char c : fixture.text)
        {
            if (c == '\n')
            {
                x = 0.0f;
                y += lineHeight;
                continue;
            }
            stbtt_aligned_quad q;
            stbtt_GetBakedQuad(fixture.baked.data(), 512, 512, c - kFirstBaked, &x, &y, &q, 1);
            WriteQuad(&arrays.vertices[quads * 4], &arrays.indices[quads * 6], quads * 4, q.x0, q.y0, q.x1, q.y1, q.s0,
                      q.t0, q.s1, q.t1);
            ++quads;
        }
        benchmark::DoNotOptimize(quads);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}

// The same walk over FreeType's own metrics: the glyph of each character, its advance and the
// pair's kerning, a quad of the advance's width per character.
void FreeTypeLoop(benchmark::State& state)
{
    Fixture* ready = ReadyFixture(state);
    if (ready == nullptr)
        return;
    Fixture& fixture = *ready;
    QuadArrays arrays;
    FT_Face face = fixture.face;
    const float lineHeight = fixture.font->GetLineSpacing();
    for (auto _ : state)
    {
        float x = 0.0f, y = 0.0f;
        int quads = 0;
        FT_UInt previous = 0;
        for (char c : fixture.text)
        {
            if (c == '\n')
            {
                x = 0.0f;
                y += lineHeight;
                previous = 0;
                continue;
            }
            const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
            FT_Fixed advance = 0;
            FT_Get_Advance(face, glyph, FT_LOAD_DEFAULT, &advance);
            if (previous != 0)
            {
                FT_Vector delta;
                if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &delta) == 0)
                    x += static_cast<float>(delta.x) / 64.0f;
            }
            const float width = static_cast<float>(advance) / 65536.0f;
            WriteQuad(&arrays.vertices[quads * 4], &arrays.indices[quads * 6], quads * 4, x, y, x + width,
                      y + lineHeight, 0.0f, 0.0f, 1.0f, 1.0f);
            x += width;
            previous = glyph;
            ++quads;
        }
        benchmark::DoNotOptimize(quads);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}

// The GUI text cache's layout into its mesh, wrapped at 400 pixels, with the font's pairs.
void CacheBuildMesh(benchmark::State& state)
{
    Fixture* ready = ReadyFixture(state);
    if (ready == nullptr)
        return;
    Fixture& fixture = *ready;
    fixture.font->m_KerningValues = fixture.pairs;
    fixture.font->AwakeAfterLoad(AwakeMode::FromFile);
    TextMeshCache::Entry entry;
    entry.font = fixture.font->GetInstanceID();
    entry.text = UTF16String(fixture.units.data(), static_cast<int>(fixture.units.size()));
    entry.wrapWidth = kWrapWidth;
    entry.tabWidth = fixture.font->GetTabUnitWidth() * 4.0f;
    for (auto _ : state)
    {
        entry.BuildMesh();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}

BENCHMARK(GeneratorWithoutPairs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BakedTableLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(GeneratorWithPairs)->Unit(benchmark::kMicrosecond);
BENCHMARK(CacheBuildMesh)->Unit(benchmark::kMicrosecond);
BENCHMARK(FreeTypeLoop)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, std::string(BENCHMARK_FIGURES_DIR) + "/TextLayoutBenchmark.csv");
    OwnArguments own;
    if (!StartBenchmarkProgram(argc, argv, own))
        return 1;
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Microseconds per paragraph to nanoseconds per character.
    const auto perCharacter = [&](const char* name) { return reporter.ProcessorMilliseconds(name) * 1e3 / kCharacters; };
    const double ours = perCharacter("GeneratorWithoutPairs");
    const double baked = perCharacter("BakedTableLoop");
    std::string figures = "figure,value,goal,met\n";
    if (ours > 0.0 && baked > 0.0)
    {
        char line[512];
        const double ratio = ours / baked;
        std::snprintf(line, sizeof line,
                      "generator without pairs ns per character,%.2f,,\n"
                      "stb_truetype baked-table loop ns per character,%.2f,,\n"
                      "generator without pairs / baked-table loop,%.3f,<= 1.5,%s\n"
                      "generator with pairs ns per character,%.2f,,\n"
                      "text cache BuildMesh wrapping at 400 px ns per character,%.2f,,\n"
                      "FreeType advance and kerning loop ns per character,%.2f,,\n",
                      ours, baked, ratio, ratio <= 1.5 ? "yes" : "no", perCharacter("GeneratorWithPairs"),
                      perCharacter("CacheBuildMesh"), perCharacter("FreeTypeLoop"));
        figures += line;
    }
    figureFile.Stream() << figures;
    return figureFile.Finish() ? 0 : 1;
}
