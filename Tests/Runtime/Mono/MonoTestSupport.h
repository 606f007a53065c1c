#pragma once
// What the script runtime tests share: the test data folder, the runtime started once
// for the whole executable, child processes for start-ups that must happen in a fresh
// process, and small helpers to call managed code.

#include "Runtime/Mono/MonoTypes.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// The data folder the build lays out: "quarn", "lib", "etc" and the test assemblies.
std::string TestDataFolder();
std::string TestDataPath(const std::string& relativePath);

// A scenario that runs in a child process of this executable instead of a test; its
// result is the child's exit code.
typedef int (*ChildScenarioFunction)();
struct ChildScenario
{
    ChildScenario(const char* name, ChildScenarioFunction function);
};
#define MONO_CHILD_SCENARIO(name)                                              \
    static int name();                                                         \
    static const ChildScenario name##Registration(#name, name);                \
    static int name()

struct ChildOutcome
{
    bool exited = false;
    int exitCode = -1;
    int signalNumber = 0;
    bool timedOut = false;
    std::string output;
    std::string error;
};

// Runs the scenario in a new process of this executable; a child that uses `limit` of CPU
// time or stalls (ChildProgress) is killed.
ChildOutcome RunChildScenario(const char* name, std::chrono::milliseconds limit = std::chrono::seconds(30));
// Runs the scenario named by the environment, when there is one; false otherwise.
bool RunChildScenarioFromEnvironment(int& exitCode);

// Starts the runtime from the test data folder as the player would, without a log file;
// relative assembly paths resolve against the test data folder.
bool StartTestRuntime(int argc, char** argv);

// A fresh folder under the temporary folder, removed with its contents on destruction.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return m_Path; }
    std::string File(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

std::string ReadFileText(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Every log entry written while it exists, with its mode and reporting file.
struct LoggedEntry
{
    std::string message;
    std::string file;
    int mode;
};
class LogRecorder
{
public:
    LogRecorder();
    ~LogRecorder();
    const std::vector<LoggedEntry>& Entries() const;
};

// A realtime clock for the time manager (TimeManager::SetRealtimeClock) that stands still
// until a test moves it: the tests set its reading, then advance it between frames.
extern double gTestClock;
double TestClock();

// Destroys what a test made: game objects first (with their components), then every other
// object still alive; a test may have destroyed any of them already.
void DestroyTestObjects(const std::vector<std::int32_t>& instanceIDs);

// Destroys every game object with its hierarchy: for tests whose scripts make only root
// game objects (a child listed after its root would already be gone).
void DestroyAllRootGameObjects();

// SDL's offscreen video driver on Mesa's software rasterizer with two threads, for the
// OpenGL devices a suite makes: the same pixels on every machine.
void UseSoftwareOffscreenGL();

// Managed calls for the tests; a thrown exception fails the calling test.
MonoMethod* FindMethod(MonoImage* image, const char* nameSpace, const char* className, const char* method,
                       int parameterCount);
MonoObject* InvokeStatic(MonoMethod* method, void** arguments, MonoObject** exception);
// Finds the static method of the class with as many parameters as there are arguments and
// calls it; a missing method or a thrown exception fails the calling test. The result, or
// null.
MonoObject* CallStaticExpectingSuccess(MonoImage* image, const char* nameSpace, const char* className,
                                       const char* method, std::initializer_list<void*> arguments);
std::string ToStdString(MonoString* text);
