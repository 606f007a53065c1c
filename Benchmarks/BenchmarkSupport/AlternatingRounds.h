#pragma once
// Runs benchmarks that are compared with each other in rounds: each round runs every
// benchmark of a group once, and the order within the group turns by one place from round
// to round (A B C, then B C A, then C A B ...), so that a spell of load on a shared machine
// falls on every side of a comparison alike and no side always runs first (a cold cache) or
// right after another (its memory still being given back). All runs of one benchmark share
// its name, so BestTimeReporter gives its best and its median over the rounds.
//
//   std::vector<AlternatingGroup> groups = {{{"BM_Ours", RunOurs}, {"BM_Theirs", RunTheirs}}};
//   RegisterAlternatingRounds(groups, 9);
//   InitializeRoundBenchmarks(argc, argv); // no random interleaving: rounds stay in order
//   benchmark::RunSpecifiedBenchmarks(&reporter);

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

struct AlternatingRun
{
    std::string name;
    std::function<void(benchmark::State&)> run;
};

using AlternatingGroup = std::vector<AlternatingRun>;

// Registers `rounds` rounds; within a round the groups follow each other in the order given,
// each group's benchmarks starting with the one the round has turned to. Each registration
// is one timed run of one iteration in milliseconds of wall time.
inline void RegisterAlternatingRounds(const std::vector<AlternatingGroup>& groups, int rounds)
{
    for (int round = 0; round < rounds; ++round)
    {
        for (const AlternatingGroup& group : groups)
        {
            for (std::size_t i = 0; i < group.size(); ++i)
            {
                const AlternatingRun& run = group[(std::size_t(round) + i) % group.size()];
                benchmark::RegisterBenchmark(run.name.c_str(), run.run)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(1);
            }
        }
    }
}

// Starts Google Benchmark keeping the registration order, which the rounds rely on.
inline void InitializeRoundBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
}
