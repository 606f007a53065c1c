// Plays a video-only Ogg Theora movie through a movie texture in real time for a number of
// seconds, updating the video textures 60 times a second as the batch-mode player's frame
// does (decoding, conversion and the upload to the null device), then ends. Run with
// --idle it keeps the same frame loop without a movie, so that a caller can take the
// processor time the movie adds (the Godot comparison script Tools/bench/movie-vs-godot.sh
// does). With --write-movie it only writes the movie both sides play.
//
// Usage: MoviePlayRun --movie PATH --seconds S
//        MoviePlayRun --idle --seconds S
//        MoviePlayRun --write-movie PATH --seconds S

#include "Benchmarks/Runtime/Video/MovieBenchmarkEngine.h"
#include "Runtime/Video/MovieTexture.h"
#include "Tools/TestVideos/TestVideoWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kFramesPerSecond = 30;

std::chrono::steady_clock::time_point gStart;

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - gStart).count();
}

bool WriteMovie(const std::string& path, double seconds)
{
    TestVideo video;
    video.width = 640;
    video.height = 360;
    video.framesPerSecond = kFramesPerSecond;
    video.frames = static_cast<int>(seconds * kFramesPerSecond);
    const std::vector<std::uint8_t> bytes = WriteTestVideo(video);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return !bytes.empty() && out.good();
}
} // namespace

int main(int argc, char** argv)
{
    std::string moviePath, writePath;
    bool idle = false;
    double seconds = 0.0;
    for (int i = 1; i < argc; ++i)
    {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--idle") == 0)
            idle = true;
        else if (std::strcmp(argv[i], "--movie") == 0 && hasValue)
            moviePath = argv[++i];
        else if (std::strcmp(argv[i], "--write-movie") == 0 && hasValue)
            writePath = argv[++i];
        else if (std::strcmp(argv[i], "--seconds") == 0 && hasValue)
            seconds = std::atof(argv[++i]);
    }
    if (!(seconds > 0.0) || (writePath.empty() && moviePath.empty() == !idle))
    {
        std::fprintf(stderr, "usage: %s (--movie PATH | --idle | --write-movie PATH) --seconds S\n", argv[0]);
        return 2;
    }
    if (!writePath.empty())
        return WriteMovie(writePath, seconds) ? 0 : 1;

    gStart = std::chrono::steady_clock::now();
    StartMovieBenchmarkEngine(&SteadySeconds);

    std::vector<std::uint8_t> bytes;
    MovieTexture* movie = nullptr;
    if (!idle)
    {
        // Read in one piece, as the player reads a movie's bytes with its serialized file.
        std::ifstream in(moviePath, std::ios::binary | std::ios::ate);
        bytes.resize(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        movie = static_cast<MovieTexture*>(
            CreateObjectOfClass(MovieTexture::kClassID, 0, nullptr, ObjectCreationMode::Unregistered));
        movie->SetSerializedFields(std::move(bytes), false, PPtr<AudioClip>());
        if (!movie->EnsureLoaded())
        {
            std::fprintf(stderr, "the movie %s did not load\n", moviePath.c_str());
            return 1;
        }
        movie->Play();
    }

    int shown = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(seconds));
    auto tick = start;
    while (tick < end)
    {
        tick += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(tick);
        if (movie != nullptr && movie->GetPlayback().Update())
        {
            movie->UploadFrame();
            ++shown;
        }
    }
    std::printf("frames shown %d\nseconds %.3f\n", shown,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}
