// QuarnEngine.Application: quitting, levels, the player's settings and identity, and the
// script log hook.

#include "PlatformDependent/Win/FilePaths.h"
#include "PlatformDependent/Win/SystemInfo.h"
#include "PlatformDependent/WinPlayer/AppDataPath.h"
#include "PlatformDependent/WinPlayer/OpenURL.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/ScriptAsyncOperation.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Loading/AsyncOperation.h"
#include "Runtime/Misc/CaptureScreenshot/CaptureScreenshot.h"
#include "Runtime/Misc/PlayerLoop/LevelLoadRequest.h"
#include "Runtime/Misc/Behaviours/BuildSettings.h"
#include "Runtime/Misc/Behaviours/EngineVersion.h"
#include "Runtime/Misc/PlayerLoop/PlayerPause.h"
#include "Runtime/Misc/Loading/PlayerSettings.h"
#include "Runtime/Misc/Loading/PreloadManager.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/ScriptExceptionLog.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

namespace
{
// The script API's number for the stand-alone Windows player.
constexpr std::int32_t kWindowsPlayerPlatform = 2;
// Asks for a fatal error report, to exercise the crash reporting.
constexpr std::int32_t kSuicideByFatalError = 1;

// Answers null while there is no script manager, so callers must check it. The cache is part of
// the manager and the pointer is no longer valid than the manager is.
const ManagedClassCache* GetClassCache()
{
    const MonoManager* manager = GetMonoManager();
    return manager != nullptr ? &manager->GetManagedClassCache() : nullptr;
}

// Every log entry, handed to the managed Application.CallLogCallback. Only threads that
// the script runtime knows may run managed code; entries of other threads are not passed.
void CallScriptLogCallback(const std::string& message, const std::string& stackTrace, int logKind)
{
    // The checks run before any managed string is made, so an entry that cannot be delivered costs
    // no allocation in the script runtime.
    const ManagedClassCache* cache = GetClassCache();
    if (cache == nullptr || cache->callLogCallback == nullptr || mono_domain_get() == nullptr)
        return;
    // The order must match the parameters of the managed method: message, stack trace, kind. The
    // two strings are passed as object pointers, while the integer is a value type and goes by
    // address, hence the local copy.
    std::int32_t kind = logKind;
    void* arguments[] = {StdStringToScriptString(message), StdStringToScriptString(stackTrace), &kind};
    MonoObject* exception = nullptr;
    // The null instance means the callback is a static method. An exception it throws is caught
    // here and logged without an owning object, so it does not reach the code that was logging.
    mono_runtime_invoke(cache->callLogCallback, nullptr, arguments, &exception);
    if (exception != nullptr)
        LogScriptExceptionForObject(nullptr, exception);
}

// With three levels in the build, indexes 0 to 2 pass, while -1 and 3 fail.
bool IsBuildLevelIndex(int index)
{
    return index >= 0 && index < GetLevelCount();
}
} // namespace

namespace script_bindings
{
// Only raises a flag on the input manager, so control returns to the script and the code after the
// call still runs. Without an input manager the request is dropped.
void Application_Quit()
{
    if (InputManager* input = GetInputManager())
        input->m_QuitRequested = true;
}

// Clears the same flag that Application_Quit raises, so it can only withdraw a request that has
// not been acted on yet. With no request pending it changes nothing.
void Application_CancelQuit()
{
    if (InputManager* input = GetInputManager())
        input->m_QuitRequested = false;
}

std::int32_t Application_get_loadedLevel()
{
    return GetLoadedLevelIndex();
}

MonoString* Application_get_loadedLevelName()
{
    return StdStringToScriptString(GetLoadedLevelName());
}

// The index is passed on without a range check here. Application_LoadLevelAdditive makes the same
// call and differs only in the flag, which is false here for a load that is not additive.
void Application_LoadLevel(std::int32_t index)
{
    LoadLevelByIndex(index, false);
}

// A non-empty name wins and the index is then ignored. An empty name with index 2, for example,
// loads the level that the build settings name for index 2.
MonoObject* Application_LoadLevelAsync(MonoString* monoLevelName, std::int32_t index, ScriptBool additive)
{
    std::string name = ScriptStringToStdString(monoLevelName);
    // Without a name the level is named by its build index.
    if (name.empty())
    {
        const BuildSettings* settings = GetBuildSettings();
        if (settings != nullptr)
            name = settings->GetLevelName(index);
    }
    // Without build settings the name is still empty here and is passed on as it is. The script
    // receives a handle object wrapping the operation that this call starts.
    return NewScriptAsyncOperation(LoadLevelAsyncByName(name, additive != 0));
}

void Application_LoadLevelAdditive(std::int32_t index)
{
    LoadLevelByIndex(index, true);
}

void Application_LoadLevelName(MonoString* name, ScriptBool additive)
{
    LoadLevelByName(ScriptStringToStdString(name), additive != 0);
}

ScriptBool Application_get_isLoadingLevel()
{
    return ToScriptBool(IsLoadingLevel());
}

std::int32_t Application_get_levelCount()
{
    return GetLevelCount();
}

// Every level of the player is on disk from the start: nothing streams in.
float Application_GetStreamProgressForLevelByName(MonoString*)
{
    return 1.0f;
}

// Unlike the lookup by name, which ignores its argument, this one checks the index. In a build of
// three levels, index 2 gives 1.0 and index 3 gives 0.0.
float Application_GetStreamProgressForLevel(std::int32_t levelIndex)
{
    return IsBuildLevelIndex(levelIndex) ? 1.0f : 0.0f;
}

// The count stays at zero for the same reason that progress reads as complete: no level data is
// streamed.
std::int32_t Application_get_streamedBytes()
{
    return 0;
}

// Looks the name up in the build settings first, and a name they do not know is refused without
// looking any further.
ScriptBool Application_CanStreamedLevelBeLoadedByName(MonoString* levelName)
{
    const BuildSettings* settings = GetBuildSettings();
    const std::string name = ScriptStringToStdString(levelName);
    // Missing settings are folded into the not-found value -1. The return below therefore also
    // protects the use of settings after it, which has no null check of its own.
    const int index = settings != nullptr ? settings->GetLevelIndexByName(name) : -1;
    if (index == -1)
        return ToScriptBool(false);
    const std::string levelFile = settings->GetLevelFile(index);
    // An empty path is not looked up on disk. If the level file is not found, the streamed-level
    // check on the name still gets its say, so either one is enough.
    return ToScriptBool((!levelFile.empty() && IsExistingFile(levelFile)) || CanStreamedLevelBeLoadedByName(name));
}

// Tests only that the index is in the build's range; unlike the lookup by name, it does not look
// at the disk.
ScriptBool Application_CanStreamedLevelBeLoaded(std::int32_t levelIndex)
{
    return ToScriptBool(IsBuildLevelIndex(levelIndex));
}

ScriptBool Application_get_isPlaying()
{
    return ToScriptBool(IsWorldPlaying());
}

// This is the player's binding, so the answer is fixed.
ScriptBool Application_get_isEditor()
{
    return ToScriptBool(false);
}

std::int32_t Application_get_platform()
{
    return kWindowsPlayerPlatform;
}

// Missing player settings read as false, and the setter below drops its value in that case, so a
// script cannot tell from the setter that nothing was stored.
ScriptBool Application_get_runInBackground()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return ToScriptBool(settings != nullptr && settings->GetRunInBackground());
}

void Application_set_runInBackground(ScriptBool value)
{
    if (PlayerSettings* settings = GetPlayerSettings())
        settings->SetRunInBackground(value != 0);
}

void Application_Internal_CaptureScreenshot(MonoString* filename)
{
    RequestScreenshot(ScriptStringToStdString(filename));
}

MonoString* Application_get_dataPath()
{
    return StdStringToScriptString(GetAppDataPath());
}

// Missing settings give an empty string rather than a null one, so scripts need no null check.
// Application_get_absoluteURL follows the same rule.
MonoString* Application_get_srcValue()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return StdStringToScriptString(settings != nullptr ? settings->srcValue : std::string());
}

MonoString* Application_get_absoluteURL()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return StdStringToScriptString(settings != nullptr ? settings->absoluteURL : std::string());
}

// Nothing is executed: the text is written to the log behind a prefix, so a script text of foo()
// appears as External Call: foo().
void Application_Internal_ExternalCall(MonoString* script)
{
    LogString("External Call: " + ScriptStringToStdString(script));
}

// This is the constant compiled into the player, whereas Application_GetBuildQuarnVersion reads
// the number held by the build settings.
MonoString* Application_get_quarnVersion()
{
    return CStringToScriptString(kQuarnVersion);
}

// Zero stands for missing build settings.
std::int32_t Application_GetBuildQuarnVersion()
{
    const BuildSettings* settings = GetBuildSettings();
    return settings != nullptr ? static_cast<std::int32_t>(settings->GetVersionNumber()) : 0;
}

std::int32_t Application_GetNumericQuarnVersion(MonoString* version)
{
    return static_cast<std::int32_t>(VersionStringToNumber(ScriptStringToStdString(version)));
}

void Application_OpenURL(MonoString* url)
{
    OpenURL(ScriptStringToStdString(url));
}

// Other modes are ignored and the call simply returns.
void Application_CommitSuicide(std::int32_t mode)
{
    if (mode == kSuicideByFatalError)
        FatalErrorReport("Intentionally caused fatal error");
}

std::int32_t Application_get_targetFrameRate()
{
    return GetTargetFrameRate();
}

void Application_set_targetFrameRate(std::int32_t value)
{
    SetTargetFrameRate(value);
}

std::int32_t Application_get_systemLanguage()
{
    return GetSystemLanguage();
}

// Installs or removes the native hook as the managed side asks. While it is removed, log entries
// do not enter managed code through this callback.
void Application_SetLogCallbackDefined(ScriptBool defined)
{
    SetScriptLogCallback(defined != 0 ? CallScriptLogCallback : nullptr);
}

// The preload manager comes as a reference, so this pair has no fallback for a missing manager,
// unlike the properties that read the player settings.
std::int32_t Application_get_backgroundLoadingPriority()
{
    return GetPreloadManager().GetThreadPriority();
}

void Application_set_backgroundLoadingPriority(std::int32_t value)
{
    GetPreloadManager().SetThreadPriority(value);
}
} // namespace script_bindings
