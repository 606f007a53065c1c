// A script's preference traffic in one frame: 1 000 PlayerPrefs.SetInt and 1 000
// PlayerPrefs.GetInt calls, then the end of the frame, which saves the store. Against it:
// the same calls on a C# Dictionary<string, int>, then one atomic file write of the store's
// size (temporary file, fsync, rename, fsync of the folder), the least a saved frame costs.

#include "Benchmarks/BenchmarkSupport/BenchmarkScripts.h"
#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "PlatformDependent/Win/FilePaths.h"
#include "PlatformDependent/Win/Registry.h"
#include "PlatformDependent/WinPlayer/PlayerPrefs.h"
#include "Runtime/BaseClasses/ObjectModelSetup.h"
#include "Runtime/Mono/LoadMono.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Times one frame of preference traffic against a baseline of equal shape and prints their ratio.
// main first directs the store into a fresh folder, then loads the script runtime and looks up two
// managed loops. One untimed pass of the preference loop saves a store, whose bytes are read back
// and become the payload of the baseline's file write. The benchmark functions take no arguments
// of their own, so the method pointers, the folder and those bytes reach them through globals,
// which must be filled before the benchmarks run.
constexpr std::int32_t kCalls = 1000;

MonoMethod* gPreferencesLoop = nullptr;
MonoMethod* gDictionaryLoop = nullptr;
std::string gConfigFolder;
std::string gStoreBytes;

// main builds the store's path from the same two literals when it reads the file back, so a change
// here has to be made there too.
bool BenchmarkNames(std::string& companyName, std::string& productName)
{
    companyName = "Quarn Benchmarks";
    productName = "Preferences";
    return true;
}

// Mono takes value-type arguments as pointers to the values, hence the addresses of count and
// seed, and the null object means the method has to be static. A managed exception comes back
// through the last argument and turns into false.
bool RunLoop(MonoMethod* method, std::int32_t seed)
{
    std::int32_t count = kCalls;
    void* arguments[] = {&count, &seed};
    MonoObject* exception = nullptr;
    MonoObject* sum = mono_runtime_invoke(method, nullptr, arguments, &exception);
    benchmark::DoNotOptimize(sum);
    return exception == nullptr;
}

// The atomic save the store makes, of the same bytes, without the store.
bool WriteAtomically(const std::string& path, const std::string& bytes)
{
    // mkstemp overwrites the six X's in place, so it needs a writable buffer. The temporary file
    // lies beside its target because rename is atomic only within one file system.
    std::string temporary = path + ".XXXXXX";
    const int handle = mkstemp(temporary.data());
    if (handle < 0)
        return false;
    // A short write counts as a failure. The fsync comes before the rename, so that the final name
    // does not point at data that has yet to reach the disk.
    const bool written = write(handle, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                         fsync(handle) == 0;
    close(handle);
    if (!written || rename(temporary.c_str(), path.c_str()) != 0)
        return false;
    // Syncing the folder makes the rename itself durable. It syncs gConfigFolder, so path must lie
    // directly in that folder; a folder that can't be opened does not fail the save.
    const int folder = open(gConfigFolder.c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0)
    {
        fsync(folder);
        close(folder);
    }
    return true;
}

// The seed restarts for each repetition and runs from 1 to 20, while the untimed pass in main uses
// 0. The save stands inside the timed loop because it is part of the frame's cost.
void BM_PlayerPrefsFrame(benchmark::State& state)
{
    std::int32_t seed = 0;
    for (auto _ : state)
    {
        if (!RunLoop(gPreferencesLoop, ++seed))
            state.SkipWithError("the loop threw");
        SavePlayerPrefs();
    }
}

// Uses the same seeds as the preference benchmark, but writes the same saved bytes every time,
// whatever the dictionary loop computed.
void BM_DictionaryAndOneWrite(benchmark::State& state)
{
    std::int32_t seed = 0;
    const std::string path = gConfigFolder + "/dictionary.prefs";
    for (auto _ : state)
    {
        if (!RunLoop(gDictionaryLoop, ++seed))
            state.SkipWithError("the loop threw");
        if (!WriteAtomically(path, gStoreBytes))
            state.SkipWithError("the write failed");
    }
}

// Wall time is the fitting measure for both, as a thread waiting in fsync uses hardly any CPU
// time.
BENCHMARK(BM_PlayerPrefsFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(5);
BENCHMARK(BM_DictionaryAndOneWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(5);
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, PLAYER_PREFS_BENCHMARK_FIGURES);
    const std::string data = PLAYER_PREFS_BENCHMARK_DATA;
    // The store goes to a folder on the same disk as the data folder, fresh for each run.
    gConfigFolder = data + "/config";
    std::filesystem::remove_all(gConfigFolder);
    std::filesystem::create_directories(gConfigFolder);
    // The last argument replaces a value already in the environment, which would otherwise stay in
    // force.
    setenv("XDG_CONFIG_HOME", gConfigFolder.c_str(), 1);
    SetPlayerPrefsNamesFunction(BenchmarkNames);

    if (!LoadBenchmarkScriptRuntime(data, argc, argv))
        return 1;
    InitializeObjectModel();

    int result = 0;
    {
        // The inner block ends the manager's life before the managed runtime is stopped and Mono
        // is unloaded below.
        MonoManager manager;
        MonoClass* loops = LoadBenchmarkAssembly(manager, "PreferenceLoops.dll")
                               ? mono_class_from_name(manager.GetScriptImage(2), "Benchmarks", "PreferenceLoops")
                               : nullptr;
        if (loops != nullptr)
        {
            // The 2 is the parameter count, which must agree with the two entries of the argument
            // array in RunLoop. If the class was not found, both pointers stay null and the check
            // further down reports it.
            gPreferencesLoop = mono_class_get_method_from_name(loops, "PreferencesLoop", 2);
            gDictionaryLoop = mono_class_get_method_from_name(loops, "DictionaryLoop", 2);
        }
        // The store as the preferences save it: the atomic write compares the same size.
        if (gPreferencesLoop != nullptr && RunLoop(gPreferencesLoop, 0))
        {
            SavePlayerPrefs();
            // A file that can't be opened yields no characters, so gStoreBytes stays empty and the
            // run ends with an error rather than timing a baseline that writes nothing.
            std::ifstream in(GetRegistryStorePath("Quarn Benchmarks", "Preferences"), std::ios::binary);
            gStoreBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (gPreferencesLoop == nullptr || gDictionaryLoop == nullptr || gStoreBytes.empty())
        {
            std::fprintf(stderr, "the benchmark's script loops are missing or the store was not saved\n");
            result = 1;
        }
        else
        {
            InitializeInterleavedBenchmarks(argc, argv);
            BestTimeReporter reporter;
            benchmark::RunSpecifiedBenchmarks(&reporter);
            benchmark::Shutdown();

            const double preferences = reporter.Milliseconds("BM_PlayerPrefsFrame");
            const double dictionary = reporter.Milliseconds("BM_DictionaryAndOneWrite");
            // Both times must be positive before they are divided. For example, 6 ms against 0.5
            // ms prints 12.00x; the limit is only printed, and exceeding it does not change the
            // exit code.
            if (preferences > 0.0 && dictionary > 0.0)
            {
                std::printf("\n%d SetInt + %d GetInt and the frame's save: %.3f ms; on a Dictionary plus one atomic "
                            "write of %zu bytes: %.3f ms; ratio %.2fx (limit 20x)\n",
                            kCalls, kCalls, preferences, gStoreBytes.size(), dictionary, preferences / dictionary);
                std::ostream& figures = figureFile.Stream();
                figures << "calls,store_bytes,player_prefs_frame_ms,dictionary_and_write_ms,ratio\n";
                figures << kCalls << ',' << gStoreBytes.size() << ',' << preferences << ',' << dictionary << ','
                        << preferences / dictionary << '\n';
                figureFile.Finish();
            }
        }
    }
    StopManagedRuntime();
    UnloadMono();
    return result;
}
