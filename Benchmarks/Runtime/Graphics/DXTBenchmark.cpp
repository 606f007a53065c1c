// DXT1 and DXT5 compression of a 1024×1024 image against direct stb_dxt calls over the same
// blocks (already gathered), the same compression spread over every core with the job
// scheduler, and decompression speed. With --record it writes the figures to
// DXTBenchmark.csv beside this file.
#include "Runtime/Graphics/DXTCompression.h"
#include "Runtime/Graphics/DXTDecompression.h"
#include "Runtime/Threads/JobScheduler.h"

#include <stb/stb_dxt.h>

#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kSize = 1024;
// One DXT block covers 4 × 4 pixels, so the image has 256 × 256 = 65536 blocks.
constexpr int kBlocks = (kSize / 4) * (kSize / 4);
// Widened before multiplying, so the products with the iteration counts below are also computed in
// 64 bits.
constexpr std::int64_t kPixels = static_cast<std::int64_t>(kSize) * kSize;
// Stripes of 16 rows: 64 jobs, plenty for every core.
constexpr int kStripeRows = 16;

// A photograph-like image: smooth gradients with some noise and a varying alpha.
const std::vector<std::uint8_t>& SourceImage()
{
    // Built once, on the first call, and shared afterwards. The benchmarks fetch it before their
    // timed loops, so generating it never counts as compression time.
    static const std::vector<std::uint8_t> pixels = [] {
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kPixels) * 4);
        std::uint32_t noise = 12345;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                // A linear congruential step that wraps modulo 2^32. The fixed seed gives the same
                // image on each run, and the top four bits taken below give noise from 0 to 15.
                noise = noise * 1664525u + 1013904223u;
                const int n = static_cast<int>(noise >> 28);
                std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kSize + x) * 4];
                // Stays within a byte: the extremes are 128 - 100 + 0 = 28 and 128 + 100 + 15 =
                // 243.
                p[0] = static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.01) + n);
                p[1] = static_cast<std::uint8_t>((x + y) / 8 + n);
                p[2] = static_cast<std::uint8_t>(128 + 100 * std::cos(y * 0.013) + n);
                // The largest value is (1023 * 3 + 1023) / 16 = 255, so alpha spans the byte
                // without wrapping.
                p[3] = static_cast<std::uint8_t>((x * 3 + y) / 16);
            }
        return rgba;
    }();
    return pixels;
}

// The image's blocks, each 16 RGBA32 pixels in a row, in block order.
const std::vector<std::uint8_t>& SourceBlocks()
{
    static const std::vector<std::uint8_t> blocks = [] {
        const std::vector<std::uint8_t>& image = SourceImage();
        std::vector<std::uint8_t> out(static_cast<std::size_t>(kBlocks) * 64);
        // Advances by 64 bytes in the inner loop's own increment and is not reset per block row,
        // which packs the blocks left to right, then top to bottom.
        std::uint8_t* block = out.data();
        for (int by = 0; by < kSize; by += 4)
            for (int bx = 0; bx < kSize; bx += 4, block += 64)
                for (int row = 0; row < 4; ++row)
                    std::copy_n(&image[(static_cast<std::size_t>(by + row) * kSize + bx) * 4], 16, block + row * 16);
        return out;
    }();
    return blocks;
}

// Argument 0 selects DXT1 and 1 selects DXT5, as in the two compression benchmarks below.
void BM_CompressImageDXT(benchmark::State& state)
{
    const bool dxt5 = state.range(0) != 0;
    const std::vector<std::uint8_t>& image = SourceImage();
    // Sized for DXT5's 16 bytes per block; DXT1 fills only the first half.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kBlocks) * 16);
    for (auto _ : state)
    {
        CompressImageDXT(kSize, kSize, image.data(), out.data(), dxt5, false);
        // Makes the compiler treat the output as observed, so the writes of an iteration can't be
        // dropped.
        benchmark::ClobberMemory();
    }
    // Counting pixels as items makes the reported items per second read as pixels per second.
    state.SetItemsProcessed(state.iterations() * kPixels);
}

// The baseline: the same pixels as BM_CompressImageDXT, but gathered into blocks before timing
// starts, so the loop holds nothing but the stb_dxt calls.
void BM_DirectStbBlocks(benchmark::State& state)
{
    const bool dxt5 = state.range(0) != 0;
    const std::vector<std::uint8_t>& blocks = SourceBlocks();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kBlocks) * 16);
    // Also the output stride: block 3 starts at byte 24 for DXT1 and at byte 48 for DXT5.
    const std::size_t blockBytes = dxt5 ? 16 : 8;
    for (auto _ : state)
    {
        for (int i = 0; i < kBlocks; ++i)
            stb_compress_dxt_block(&out[i * blockBytes], &blocks[static_cast<std::size_t>(i) * 64], dxt5 ? 1 : 0,
                                   STB_DXT_NORMAL);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

// The input of one job. It owns neither buffer, so the image, the output and the Stripe itself
// must outlive the job.
struct Stripe
{
    const std::uint8_t* source;
    std::uint8_t* destination;
    bool dxt5;
};

// Job entry point. A stripe is 16 rows high, a whole number of 4-row blocks, so stripes compress
// independently and write separate parts of the output.
void* CompressStripe(void* data)
{
    const Stripe* stripe = static_cast<const Stripe*>(data);
    CompressImageDXT(kSize, kStripeRows, stripe->source, stripe->destination, stripe->dxt5, false);
    return nullptr;
}

// Shared by the benchmark's runs and created on first use, ahead of the timed loop, so starting
// threads isn't measured.
JobScheduler& Scheduler()
{
    // Workers on every core but the submitter's, which runs jobs while it waits.
    static JobScheduler scheduler(static_cast<int>(std::thread::hardware_concurrency()) - 1, 1);
    return scheduler;
}

void BM_CompressImageDXTJobs(benchmark::State& state)
{
    const bool dxt5 = state.range(0) != 0;
    const std::vector<std::uint8_t>& image = SourceImage();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kBlocks) * 16);
    // Output bytes of one stripe: 256 × 4 blocks, so 8192 for DXT1 and 16384 for DXT5. The DXT1
    // stripe at y = 32 is number 2 and writes from byte 16384.
    const std::size_t stripeBlockBytes = static_cast<std::size_t>(kSize / 4) * (kStripeRows / 4) * (dxt5 ? 16 : 8);
    // Filled completely before any job is submitted; growing it later could move the elements the
    // jobs point to.
    std::vector<Stripe> stripes;
    for (int y = 0; y < kSize; y += kStripeRows)
        stripes.push_back({&image[static_cast<std::size_t>(y) * kSize * 4], &out[(y / kStripeRows) * stripeBlockBytes],
                           dxt5});
    JobScheduler& scheduler = Scheduler();
    for (auto _ : state)
    {
        const int group = scheduler.BeginGroup();
        for (Stripe& stripe : stripes)
            scheduler.SubmitJob(group, CompressStripe, &stripe, nullptr);
        // The iteration may end only after its jobs have: they use the stripes and write into the
        // output that the next iteration reuses.
        scheduler.WaitForGroup(group);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_DecompressDXTImage(benchmark::State& state)
{
    // The benchmark argument is the numeric TextureFormat value, which therefore becomes part of
    // the benchmark's name.
    const TextureFormat format = static_cast<TextureFormat>(state.range(0));
    // Decoding random blocks exercises every palette form.
    std::vector<std::uint8_t> blocks(static_cast<std::size_t>(kBlocks) * 16);
    std::uint32_t noise = 99;
    for (std::uint8_t& byte : blocks)
        byte = static_cast<std::uint8_t>((noise = noise * 1664525u + 1013904223u) >> 24);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kPixels));
    for (auto _ : state)
    {
        DecompressDXTImage(format, kSize, kSize, blocks.data(), kSize, pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

// Nine repetitions, with only their aggregates reported; MedianReporter picks out the median and
// relies on the millisecond unit set here.
#define QUARN_MEDIAN_OF_RUNS Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_CompressImageDXT)->Arg(0)->Arg(1)->QUARN_MEDIAN_OF_RUNS;
BENCHMARK(BM_DirectStbBlocks)->Arg(0)->Arg(1)->QUARN_MEDIAN_OF_RUNS;
// Wall-clock time, because the main thread's CPU time would miss work done on the worker threads.
BENCHMARK(BM_CompressImageDXTJobs)->Arg(0)->Arg(1)->QUARN_MEDIAN_OF_RUNS->UseRealTime();
BENCHMARK(BM_DecompressDXTImage)->Arg(kTexFormatDXT1)->Arg(kTexFormatDXT3)->Arg(kTexFormatDXT5)->QUARN_MEDIAN_OF_RUNS;

// Keeps the median time of each benchmark and argument, in seconds.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    // The adjusted time is in the benchmark's unit, milliseconds here, hence the division by 1e3.
    // Keys look like "BM_CompressImageDXT/1". Passing the runs on to the base class keeps the
    // normal console table.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                seconds[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime() / 1e3;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

// Times the two sides back to back, round after round, and takes the median of the
// per-round ratios: a change in the machine's load then falls on both sides alike.
double MedianPairedRatio(bool dxt5, int rounds)
{
    const std::vector<std::uint8_t>& image = SourceImage();
    const std::vector<std::uint8_t>& blocks = SourceBlocks();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kBlocks) * 16);
    const std::size_t blockBytes = dxt5 ? 16 : 8;
    const auto seconds = [](auto&& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round)
    {
        const double ours = seconds([&] { CompressImageDXT(kSize, kSize, image.data(), out.data(), dxt5, false); });
        const double direct = seconds([&] {
            for (int i = 0; i < kBlocks; ++i)
                stb_compress_dxt_block(&out[i * blockBytes], &blocks[static_cast<std::size_t>(i) * 64], dxt5 ? 1 : 0,
                                       STB_DXT_NORMAL);
        });
        benchmark::DoNotOptimize(out.data());
        // Above 1 means CompressImageDXT was faster: 10 ms direct against 8 ms gives 1.25.
        ratios.push_back(direct / ours);
    }
    std::sort(ratios.begin(), ratios.end());
    // The middle element for an odd count, index 10 of 21. At least one round is needed, or there
    // is nothing to index.
    return ratios[ratios.size() / 2];
}

// One row of the printed table and the CSV. Goal and met stay empty for figures that are only
// informative. Names are written unquoted, so they must not contain commas.
struct Figure
{
    std::string name;
    double value;
    std::string goal;
    std::string met;
};
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, DXT_BENCHMARK_FIGURES);
    InitializeInterleavedBenchmarks(argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::map<std::string, double>& s = reporter.seconds;
    // Each of these keys is read below through operator[], which would insert a zero time for a
    // missing one and spoil the divisions. The decompression suffixes are the TextureFormat values
    // passed as arguments.
    const char* required[] = {"BM_CompressImageDXT/0", "BM_CompressImageDXT/1", "BM_DirectStbBlocks/0",
                              "BM_DirectStbBlocks/1", "BM_CompressImageDXTJobs/0", "BM_CompressImageDXTJobs/1",
                              "BM_DecompressDXTImage/10", "BM_DecompressDXTImage/11", "BM_DecompressDXTImage/12"};
    for (const char* name : required)
        if (s.count(name) == 0)
            return 0; // a filtered run leaves the saved figures alone

    std::vector<Figure> figures;
    const unsigned cores = std::thread::hardware_concurrency();
    for (int dxt5 = 0; dxt5 < 2; ++dxt5)
    {
        const std::string format = dxt5 ? "DXT5" : "DXT1";
        const std::string arg = dxt5 ? "/1" : "/0";
        const double ratio = MedianPairedRatio(dxt5 != 0, 21);
        figures.push_back({format + " CompressImageDXT throughput / direct stb_compress_dxt_block (paired median)",
                           ratio, ">= 0.95", ratio >= 0.95 ? "yes" : "no"});
        char speedUp[96];
        std::snprintf(speedUp, sizeof(speedUp), "%s speed-up with the job scheduler (%u cores)", format.c_str(), cores);
        // Single-threaded time over job time, so 40 ms against 5 ms is a speed-up of 8.
        figures.push_back({speedUp, s["BM_CompressImageDXT" + arg] / s["BM_CompressImageDXTJobs" + arg], "", ""});
        // Pixels over median seconds, in millions: 1048576 pixels in 0.01 s is about 104.9.
        figures.push_back({format + " compression megapixels per second (one core)",
                           kPixels / s["BM_CompressImageDXT" + arg] / 1e6, "", ""});
    }
    // In the order of the argument values 10, 11 and 12, so that index i matches the key built
    // from 10 + i.
    const char* decoded[] = {"DXT1", "DXT3", "DXT5"};
    for (int i = 0; i < 3; ++i)
    {
        char name[64], key[64];
        std::snprintf(name, sizeof(name), "%s decompression megapixels per second", decoded[i]);
        std::snprintf(key, sizeof(key), "BM_DecompressDXTImage/%d", 10 + i);
        figures.push_back({name, kPixels / s[key] / 1e6, "", ""});
    }

    std::printf("\n%-86s %10s %8s\n", "figure (1024x1024)", "value", "goal");
    FILE* csv = figureFile.File();
    std::fprintf(csv, "figure,value,goal,met\n");
    for (const Figure& f : figures)
    {
        std::printf("%-86s %10.3f %8s %s\n", f.name.c_str(), f.value, f.goal.c_str(), f.met.c_str());
        std::fprintf(csv, "%s,%.3f,%s,%s\n", f.name.c_str(), f.value, f.goal.c_str(), f.met.c_str());
    }
    figureFile.Finish();
    return 0;
}
