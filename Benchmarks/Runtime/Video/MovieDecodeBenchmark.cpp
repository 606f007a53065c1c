// Playing every frame of a 640 × 360 video-only movie through a movie texture (Update with
// the clock stepped half a frame period per call: demultiplexing, decoding, conversion into
// the pixel buffer, edge padding, upload to the null device), against libtheora's
// th_decode_packetin and th_decode_ycbcr_out alone over the same packets. With --record
// it writes the times and the ratio to MovieDecodeBenchmark.csv beside this file.

#include "Benchmarks/Runtime/Video/MovieBenchmarkEngine.h"
#include "Runtime/Video/MovieTexture.h"
#include "Tools/TestVideos/TestVideoWriter.h"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"

#include <benchmark/benchmark.h>
#include <theora/theoradec.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kFrames = 60;
constexpr int kFramesPerSecond = 30;
double gClock = 0.0;
// Frames of the movie as the baseline counted its packets.
int gFramePackets = 0;

const std::vector<std::uint8_t>& Movie()
{
    static const std::vector<std::uint8_t> bytes = [] {
        TestVideo video;
        video.width = 640;
        video.height = 360;
        video.frames = kFrames;
        video.framesPerSecond = kFramesPerSecond;
        return WriteTestVideo(video);
    }();
    return bytes;
}

// The movie's Theora packets, headers first, taken out of their pages once.
struct TheoraPackets
{
    std::vector<std::vector<unsigned char>> data;
    std::vector<ogg_packet> packets;
};

const TheoraPackets& Packets()
{
    static const TheoraPackets packets = [] {
        TheoraPackets result;
        const std::vector<std::uint8_t>& movie = Movie();
        ogg_sync_state sync;
        ogg_sync_init(&sync);
        char* buffer = ogg_sync_buffer(&sync, static_cast<long>(movie.size()));
        std::memcpy(buffer, movie.data(), movie.size());
        ogg_sync_wrote(&sync, static_cast<long>(movie.size()));
        ogg_stream_state stream;
        bool started = false;
        ogg_page page;
        while (ogg_sync_pageout(&sync, &page) == 1)
        {
            if (!started)
            {
                ogg_stream_init(&stream, ogg_page_serialno(&page));
                started = true;
            }
            ogg_stream_pagein(&stream, &page);
            ogg_packet packet;
            while (ogg_stream_packetout(&stream, &packet) == 1)
            {
                result.data.emplace_back(packet.packet, packet.packet + packet.bytes);
                result.packets.push_back(packet);
            }
        }
        for (std::size_t i = 0; i < result.packets.size(); ++i)
            result.packets[i].packet = result.data[i].data();
        if (started)
            ogg_stream_clear(&stream);
        ogg_sync_clear(&sync);
        return result;
    }();
    return packets;
}

// The baseline: a decoder fed the packets, each frame's planes fetched.
void TheoraDecodeAlone(benchmark::State& state)
{
    const TheoraPackets& packets = Packets();
    th_info info;
    th_comment comment;
    th_info_init(&info);
    th_comment_init(&comment);
    th_setup_info* setup = nullptr;
    std::size_t first = 0;
    while (first < packets.packets.size())
    {
        ogg_packet packet = packets.packets[first];
        if (th_decode_headerin(&info, &comment, &setup, &packet) <= 0)
            break;
        ++first;
    }
    int frames = 0;
    const int expected = static_cast<int>(packets.packets.size() - first);
    for (auto _ : state)
    {
        th_dec_ctx* decoder = th_decode_alloc(&info, setup);
        frames = 0;
        for (std::size_t i = first; i < packets.packets.size(); ++i)
        {
            ogg_packet packet = packets.packets[i];
            ogg_int64_t granule = 0;
            if (th_decode_packetin(decoder, &packet, &granule) < 0)
                continue;
            th_ycbcr_buffer planes;
            th_decode_ycbcr_out(decoder, planes);
            benchmark::DoNotOptimize(planes[0].data);
            ++frames;
        }
        th_decode_free(decoder);
    }
    th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
    if (frames != expected)
        state.SkipWithError(("decoded " + std::to_string(frames) + " frames, not every frame").c_str());
    gFramePackets = expected;
}

double BenchmarkClock()
{
    return gClock;
}

MovieTexture& MovieObject()
{
    static MovieTexture* movie = [] {
        StartMovieBenchmarkEngine(&BenchmarkClock);
        auto* created = static_cast<MovieTexture*>(
            CreateObjectOfClass(MovieTexture::kClassID, 0, nullptr, ObjectCreationMode::Unregistered));
        created->SetSerializedFields(Movie(), false, PPtr<AudioClip>());
        created->EnsureLoaded();
        return created;
    }();
    return *movie;
}

// Every frame through the movie texture. The clock moves half a frame period per update:
// a frame is decoded in the update after the previous one was shown, so with whole-period
// steps it would already be late and every other frame would be decoded but not shown.
void MovieTextureUpdate(benchmark::State& state)
{
    MovieTexture& movie = MovieObject();
    int frames = 0;
    for (auto _ : state)
    {
        gClock = 0.25 / kFramesPerSecond;
        movie.Stop();
        movie.Play();
        frames = 0;
        // Bounded: a frame or two beyond the movie's end.
        for (int step = 0; step < 2 * kFrames + 4 && movie.IsPlaying(); ++step)
        {
            gClock += 0.5 / kFramesPerSecond;
            if (movie.GetPlayback().Update())
            {
                movie.UploadFrame();
                ++frames;
            }
        }
    }
    if (frames != gFramePackets)
        state.SkipWithError(("shown " + std::to_string(frames) + " frames, not every frame").c_str());
}

BENCHMARK(TheoraDecodeAlone)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK(MovieTextureUpdate)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, std::string(BENCHMARK_FIGURES_DIR) + "/MovieDecodeBenchmark.csv");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Packets();
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Processor time: both run on this thread, and the machine is shared.
    const double alone = reporter.ProcessorMilliseconds("TheoraDecodeAlone");
    const double ours = reporter.ProcessorMilliseconds("MovieTextureUpdate");
    if (alone <= 0.0 || ours <= 0.0)
        return 0;
    std::printf("frames per second through the movie texture / libtheora alone: %.3f (goal: at least 0.6)\n",
                alone / ours);
    {
        FILE* file = figureFile.File();
        std::fprintf(file, "benchmark,processor_milliseconds_per_60_frames_640x360,frame_rate_ratio_to_libtheora\n");
        std::fprintf(file, "TheoraDecodeAlone,%.3f,1.000\n", alone);
        std::fprintf(file, "MovieTextureUpdate,%.3f,%.3f\n", ours, alone / ours);
        figureFile.Finish();
    }
    return 0;
}
