#pragma once
// Starts Google Benchmark with the repetitions of all benchmarks interleaved at random,
// so that a change in the machine's load falls on both sides of a ratio.

#include <benchmark/benchmark.h>

#include <vector>

inline void InitializeInterleavedBenchmarks(int argc, char** argv)
{
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static std::vector<char*> arguments;
    arguments.assign(argv, argv + argc);
    arguments.insert(arguments.begin() + 1, interleave);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
}
