#pragma once
// A console reporter that also keeps each benchmark's best wall time per iteration, so a
// program can report ratios between its benchmarks. The best time is kept because other
// load on the machine only ever slows a run down.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class BestTimeReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const double milliseconds = run.GetAdjustedRealTime();
            auto [entry, inserted] = m_Milliseconds.emplace(run.run_name.function_name, milliseconds);
            if (!inserted)
                entry->second = std::min(entry->second, milliseconds);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The best time per iteration of the named benchmark function, in its unit; 0 when it did not run.
    double Milliseconds(const std::string& name) const
    {
        auto found = m_Milliseconds.find(name);
        return found == m_Milliseconds.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> m_Milliseconds;
};
