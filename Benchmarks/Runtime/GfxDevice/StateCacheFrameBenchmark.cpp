// The state caches of the two graphics devices on one real frame: the demo's first level at
// quality level "Fast" (no shadows, so both devices take the same passes), rendered by the
// engine on the Direct3D 9 device (the stand-in's reference board) and on the OpenGL device
// (Mesa's software rasterizer, no display), each in a player started in a process of its
// own by this program. A recording layer over each device's operations (RecordingDevice.h)
// captures the first frame after the level loads and the frame after it; the figures stand
// only when both devices were called with the same operations in the same order (queries
// and texture uploads aside) and the stand-in refused no call, which is checked and printed. Per device and frame: device calls, setter calls the cache filtered
// (they sent no API call), API calls, and the API calls that changed nothing — on Direct3D 9
// as the stand-in counts them, itemised and checked against the ones the device sends on
// purpose; on OpenGL, which has no such count, the calls its setters still sent, by name.
// Then the time per frame of each, without a goal. With --record the figures go to
// StateCacheFrameBenchmark.csv beside this file.
//
//   StateCacheFrameBenchmark [--record] [--data=FOLDER] [--frames=N]
//
// The per-device runs are this program with --device=d3d9 or --device=opengl and
// --out=FILE; they are not meant to be started by hand.

#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/SelfAsChild.h"
#include "Benchmarks/Runtime/GfxDevice/DemoPlayerStart.h"
#include "Benchmarks/Runtime/GfxDevice/RecordingDevice.h"
#include "Benchmarks/Runtime/GfxDevice/opengl/GLBenchmarkDevice.h"
#include "PlatformDependent/Win/SdlMessageSource.h"
#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/Win/opengl/GLContextWin.h"
#include "PlatformDependent/WinPlayer/Player/PlayerDirect3D9Display.h"
#include "PlatformDependent/WinPlayer/Player/PlayerMain.h"
#include "PlatformDependent/WinPlayer/Player/PlayerMessageLoop.h"
#include "PlatformDependent/WinPlayer/Player/PlayerScreenGraphics.h"
#include "PlatformDependent/WinPlayer/Player/PlayerWindowProc.h"
#include "PlatformDependent/WinPlayer/PlayerMessages.h"
#include "PlatformDependent/WinPlayer/Shell/PlayerShellState.h"
#include "PlatformDependent/WinPlayer/Shell/ScreenManagerWin.h"
#include "PlatformDependent/WinPlayer/WindowClass.h"
#include "Runtime/Audio/openal/OpenALKit.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/D3D9Context.h"
#include "Runtime/GfxDevice/d3d/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/d3d/GraphicsCapsD3D9.h"
#include "Runtime/GfxDevice/opengl/GLContext.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Input/GetInputDX.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerLoop/LevelLoadRequest.h"
#include "Runtime/Misc/PlayerLoop/PlayerCleanup.h"
#include "Runtime/Misc/PlayerLoop/PlayerInitEngine.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Mono/LoadMono.h"
#include "Runtime/Network/enet/ENetNetworkPeer.h"
#include "Tests/Runtime/GfxDevice/opengl/GLCallCounter.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// "Fast": the highest of the player's levels without shadows.
constexpr int kQualityLevelWithoutShadows = 1;
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;
// Game time advances one 30th of a second per frame on both devices, so that both draw
// the same scene in each frame.
constexpr int kCaptureFramerate = 30;
constexpr int kDefaultTimedFrames = 20;

DeviceCallLog gLog;

// ---- one device, in a process of its own ----

class Direct3D9Observer : public DeviceCallObserver
{
public:
    long ApiCalls() const override { return Recorder().GetTotalCalls(); }
    static StandInRecorder& Recorder() { return static_cast<StandInDevice*>(GetD3DDevice())->GetRecorder(); }
};

// The GL calls of the whole frame, and those sent inside setters by function.
class OpenGLObserver : public DeviceCallObserver
{
public:
    long ApiCalls() const override { return m_Counter.TotalGLCalls(); }
    void SetterStarts() override
    {
        for (int entry = 0; entry < kGLEntryPointCount; ++entry)
            m_AtSetterStart[entry] = m_Counter.Calls(static_cast<GLEntryPointIndex>(entry));
    }
    void SetterEnds() override
    {
        for (int entry = 0; entry < kGLEntryPointCount; ++entry)
        {
            const int sent = m_Counter.Calls(static_cast<GLEntryPointIndex>(entry)) - m_AtSetterStart[entry];
            if (sent > 0)
                sentBySetters[GLCallCounter::EntryName(static_cast<GLEntryPointIndex>(entry))] += sent;
        }
    }
    void Reset()
    {
        m_Counter.Reset();
        sentBySetters.clear();
    }
    std::map<std::string, int> CallsByName() const
    {
        std::map<std::string, int> calls;
        for (int entry = 0; entry < kGLEntryPointCount; ++entry)
        {
            const int count = m_Counter.Calls(static_cast<GLEntryPointIndex>(entry));
            if (count > 0)
                calls[GLCallCounter::EntryName(static_cast<GLEntryPointIndex>(entry))] = count;
        }
        return calls;
    }
    std::map<std::string, int> sentBySetters;

private:
    GLCallCounter m_Counter;
    std::array<int, kGLEntryPointCount> m_AtSetterStart{};
};

GfxDevice* CreateRecordingDeviceGL()
{
    return PrepareGLDeviceContext() ? new RecordingDevice<GfxDeviceGL>(gLog) : nullptr;
}

GfxDevice* CreateRecordingDeviceD3D9Reference()
{
    if (!InitializeD3D9(D3DDEVTYPE_REF))
        return nullptr;
    InitD3D9Caps(gGraphicsCaps, gD3D9Caps, *GetD3D9Object(), D3DDEVTYPE_REF, GetD3D9DefaultAdapterFormat());
    return new RecordingDevice<GfxDeviceD3D9>(gLog);
}

bool StartWindowedPlayer(bool direct3D9, const std::string& dataFolder, int argc, char** argv)
{
    DemoPlayerStart start;
    start.direct3D9 = direct3D9;
    start.dataFolder = dataFolder;
    start.width = kScreenWidth;
    start.height = kScreenHeight;
    start.qualityLevel = kQualityLevelWithoutShadows;
    // The recording devices in place of the plain ones.
    start.openGLCreator = CreateRecordingDeviceGL;
    start.direct3D9ReferenceCreator = CreateRecordingDeviceD3D9Reference;
    return StartDemoPlayer(start, argc, argv);
}

void WriteCounts(std::ostream& out, const char* kind, const std::map<std::string, int>& counts)
{
    for (const auto& [name, count] : counts)
        out << kind << ' ' << count << ' ' << name << '\n';
}

// One player frame with the operations logged, written to `out`.
void RecordFrame(std::ostream& out, int index, bool direct3D9, OpenGLObserver* openGL)
{
    if (direct3D9)
        Direct3D9Observer::Recorder().ClearCounts();
    else
        openGL->Reset();
    gLog.operations.clear();
    gLog.recording = true;
    PlayerFrameStep();
    gLog.recording = false;

    out << "frame " << index << '\n';
    for (const RecordedOperation& operation : gLog.operations)
        out << "op " << operation.name << ' ' << (operation.setter ? 1 : 0) << ' ' << operation.apiCalls << '\n';
    if (direct3D9)
    {
        const StandInRecorder& recorder = Direct3D9Observer::Recorder();
        out << "api " << recorder.GetTotalCalls() << '\n';
        WriteCounts(out, "unchanged", recorder.GetUnchangedItems());
        WriteCounts(out, "call", recorder.GetCallsByMethod());
    }
    else
    {
        out << "api " << openGL->ApiCalls() << '\n';
        WriteCounts(out, "setter", openGL->sentBySetters);
        WriteCounts(out, "call", openGL->CallsByName());
    }
    out << "end\n";
}

double ProcessCPUSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double MonotonicSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int RunDevice(bool direct3D9, const std::string& dataFolder, const std::string& outPath, int timedFrames, int argc,
              char** argv)
{
    glbench::SetSoftwareRendererEnvironment();
    if (!StartWindowedPlayer(direct3D9, dataFolder, argc, argv))
    {
        std::fprintf(stderr, "the player did not start on %s\n", dataFolder.c_str());
        return 1;
    }
    GetTimeManager()->SetCaptureFramerate(kCaptureFramerate);
    gLog.observer = nullptr;
    std::ostringstream out;
    out << "device " << (direct3D9 ? "d3d9" : "opengl") << '\n';
    {
        Direct3D9Observer direct3D9Observer;
        std::unique_ptr<OpenGLObserver> openGLObserver;
        if (direct3D9)
            gLog.observer = &direct3D9Observer;
        else
        {
            openGLObserver = std::make_unique<OpenGLObserver>();
            gLog.observer = openGLObserver.get();
        }
        RecordFrame(out, 1, direct3D9, openGLObserver.get());
        RecordFrame(out, 2, direct3D9, openGLObserver.get());
        gLog.observer = nullptr;
    }
    const double wallStart = MonotonicSeconds(), cpuStart = ProcessCPUSeconds();
    for (int frame = 0; frame < timedFrames; ++frame)
        PlayerFrameStep();
    const double wall = MonotonicSeconds() - wallStart, cpu = ProcessCPUSeconds() - cpuStart;
    // Calls the stand-in refused as the debug runtime would (a render target not bound, a
    // viewport outside it): the frame was not the one the engine meant to draw.
    if (direct3D9)
        out << "refused " << Direct3D9Observer::Recorder().GetValidationErrors() << '\n';
    out << "time " << timedFrames << ' ' << wall << ' ' << cpu << '\n';

    PlayerCleanup(true, true);
    ReleaseWindowAndDevice(GetPlayerShellState());
    UnloadMono();
    std::ofstream file(outPath);
    file << out.str();
    return file.good() ? 0 : 1;
}

// ---- the comparison ----

// Queries read the device's state and send nothing; which of them the engine asks differs
// by device convention (the render target's orientation, say). Texture uploads follow
// content that changes with the wall clock (a movie's frames), not the frame. The
// comparison leaves both out; uploads are counted apart.
bool IsQuery(const std::string& name)
{
    return name.starts_with("Get") || name.starts_with("Is") || name.starts_with("Has") ||
           name.starts_with("Estimate");
}

bool IsUpload(const std::string& name)
{
    return name.starts_with("Upload");
}

struct FrameFigures
{
    // Every operation, and those of them that are not queries.
    std::vector<std::string> operations;
    std::vector<std::string> commands;
    int uploads = 0;
    int setters = 0;
    int filtered = 0;
    long api = 0;
    // Direct3D 9: unchanged calls by item; OpenGL: calls sent by setters by function.
    std::map<std::string, int> unchanged;
    std::map<std::string, int> calls;
};

struct DeviceFigures
{
    std::string name;
    FrameFigures frames[2];
    int timedFrames = 0;
    double wallSeconds = 0.0, cpuSeconds = 0.0;
    // Direct3D 9: the calls the stand-in refused over the whole run.
    int refused = 0;
};

bool ReadDeviceFigures(const std::string& path, DeviceFigures& figures)
{
    std::ifstream file(path);
    std::string line;
    FrameFigures* frame = nullptr;
    bool complete = false;
    while (std::getline(file, line))
    {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "device")
            words >> figures.name;
        else if (kind == "frame")
        {
            int index = 0;
            words >> index;
            frame = index == 1 || index == 2 ? &figures.frames[index - 1] : nullptr;
        }
        else if (frame != nullptr && kind == "op")
        {
            std::string name;
            int setter = 0;
            long calls = 0;
            words >> name >> setter >> calls;
            frame->operations.push_back(name);
            if (IsUpload(name))
                ++frame->uploads;
            else if (!IsQuery(name))
                frame->commands.push_back(name);
            frame->setters += setter;
            frame->filtered += setter != 0 && calls == 0 ? 1 : 0;
        }
        else if (frame != nullptr && kind == "api")
            words >> frame->api;
        else if (frame != nullptr && (kind == "unchanged" || kind == "setter" || kind == "call"))
        {
            int count = 0;
            words >> count;
            std::string name;
            std::getline(words >> std::ws, name);
            (kind == "call" ? frame->calls : frame->unchanged)[name] = count;
        }
        else if (kind == "refused")
            words >> figures.refused;
        else if (kind == "time")
        {
            words >> figures.timedFrames >> figures.wallSeconds >> figures.cpuSeconds;
            complete = true;
        }
    }
    return complete && !figures.name.empty();
}

int RunChild(const std::string& device, const std::string& dataFolder, const std::string& outPath, int timedFrames,
             const std::string& logPath)
{
    return RunSelfAsChild({"--device=" + device, "--out=" + outPath, "--data=" + dataFolder,
                           "--frames=" + std::to_string(timedFrames)},
                          logPath, 1200);
}

// Where the two sequences part, with a few operations of context; empty when they agree.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    if (at == a.size() && at == b.size())
        return std::string();
    std::string text = "they part at operation " + std::to_string(at + 1) + ":";
    for (std::size_t i = at >= 3 ? at - 3 : 0; i < at + 4; ++i)
    {
        text += "\n    " + std::to_string(i + 1) + "  " + (i < a.size() ? a[i] : "-") + "  |  " +
                (i < b.size() ? b[i] : "-");
    }
    return text;
}

// What the Direct3D 9 device sends unchanged on purpose: on the render-state path the
// lights, the material and the texture matrices; on the shader path c0-c11 (the matrices)
// and the texture matrices (four registers per unit from c12); stream, declaration and
// indices with each draw; the viewport.
const char* PurposeOf(const std::string& item)
{
    constexpr int kFirstTextureMatrixRegister = 12, kTextureMatrices = 8;
    if (item == "SetLight" || item == "LightEnable")
        return "lights";
    if (item == "SetMaterial")
        return "material";
    if (item.starts_with("SetTransform texture "))
        return "texture matrix";
    if (item == "SetStreamSource" || item == "SetVertexDeclaration" || item == "SetIndices")
        return "per draw";
    if (item == "SetViewport")
        return "viewport";
    const std::string_view prefix = "SetVertexShaderConstantF c";
    if (item.starts_with(prefix))
    {
        const std::size_t dash = item.find("-c");
        const int first = std::atoi(item.c_str() + prefix.size());
        const int last = std::atoi(item.c_str() + (dash != std::string::npos ? dash + 2 : prefix.size()));
        if (last <= 11)
            return "c0-c11";
        const int matrixEnd = kFirstTextureMatrixRegister + 4 * kTextureMatrices;
        if (first >= kFirstTextureMatrixRegister && last < matrixEnd && (first - kFirstTextureMatrixRegister) % 4 == 0 &&
            last - first == 3)
            return "texture matrix";
    }
    return nullptr;
}

int Sum(const std::map<std::string, int>& counts)
{
    int total = 0;
    for (const auto& entry : counts)
        total += entry.second;
    return total;
}

int Compare(FigureFile& figureFile, const DeviceFigures& d3d9, const DeviceFigures& gl)
{
    bool same = true;
    const char* frameNames[2] = {"first", "repeated"};
    for (int f = 0; f < 2; ++f)
    {
        const std::string difference = FirstDifference(d3d9.frames[f].commands, gl.frames[f].commands);
        std::printf("%s frame: %zu operations besides queries and uploads on Direct3D 9, %zu on OpenGL: %s "
                    "(texture uploads %d and %d)\n",
                    frameNames[f], d3d9.frames[f].commands.size(), gl.frames[f].commands.size(),
                    difference.empty() ? "the same operations in order" : "NOT the same operations",
                    d3d9.frames[f].uploads, gl.frames[f].uploads);
        if (!difference.empty())
        {
            std::printf("  (Direct3D 9 | OpenGL) %s\n", difference.c_str());
            same = false;
        }
    }

    std::printf("calls the Direct3D 9 stand-in refused: %d\n", d3d9.refused);

    FILE* csv = figureFile.File();
    std::fprintf(csv, "same operations in order,%s\n", same ? "yes" : "no");
    std::fprintf(csv, "calls the Direct3D 9 stand-in refused,%d\n", d3d9.refused);
    std::fprintf(csv, "device,frame,device calls,setter calls,calls the cache filtered,API calls,"
                      "API calls that changed nothing\n");
    std::printf("\n%-12s %-9s %12s %8s %9s %10s %16s\n", "device", "frame", "device calls", "setters", "filtered",
                "API calls", "API unchanged");
    for (const DeviceFigures* device : {&d3d9, &gl})
    {
        for (int f = 0; f < 2; ++f)
        {
            const FrameFigures& frame = device->frames[f];
            // OpenGL cannot tell which calls changed nothing: its column holds what the
            // setters sent.
            const bool isD3D9 = device == &d3d9;
            const std::string unchanged =
                isD3D9 ? std::to_string(Sum(frame.unchanged)) : "(sent " + std::to_string(Sum(frame.unchanged)) + ")";
            std::printf("%-12s %-9s %12zu %8d %9d %10ld %16s\n", device->name.c_str(), frameNames[f],
                        frame.operations.size(), frame.setters, frame.filtered, frame.api, unchanged.c_str());
            std::fprintf(csv, "%s,%s,%zu,%d,%d,%ld,%s\n", device->name.c_str(), frameNames[f],
                         frame.operations.size(), frame.setters, frame.filtered, frame.api, unchanged.c_str());
        }
    }

    // The goal: every unchanged call of the repeated Direct3D 9 frame is one sent on purpose.
    bool met = true;
    std::printf("\nDirect3D 9, repeated frame, API calls that changed nothing:\n");
    std::fprintf(csv, "Direct3D 9 repeated frame unchanged call,count,sent on purpose\n");
    for (const auto& [item, count] : d3d9.frames[1].unchanged)
    {
        const char* purpose = PurposeOf(item);
        met = met && purpose != nullptr;
        std::printf("  %-44s %6d  %s\n", item.c_str(), count, purpose != nullptr ? purpose : "NOT ON PURPOSE");
        std::fprintf(csv, "%s,%d,%s\n", item.c_str(), count, purpose != nullptr ? purpose : "no");
    }
    std::printf("goal (only calls sent on purpose): %s\n", met ? "met" : "not met");
    std::fprintf(csv, "goal only calls sent on purpose,%s\n", met ? "met" : "not met");

    std::printf("\nOpenGL, repeated frame, GL calls its setters sent (the device keeps no record of these):\n");
    std::fprintf(csv, "OpenGL repeated frame call sent by setters,count\n");
    for (const auto& [name, count] : gl.frames[1].unchanged)
    {
        std::printf("  %-44s %6d\n", name.c_str(), count);
        std::fprintf(csv, "%s,%d\n", name.c_str(), count);
    }

    std::printf("\n%-12s %14s %14s\n", "device", "wall ms/frame", "cpu ms/frame");
    std::fprintf(csv, "device,wall ms per frame,processor ms per frame,frames\n");
    for (const DeviceFigures* device : {&d3d9, &gl})
    {
        const double frames = device->timedFrames > 0 ? device->timedFrames : 1;
        std::printf("%-12s %14.2f %14.2f\n", device->name.c_str(), device->wallSeconds * 1e3 / frames,
                    device->cpuSeconds * 1e3 / frames);
        std::fprintf(csv, "%s,%.2f,%.2f,%d\n", device->name.c_str(), device->wallSeconds * 1e3 / frames,
                     device->cpuSeconds * 1e3 / frames, device->timedFrames);
    }
    if (!same)
    {
        std::printf("\nThe operations differ: the figures do not stand, nothing is recorded.\n");
        return 1;
    }
    if (d3d9.refused != 0)
    {
        std::printf("\nThe Direct3D 9 stand-in refused calls: the figures do not stand, nothing is recorded.\n");
        return 1;
    }
    return figureFile.Finish() ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    std::string device, outPath, dataFolder = STATE_CACHE_BENCHMARK_DATA;
    int timedFrames = kDefaultTimedFrames;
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
            timedFrames = std::atoi(argv[i] + 9);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    if (timedFrames < 0)
    {
        std::fprintf(stderr, "--frames needs a number of frames\n");
        return 2;
    }
    if (!device.empty())
    {
        if ((device != "d3d9" && device != "opengl") || outPath.empty())
        {
            std::fprintf(stderr, "--device=d3d9 or --device=opengl, with --out=FILE\n");
            return 2;
        }
        return RunDevice(device == "d3d9", dataFolder, outPath, timedFrames, argc, argv);
    }

    FigureFile figureFile(argc, argv, STATE_CACHE_BENCHMARK_FIGURES);
    char folderTemplate[] = "/tmp/state-cache-benchmark-XXXXXX";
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
    DeviceFigures figures[2];
    const char* const devices[2] = {"d3d9", "opengl"};
    int result = 0;
    for (int d = 0; d < 2 && result == 0; ++d)
    {
        const std::string out = std::string(folder) + "/" + devices[d] + ".txt";
        const std::string log = std::string(folder) + "/" + devices[d] + ".log";
        const int status = RunChild(devices[d], dataFolder, out, timedFrames, log);
        if (status != 0 || !ReadDeviceFigures(out, figures[d]))
        {
            std::fprintf(stderr, "the %s run failed (status %d); its output is in %s\n", devices[d], status,
                         log.c_str());
            result = 1;
        }
    }
    if (result == 0)
    {
        result = Compare(figureFile, figures[0], figures[1]);
        std::filesystem::remove_all(folder);
    }
    return result;
}
