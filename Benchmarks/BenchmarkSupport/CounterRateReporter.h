#pragma once
// A plain-text console reporter (scripts read the lines the program prints) that keeps one
// rate counter of every run that did not fail, by run name, for the ratios a program
// reports between its benchmarks.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

class CounterRateReporter : public benchmark::ConsoleReporter
{
public:
    // `counter` names the rate kept: "bytes_per_second", or a counter the benchmarks set.
    explicit CounterRateReporter(std::string counter) : ConsoleReporter(OO_Tabular), m_Counter(std::move(counter)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            auto found = run.counters.find(m_Counter);
            if (found != run.counters.end() && !run.error_occurred)
                rates[run.benchmark_name()] = found->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The rate of the first run (in name order) whose name starts with the benchmark's name;
    // 0 when none ran.
    double Rate(const std::string& name) const
    {
        for (const auto& [run, rate] : rates)
        {
            if (run.compare(0, name.size(), name) == 0)
                return rate;
        }
        return 0.0;
    }

    // The median of the repetitions of the benchmark of that name; 0 when none was reported.
    double MedianRate(const std::string& name) const
    {
        const std::string suffix = "_median";
        for (const auto& [run, rate] : rates)
            if (run.compare(0, name.size(), name) == 0 && run.size() > suffix.size() &&
                run.compare(run.size() - suffix.size(), suffix.size(), suffix) == 0)
                return rate;
        return 0.0;
    }

    std::map<std::string, double> rates;

private:
    std::string m_Counter;
};
