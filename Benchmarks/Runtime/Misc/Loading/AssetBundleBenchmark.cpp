// Asset bundles: a prefab of 10 000 game objects with their transforms (in groups of a root
// and 99 children under one top object), from its bundle to a live copy in the scene (the
// directory's asset loaded and instantiated), the bundle opened from the download cache on
// disk and from a finished download's web-data stream in memory; each iteration's bundle
// is unloaded with everything untimed. And cache look-ups of entries of 1 and 20 files:
// the cache load's own work (the entry's folder and "__info" checked, every file opened with
// its lock and its header and object table read, the directory read) against the same
// system calls made directly (stat the folder, read "__info", open each file and read its
// header). Ratios: the cache load's time over the direct calls'. Last, a cache hit's latency
// from WWW(url, version) to done, in frames of 1/60 s (each frame steps the main thread's
// share of loading, as the player does) and in time; the loading thread's idle sleep of
// 0.1 s bounds it.
//
// For the comparison with Godot (Tools/bench/asset-bundles.sh) the prefab loads also run on
// their own, each in a fresh process so that its first load is timed:
//   AssetBundleBenchmark --write=FOLDER    writes the cache entry (FOLDER/cache) and the
//                                          web-data stream (FOLDER/prefab.quarn3d)
//   AssetBundleBenchmark --data=FOLDER --source=cache|stream [--reps=N]
//                                          loads and instantiates the prefab N times (5 by
//                                          default), unloading untimed between loads, and
//                                          prints "first_load_ms" and "load_ms_median"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "PlatformDependent/Win/CacheFileSystem.h"
#include "PlatformDependent/Win/DirectoryOperations.h"
#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectModelSetup.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Export/WWW/DownloadAssetBundle.h"
#include "Runtime/Export/WWW/WWW.h"
#include "Runtime/Export/WWW/WWWCached.h"
#include "Runtime/Misc/Loading/AssetBundle.h"
#include "Runtime/Misc/Loading/CacheLoadOperation.h"
#include "Runtime/Misc/Loading/CachingManager.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Loading/PreloadManager.h"
#include "Runtime/Misc/Loading/TextAsset.h"
#include "Runtime/Serialize/PlayerPersistentManager.h"
#include "Runtime/Utilities/BlockAllocator.h"
#include "Runtime/Threads/Thread.h"
#include "Tools/DataWriter/SerializedFileWriter.h"
#include "Tools/WebStreamWriter/WebStreamWriter.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr int kGameObjects = 10000;
constexpr int kGroupSize = 100;
constexpr std::int32_t kDirectoryPathID = 1;
const char kTowerFile[] = "CustomAssetBundle-prefab";
const char kTowerUrl[] = "http://127.0.0.1/prefab.quarn3d";

std::string gScratch;
std::unique_ptr<PlayerPersistentManager> gFiles;
CachingManager* gCache = nullptr;
WWW* gDownload = nullptr;

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string BytesOf(const SerializedFileWriter& writer)
{
    Bytes bytes;
    std::string error;
    if (!writer.WriteToBytes(bytes, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    return std::string(bytes.begin(), bytes.end());
}

// The prefab's file: its directory names the top object as "prefab" and main asset.
std::string PrefabFile()
{
    std::vector<Object*> made;
    SerializedFileWriter writer;
    GameObject& top = CreateGameObject("Prefab", "Transform", nullptr);
    auto* topTransform = static_cast<Transform*>(top.GetComponentAtIndex(0));
    made.push_back(&top);
    made.push_back(topTransform);
    std::int32_t pathID = kDirectoryPathID + 1;
    writer.AddObject(top, pathID++);
    writer.AddObject(*topTransform, pathID++);
    Transform* root = nullptr;
    for (int i = 1; i < kGameObjects; ++i)
    {
        GameObject& gameObject = CreateGameObject(("Object" + std::to_string(i)).c_str(), "Transform", nullptr);
        auto* transform = static_cast<Transform*>(gameObject.GetComponentAtIndex(0));
        made.push_back(&gameObject);
        made.push_back(transform);
        transform->SetLocalPosition(Vector3f(float(i % kGroupSize), 0.0f, float(i / kGroupSize)));
        if (i % kGroupSize == 1)
        {
            root = transform;
            transform->SetParent(topTransform);
        }
        else
            transform->SetParent(root);
        writer.AddObject(gameObject, pathID++);
        writer.AddObject(*transform, pathID++);
    }
    auto* directory =
        static_cast<AssetBundle*>(CreateObjectOfClass(AssetBundle::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    made.push_back(directory);
    const AssetInfo prefab{0, 0, PPtr<Object>(&top)};
    directory->AddAsset("prefab", prefab);
    directory->SetMainAsset(prefab);
    writer.AddObject(*directory, kDirectoryPathID);
    const std::string bytes = BytesOf(writer);
    for (auto object = made.rbegin(); object != made.rend(); ++object)
        DeleteObjectWithAllocator(*object);
    return bytes;
}

// A small file of one text; the first file of an entry also holds the directory.
std::string SmallFile(bool withDirectory)
{
    std::vector<Object*> made;
    SerializedFileWriter writer;
    auto* note =
        static_cast<TextAsset*>(CreateObjectOfClass(TextAsset::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    note->SetName("Note");
    note->SetScriptTextUnchecked("a note");
    made.push_back(note);
    writer.AddObject(*note, 2);
    if (withDirectory)
    {
        auto* directory = static_cast<AssetBundle*>(
            CreateObjectOfClass(AssetBundle::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        made.push_back(directory);
        directory->AddAsset("note", AssetInfo{0, 0, PPtr<Object>(note)});
        writer.AddObject(*directory, kDirectoryPathID);
    }
    const std::string bytes = BytesOf(writer);
    for (auto object = made.rbegin(); object != made.rend(); ++object)
        DeleteObjectWithAllocator(*object);
    return bytes;
}

// Writes the URL's cache entry with the files; their names in order.
std::vector<std::string> WriteEntry(const std::string& url, const std::vector<std::string>& files,
                                    const std::string& prefix)
{
    const std::string entry = gCache->GetFolderPath(&url, true);
    std::vector<std::string> names;
    std::string info = "1\n";
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        names.push_back(prefix + std::to_string(i));
        WriteBytes(entry + "/" + names.back(), files[i]);
        info += names.back() + "\n";
    }
    WriteBytes(entry + "/__info", info);
    return names;
}

std::string LookupUrl(int files)
{
    return "http://127.0.0.1/lookup-" + std::to_string(files) + ".quarn3d";
}

AssetBundle* LoadFromCache(const std::string& url, CacheLoadOperation*& operation)
{
    operation = new CacheLoadOperation(*gCache, url, 1, url);
    operation->RunOnLoadThread();
    operation->FinishOnMainThread();
    return operation->GetAssetBundle();
}

// The prefab loaded from the bundle and instantiated; the copy's top game object.
GameObject* InstantiatePrefab(const AssetBundle& bundle)
{
    Object* prefab = DereferencePPtr(bundle.FindAssets("prefab").first->second.asset.GetInstanceID());
    return static_cast<GameObject*>(CloneObject(*prefab));
}

void Discard(GameObject* copy, AssetBundle& bundle)
{
    if (copy != nullptr)
        DestroyGameObjectHierarchyImmediate(*copy);
    UnloadResourceFile(bundle, true);
    // The copy's bookkeeping lives in frame memory, which the player loop rewinds at the
    // end of every frame: each load here stands for one frame's.
    gFrameBlockAllocator.Reset();
}

void BM_PrefabFromCachedBundle(benchmark::State& state)
{
    for (auto _ : state)
    {
        CacheLoadOperation* operation = nullptr;
        AssetBundle* bundle = LoadFromCache(kTowerUrl, operation);
        GameObject* copy = bundle != nullptr ? InstantiatePrefab(*bundle) : nullptr;
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        if (bundle == nullptr)
        {
            state.SkipWithError(operation->GetError().c_str());
            operation->Release();
            break;
        }
        Discard(copy, *bundle);
        operation->Release();
        state.ResumeTiming();
    }
    state.counters["entities"] = kGameObjects;
}

void BM_PrefabFromMemoryStream(benchmark::State& state)
{
    for (auto _ : state)
    {
        AssetBundle* bundle = GetAssetBundleOfDownload(*gDownload);
        GameObject* copy = bundle != nullptr ? InstantiatePrefab(*bundle) : nullptr;
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        if (bundle == nullptr)
        {
            state.SkipWithError("no bundle from the stream");
            break;
        }
        Discard(copy, *bundle);
        state.ResumeTiming();
    }
    state.counters["entities"] = kGameObjects;
}

void BM_CacheLookup(benchmark::State& state, int files)
{
    const std::string url = LookupUrl(files);
    for (auto _ : state)
    {
        CacheLoadOperation* operation = nullptr;
        AssetBundle* bundle = LoadFromCache(url, operation);
        state.PauseTiming();
        if (bundle == nullptr)
        {
            state.SkipWithError(operation->GetError().c_str());
            operation->Release();
            break;
        }
        UnloadResourceFile(*bundle, true);
        operation->Release();
        state.ResumeTiming();
    }
}

// The same system calls made directly: the folder's stat, "__info" read whole, each file
// opened and its header read.
void BM_CacheLookupDirect(benchmark::State& state, int files)
{
    const std::string url = LookupUrl(files);
    const std::string entry = gCache->GetFolderPath(&url, false);
    char buffer[4096];
    for (auto _ : state)
    {
        struct stat info;
        if (stat(entry.c_str(), &info) != 0)
        {
            state.SkipWithError("no entry");
            break;
        }
        std::string text;
        const int infoFile = open((entry + "/__info").c_str(), O_RDONLY | O_CLOEXEC);
        for (ssize_t got; (got = read(infoFile, buffer, sizeof(buffer))) > 0;)
            text.append(buffer, std::size_t(got));
        close(infoFile);
        std::size_t start = text.find('\n') + 1;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        {
            const int file = open((entry + "/" + text.substr(start, end - start)).c_str(), O_RDONLY | O_CLOEXEC);
            benchmark::DoNotOptimize(read(file, buffer, 20));
            close(file);
        }
    }
}

// A cached download of the one-file entry, from its creation to done, a frame at a time.
void BM_CachedDownloadHit(benchmark::State& state)
{
    const std::string url = LookupUrl(1);
    double frames = 0.0;
    for (auto _ : state)
    {
        WWW* download = new WWWCached(url.c_str(), 1);
        download->Retain();
        while (!download->IsDone())
        {
            GetPreloadManager().StepMainThreadLoading();
            ThreadSleep(1.0 / 60.0);
            frames += 1.0;
        }
        state.PauseTiming();
        AssetBundle* bundle = GetAssetBundleOfDownload(*download);
        if (bundle == nullptr)
        {
            state.SkipWithError(download->GetError().c_str());
            download->Release();
            break;
        }
        UnloadResourceFile(*bundle, true);
        download->Release();
        state.ResumeTiming();
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_CachedDownloadHit)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_PrefabFromCachedBundle)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_PrefabFromMemoryStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK_CAPTURE(BM_CacheLookup, files1, 1)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK_CAPTURE(BM_CacheLookup, files20, 20)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK_CAPTURE(BM_CacheLookupDirect, files1, 1)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK_CAPTURE(BM_CacheLookupDirect, files20, 20)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

// The object model, a persistent manager over FOLDER/data and the caching manager over
// FOLDER/cache, which cached downloads use.
void StartEngine(const std::string& folder)
{
    InitializeObjectModel();
    InitializeMessageHandlers();
    CreateUserOnlyDirectories(folder + "/data");
    SetBaseFolder(folder + "/data");
    gFiles = std::make_unique<PlayerPersistentManager>();
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    gCache = &GetCachingManager();
    GetPreloadManager().Start();
}

std::string StreamPath(const std::string& folder)
{
    return folder + "/prefab.quarn3d";
}

// The prefab's cache entry and the same file packed into a web-data stream; the entries of
// the look-ups with them.
void WriteInputs(const std::string& folder)
{
    const std::string prefab = PrefabFile();
    WriteEntry(kTowerUrl, {prefab}, "CustomAssetBundle-prefab");
    for (int files : {1, 20})
    {
        std::vector<std::string> contents{SmallFile(true)};
        for (int i = 1; i < files; ++i)
            contents.push_back(SmallFile(false));
        WriteEntry(LookupUrl(files), contents, "CustomAssetBundle-lookup" + std::to_string(files) + "-");
    }
    WriteBytes(StreamPath(folder), WriteWebStream({{"CustomAssetBundle-prefab-stream", prefab}}));
}

// The stream's bundle comes from a download of the stream file, finished untimed.
void DownloadStream(const std::string& folder)
{
    gDownload = WWW::Create(("file://" + StreamPath(folder)).c_str(), nullptr, -1, WWWHeaders());
    gDownload->Retain();
    gDownload->WaitUntilDone();
}

void StopEngine()
{
    if (gDownload != nullptr)
        gDownload->Release();
    gDownload = nullptr;
    GetPreloadManager().Stop();
}

double WallSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One load from the bundle to the live copy, in milliseconds; false when the bundle did not
// open or the copy lacks the prefab's groups.
// The timed work, kept out of line so that profilers can collect within it alone.
[[gnu::noinline]] GameObject* LoadAndInstantiate(bool fromCache, CacheLoadOperation*& operation, AssetBundle*& bundle)
{
    bundle = fromCache ? LoadFromCache(kTowerUrl, operation) : GetAssetBundleOfDownload(*gDownload);
    return bundle != nullptr ? InstantiatePrefab(*bundle) : nullptr;
}

double ThreadCpuSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The page faults this thread takes, as the kernel's software counter counts them: only the
// faults taken on first touch, not pages backed ahead by a request for them. -1 when the
// counter cannot be had.
class PageFaultCounter
{
public:
    PageFaultCounter()
    {
        perf_event_attr attributes = {};
        attributes.size = sizeof(attributes);
        attributes.type = PERF_TYPE_SOFTWARE;
        attributes.config = PERF_COUNT_SW_PAGE_FAULTS;
        // Faults inside system calls (a read into fresh memory) count too where the machine
        // lets this process see them.
        m_Handle = int(syscall(SYS_perf_event_open, &attributes, 0, -1, -1, 0));
        if (m_Handle < 0)
        {
            attributes.exclude_kernel = 1;
            m_Handle = int(syscall(SYS_perf_event_open, &attributes, 0, -1, -1, 0));
        }
    }
    ~PageFaultCounter()
    {
        if (m_Handle >= 0)
            close(m_Handle);
    }
    PageFaultCounter(const PageFaultCounter&) = delete;
    PageFaultCounter& operator=(const PageFaultCounter&) = delete;

    long Read() const
    {
        std::uint64_t count = 0;
        if (m_Handle < 0 || read(m_Handle, &count, sizeof(count)) != sizeof(count))
            return -1;
        return long(count);
    }

private:
    int m_Handle = -1;
};

struct LoadCost
{
    double milliseconds = 0.0;
    // The loading thread's processor time (its page faults' included): on a busy machine
    // the wall time also counts the time other processes ran.
    double cpuMilliseconds = 0.0;
    // Fresh memory is much of a first load's cost.
    long pageFaults = 0;
};

bool TimeOneLoad(bool fromCache, LoadCost& cost)
{
    CacheLoadOperation* operation = nullptr;
    AssetBundle* bundle = nullptr;
    const PageFaultCounter faults;
    const double cpuStart = ThreadCpuSeconds();
    const double start = WallSeconds();
    GameObject* copy = LoadAndInstantiate(fromCache, operation, bundle);
    cost.milliseconds = 1000.0 * (WallSeconds() - start);
    cost.cpuMilliseconds = 1000.0 * (ThreadCpuSeconds() - cpuStart);
    cost.pageFaults = faults.Read();
    const Transform* top = copy != nullptr ? copy->QueryComponent<Transform>() : nullptr;
    const bool whole = top != nullptr && top->GetChildCount() == kGameObjects / kGroupSize;
    if (bundle == nullptr)
        std::fprintf(stderr, "no bundle: %s\n", operation != nullptr ? operation->GetError().c_str() : "stream");
    else
        Discard(copy, *bundle);
    if (operation != nullptr)
        operation->Release();
    return whole;
}

int LoadRepeatedly(const std::string& folder, bool fromCache, int reps)
{
    StartEngine(folder);
    if (!fromCache)
        DownloadStream(folder);
    std::vector<LoadCost> costs;
    for (int rep = 0; rep < reps; ++rep)
    {
        LoadCost cost;
        if (!TimeOneLoad(fromCache, cost))
        {
            std::fprintf(stderr, "load %d did not bring back the prefab of %d game objects\n", rep + 1, kGameObjects);
            StopEngine();
            return 1;
        }
        costs.push_back(cost);
    }
    // The median of the later loads, each figure taken on its own.
    auto laterMedian = [&](auto figure) {
        std::vector<double> later;
        for (std::size_t i = 1; i < costs.size(); ++i)
            later.push_back(double(costs[i].*figure));
        std::sort(later.begin(), later.end());
        return later[later.size() / 2];
    };
    const LoadCost& first = costs.front();
    std::printf("entities %d\nfirst_load_ms %.3f\nload_ms_median %.3f\n", kGameObjects, first.milliseconds,
                laterMedian(&LoadCost::milliseconds));
    std::printf("first_load_cpu_ms %.3f\nload_cpu_ms_median %.3f\n", first.cpuMilliseconds,
                laterMedian(&LoadCost::cpuMilliseconds));
    std::printf("first_load_page_faults %ld\nload_page_faults_median %.0f\n", first.pageFaults,
                laterMedian(&LoadCost::pageFaults));
    StopEngine();
    return 0;
}

struct Mode
{
    std::string write;
    std::string data;
    std::string source;
    int reps = 5;
};

// Takes --write, --data, --source and --reps out of the command line; false after a message
// when they do not make one of the modes.
bool TakeMode(int& argc, char** argv, Mode& mode)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--write="))
            mode.write = argument.substr(8);
        else if (argument.starts_with("--data="))
            mode.data = argument.substr(7);
        else if (argument.starts_with("--source="))
            mode.source = argument.substr(9);
        else if (argument.starts_with("--reps="))
            mode.reps = std::atoi(argv[i] + 7);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    const bool loads = !mode.data.empty();
    if ((loads && !mode.write.empty()) || (loads && mode.source != "cache" && mode.source != "stream") ||
        (!loads && !mode.source.empty()) || mode.reps < 2)
    {
        std::fprintf(stderr, "usage: %s [--write=FOLDER | --data=FOLDER --source=cache|stream [--reps=N>=2]] "
                             "[benchmark options]\n",
                     argv[0]);
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    Mode mode;
    if (!TakeMode(argc, argv, mode))
        return 2;
    if (!mode.write.empty())
    {
        StartEngine(mode.write);
        WriteInputs(mode.write);
        StopEngine();
        return 0;
    }
    if (!mode.data.empty())
        return LoadRepeatedly(mode.data, mode.source == "cache", mode.reps);

    // Only the benchmark's own run writes figures: the other modes skip the header's load
    // sampling and memory-speed pass, which would otherwise run just before a first load.
    FigureFile figures(argc, argv, ASSET_BUNDLE_BENCHMARK_FIGURES);
    InitializeInterleavedBenchmarks(argc, argv);
    char pattern[] = "/tmp/quarn-bundle-benchmark-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        std::abort();
    gScratch = pattern;
    StartEngine(gScratch);
    WriteInputs(gScratch);
    DownloadStream(gScratch);
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fprintf(figures.File(), "figure,value\n");
    std::fprintf(figures.File(), "prefab of %d entities from the cached bundle to live (ms),%.3f\n", kGameObjects,
                 reporter.Milliseconds("BM_PrefabFromCachedBundle"));
    std::fprintf(figures.File(), "prefab of %d entities from the memory stream to live (ms),%.3f\n", kGameObjects,
                 reporter.Milliseconds("BM_PrefabFromMemoryStream"));
    for (int files : {1, 20})
    {
        const std::string suffix = "/files" + std::to_string(files);
        const double own = reporter.Milliseconds("BM_CacheLookup" + suffix);
        const double direct = reporter.Milliseconds("BM_CacheLookupDirect" + suffix);
        std::fprintf(figures.File(), "cache look-up of %d files over the direct system calls,%.3f\n", files,
                     direct > 0.0 ? own / direct : 0.0);
    }
    std::fprintf(figures.File(), "cache hit from WWW(url, version) to done (ms),%.3f\n",
                 reporter.Milliseconds("BM_CachedDownloadHit"));
    const bool written = figures.Finish();
    StopEngine();
    DeleteFileOrDirectory(gScratch);
    return written ? 0 : 1;
}
