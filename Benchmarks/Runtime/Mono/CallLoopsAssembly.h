#pragma once
// What the script runtime's benchmarks share: their script loops, in the assembly
// "CallLoops.dll" of their data folder loaded after the engine's, and the median of the
// block times a loop's repetitions give.

#include "Benchmarks/BenchmarkSupport/BenchmarkScripts.h"

#include <algorithm>
#include <string>
#include <vector>

// The class `name` of the namespace Benchmarks in the loops' assembly; null when the
// assemblies do not load or the class is missing.
inline MonoClass* LoadCallLoopsClass(MonoManager& manager, const char* name)
{
    if (!LoadBenchmarkAssembly(manager, "CallLoops.dll"))
        return nullptr;
    return mono_class_from_name(manager.GetScriptImage(2), "Benchmarks", name);
}

inline double MedianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}
