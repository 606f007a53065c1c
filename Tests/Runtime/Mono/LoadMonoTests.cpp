/*
 * Checks how the Mono runtime is found and started, where its output and native faults go, and how
 * a failed start or domain creation ends. Cases that need a runtime start of their own are child
 * scenarios: MONO_CHILD_SCENARIO defines the body, and a TEST runs it in a child process through
 * RunChildScenario and compares exit code, signal or output. The scenario's name is passed as a
 * string, so both spellings must match. The returned number tells the parent which step ended the
 * scenario, so codes within one scenario must stay distinct.
 */
#include "PlatformDependent/Win/MonoFunctionNames.h"
#include "PlatformDependent/Win/RuntimeLibrary.h"
#include "Runtime/Mono/CrashHandlerAccess.h"
#include "Runtime/Mono/LoadMono.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/Runtime/Mono/ScriptDomainFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <link.h>
#include <string>
#include <unistd.h>

namespace
{
// The path of the loaded Mono runtime library, as the dynamic loader found it.
std::string LoadedMonoRuntimePath()
{
    // Stays empty when no loaded library matches, which callers must check. The callback captures
    // nothing, since dl_iterate_phdr takes a plain function pointer, and so the result travels
    // through the void pointer.
    std::string found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* result) {
            // Building a std::string from a null pointer is undefined, so a null name becomes an
            // empty one, which cannot match.
            const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            // The leading slash ties the match to the whole file name:
            // "/usr/lib/libmonoboehm-2.0.so.1" matches, "/usr/lib/xlibmonoboehm-2.0.so.1" does
            // not.
            if (name.ends_with("/libmonoboehm-2.0.so.1"))
                *static_cast<std::string*>(result) = name;
            // Zero tells dl_iterate_phdr to go on to the next library; any other value would end
            // the walk.
            return 0;
        },
        &found);
    return found;
}

// A data folder in a scratch folder with the runtime library in "quarn" and the test
// data folder's class libraries, configuration and engine assembly linked in.
void LayOutDataFolderWithoutDomainLoader(const ScratchFolder& folder)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder.File("quarn"));
    fs::create_directories(folder.File("lib"));
    fs::create_directories(folder.File("etc"));
    // A real copy, unlike the links below, so the shim's resolved path stays inside the scratch
    // folder.
    fs::copy_file(TestDataPath("quarn/mono-1-vc.so"), folder.File("quarn/mono-1-vc.so"));
    // The link targets are made absolute, because a relative target would be resolved from the
    // link's own folder. The list leaves out lib/QuarnDomainLoad.exe, which ReloadWithBrokenLoader
    // adds in a variant of its own.
    for (const char* name : {"lib/mono", "lib/libmono-native.so", "lib/QuarnEngine.dll", "etc/mono"})
        fs::create_symlink(fs::canonical(TestDataPath(name)), folder.File(name));
}
} // namespace

TEST(MonoFunctionTable, CoversTheLoaderListInOrderThenTheLinuxAdditions)
{
    std::span<const char* const> loaderNames = GetMonoFunctionNames();
    std::span<const char* const> tableNames = GetMonoFunctionTableNames();
    std::span<const char* const> resolved = GetMonoRuntimeFunctionNames();
    // Must hold before the loop, which uses the size of one list to index the other.
    ASSERT_EQ(tableNames.size(), resolved.size());
    for (std::size_t i = 0; i < resolved.size(); ++i)
        EXPECT_STREQ(tableNames[i], resolved[i]) << "entry " << i;
    // Strictly greater, because the last check reads the entry just past the loader's names: with
    // 3 loader names it reads resolved[3], which needs a fourth entry.
    ASSERT_GT(resolved.size(), loaderNames.size());
    for (std::size_t i = 0; i < loaderNames.size(); ++i)
        EXPECT_STREQ(resolved[i], loaderNames[i]) << "entry " << i;
    EXPECT_STREQ(resolved[loaderNames.size()], "mono_config_parse");
}

TEST(LoadMono, TheSystemRuntimeServesWhenTheQuarnFolderHasNone)
{
    EXPECT_TRUE(AreMonoFunctionsBound());
    const std::string runtimePath = LoadedMonoRuntimePath();
    // An empty path would pass the next check unnoticed, as it does not start with the data folder
    // either.
    ASSERT_FALSE(runtimePath.empty());
    EXPECT_FALSE(runtimePath.starts_with(TestDataFolder())) << runtimePath;
}

MONO_CHILD_SCENARIO(RuntimeBesideTheShimIsLoadedFirst)
{
    // A copy of the system's runtime in "quarn" must win over the system's own.
    ScratchFolder data;
    std::filesystem::create_directories(data.File("quarn"));
    std::filesystem::copy_file(TestDataPath("quarn/mono-1-vc.so"), data.File("quarn/mono-1-vc.so"));
    // The dynamic loader reports a library under the path it was opened by, not the link's target,
    // so a link is enough to tell this runtime from the system's own.
    std::filesystem::create_symlink(std::filesystem::canonical(MONO_SYSTEM_RUNTIME), data.File("quarn/libmonoboehm-2.0.so.1"));
    RuntimeLibrary library;
    if (!library.Load(data.File("quarn/mono-1-vc.so").c_str(), GetMonoRuntimeFunctionNames()))
        return 2;
    // The path is read while the library object is still in scope, so the runtime has not been
    // released by its destructor yet. Code 3 means that a runtime from another place was loaded.
    return LoadedMonoRuntimePath() == data.File("quarn/libmonoboehm-2.0.so.1") ? 0 : 3;
}

TEST(LoadMono, ARuntimeInTheQuarnFolderIsPreferredToTheSystems)
{
    // Run in a child because the test process has its runtime functions bound already.
    const ChildOutcome child = RunChildScenario("RuntimeBesideTheShimIsLoadedFirst");
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0) << child.output << child.error;
}

MONO_CHILD_SCENARIO(StandInRuntimeBesideTheShim)
{
    // A library with the runtime's name but without its functions: the shim cannot bind
    // against it, so the load fails instead of falling back to the system's runtime.
    ScratchFolder data;
    std::filesystem::create_directories(data.File("quarn"));
    std::filesystem::copy_file(TestDataPath("quarn/mono-1-vc.so"), data.File("quarn/mono-1-vc.so"));
    std::filesystem::copy_file(STAND_IN_MONO_RUNTIME, data.File("quarn/libmonoboehm-2.0.so.1"));
    char program[] = "MonoTests";
    char* arguments[] = {program, nullptr};
    // The codes are turned round: a load that succeeds is the failure here and returns 1. The null
    // log path leaves the messages on the console, where the parent test captures them.
    return LoadMono(data.Path(), data.Path(), data.File("quarn/mono-1-vc.so"), nullptr, 1, arguments) ? 1 : 0;
}

TEST(LoadMono, AnUnusableRuntimeInTheQuarnFolderFailsTheLoad)
{
    const ChildOutcome child = RunChildScenario("StandInRuntimeBesideTheShim");
    EXPECT_EQ(child.exitCode, 0) << child.output << child.error;
    // Compared whole, so the start must stop at the load and print nothing about initialization.
    EXPECT_EQ(child.output, "mono: failed to load dll\n");
}

MONO_CHILD_SCENARIO(DataFolderWithoutDomainLoader)
{
    // No runtime lies beside the shim here, so the system's serves and the start gets past the
    // library load, up to the missing domain loader.
    ScratchFolder data;
    LayOutDataFolderWithoutDomainLoader(data);
    char program[] = "MonoTests";
    char* arguments[] = {program, nullptr};
    return LoadMono(data.Path(), data.Path(), data.File("quarn/mono-1-vc.so"), nullptr, 1, arguments) ? 1 : 0;
}

MONO_CHILD_SCENARIO(StartWithALogFile)
{
    ScratchFolder scratch;
    const std::string log = scratch.File("output_log.txt");
    const std::string data = TestDataFolder();
    char program[] = "MonoTests";
    char* arguments[] = {program, nullptr};
    if (!LoadMono(data, data, data + "/quarn/mono-1-vc.so", log.c_str(), 1, arguments))
        return 2;
    std::printf("into the log\n");
    // Flushed while the redirection is still in force; text left in the stdio buffer would
    // otherwise reach the console after UnloadMono and the log would lack it.
    std::fflush(stdout);
    UnloadMono();
    std::printf("back on the console\n");
    return ReadFileText(log) == "into the log\n" ? 0 : 3;
}

TEST(LoadMono, WithALogPathTheRuntimeOutputGoesToTheLogUntilUnload)
{
    const ChildOutcome child = RunChildScenario("StartWithALogFile");
    EXPECT_EQ(child.exitCode, 0) << child.output << child.error;
    // Equality shows both halves: the first line did not leak to the console, and output returned
    // there after the unload.
    EXPECT_EQ(child.output, "back on the console\n");
}

TEST(LoadMono, AMissingDomainLoaderFailsTheStartUp)
{
    const ChildOutcome child = RunChildScenario("DataFolderWithoutDomainLoader");
    EXPECT_EQ(child.exitCode, 0) << child.output << child.error;
    // The second line names the initialization, not the load, as the step that failed.
    EXPECT_EQ(child.output, "Failed to open domain loading assembly\nmono: initialization failed\n");
}

namespace
{
// Stands for the player's crash handler: installed until the runtime takes the fault
// signals over, then handed the native faults.
class StandInCrashHandler : public CrashHandlerAccess
{
public:
    bool IsInstalled() const override { return m_Installed; }
    void Uninstall() override { m_Installed = false; }
    int ProcessCrash(NativeFaultRecord* fault) override
    {
        const char* text = fault->signalNumber == SIGSEGV ? "stand-in crash handler: SIGSEGV\n"
                                                           : "stand-in crash handler: other signal\n";
        // Written straight to the descriptor because this runs while a fault signal is handled:
        // write is async-signal-safe, and stdio text still buffered would be lost when the signal
        // ends the process.
        const ssize_t ignored = write(STDOUT_FILENO, text, std::strlen(text));
        (void)ignored;
        return 1;
    }

private:
    bool m_Installed = true;
};
} // namespace

MONO_CHILD_SCENARIO(NativeFaultWhileTheRuntimeRuns)
{
    StandInCrashHandler crashHandler;
    // Set before the runtime starts, since the start is what must uninstall the handler. The
    // object lives on this stack frame, which is still active when the fault arrives.
    SetCrashHandlerAccess(&crashHandler);
    char program[] = "MonoTests";
    char* arguments[] = {program, nullptr};
    if (!StartTestRuntime(1, arguments))
        return 2;
    if (crashHandler.IsInstalled())
        return 3;
    // Not null, so that the undefined-behaviour checks let the store through to the fault.
    volatile std::uintptr_t address = 16;
    *reinterpret_cast<volatile int*>(address) = 1;
    // Reached only if the store did not fault. Address 16 lies in the first page, which Linux
    // normally leaves unmapped, and volatile keeps the compiler from dropping the store.
    return 4;
}

TEST(LoadMono, NativeFaultsReachTheCrashHandlerThroughTheRuntime)
{
    const ChildOutcome child = RunChildScenario("NativeFaultWhileTheRuntimeRuns");
    // The child must die of the signal. An ordinary exit means that the scenario returned one of
    // its codes, and then there is no signal to compare.
    ASSERT_FALSE(child.exited) << "exit code " << child.exitCode << "\n" << child.output << child.error;
    EXPECT_EQ(child.signalNumber, SIGSEGV);
    // Searched for, not compared whole: other output may surround these four lines, but they must
    // follow each other in this order.
    EXPECT_NE(child.output.find("Receiving unhandled NULL exception\n"
                                "quarn: Got exception\n"
                                "quarn: Launch crash handler\n"
                                "stand-in crash handler: SIGSEGV\n"),
              std::string::npos)
        << child.output << child.error;
}

MONO_CHILD_SCENARIO(ExceptionThatNoScriptCatches)
{
    char program[] = "MonoTests";
    char* arguments[] = {program, nullptr};
    if (!StartTestRuntime(1, arguments))
        return 2;
    MonoManager manager;
    if (Reload(manager, {"Assemblies/Samples.dll"}) != kReloadAllAssembliesLoaded)
        return 3;
    MonoObject* exception = nullptr;
    InvokeStatic(FindMethod(manager.GetScriptImage(2), "Samples", "Thrower", "ThrowOnThread", 0), nullptr, &exception);
    return 0;
}

TEST(LoadMono, UncaughtScriptExceptionsReachTheEngineHook)
{
    const ChildOutcome child = RunChildScenario("ExceptionThatNoScriptCatches");
    // The exit code is left unchecked; the child only has to end in time and show the hook's line.
    EXPECT_FALSE(child.timedOut);
    EXPECT_NE(child.output.find("Receiving unhandled exception\n"), std::string::npos) << child.output << child.error;
}

namespace
{
// Starts the runtime with a domain loader that fails, then reloads: the child's exit code
// is the reload's result.
int ReloadWithBrokenLoader(const char* variant)
{
    ScratchFolder data;
    LayOutDataFolderWithoutDomainLoader(data);
    // The variant is a folder name: "NO_LOADER_CLASS" links to NO_LOADER_CLASS/QuarnDomainLoad.exe
    // under BROKEN_LOADER_FOLDER.
    std::filesystem::create_symlink(std::string(BROKEN_LOADER_FOLDER) + "/" + variant + "/QuarnDomainLoad.exe",
                                    data.File("lib/QuarnDomainLoad.exe"));
    char program[] = "MonoTests";
    char* arguments[] = {program, nullptr};
    if (!LoadMono(data.Path(), data.Path(), data.File("quarn/mono-1-vc.so"), nullptr, 1, arguments))
        return 100;
    MonoManager manager;
    SetAssemblies(manager, {}, {});
    const int result = manager.ReloadAssembly(AllAssemblies(manager));
    // The reload's result is passed on only if no engine image was left behind. Codes 100 and 101
    // mark a failed start and a leftover image, so that neither is mistaken for the expected
    // result.
    return manager.GetScriptImage(kEngineAssemblyIndex) == nullptr ? result : 101;
}
} // namespace

MONO_CHILD_SCENARIO(LoaderWithoutItsClass)
{
    return ReloadWithBrokenLoader("NO_LOADER_CLASS");
}

MONO_CHILD_SCENARIO(LoaderWithoutCreateMethod)
{
    return ReloadWithBrokenLoader("NO_CREATE_METHOD");
}

MONO_CHILD_SCENARIO(LoaderWhoseCreationThrows)
{
    return ReloadWithBrokenLoader("THROWING_LOADER");
}

MONO_CHILD_SCENARIO(LoaderThatReportsNoDomain)
{
    return ReloadWithBrokenLoader("SILENT_LOADER");
}

// Without a script domain the reload ends with result 2 and no image.
TEST(ScriptDomain, AFailedDomainCreationLeavesNoDomain)
{
    struct Case
    {
        const char* scenario;
        const char* output;
    };
    // The first three loaders fail with a line of their own before the common one; the silent
    // loader gives only the common line.
    const Case cases[] = {
        {"LoaderWithoutItsClass", "Failed to find Domain load class\nFailed to create domain\n"},
        {"LoaderWithoutCreateMethod", "Failed to find CreateDomainAndLoadMethod\nFailed to create domain\n"},
        {"LoaderWhoseCreationThrows", "Caught exception during domain creation\nFailed to create domain\n"},
        {"LoaderThatReportsNoDomain", "Failed to create domain\n"},
    };
    for (const Case& entry : cases)
    {
        const ChildOutcome child = RunChildScenario(entry.scenario);
        // A non-fatal check, so one failing loader does not keep the remaining cases from running.
        EXPECT_EQ(child.exitCode, kReloadNoDomainOrEngine) << entry.scenario << "\n" << child.output << child.error;
        EXPECT_EQ(child.output, entry.output) << entry.scenario;
    }
}
