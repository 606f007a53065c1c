#pragma once
// Loading the script runtime library, binding its functions and starting the runtime;
// and the reverse at exit.

#include "PlatformDependent/Win/RuntimeLibrary.h"

#include <string>

// The runtime library in the data folder's "quarn" folder: the engine's shim, which
// brings the Mono runtime with it (from the same folder when one is there, else the
// system's).
constexpr const char* kMonoRuntimeFolderName = "quarn";
constexpr const char* kMonoRuntimeLibraryName = "mono-1-vc.so";

// Loads the library and resolves every function; with a log path, sends the runtime's
// output (descriptors 1 and 2) to it; then starts the runtime with the "lib" folders of
// the two data folders and the process's arguments. Prints "mono: failed to load dll",
// "mono: function <name> not found" or "mono: initialization failed" through `print`
// (the console when null) and answers false when any step fails.
bool LoadMono(const std::string& assemblyDataFolder, const std::string& configurationDataFolder,
              const std::string& libraryPath, const char* logPath, int argc, char** argv,
              LoaderPrintFunction print = nullptr);

// Ends the output redirection, clears the function table and releases the library.
void UnloadMono();
