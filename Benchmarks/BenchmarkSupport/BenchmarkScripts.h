#pragma once
// What the benchmarks that run scripts of their own share: the script runtime loaded from
// the benchmark's data folder, and the benchmark's assembly loaded after the engine's.

#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/Mono/LoadMono.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"

#include <cstdio>
#include <string>
#include <vector>

// Makes the data folder the base folder and starts the script runtime of its runtime
// folder; false, said on stderr, when the runtime does not start.
inline bool LoadBenchmarkScriptRuntime(const std::string& data, int argc, char** argv)
{
    SetBaseFolder(data);
    if (!LoadMono(data, data, data + "/" + kMonoRuntimeFolderName + "/" + kMonoRuntimeLibraryName, nullptr, argc, argv))
    {
        std::fprintf(stderr, "the script runtime did not start\n");
        return false;
    }
    return true;
}

// Loads the engine's assembly and the benchmark's (a path, or a name the data folder
// resolves), whose image is then the manager's script image 2; false when they do not load.
inline bool LoadBenchmarkAssembly(MonoManager& manager, const std::string& assembly)
{
    std::vector<std::string> names = {GetEngineAssemblyPath(), "", assembly};
    manager.SetAssemblyNames(names, std::vector<std::string>(names.size()));
    DynamicBitset mask(names.size());
    mask.SetAll(true);
    mask.Reset(1);
    return manager.ReloadAssembly(mask) == kReloadAllAssembliesLoaded;
}
