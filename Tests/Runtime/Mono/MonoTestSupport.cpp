/*
 * Implements the helpers the script runtime tests share. A child scenario registers itself by name
 * during static initialization; RunChildScenario starts this executable again with that name in an
 * environment variable, and the child's main runs the scenario in place of the tests and returns
 * its result as the exit code. Log recording goes through one global list that the current
 * LogRecorder clears and fills, so two recorders must not overlap. The managed call helpers build
 * on each other, from finding a method to invoking it and reporting failures to the running test.
 */
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/TestSupport/ChildProgress.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Mono/LoadMono.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr const char* kScenarioVariable = "QUARN_MONO_CHILD_SCENARIO";

// A static inside the function, because scenarios register from static objects in other source
// files, whose initialization order is not fixed. The map is constructed on first use, whichever
// file comes first.
std::map<std::string, ChildScenarioFunction>& Scenarios()
{
    static std::map<std::string, ChildScenarioFunction> scenarios;
    return scenarios;
}

// Global because the log callback is a plain function without a context argument.
std::vector<LoggedEntry> gLoggedEntries;

void RecordLogEntry(const std::string& message, std::string&, int, std::string& file, int&, int mode, Object*)
{
    gLoggedEntries.push_back({message, file, mode});
}
} // namespace

std::string TestDataFolder()
{
    return MONO_TEST_DATA_FOLDER;
}

std::string TestDataPath(const std::string& relativePath)
{
    return TestDataFolder() + "/" + relativePath;
}

ChildScenario::ChildScenario(const char* name, ChildScenarioFunction function)
{
    Scenarios()[name] = function;
}

ChildOutcome RunChildScenario(const char* name, std::chrono::milliseconds limit)
{
    ChildOutcome outcome;
    ScratchFolder scratch;
    // Files take the child's output, so nobody has to read while it runs and it cannot block on a
    // full pipe.
    const std::string outputPath = scratch.File("stdout");
    const std::string errorPath = scratch.File("stderr");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        // An inherited value is dropped, so the child finds the variable once, with the name added
        // below.
        if (std::strncmp(*entry, kScenarioVariable, std::strlen(kScenarioVariable)) != 0)
            environment.emplace_back(*entry);
    }
    environment.push_back(std::string(kScenarioVariable) + "=" + name);
    // Filled only after the last string is added: growing the vector of strings could move them
    // and leave these pointers dangling.
    std::vector<char*> environmentPointers;
    for (std::string& entry : environment)
        environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);

    std::string program = "/proc/self/exe";
    char* arguments[] = {program.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, arguments, environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // The outcome keeps its defaults here: not exited, exit code -1, no signal, not timed out.
    if (spawned != 0)
        return outcome;

    int status = 0;
    if (!WaitForChildEnd(child, limit, status))
    {
        kill(child, SIGKILL);
        // Reaps the killed child, which would otherwise remain as a zombie.
        waitpid(child, &status, 0);
        outcome.timedOut = true;
    }
    // A child killed above reports only timedOut, with exit code -1 and signal 0, so its SIGKILL
    // is not mistaken for a crash. A child that aborts by itself gives exited false and
    // signalNumber SIGABRT.
    outcome.exited = !outcome.timedOut && WIFEXITED(status);
    outcome.exitCode = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signalNumber = !outcome.timedOut && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.output = ReadFileText(outputPath);
    outcome.error = ReadFileText(errorPath);
    return outcome;
}

bool RunChildScenarioFromEnvironment(int& exitCode)
{
    const char* name = std::getenv(kScenarioVariable);
    if (name == nullptr)
        return false;
    auto found = Scenarios().find(name);
    // An unknown name ends with code 100 and still returns true, so the child never goes on to run
    // the test suite.
    exitCode = found != Scenarios().end() ? found->second() : 100;
    std::fflush(stdout);
    return true;
}

bool StartTestRuntime(int argc, char** argv)
{
    const std::string data = TestDataFolder();
    SetBaseFolder(data);
    return LoadMono(data, data, data + "/" + kMonoRuntimeFolderName + "/" + kMonoRuntimeLibraryName, nullptr, argc,
                    argv);
}

ScratchFolder::ScratchFolder()
{
    // A writable array, because mkdtemp replaces the X characters in place. If it fails, the path
    // stays empty and the destructor removes nothing.
    char pattern[] = "/tmp/quarn-mono-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    m_Path = made != nullptr ? made : "";
}

ScratchFolder::~ScratchFolder()
{
    // The overload with an error code does not throw for file system errors, which would end the
    // program if they left a destructor.
    std::error_code ignored;
    if (!m_Path.empty())
        std::filesystem::remove_all(m_Path, ignored);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

LogRecorder::LogRecorder()
{
    gLoggedEntries.clear();
    SetLogPreprocessCallback(RecordLogEntry);
}

// Stops the recording but keeps the entries; the next recorder clears them.
LogRecorder::~LogRecorder()
{
    SetLogPreprocessCallback(nullptr);
}

// Refers to the live list, which grows with each entry logged later, so iterators into it do not
// survive further logging.
const std::vector<LoggedEntry>& LogRecorder::Entries() const
{
    return gLoggedEntries;
}

// Null for a null image, an unknown class or a method without that number of parameters; callers
// need not check each step.
MonoMethod* FindMethod(MonoImage* image, const char* nameSpace, const char* className, const char* method,
                       int parameterCount)
{
    MonoClass* klass = image != nullptr ? mono_class_from_name(image, nameSpace, className) : nullptr;
    return klass != nullptr ? mono_class_get_method_from_name(klass, method, parameterCount) : nullptr;
}

MonoObject* InvokeStatic(MonoMethod* method, void** arguments, MonoObject** exception)
{
    *exception = nullptr;
    return mono_runtime_invoke(method, nullptr, arguments, exception);
}

MonoObject* CallStaticExpectingSuccess(MonoImage* image, const char* nameSpace, const char* className,
                                       const char* method, std::initializer_list<void*> arguments)
{
    MonoMethod* found = FindMethod(image, nameSpace, className, method, static_cast<int>(arguments.size()));
    EXPECT_NE(found, nullptr) << className << "." << method;
    // EXPECT_NE records the failure but does not stop, so the null method has to be turned away
    // here.
    if (found == nullptr)
        return nullptr;
    // Copied because the elements of an initializer list are const, while the invoke call takes a
    // plain void**.
    std::vector<void*> values(arguments);
    MonoObject* exception = nullptr;
    MonoObject* result = InvokeStatic(found, values.data(), &exception);
    EXPECT_EQ(exception, nullptr) << className << "." << method << " threw";
    return result;
}

std::string ToStdString(MonoString* text)
{
    if (text == nullptr)
        return std::string();
    // The runtime allocates this buffer for the caller, so it is copied into the result and then
    // released with g_free.
    char* utf8 = mono_string_to_utf8(text);
    std::string result = utf8 != nullptr ? utf8 : "";
    g_free(utf8);
    return result;
}

double gTestClock = 0.0;

double TestClock()
{
    return gTestClock;
}

// Takes IDs because a pointer to an object already destroyed would dangle, while its ID just finds
// nothing. With the IDs of a script, a root and its child, the first loop skips the script,
// destroys the root with the child and finds nothing for the child; the second destroys the
// script.
void DestroyTestObjects(const std::vector<std::int32_t>& instanceIDs)
{
    for (std::int32_t instanceID : instanceIDs)
    {
        Object* object = FindLoadedObjectByInstanceIDUnlocked(instanceID);
        if (object != nullptr && object->IsDerivedFrom(GameObject::kClassID))
            DestroyGameObjectHierarchyImmediate(*static_cast<GameObject*>(object));
    }
    for (std::int32_t instanceID : instanceIDs)
    {
        if (Object* object = FindLoadedObjectByInstanceIDUnlocked(instanceID))
            DestroySingleObject(object);
    }
}

void DestroyAllRootGameObjects()
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjectPointers(GameObject::kClassID, &gameObjects);
    for (Object* gameObject : gameObjects)
        DestroyGameObjectHierarchyImmediate(*static_cast<GameObject*>(gameObject));
}

// Call it before the device is created, since the libraries read these variables as they start up.
// The last argument, 1, replaces values already set.
void UseSoftwareOffscreenGL()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("LP_NUM_THREADS", "2", 1);
}
