// Decoding a web-data stream that was fed whole, against a plain liblzma LZMA-alone loop
// into a window of the same 0x40000 bytes and against `xz --format=lzma -dc > /dev/null`;
// and the cache writer decoding it into a download cache on disk, against `xz -dc` into the
// same file followed by a flush to the disk; and the stream downloaded from a server of the
// program's own on 127.0.0.1 and decoded as it arrives, against the slower of its two
// halves alone (the decode of the whole stream, a download of as many bytes that are no
// stream). The stream is 256 MiB of text-like data compressed at preset 6
// (--megabytes=<n> for another size); the ratios are throughputs over the other side's.

#include "PlatformDependent/Win/DirectoryOperations.h"
#include "Runtime/Export/WWW/WWW.h"
#include "Runtime/Misc/Loading/CachingManager.h"
#include "Runtime/WebStream/CachingWebStreamDecoder.h"
#include "Runtime/WebStream/MemoryWebStreamDecoder.h"
#include "Runtime/WebStream/WebStream.h"
#include "Runtime/WebStream/WebStreamHeader.h"
#include "Tools/WebStreamWriter/WebStreamWriter.h"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "Benchmarks/BenchmarkSupport/LocalBodyServer.h"

#include <benchmark/benchmark.h>
#include <lzma.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
std::size_t gMegabytes = 256;
std::string gStream;
std::string gBody;
// What the servers send: the stream, and the LZMA-alone body with a leading byte that no
// stream starts with, so the download keeps it as plain data.
std::vector<char> gServedStream;
std::vector<char> gServedPlain;
LocalBodyServer* gStreamServer = nullptr;
LocalBodyServer* gPlainServer = nullptr;
std::size_t gDecodedSize = 0;
// Scratch files: the LZMA-alone body for xz, and the folder the cache and xz write into.
std::string gScratch;
std::string gBodyPath;

// Words from a small vocabulary in random order: compresses about as well as serialized assets.
std::string MakeDecoded(std::size_t size)
{
    static const char* kWords[] = {"m_Name", "Transform", "GameObject", "m_LocalPosition", "0.5", "1",
                                   "MeshRenderer", "m_Materials", "PPtr", "m_FileID", "m_PathID", "Texture2D"};
    std::mt19937 random(62);
    std::string text;
    text.reserve(size + 32);
    while (text.size() < size)
    {
        text += kWords[random() % (sizeof(kWords) / sizeof(kWords[0]))];
        text += char(random() % 4 == 0 ? '\n' : ' ');
    }
    text.resize(size);
    return text;
}

// Feeds the whole stream at once and waits for its decoding to end.
void DecodeWhole(benchmark::State& state, std::unique_ptr<WebStreamDecoder> decoder)
{
    WebStream* stream = new WebStream(std::move(decoder));
    stream->Retain();
    stream->FeedData(reinterpret_cast<const std::uint8_t*>(gStream.data()), gStream.size(), true);
    stream->Stop();
    if (!stream->IsReady())
        state.SkipWithError(("the stream failed: " + stream->GetError()).c_str());
    stream->Release();
}

void BM_WebStreamDecode(benchmark::State& state)
{
    for (auto _ : state)
    {
        DecodeWhole(state, std::make_unique<MemoryWebStreamDecoder>());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(gDecodedSize));
}

void BM_PlainLzmaLoop(benchmark::State& state)
{
    std::vector<std::uint8_t> window(0x40000);
    for (auto _ : state)
    {
        lzma_stream lzma = LZMA_STREAM_INIT;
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
            produced += window.size() - lzma.avail_out;
            benchmark::DoNotOptimize(window.data());
            if (produced >= gDecodedSize)
                break;
        }
        lzma_end(&lzma);
        if (produced != gDecodedSize)
            state.SkipWithError("the plain loop decoded a different size");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(gDecodedSize));
}

void BM_XzToNull(benchmark::State& state)
{
    const std::string command = "xz --format=lzma -dc '" + gBodyPath + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("xz failed");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(gDecodedSize));
}

void BM_CacheWriterDecode(benchmark::State& state)
{
    const std::string root = gScratch + "/cache";
    for (auto _ : state)
    {
        CachingManager manager(root, "benchmark");
        manager.Initialize();
        DecodeWhole(state, std::make_unique<CachingWebStreamDecoder>(manager, "http://127.0.0.1/benchmark.dat", 1));
        state.PauseTiming();
        DeleteFileOrDirectory(root);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(gDecodedSize));
}

void BM_XzToFileAndFlush(benchmark::State& state)
{
    const std::string out = gScratch + "/CAB-benchmark";
    const std::string command = "xz --format=lzma -dc '" + gBodyPath + "' > '" + out + "' && sync '" + out + "'";
    for (auto _ : state)
    {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("xz failed");
        state.PauseTiming();
        std::remove(out.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(gDecodedSize));
}

// A download to done; with a stream, done once it is decoded.
void Download(benchmark::State& state, const LocalBodyServer& server, bool stream)
{
    WWW* download = WWW::Create(server.Url(true).c_str(), nullptr, -1, WWWHeaders());
    download->Retain();
    download->WaitUntilDone();
    if (!download->GetError().empty() || (stream && (download->GetStream() == nullptr || !download->IsDone())))
        state.SkipWithError(("the download failed: " + download->GetError()).c_str());
    download->Release();
}

void BM_DownloadAndDecode(benchmark::State& state)
{
    for (auto _ : state)
        Download(state, *gStreamServer, true);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(gDecodedSize));
}

void BM_DownloadAlone(benchmark::State& state)
{
    for (auto _ : state)
        Download(state, *gPlainServer, false);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(gServedPlain.size()));
}

BENCHMARK(BM_DownloadAndDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_DownloadAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_XzToNull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_CacheWriterDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_XzToFileAndFlush)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
// The decode pair is the figure with a goal and takes under two seconds a run: more runs,
// so the best of each is not left to one slow spell of the machine's memory.
BENCHMARK(BM_WebStreamDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);
BENCHMARK(BM_PlainLzmaLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);
} // namespace

int main(int argc, char** argv)
{
    FigureFile figures(argc, argv, WEB_STREAM_BENCHMARK_FIGURES);
    gMegabytes = TakeMegabytesArgument(argc, argv, gMegabytes);
    ClearProxyVariables();
    InitializeInterleavedBenchmarks(argc, argv);
    const std::string decoded = MakeDecoded(gMegabytes << 20);
    // One file holding it all, so the directory is the only other decoded data.
    std::vector<WebStreamDirectoryEntry> entries;
    const std::string laidOut = LayOutWebStreamFiles({{"CAB-benchmark", decoded}}, &entries);
    gDecodedSize = laidOut.size();
    gStream = WrapWebStream(laidOut, {}, {6, 0});
    // The stream's body is the LZMA-alone data the plain loop and xz decode: compressed once.
    WebFileHeader header;
    const auto* streamBytes = reinterpret_cast<const std::uint8_t*>(gStream.data());
    if (ParseWebStreamHeader(header, streamBytes, streamBytes + gStream.size()) != kWebStreamHeaderParsed ||
        header.headerSize > gStream.size())
        return 1;
    gBody = gStream.substr(header.headerSize);
    char pattern[] = "/tmp/quarn-webstream-benchmark-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    gScratch = pattern;
    gBodyPath = gScratch + "/body.lzma";
    if (FILE* body = std::fopen(gBodyPath.c_str(), "wb"))
    {
        std::fwrite(gBody.data(), 1, gBody.size(), body);
        std::fclose(body);
    }
    gServedStream.assign(gStream.begin(), gStream.end());
    gServedPlain.assign(1, '\0');
    gServedPlain.insert(gServedPlain.end(), gBody.begin(), gBody.end());
    BestTimeReporter reporter;
    {
        LocalBodyServer streamServer(gServedStream);
        LocalBodyServer plainServer(gServedPlain);
        gStreamServer = &streamServer;
        gPlainServer = &plainServer;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        gStreamServer = gPlainServer = nullptr;
    }
    ShutdownDownloads();
    const double stream = reporter.Milliseconds("BM_WebStreamDecode");
    const double plain = reporter.Milliseconds("BM_PlainLzmaLoop");
    const double xz = reporter.Milliseconds("BM_XzToNull");
    const double cache = reporter.Milliseconds("BM_CacheWriterDecode");
    const double xzFile = reporter.Milliseconds("BM_XzToFileAndFlush");
    const double together = reporter.Milliseconds("BM_DownloadAndDecode");
    const double downloadAlone = reporter.Milliseconds("BM_DownloadAlone");
    const auto ratio = [](double other, double ours) { return ours > 0.0 ? other / ours : 0.0; };
    // The pair with a goal spreads widely on a shared machine: its medians show whether the
    // best of either side was one lucky run.
    const double streamMedian = reporter.MedianMilliseconds("BM_WebStreamDecode");
    const double plainMedian = reporter.MedianMilliseconds("BM_PlainLzmaLoop");
    std::printf("decode: ours best %.0f ms, median %.0f ms; plain loop best %.0f ms, median %.0f ms\n", stream,
                streamMedian, plain, plainMedian);
    std::fprintf(figures.File(), "figure,ratio\n");
    std::fprintf(figures.File(), "web stream decode throughput over a plain LZMA-alone loop (%zu MiB),%.3f\n",
                 gMegabytes, ratio(plain, stream));
    std::fprintf(figures.File(), "the same from the medians (%zu MiB),%.3f\n", gMegabytes,
                 ratio(plainMedian, streamMedian));
    std::fprintf(figures.File(), "web stream decode throughput over xz --format=lzma -dc to /dev/null (%zu MiB),%.3f\n",
                 gMegabytes, ratio(xz, stream));
    std::fprintf(figures.File(), "cache writer throughput over xz -dc into the file and a flush (%zu MiB),%.3f\n",
                 gMegabytes, ratio(xzFile, cache));
    std::fprintf(figures.File(), "download and decode together over the slower alone, time (%zu MiB),%.3f\n",
                 gMegabytes, ratio(together, std::max(stream, downloadAlone)));
    figures.Finish();
    WebStream::FreeChunkPool();
    DeleteFileOrDirectory(gScratch);
    return 0;
}
