// The cost of a script's call into the engine: a loop calling a trivial engine getter
// through its internal call, against the same loop calling a managed method that is
// never inlined.

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "Benchmarks/Runtime/Mono/CallLoopsAssembly.h"
#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectModelSetup.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Mono/LoadMono.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptWrappers.h"

#include <cstdio>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Times four script loops of the same length and turns each one's time into nanoseconds per call,
// so that the engine getters can be set against the managed one. main loads the script runtime,
// registers the raw call, looks up the loop methods and stores them in gLoops, which the benchmark
// functions read through RunLoop. The reporter's times then go to the console and the figure file.
// The lookups must come before the benchmarks run, and the manager must be gone before the runtime
// is stopped and unloaded.
constexpr std::int32_t kCalls = 10000000;

// The fields start as null, so a missing class and a missing method end in the same check in main.
// Only the instance getter's loop needs the target.
struct Loops
{
    MonoMethod* managed = nullptr;
    MonoMethod* engineStatic = nullptr;
    MonoMethod* engineStaticRaw = nullptr;
    MonoMethod* engineInstance = nullptr;
    MonoObject* target = nullptr;
} gLoops;

// Invokes a static script method once per iteration; the repeated calls happen inside the script,
// so the cost of the invoke itself is spread over kCalls calls. A null target selects the argument
// list that holds only the count.
void RunLoop(benchmark::State& state, MonoMethod* method, MonoObject* target)
{
    std::int32_t count = kCalls;
    // Mono takes a reference argument as the object pointer itself but a value type by address,
    // hence target beside &count.
    void* withTarget[] = {target, &count};
    void* withoutTarget[] = {&count};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoObject* sum = mono_runtime_invoke(method, nullptr, target != nullptr ? withTarget : withoutTarget, &exception);
        if (exception != nullptr)
            state.SkipWithError("the loop threw");
        // Keeps the compiler from treating the loop's result as unused.
        benchmark::DoNotOptimize(sum);
    }
}

void BM_ManagedGetter(benchmark::State& state)
{
    RunLoop(state, gLoops.managed, nullptr);
}

void BM_EngineStaticGetter(benchmark::State& state)
{
    RunLoop(state, gLoops.engineStatic, nullptr);
}

void BM_EngineStaticGetterRaw(benchmark::State& state)
{
    RunLoop(state, gLoops.engineStaticRaw, nullptr);
}

void BM_EngineInstanceGetter(benchmark::State& state)
{
    RunLoop(state, gLoops.engineInstance, gLoops.target);
}

// One iteration is already a whole loop of 10 000 000 calls, so the count is fixed at 1 and the
// five repetitions supply the samples. Wall clock time is what counts.
BENCHMARK(BM_ManagedGetter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_EngineStaticGetter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_EngineStaticGetterRaw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_EngineInstanceGetter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

// The engine's Random.seed function under a second name, registered raw. Only the runtime
// itself exports the raw registration.
bool RegisterRawSeedCall()
{
    // RTLD_NOLOAD returns a handle only when the library is already in the process, so this has to
    // run after the script runtime was loaded; otherwise it returns null and nothing is
    // registered.
    void* runtime = dlopen("libmonoboehm-2.0.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (runtime == nullptr)
        return false;
    auto addRaw = reinterpret_cast<void (*)(const char*, const void*)>(dlsym(runtime, "mono_dangerous_add_raw_internal_call"));
    // The same engine function is registered here under the script method's full name, so the raw
    // and the ordinary static figures differ in how the call is made and not in the work done.
    if (addRaw != nullptr)
        addRaw("Benchmarks.CallLoops::RawSeed", reinterpret_cast<const void*>(&script_bindings::Random_get_seed));
    // Gives back only the reference taken by dlopen above; the runtime stays loaded.
    dlclose(runtime);
    return addRaw != nullptr;
}

// One millisecond is 1e6 nanoseconds, so a loop of 25 ms gives 25e6 / 10 000 000 = 2.5 ns per
// call.
double NanosecondsPerCall(double milliseconds)
{
    return milliseconds * 1e6 / kCalls;
}
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, INTERNAL_CALL_BENCHMARK_FIGURES);
    const std::string data = INTERNAL_CALL_BENCHMARK_DATA;
    if (!LoadBenchmarkScriptRuntime(data, argc, argv))
        return 1;
    // A missing raw registration is only reported here, and the run goes on.
    if (!RegisterRawSeedCall())
        std::fprintf(stderr, "the runtime has no raw internal calls\n");
    InitializeObjectModel();
    InitializeMessageHandlers();

    int result = 0;
    {
        // The enclosing block ends the manager's life before StopManagedRuntime and UnloadMono are
        // called.
        MonoManager manager;
        MonoClass* loops = LoadCallLoopsClass(manager, "CallLoops");
        // Created whether or not the class was found, so that the destruction at the end of the
        // block needs no condition.
        GameObject* target = static_cast<GameObject*>(
            CreateObjectOfClass(GameObject::GetClassIDStatic(), 0, nullptr, ObjectCreationMode::Registered));
        if (loops != nullptr)
        {
            // The last argument is the parameter count and must agree with the lists in RunLoop:
            // the count alone, or target and count for the instance loop.
            gLoops.managed = mono_class_get_method_from_name(loops, "ManagedGetterLoop", 1);
            gLoops.engineStatic = mono_class_get_method_from_name(loops, "EngineStaticGetterLoop", 1);
            gLoops.engineStaticRaw = mono_class_get_method_from_name(loops, "EngineStaticGetterRawLoop", 1);
            gLoops.engineInstance = mono_class_get_method_from_name(loops, "EngineInstanceGetterLoop", 2);
            gLoops.target = GetScriptWrapper(target);
        }
        if (gLoops.managed == nullptr || gLoops.engineStatic == nullptr || gLoops.engineStaticRaw == nullptr ||
            gLoops.engineInstance == nullptr ||
            gLoops.target == nullptr)
        {
            std::fprintf(stderr, "the benchmark's script loops are missing\n");
            result = 1;
        }
        else
        {
            InitializeInterleavedBenchmarks(argc, argv);
            BestTimeReporter reporter;
            benchmark::RunSpecifiedBenchmarks(&reporter);
            benchmark::Shutdown();

            // The strings repeat the names of the registered functions, so renaming a benchmark
            // means changing its string too.
            const double managed = NanosecondsPerCall(reporter.Milliseconds("BM_ManagedGetter"));
            const double engineStatic = NanosecondsPerCall(reporter.Milliseconds("BM_EngineStaticGetter"));
            const double engineRaw = NanosecondsPerCall(reporter.Milliseconds("BM_EngineStaticGetterRaw"));
            const double engineInstance = NanosecondsPerCall(reporter.Milliseconds("BM_EngineInstanceGetter"));
            // All four figures must be positive before anything is printed or written, which also
            // rules out a division by zero in the ratios. Otherwise the summary is left out and
            // result stays 0.
            if (managed > 0.0 && engineStatic > 0.0 && engineRaw > 0.0 && engineInstance > 0.0)
            {
                std::printf("\nper call: managed %.2f ns, engine static getter %.2f ns (%.2fx), the same raw %.2f ns "
                            "(%.2fx), engine instance getter %.2f ns (%.2fx)\n",
                            managed, engineStatic, engineStatic / managed, engineRaw, engineRaw / managed,
                            engineInstance, engineInstance / managed);
                std::ostream& figures = figureFile.Stream();
                figures << "calls,managed_ns,engine_static_ns,engine_static_raw_ns,engine_instance_ns,static_ratio,"
                           "static_raw_ratio,instance_ratio\n";
                // The values must keep the column order of the header above. With 2 ns managed and
                // 5 ns static, the static ratio is 2.5.
                figures << kCalls << ',' << managed << ',' << engineStatic << ',' << engineRaw << ',' << engineInstance
                        << ',' << engineStatic / managed << ',' << engineRaw / managed << ','
                        << engineInstance / managed << '\n';
                figureFile.Finish();
            }
        }
        DestroySingleObject(target);
    }
    StopManagedRuntime();
    UnloadMono();
    return result;
}
