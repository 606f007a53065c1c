// The GUI text cache's lookups over one frame of a busy GUI: 1 000 label texts and 100
// button texts (two alignments) in the default font, all live in the cache, against an
// std::unordered_map lookup of the same keys (font, alignment, widths and text). Prints
// nanoseconds per lookup of each and their ratio (goal: the cache at most 2x the map), and
// the heap bytes an entry holds (its record, key, text, character positions and mesh; no
// goal); with --record it writes them to TextMeshCacheLookupBenchmark.csv beside this file,
// headed by the machine and the commit.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Gui/Rendering/TextMeshCache.h"
#include "Tools/DataWriter/Font/FontDescription.h"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/OwnArguments.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr const char* kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr int kLabels = 1000;
constexpr int kButtons = 100;
constexpr int kLookups = kLabels + kButtons;
constexpr float kTabWidth = 16.0f;

struct Text
{
    std::u16string units;
    int alignment;
};

std::vector<Text> FrameTexts()
{
    std::vector<Text> texts;
    for (int i = 0; i < kLabels; ++i)
    {
        const std::string label = "Label " + std::to_string(i);
        texts.push_back({std::u16string(label.begin(), label.end()), 0});
    }
    for (int i = 0; i < kButtons; ++i)
    {
        const std::string button = "Button " + std::to_string(i);
        texts.push_back({std::u16string(button.begin(), button.end()), 4});
    }
    return texts;
}

UTF16String ViewOf(const std::u16string& units)
{
    return UTF16String(reinterpret_cast<const std::uint16_t*>(units.data()), static_cast<int>(units.size()));
}

struct Fixture
{
    std::vector<Text> texts = FrameTexts();
    Font* font = nullptr;
    TextMeshCache cache;
    // Heap bytes the cache took for its entries, over their count.
    double bytesPerEntry = 0.0;
    bool tried = false;
};

// Bytes handed out by malloc, in the heap and in blocks mapped alone.
std::size_t HeapBytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The fixture, made once; null when the font cannot be made (the state, if any, is told).
Fixture* ReadyFixture(benchmark::State* state)
{
    static Fixture fixture;
    if (!fixture.tried)
    {
        fixture.tried = true;
        RegisterAllClasses();
        InitializeAllClasses();
        Font* font = static_cast<Font*>(CreateObjectOfClass(Font::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        font->Reset();
        std::string error;
        if (FillFontFromDescription({{"face", kFace}, {"pixelSize", 16}, {"characters", "latin1"}}, *font, error))
        {
            font->AwakeAfterLoad(AwakeMode::FromFile);
            fixture.font = font;
            // Every text is made once: the timed lookups find live entries.
            const std::size_t before = HeapBytesInUse();
            for (const Text& text : fixture.texts)
                fixture.cache.Get(ViewOf(text.units), font, text.alignment, 0.0f, kTabWidth);
            const std::size_t after = HeapBytesInUse();
            if (fixture.cache.GetEntryCount() > 0 && after > before)
                fixture.bytesPerEntry = static_cast<double>(after - before) / fixture.cache.GetEntryCount();
        }
        else
            std::fprintf(stderr, "The default font could not be made: %s\n", error.c_str());
    }
    if (fixture.font == nullptr)
    {
        if (state != nullptr)
            state->SkipWithError("no default font");
        return nullptr;
    }
    return &fixture;
}

void CacheGet(benchmark::State& state)
{
    Fixture* fixture = ReadyFixture(&state);
    if (fixture == nullptr)
        return;
    for (auto _ : state)
    {
        for (const Text& text : fixture->texts)
            benchmark::DoNotOptimize(
                fixture->cache.Get(ViewOf(text.units), fixture->font, text.alignment, 0.0f, kTabWidth));
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

// The same keys in a standard hash map.
struct MapKey
{
    std::int32_t font;
    int alignment;
    float wrapWidth;
    float tabWidth;
    std::u16string text;
    bool operator==(const MapKey& other) const = default;
};

struct MapKeyHash
{
    std::size_t operator()(const MapKey& key) const
    {
        std::size_t hash = std::hash<std::u16string>()(key.text);
        for (std::size_t part : {std::hash<std::int32_t>()(key.font), std::hash<int>()(key.alignment),
                                 std::hash<float>()(key.wrapWidth), std::hash<float>()(key.tabWidth)})
            hash ^= part + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
        return hash;
    }
};

void UnorderedMapFind(benchmark::State& state)
{
    Fixture* fixture = ReadyFixture(&state);
    if (fixture == nullptr)
        return;
    const std::int32_t font = fixture->font->GetInstanceID();
    std::unordered_map<MapKey, int, MapKeyHash> map;
    std::vector<MapKey> keys;
    for (const Text& text : fixture->texts)
    {
        keys.push_back({font, text.alignment, 0.0f, kTabWidth, text.units});
        map.emplace(keys.back(), static_cast<int>(map.size()));
    }
    for (auto _ : state)
    {
        for (const MapKey& key : keys)
            benchmark::DoNotOptimize(map.find(key));
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

BENCHMARK(CacheGet)->Unit(benchmark::kMicrosecond);
BENCHMARK(UnorderedMapFind)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, std::string(BENCHMARK_FIGURES_DIR) + "/TextMeshCacheLookupBenchmark.csv");
    OwnArguments own;
    if (!StartBenchmarkProgram(argc, argv, own))
        return 1;
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Microseconds per frame of lookups to nanoseconds per lookup.
    const auto perLookup = [&](const char* name) { return reporter.ProcessorMilliseconds(name) * 1e3 / kLookups; };
    const double cache = perLookup("CacheGet");
    const double map = perLookup("UnorderedMapFind");
    std::string figures = "figure,value,goal,met\n";
    if (cache > 0.0 && map > 0.0)
    {
        char line[256];
        const double ratio = cache / map;
        std::snprintf(line, sizeof line,
                      "text cache Get with 1100 live entries ns per lookup,%.2f,,\n"
                      "std::unordered_map find of the same keys ns per lookup,%.2f,,\n"
                      "text cache / unordered_map,%.3f,<= 2,%s\n",
                      cache, map, ratio, ratio <= 2.0 ? "yes" : "no");
        figures += line;
    }
    const Fixture* fixture = ReadyFixture(nullptr);
    if (fixture != nullptr && fixture->bytesPerEntry > 0.0)
    {
        char line[128];
        std::snprintf(line, sizeof line, "text cache heap bytes an entry (%d entries),%.0f,,\n",
                      fixture->cache.GetEntryCount(), fixture->bytesPerEntry);
        figures += line;
    }
    figureFile.Stream() << figures;
    return figureFile.Finish() ? 0 : 1;
}
