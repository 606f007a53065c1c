#include "Runtime/Mono/ScriptExceptionLog.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/BaseClasses/MainThread.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingEngineImage.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdlib>
#include <cstring>

namespace
{
constexpr const char* kLocationStart = "(at ";

// A copy of the runtime's UTF-8 text of a managed string, which is then freed.
std::string RuntimeStringToUtf8(MonoString* text)
{
    if (text == nullptr)
        return std::string();
    char* utf8 = mono_string_to_utf8(text);
    if (utf8 == nullptr)
        return std::string();
    std::string result(utf8);
    g_free(utf8);
    return result;
}

// The location at or after `from`: the position after it, or npos without one.
std::size_t ParseLocationAt(const std::string& trace, std::size_t from, std::string& file, int& line)
{
    const std::size_t start = trace.find(kLocationStart, from);
    if (start == std::string::npos)
        return std::string::npos;
    const std::size_t fileStart = start + std::strlen(kLocationStart);
    const std::size_t colon = trace.find(':', fileStart);
    if (colon == std::string::npos)
        return std::string::npos;
    file = trace.substr(fileStart, colon - fileStart);
    for (char& c : file)
    {
        if (c == '\\')
            c = '/';
    }
    line = std::atoi(trace.c_str() + colon + 1);
    return colon + 1;
}

// A file of the game's own: inside its project folder, or relative to it.
bool IsScriptFile(const std::string& file)
{
    const std::string& baseFolder = GetBaseFolder();
    const bool insideProject = !baseFolder.empty() && file.compare(0, baseFolder.size(), baseFolder) == 0;
    return insideProject || !IsAbsolutePath(file);
}

bool HasScriptFileLocation(const std::string& trace)
{
    std::string file;
    int line = 0;
    for (std::size_t next = 0; (next = ParseLocationAt(trace, next, file, line)) != std::string::npos;)
    {
        if (IsScriptFile(file))
            return true;
    }
    return false;
}

// The first frame of a trace without any script file that is not the engine's: frames with a
// file are then the engine's or the class libraries', and frames of the engine's namespace
// are the engine's without its symbols. Empty when every frame is the engine's.
std::string FirstScriptFrame(const std::string& trace)
{
    std::size_t start = 0;
    while (start < trace.size())
    {
        std::size_t end = trace.find('\n', start);
        if (end == std::string::npos)
            end = trace.size();
        const std::string frame = trace.substr(start, end - start);
        start = end + 1;
        const bool notScript = frame.find(kLocationStart) != std::string::npos || frame.rfind("QuarnEngine.", 0) == 0;
        // An exception's trace names each exception it wraps on a line of its own.
        const bool causeLine = frame.rfind("Caused by ", 0) == 0;
        if (!frame.empty() && !notScript && !causeLine)
            return frame;
    }
    return std::string();
}

MonoMethod* FindStackTraceUtilityMethod(const char* name)
{
    MonoClass* klass = GetScriptingEngineClass("StackTraceUtility");
    if (klass == nullptr)
        return nullptr;
    // Walked by name: an overload of another name must never be taken for it.
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
    {
        if (std::strcmp(mono_method_get_name(method), name) == 0)
            return method;
    }
    return nullptr;
}
} // namespace

bool ParseStackTraceLocation(const std::string& stackTrace, int& line, std::string& file)
{
    std::string firstFile;
    int firstLine = 0;
    std::size_t next = ParseLocationAt(stackTrace, 0, firstFile, firstLine);
    if (next == std::string::npos)
        return false;
    file = firstFile;
    line = firstLine;

    if (IsScriptFile(file))
        return false;

    std::string laterFile;
    int laterLine = 0;
    while ((next = ParseLocationAt(stackTrace, next, laterFile, laterLine)) != std::string::npos)
    {
        if (!IsAbsolutePath(laterFile))
        {
            file = laterFile;
            line = laterLine;
            break;
        }
    }
    return true;
}

void ParseScriptLocation(const std::string& stackTrace, int& line, std::string& file)
{
    if (!HasScriptFileLocation(stackTrace))
    {
        const std::string frame = FirstScriptFrame(stackTrace);
        if (!frame.empty())
        {
            file = frame;
            line = 0;
            return;
        }
    }
    ParseStackTraceLocation(stackTrace, line, file);
}

void LogScriptException(MonoObject* exception, Object* context, const char* prefix)
{
    MonoString* messageText = nullptr;
    MonoString* traceText = nullptr;
    if (MonoMethod* extract = FindStackTraceUtilityMethod("ExtractStringFromExceptionInternal"))
    {
        void* arguments[] = {exception, &messageText, &traceText};
        MonoObject* thrown = nullptr;
        mono_runtime_invoke(extract, nullptr, arguments, &thrown);
        if (thrown != nullptr)
        {
            QUARN_REPORT("Couldn't extract exception string from exception", kLogModeLog, __LINE__, context);
            return;
        }
    }

    std::string message = RuntimeStringToUtf8(messageText);
    const std::string trace = RuntimeStringToUtf8(traceText);
    if (prefix != nullptr && prefix[0] != '\0')
        message = prefix + message;

    int line = -1;
    std::string file;
    if (!trace.empty())
        ParseScriptLocation(trace, line, file);
    WriteLogMessage(message.c_str(), trace.c_str(), 0, file.c_str(), line, kLogModeScriptingException, context);
}

void LogScriptExceptionForObject(Object* context, MonoObject* exception)
{
    LogScriptException(exception, context, "");
}

void ExtractScriptStackTraceForLog(const std::string&, std::string& stackTrace, int, std::string& file, int& line,
                                   int mode, Object*)
{
    // The main thread is attached to the runtime from its start; other threads may not be.
    if (!IsMainThread() || mono_thread_current() == nullptr || mono_method_get_last_managed() == nullptr)
        return;
    MonoMethod* extract = FindStackTraceUtilityMethod("ExtractStackTrace");
    if (extract == nullptr)
        return;

    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(extract, nullptr, nullptr, &thrown);
    if (thrown != nullptr)
    {
        PrintConsole("Failed to extract mono stacktrace from Log message\n");
        return;
    }
    stackTrace = RuntimeStringToUtf8(reinterpret_cast<MonoString*>(result));
    if (stackTrace.empty())
        return;

    const std::string engineFile = file;
    const int engineLine = line;
    ParseScriptLocation(stackTrace, line, file);
    if ((mode & kLogModeFromScript) == 0)
    {
        // "%s\n[%s line %d]": the trace, then where the engine reported it.
        stackTrace += "\n[" + engineFile + " line " + std::to_string(engineLine) + "]";
    }
}
