#pragma once
// A console reporter that also keeps each benchmark's best wall and processor time per
// iteration, so a program can report ratios between its benchmarks. The best time is kept
// because other load on the machine only ever slows a run down.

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
            Keep(m_Milliseconds, run.run_name.function_name, run.GetAdjustedRealTime());
            Keep(m_ProcessorMilliseconds, run.run_name.function_name, run.GetAdjustedCPUTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The best time per iteration of the named benchmark function, in its unit; 0 when it did not run.
    double Milliseconds(const std::string& name) const
    {
        auto found = m_Milliseconds.find(name);
        return found == m_Milliseconds.end() ? 0.0 : found->second;
    }

    // The best processor time per iteration (of the process, for benchmarks that measure it).
    double ProcessorMilliseconds(const std::string& name) const
    {
        auto found = m_ProcessorMilliseconds.find(name);
        return found == m_ProcessorMilliseconds.end() ? 0.0 : found->second;
    }

private:
    static void Keep(std::map<std::string, double>& best, const std::string& name, double milliseconds)
    {
        auto [entry, inserted] = best.emplace(name, milliseconds);
        if (!inserted)
            entry->second = std::min(entry->second, milliseconds);
    }

    std::map<std::string, double> m_Milliseconds;
    std::map<std::string, double> m_ProcessorMilliseconds;
};
