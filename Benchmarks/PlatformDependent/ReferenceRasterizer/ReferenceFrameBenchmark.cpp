// One real frame on the reference rasteriser against Mesa's llvmpipe: the demo's first level
// at 800 x 600 and quality level "Fast" (no shadows, so both devices draw the same passes),
// as the state-cache figure draws it, in a player on the Direct3D 9 device over the
// stand-in's reference rasteriser and in players on the OpenGL device with llvmpipe on one
// thread (LP_NUM_THREADS=1) and on its default threads. Each player runs in a process of its
// own, the three interleaved round after round, the order turning each round. Per device:
// milliseconds per frame (wall and processor, median of the rounds); the ratio of the
// rasteriser's frame time to single-threaded llvmpipe's (goal: at most 10) and to default
// llvmpipe's; and the rasteriser's time by stage (vertex, set-up, pixel, output) from
// further frames with its stage clocks on. With --windowed (a display must be given, as
// Xvfb gives one) the players draw into windows on it and the figures are frames per second.
// With --record the figures go to ReferenceFrameBenchmark.csv (or, windowed,
// ReferenceFrameWindowed.csv) beside this file.
//
//   ReferenceFrameBenchmark [--record] [--windowed] [--rounds=N] [--frames=N] [--data=FOLDER]
//
// The per-device runs are this program with --device=d3d9 or --device=opengl and
// --out=FILE; they are not meant to be started by hand.

#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/SelfAsChild.h"
#include "Benchmarks/Runtime/GfxDevice/DemoPlayerStart.h"
#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/WinPlayer/Player/PlayerMessageLoop.h"
#include "Runtime/GfxDevice/d3d/D3D9Context.h"
#include "Runtime/Misc/PlayerLoop/PlayerCleanup.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr int kQualityLevelWithoutShadows = 1;
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
// Game time advances one 30th of a second per frame on every device, so that all draw the
// same scene in each frame.
constexpr int kCaptureFramerate = 30;
// Frames after the first level loads and before timing starts (caches, first uploads).
constexpr int kWarmUpFrames = 2;
constexpr int kDefaultFrames = 5;
constexpr int kDefaultRounds = 3;
constexpr int kStageTimedFrames = 2;

double Seconds(clockid_t clock)
{
    timespec now = {};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

ReferenceRasterizer& Rasterizer()
{
    return static_cast<StandInDevice*>(GetD3DDevice())->GetReferenceRasterizer();
}

// ---- one device, in a process of its own ----

int RunDevice(bool direct3D9, const std::string& dataFolder, const std::string& outPath, int frames, int argc,
              char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    DemoPlayerStart start;
    start.direct3D9 = direct3D9;
    start.dataFolder = dataFolder;
    start.width = kScreenWidth;
    start.height = kScreenHeight;
    start.qualityLevel = kQualityLevelWithoutShadows;
    if (!StartDemoPlayer(start, argc, argv))
    {
        std::fprintf(stderr, "the player did not start on %s\n", dataFolder.c_str());
        return 1;
    }
    GetTimeManager()->SetCaptureFramerate(kCaptureFramerate);
    for (int frame = 0; frame < kWarmUpFrames; ++frame)
        PlayerFrameStep();
    std::ostringstream out;
    if (direct3D9)
        Rasterizer().ResetCounters();
    const double wallStart = Seconds(CLOCK_MONOTONIC), cpuStart = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int frame = 0; frame < frames; ++frame)
        PlayerFrameStep();
    const double wall = Seconds(CLOCK_MONOTONIC) - wallStart, cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    out << "time " << frames << ' ' << wall << ' ' << cpu << '\n';
    if (direct3D9)
    {
        const ReferenceCounters& counters = Rasterizer().GetCounters();
        out << "pixels " << counters.pixelsShaded << ' ' << counters.pixelsWritten << ' ' << counters.verticesShaded
            << '\n';
        // Further frames with the stage clocks on, which cost time of their own.
        Rasterizer().ResetStageTimes();
        Rasterizer().SetStageTiming(true);
        for (int frame = 0; frame < kStageTimedFrames; ++frame)
            PlayerFrameStep();
        Rasterizer().SetStageTiming(false);
        const ReferenceStageTimes& times = Rasterizer().GetStageTimes();
        out << "stages " << kStageTimedFrames << ' ' << times.drawTicks << ' ' << times.vertexTicks << ' '
            << times.pixelTicks << ' ' << times.outputTicks << ' ' << times.drawNanoseconds << '\n';
    }
    PlayerCleanup(true, true);
    ReleaseWindowAndDevice(GetPlayerShellState());
    UnloadMono();
    std::ofstream file(outPath);
    file << out.str();
    return file.good() ? 0 : 1;
}

// ---- the comparison ----

struct Side
{
    const char* name;
    const char* device;
    // LP_NUM_THREADS for the run; null leaves llvmpipe's default.
    const char* threads;
};
constexpr Side kSides[] = {
    {"reference rasteriser", "d3d9", nullptr},
    {"llvmpipe 1 thread", "opengl", "1"},
    {"llvmpipe default threads", "opengl", nullptr},
};
constexpr int kSideCount = 3;

struct RunFigures
{
    int frames = 0;
    double wall = 0.0, cpu = 0.0;
    unsigned long long pixelsShaded = 0, pixelsWritten = 0, verticesShaded = 0;
    int stageFrames = 0;
    unsigned long long drawTicks = 0, vertexTicks = 0, pixelTicks = 0, outputTicks = 0, drawNanoseconds = 0;
};

bool ReadRunFigures(const std::string& path, RunFigures& figures)
{
    std::ifstream file(path);
    std::string line;
    bool timed = false;
    while (std::getline(file, line))
    {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "time")
            timed = static_cast<bool>(words >> figures.frames >> figures.wall >> figures.cpu);
        else if (kind == "pixels")
            words >> figures.pixelsShaded >> figures.pixelsWritten >> figures.verticesShaded;
        else if (kind == "stages")
            words >> figures.stageFrames >> figures.drawTicks >> figures.vertexTicks >> figures.pixelTicks >>
                figures.outputTicks >> figures.drawNanoseconds;
    }
    return timed && figures.frames > 0;
}

int RunChild(const Side& side, const std::string& dataFolder, const std::string& outPath, int frames,
             const std::string& logPath)
{
    return RunSelfAsChild({std::string("--device=") + side.device, "--out=" + outPath, "--data=" + dataFolder,
                           "--frames=" + std::to_string(frames)},
                          logPath, 1800, {{"LP_NUM_THREADS", side.threads}});
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

int Compare(FigureFile& figureFile, const std::vector<RunFigures> (&runs)[kSideCount], bool windowed)
{
    FILE* csv = figureFile.File();
    double wallMs[kSideCount], cpuMs[kSideCount];
    std::printf("\n%-26s %6s %14s %14s %12s\n", "device", "runs", "wall ms/frame", "cpu ms/frame",
                "frames/s");
    std::fprintf(csv, "device,runs,wall ms per frame,processor ms per frame,frames per second\n");
    for (int s = 0; s < kSideCount; ++s)
    {
        std::vector<double> wall, cpu;
        for (const RunFigures& run : runs[s])
        {
            wall.push_back(run.wall * 1e3 / run.frames);
            cpu.push_back(run.cpu * 1e3 / run.frames);
        }
        wallMs[s] = Median(wall);
        cpuMs[s] = Median(cpu);
        const double framesPerSecond = wallMs[s] > 0.0 ? 1e3 / wallMs[s] : 0.0;
        std::printf("%-26s %6zu %14.2f %14.2f %12.2f\n", kSides[s].name, runs[s].size(), wallMs[s], cpuMs[s],
                    framesPerSecond);
        std::fprintf(csv, "%s,%zu,%.2f,%.2f,%.2f\n", kSides[s].name, runs[s].size(), wallMs[s], cpuMs[s],
                     framesPerSecond);
    }
    const double toOneThread = wallMs[1] > 0.0 ? wallMs[0] / wallMs[1] : 0.0;
    const double toDefault = wallMs[2] > 0.0 ? wallMs[0] / wallMs[2] : 0.0;
    const bool met = toOneThread > 0.0 && toOneThread <= 10.0;
    std::printf("\nframe time, reference rasteriser / llvmpipe 1 thread: %.2f (goal <= 10: %s)\n", toOneThread,
                met ? "met" : "not met");
    std::printf("frame time, reference rasteriser / llvmpipe default threads: %.2f\n", toDefault);
    std::fprintf(csv, "ratio reference to llvmpipe 1 thread,%.2f\n", toOneThread);
    std::fprintf(csv, "goal at most 10,%s\n", met ? "met" : "not met");
    std::fprintf(csv, "ratio reference to llvmpipe default threads,%.2f\n", toDefault);

    // The stage shares of the last run with stage clocks; pixel counts of the timed frames.
    const RunFigures& last = runs[0].back();
    std::printf("\nreference rasteriser per frame: %.0f pixels shaded, %.0f written, %.0f vertices shaded\n",
                static_cast<double>(last.pixelsShaded) / last.frames,
                static_cast<double>(last.pixelsWritten) / last.frames,
                static_cast<double>(last.verticesShaded) / last.frames);
    std::fprintf(csv, "pixels shaded per frame,%.0f\npixels written per frame,%.0f\nvertices shaded per frame,%.0f\n",
                 static_cast<double>(last.pixelsShaded) / last.frames,
                 static_cast<double>(last.pixelsWritten) / last.frames,
                 static_cast<double>(last.verticesShaded) / last.frames);
    if (last.drawTicks > 0 && last.stageFrames > 0)
    {
        const double msPerTick = static_cast<double>(last.drawNanoseconds) * 1e-6 / static_cast<double>(last.drawTicks) /
                                 last.stageFrames;
        const unsigned long long counted = last.vertexTicks + last.pixelTicks + last.outputTicks;
        const unsigned long long setUp = last.drawTicks > counted ? last.drawTicks - counted : 0;
        const struct
        {
            const char* name;
            unsigned long long ticks;
        } stages[] = {{"vertex", last.vertexTicks},
                      {"set-up (clipping, rasterisation, interpolation)", setUp},
                      {"pixel", last.pixelTicks},
                      {"output", last.outputTicks}};
        std::printf("reference rasteriser by stage (stage clocks on, %d frames):\n", last.stageFrames);
        std::fprintf(csv, "stage,ms per frame with stage clocks,share\n");
        for (const auto& stage : stages)
        {
            const double share = static_cast<double>(stage.ticks) / static_cast<double>(last.drawTicks);
            std::printf("  %-50s %10.2f ms %6.1f %%\n", stage.name, static_cast<double>(stage.ticks) * msPerTick,
                        share * 100.0);
            std::fprintf(csv, "%s,%.2f,%.3f\n", stage.name, static_cast<double>(stage.ticks) * msPerTick, share);
        }
    }
    if (windowed)
        std::printf("\n(windowed: every frame presented into a window on display %s)\n", std::getenv("DISPLAY"));
    return figureFile.Finish() ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    std::string device, outPath, dataFolder = REFERENCE_FRAME_BENCHMARK_DATA;
    int frames = kDefaultFrames, rounds = kDefaultRounds;
    bool windowed = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--device="))
            device = std::string(argument.substr(9));
        else if (argument.starts_with("--out="))
            outPath = std::string(argument.substr(6));
        else if (argument.starts_with("--data="))
            dataFolder = std::string(argument.substr(7));
        else if (argument.starts_with("--frames="))
            frames = std::atoi(argv[i] + 9);
        else if (argument.starts_with("--rounds="))
            rounds = std::atoi(argv[i] + 9);
        else if (argument == "--windowed")
            windowed = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    if (frames <= 0 || rounds <= 0)
    {
        std::fprintf(stderr, "--frames and --rounds need a positive number\n");
        return 2;
    }
    if (!device.empty())
    {
        if ((device != "d3d9" && device != "opengl") || outPath.empty())
        {
            std::fprintf(stderr, "--device=d3d9 or --device=opengl, with --out=FILE\n");
            return 2;
        }
        return RunDevice(device == "d3d9", dataFolder, outPath, frames, argc, argv);
    }

    FigureFile figureFile(argc, argv, windowed ? REFERENCE_FRAME_WINDOWED_FIGURES : REFERENCE_FRAME_BENCHMARK_FIGURES);
    if (windowed)
    {
        if (std::getenv("DISPLAY") == nullptr)
        {
            std::fprintf(stderr, "--windowed needs a display (DISPLAY), such as Xvfb's\n");
            return 2;
        }
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    else
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    char folderTemplate[] = "/tmp/reference-frame-benchmark-XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    if (folder == nullptr)
    {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    // The player's preferences (the quality level it is set to) go to a store of this run.
    setenv("XDG_CONFIG_HOME", folder, 1);
    // The script runtime handles its own faults.
    setenv("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0:allow_user_segv_handler=1", 0);
    std::printf("%s, %d x %d, %d frames timed per run after %d, %d rounds\n",
                windowed ? "windowed" : "no display", kScreenWidth, kScreenHeight, frames, kWarmUpFrames, rounds);
    std::vector<RunFigures> runs[kSideCount];
    for (int round = 0; round < rounds; ++round)
    {
        for (int k = 0; k < kSideCount; ++k)
        {
            const int s = (k + round) % kSideCount;
            const std::string base = std::string(folder) + "/" + std::to_string(round) + "-" + std::to_string(s);
            const int status = RunChild(kSides[s], dataFolder, base + ".txt", frames, base + ".log");
            RunFigures figures;
            if (status != 0 || !ReadRunFigures(base + ".txt", figures))
            {
                std::fprintf(stderr, "the %s run failed (status %d); its output is in %s.log\n", kSides[s].name,
                             status, base.c_str());
                return 1;
            }
            std::printf("round %d  %-26s %10.2f ms/frame\n", round + 1, kSides[s].name,
                        figures.wall * 1e3 / figures.frames);
            std::fflush(stdout);
            runs[s].push_back(figures);
        }
    }
    const int result = Compare(figureFile, runs, windowed);
    std::filesystem::remove_all(folder);
    return result;
}
