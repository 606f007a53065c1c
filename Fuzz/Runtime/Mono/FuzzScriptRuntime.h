#pragma once
// The start-up the script fuzzers share: the engine's object model and the script runtime
// loaded from the data folder laid out beside the fuzzer, and a script manager holding the
// engine assembly and one assembly of fuzzed scripts.

#include <cstddef>
#include <string>

class MonoManager;

// The slot of the fuzzed scripts' assembly in the manager LoadFuzzScriptAssembly makes.
constexpr std::size_t kFuzzScriptsAssemblyIndex = 2;

// Starts the object model and loads the script runtime from `dataFolder`, with the
// program's name as its only argument; false when the runtime does not load.
bool StartFuzzScriptRuntime(const std::string& dataFolder, const char* programName);

// A script manager (living as long as the process: a fuzzer never stops the runtime)
// holding the engine assembly and `assemblyName` from the data folder's managed folder;
// null when either fails to load.
MonoManager* LoadFuzzScriptAssembly(const char* assemblyName);
