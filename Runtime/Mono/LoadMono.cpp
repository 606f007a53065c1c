/*
 * Brings the script runtime up in a fixed order and takes it down again. LoadMono loads the
 * library, binds its functions, redirects output, starts the runtime and maps the native plugins;
 * a failed load, bind or start releases the library. UnloadMono only closes the output and
 * releases the library.
 */
#include "Runtime/Mono/LoadMono.h"

#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/NativePluginPath.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathUtility.h"

#include <cstdarg>

namespace
{
RuntimeLibrary gMonoLibrary;

// Adds the line break that the loader's messages leave out.
void PrintLineToConsole(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    PrintConsoleV(format, arguments);
    va_end(arguments);
    PrintConsole("\n");
}

void ReleaseLibrary()
{
    // The table's pointers lead into the library, so they are cleared before it is unloaded.
    ClearMonoFunctions();
    gMonoLibrary.Unload();
}
} // namespace

bool LoadMono(const std::string& assemblyDataFolder, const std::string& configurationDataFolder,
              const std::string& libraryPath, const char* logPath, int argc, char** argv, LoaderPrintFunction print)
{
    if (print == nullptr)
        print = PrintLineToConsole;
    if (!gMonoLibrary.Load(libraryPath.c_str(), GetMonoRuntimeFunctionNames(), print) || !BindMonoFunctions(gMonoLibrary))
    {
        ReleaseLibrary();
        return false;
    }

    const std::string runtimeFolder = JoinPaths(assemblyDataFolder, "lib");
    const std::string managedFolder = JoinPaths(configurationDataFolder, "lib");
    // Redirected before the start, so that start-up messages reach the log too.
    if (logPath != nullptr)
        quarn_mono_redirect_output(logPath, logPath);

    // The arguments are UTF-8 already on this platform; the runtime gets them unchanged.
    SetNativePluginDataFolder(assemblyDataFolder);
    if (StartManagedRuntime(runtimeFolder.c_str(), managedFolder.c_str(), argc, argv))
    {
        MapNativePlugins();
        return true;
    }
    print("mono: initialization failed");
    ReleaseLibrary();
    return false;
}

void UnloadMono()
{
    // The pointer is null when the functions are not bound. The call must precede the release,
    // which clears it.
    if (quarn_mono_close_output != nullptr)
        quarn_mono_close_output();
    ReleaseLibrary();
}
