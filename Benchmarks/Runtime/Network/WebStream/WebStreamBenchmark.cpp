// Decoding a web-data stream that was fed whole, against a plain liblzma LZMA-alone loop
// into a window of the same 0x40000 bytes. The stream is 32 MiB of text-like data
// compressed at preset 6 (--megabytes=<n> for another size); the ratio is the stream's
// throughput over the plain loop's.

#include "Runtime/Network/WebStream/MemoryWebStreamDecoder.h"
#include "Runtime/Network/WebStream/WebStream.h"
#include "Tools/WebStreamWriter/WebStreamWriter.h"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"

#include <benchmark/benchmark.h>
#include <lzma.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// Main sets these four before it runs the benchmarks, and the benchmarks only read them.
std::size_t gMegabytes = 32;
std::string gStream;
// The same laid-out bytes as in gStream, compressed at the same preset but without the web
// stream's wrapping, so both benchmarks decode equal content.
std::string gBody;
// Counts the laid-out files with their directory, not just the text; the plain loop also uses it
// to know when it is done.
std::size_t gDecodedSize = 0;

// Words from a small vocabulary in random order: compresses about as well as serialized assets.
std::string MakeDecoded(std::size_t size)
{
    static const char* kWords[] = {"m_Name", "Transform", "GameObject", "m_LocalPosition", "0.5", "1",
                                   "MeshRenderer", "m_Materials", "PPtr", "m_FileID", "m_PathID", "Texture2D"};
    // The fixed seed gives the same text on every run, so figures of different runs compare.
    std::mt19937 random(62);
    std::string text;
    // The last word may overshoot: the longest has 15 characters plus a separator, so the text
    // ends at most 15 bytes past size, within the spare 32.
    text.reserve(size + 32);
    while (text.size() < size)
    {
        text += kWords[random() % (sizeof(kWords) / sizeof(kWords[0]))];
        text += char(random() % 4 == 0 ? '\n' : ' ');
    }
    text.resize(size);
    return text;
}

void BM_WebStreamDecode(benchmark::State& state)
{
    for (auto _ : state)
    {
        WebStream* stream = new WebStream(std::make_unique<MemoryWebStreamDecoder>());
        stream->Retain();
        // The whole stream goes in at once, so no waiting for data to arrive is timed.
        stream->FeedData(reinterpret_cast<const std::uint8_t*>(gStream.data()), gStream.size(), true);
        stream->Stop();
        if (!stream->IsReady())
            state.SkipWithError(("the stream failed: " + stream->GetError()).c_str());
        stream->Release();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(gDecodedSize));
}

void BM_PlainLzmaLoop(benchmark::State& state)
{
    // Allocated once outside the timed loop and overwritten for every piece, so the decoded output
    // is never held whole.
    std::vector<std::uint8_t> window(0x40000);
    for (auto _ : state)
    {
        lzma_stream lzma = LZMA_STREAM_INIT;
        // UINT64_MAX lifts the decoder's memory limit.
        if (lzma_alone_decoder(&lzma, UINT64_MAX) != LZMA_OK)
            state.SkipWithError("the decoder did not start");
        lzma.next_in = reinterpret_cast<const std::uint8_t*>(gBody.data());
        lzma.avail_in = gBody.size();
        std::size_t produced = 0;
        lzma_ret result = LZMA_OK;
        while (result == LZMA_OK)
        {
            lzma.next_out = window.data();
            lzma.avail_out = window.size();
            result = lzma_code(&lzma, LZMA_RUN);
            // avail_out is the part left unfilled: a full window adds 0x40000, the last piece only
            // what it holds.
            produced += window.size() - lzma.avail_out;
            benchmark::DoNotOptimize(window.data());
            // Stops at the expected size even when the decoder has not yet reported the end of its
            // stream.
            if (produced >= gDecodedSize)
                break;
        }
        lzma_end(&lzma);
        // Catches both a stream that broke off early and one that decoded to more than expected.
        if (produced != gDecodedSize)
            state.SkipWithError("the plain loop decoded a different size");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(gDecodedSize));
}

BENCHMARK(BM_WebStreamDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PlainLzmaLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
} // namespace

int main(int argc, char** argv)
{
    FigureFile figures(argc, argv, WEB_STREAM_BENCHMARK_FIGURES);
    int kept = 1;
    // Takes the program's own option out by moving the other arguments down, so that the benchmark
    // library does not see it. With "prog --megabytes=64 --x" the array becomes "prog --x" and
    // argc 2.
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--megabytes=", 12) == 0)
            gMegabytes = std::strtoul(argv[i] + 12, nullptr, 10);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    const std::string decoded = MakeDecoded(gMegabytes << 20);
    // One file holding it all, so the directory is the only other decoded data.
    std::vector<WebStreamDirectoryEntry> entries;
    const std::string laidOut = LayOutWebStreamFiles({{"CAB-benchmark", decoded}}, &entries);
    gDecodedSize = laidOut.size();
    gBody = CompressLzmaAlone(laidOut, {6, 0});
    gStream = WrapWebStream(laidOut, {}, {6, 0});
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double stream = reporter.Milliseconds("BM_WebStreamDecode");
    const double plain = reporter.Milliseconds("BM_PlainLzmaLoop");
    std::fprintf(figures.File(), "figure,ratio\n");
    // Both decode the same number of bytes, so the throughput ratio is the inverse ratio of times:
    // 200 ms plain against 250 ms for the stream gives 0.800.
    std::fprintf(figures.File(), "web stream decode throughput over a plain LZMA-alone loop (%zu MiB),%.3f\n",
                 gMegabytes, stream > 0.0 ? plain / stream : 0.0);
    figures.Finish();
    WebStream::FreeChunkPool();
    return 0;
}
