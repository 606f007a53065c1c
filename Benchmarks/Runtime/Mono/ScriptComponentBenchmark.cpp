// Two figures of script components, on a data folder written at build time and started
// the way the player starts in batch mode (script runtime, engine, null graphics device,
// global managers, first level):
// - the player's frame with 10 000 script components whose "Update" moves their own
//   transform: milliseconds per frame, after warm-up frames that are not counted;
// - one "SendMessage" that reaches the eight script components of one game object,
//   against eight direct C# calls of the same method.
// With --record it writes the figures to ScriptComponentBenchmark.csv beside this file. It
// prints the frame time (best block of frames) as "ms_per_frame <value>", the median block
// as "median_ms_per_frame <value>", the main thread's processor time per frame over all
// blocks as "cpu_ms_per_frame <value>" and the process's peak resident memory as
// "peak_rss_kb <value>" for the comparison script. --data=FOLDER --game_objects=N run
// another data folder written by WriteScriptComponentData with N movers.

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "Benchmarks/BenchmarkSupport/OwnArguments.h"
#include "Benchmarks/Runtime/Mono/ScriptComponentData.h"
#include "PlatformDependent/WinPlayer/Player/PlayerMessageLoop.h"
#include "PlatformDependent/WinPlayer/PlayerMessages.h"
#include "Runtime/Audio/openal/OpenALKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Misc/PlayerLoop/LevelLoadRequest.h"
#include "Runtime/Misc/PlayerLoop/PlayerCleanup.h"
#include "Runtime/Misc/PlayerLoop/PlayerInitEngine.h"
#include "Runtime/Mono/LoadMono.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/ScriptWrappers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using namespace script_component_data;

constexpr int kWarmUpFrames = 30;
// Frames per timed block; the best of the blocks counts.
constexpr int kMeasuredFrames = 50;
constexpr std::int32_t kMessages = 100000;
// What one "Update" adds to the mover's x.
constexpr float kStep = 0.001f;

struct MessageLoops
{
    MonoMethod* sendMessage = nullptr;
    MonoMethod* directCalls = nullptr;
    MonoObject* target = nullptr;
} gLoops;

int gMovers = kMovers;
int gFrames = 0;
std::vector<double> gBlockMilliseconds;
// The main thread's processor time over the timed frames, and their number.
double gFrameCpuSeconds = 0.0;
int gTimedFrames = 0;

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void RunFrame()
{
    PlayerFrameStep();
    ++gFrames;
}

void BM_MovingBehavioursFrame(benchmark::State& state)
{
    const double start = ThreadCpuSeconds();
    timespec wallStart{};
    clock_gettime(CLOCK_MONOTONIC, &wallStart);
    for (auto _ : state)
        RunFrame();
    timespec wallEnd{};
    clock_gettime(CLOCK_MONOTONIC, &wallEnd);
    gFrameCpuSeconds += ThreadCpuSeconds() - start;
    const double wall = static_cast<double>(wallEnd.tv_sec - wallStart.tv_sec) +
                        static_cast<double>(wallEnd.tv_nsec - wallStart.tv_nsec) * 1e-9;
    gBlockMilliseconds.push_back(1000.0 * wall / static_cast<double>(state.iterations()));
    gTimedFrames += static_cast<int>(state.iterations());
}

// Runs a message loop once per iteration; every call must have reached a receiver.
void RunMessageLoop(benchmark::State& state, MonoMethod* method, MonoObject* target)
{
    std::int32_t count = kMessages;
    void* withTarget[] = {target, &count};
    void* withoutTarget[] = {&count};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoObject* calls = mono_runtime_invoke(method, nullptr, target != nullptr ? withTarget : withoutTarget,
                                                &exception);
        if (exception != nullptr || calls == nullptr ||
            *static_cast<std::int32_t*>(mono_object_unbox(calls)) != kMessages * kReceivers)
        {
            state.SkipWithError("the message loop did not reach every receiver");
            break;
        }
    }
}

void BM_SendMessageToEight(benchmark::State& state)
{
    RunMessageLoop(state, gLoops.sendMessage, gLoops.target);
}

void BM_EightDirectCalls(benchmark::State& state)
{
    RunMessageLoop(state, gLoops.directCalls, nullptr);
}

BENCHMARK(BM_MovingBehavioursFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kMeasuredFrames)
    ->Repetitions(20);
BENCHMARK(BM_SendMessageToEight)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_EightDirectCalls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

// The loaded level's game object of that name; the level's objects no longer belong to
// the data file once loaded, so they are found among the live objects.
GameObject* FindLevelGameObject(const char* name)
{
    std::vector<std::int32_t> gameObjects;
    Object::FindAllDerivedObjects(GameObject::kClassID, &gameObjects);
    for (std::int32_t instanceID : gameObjects)
    {
        auto* gameObject = static_cast<GameObject*>(FindLoadedObjectByInstanceID(instanceID));
        if (gameObject != nullptr && std::strcmp(gameObject->GetName(), name) == 0)
            return gameObject;
    }
    return nullptr;
}

// Script components that got an instance of their script.
int CountScriptInstances()
{
    std::vector<std::int32_t> behaviours;
    Object::FindAllDerivedObjects(MonoBehaviour::kClassID, &behaviours);
    int instances = 0;
    for (std::int32_t instanceID : behaviours)
    {
        auto* behaviour = static_cast<MonoBehaviour*>(FindLoadedObjectByInstanceID(instanceID));
        if (behaviour != nullptr && behaviour->GetInstance() != nullptr)
            ++instances;
    }
    return instances;
}

// The first mover's transform, which its "Update" moves along x.
Transform* FirstMoverTransform()
{
    GameObject* mover = FindLevelGameObject((std::string(kMoverNamePrefix) + "0").c_str());
    Component* transform = mover != nullptr && mover->GetComponentCount() > 0 ? mover->GetComponentAtIndex(0) : nullptr;
    return transform != nullptr && transform->IsDerivedFrom(Transform::kClassID) ? static_cast<Transform*>(transform)
                                                                                  : nullptr;
}

bool StartPlayer(const std::string& data, int argc, char** argv)
{
    SetMessageBoxesAllowed(false);
    if (!LoadMono(data, data, data + "/" + kMonoRuntimeFolderName + "/" + kMonoRuntimeLibraryName, nullptr, argc, argv,
                  PrintMessage))
        return false;
    RegisterBulletPhysicsKit();
    RegisterOpenALAudioKit();
    if (!PlayerInitEngineNoGraphics(data))
        return false;
    GfxDeviceChoice choice;
    choice.rendererSetting = kGfxRendererSettingNull;
    RegisterNullGfxDeviceCreator();
    if (!CreateGfxDevice(choice, PrintMessage) || !PlayerInitEngineGraphics())
        return false;
    PlayerLoadFirstLevel();
    return true;
}

bool FindMessageLoops()
{
    MonoManager* manager = GetMonoManager();
    MonoImage* image = manager != nullptr ? manager->GetScriptImage(2) : nullptr;
    MonoClass* loops = image != nullptr ? mono_class_from_name(image, "", "MessageLoops") : nullptr;
    if (loops == nullptr)
        return false;
    gLoops.sendMessage = mono_class_get_method_from_name(loops, "SendMessageLoop", 2);
    gLoops.directCalls = mono_class_get_method_from_name(loops, "DirectCallLoop", 1);
    MonoMethod* collect = mono_class_get_method_from_name(loops, "CollectReceivers", 1);
    gLoops.target = GetScriptWrapper(FindLevelGameObject(kReceiversName));
    if (gLoops.sendMessage == nullptr || gLoops.directCalls == nullptr || collect == nullptr ||
        gLoops.target == nullptr)
        return false;
    void* arguments[] = {gLoops.target};
    MonoObject* exception = nullptr;
    MonoObject* found = mono_runtime_invoke(collect, nullptr, arguments, &exception);
    return exception == nullptr && found != nullptr &&
           *static_cast<std::int32_t*>(mono_object_unbox(found)) == kReceivers;
}

void WriteFigures(std::ostream& figures, double frameMilliseconds, double frameCpuMilliseconds,
                  double sendMessageNanoseconds, double directNanoseconds)
{
    figures << "behaviours,frames_per_block,ms_per_frame,frames_per_second,cpu_ms_per_frame,receivers,"
               "send_message_ns,direct_calls_ns,send_message_ratio\n";
    figures << gMovers << ',' << kMeasuredFrames << ',' << frameMilliseconds << ',' << 1000.0 / frameMilliseconds
            << ',' << frameCpuMilliseconds << ',' << kReceivers << ',' << sendMessageNanoseconds << ','
            << directNanoseconds << ',' << sendMessageNanoseconds / directNanoseconds << '\n';
}

// The process's peak resident memory in kilobytes (0 when unknown).
long PeakResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

double MedianBlockMilliseconds()
{
    std::vector<double> blocks = gBlockMilliseconds;
    if (blocks.empty())
        return 0.0;
    std::sort(blocks.begin(), blocks.end());
    return blocks[blocks.size() / 2];
}

int RunBenchmarks(int argc, char** argv, FigureFile& figureFile)
{
    Transform* mover = FirstMoverTransform();
    const int instances = CountScriptInstances();
    if (mover == nullptr || instances != gMovers + kReceivers)
    {
        std::fprintf(stderr, "the level has %d script instances, not %d, or no first mover\n", instances,
                     gMovers + kReceivers);
        return 1;
    }
    if (!FindMessageLoops())
    {
        std::fprintf(stderr, "the benchmark's scripts or the receivers are missing\n");
        return 1;
    }
    const float startX = mover->GetLocalPosition().x;
    for (int i = 0; i < kWarmUpFrames; ++i)
        RunFrame();

    InitializeInterleavedBenchmarks(argc, argv);
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Every frame must have run each mover's "Update" once.
    const float moved = mover->GetLocalPosition().x - startX;
    const float expected = kStep * static_cast<float>(gFrames);
    if (std::fabs(moved - expected) > 0.01f * expected)
    {
        std::fprintf(stderr, "the mover went %f along x in %d frames, not %f\n", moved, gFrames, expected);
        return 1;
    }

    const double frame = reporter.Milliseconds("BM_MovingBehavioursFrame");
    const double sendMessage = reporter.Milliseconds("BM_SendMessageToEight") * 1e6 / kMessages;
    const double direct = reporter.Milliseconds("BM_EightDirectCalls") * 1e6 / kMessages;
    if (frame > 0.0 && gTimedFrames > 0)
        std::printf("\nms_per_frame %.4f\nmedian_ms_per_frame %.4f\nframes_per_second %.1f\ncpu_ms_per_frame %.4f\n"
                    "peak_rss_kb %ld\n",
                    frame, MedianBlockMilliseconds(), 1000.0 / frame, gFrameCpuSeconds * 1000.0 / gTimedFrames,
                    PeakResidentKilobytes());
    if (sendMessage > 0.0 && direct > 0.0)
        std::printf("one SendMessage to %d receivers: %.1f ns; %d direct calls: %.1f ns; ratio %.1f\n", kReceivers,
                    sendMessage, kReceivers, direct, sendMessage / direct);
    if (frame > 0.0 && gTimedFrames > 0 && sendMessage > 0.0 && direct > 0.0)
    {
        WriteFigures(figureFile.Stream(), frame, gFrameCpuSeconds * 1000.0 / gTimedFrames, sendMessage, direct);
        return figureFile.Finish() ? 0 : 1;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, SCRIPT_COMPONENT_BENCHMARK_FIGURES);
    OwnArguments own;
    if (!TakeOwnArguments(argc, argv, own))
        return 2;
    const std::string data = own.dataFolder.empty() ? SCRIPT_COMPONENT_BENCHMARK_DATA : own.dataFolder;
    if (own.gameObjects > 0)
        gMovers = own.gameObjects;
    if (!StartPlayer(data, argc, argv))
    {
        std::fprintf(stderr, "the player did not start on %s\n", data.c_str());
        return 1;
    }
    const int result = RunBenchmarks(argc, argv, figureFile);
    PlayerCleanup(true, true);
    DestroyGfxDevice();
    UnloadMono();
    return result;
}
