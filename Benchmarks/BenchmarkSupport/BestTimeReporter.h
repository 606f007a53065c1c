#pragma once
// A console reporter that also keeps each benchmark's best wall and processor time per
// iteration, and its median wall time, so a program can report ratios between its
// benchmarks. The best time is kept because other load on the machine only ever slows a run
// down.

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
            m_AllMilliseconds[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The best time per iteration of the named benchmark function, in its unit; 0 when it did not run.
    double Milliseconds(const std::string& name) const
    {
        auto found = m_Milliseconds.find(name);
        return found == m_Milliseconds.end() ? 0.0 : found->second;
    }

    // The median wall time per iteration over the named benchmark's runs (the mean of the
    // middle two for an even count); 0 when it did not run. Beside the best, it shows
    // whether the best was one lucky run.
    double MedianMilliseconds(const std::string& name) const
    {
        auto found = m_AllMilliseconds.find(name);
        return found == m_AllMilliseconds.end() ? 0.0 : Median(found->second);
    }

    // The median of `values` (the mean of the middle two for an even count); 0 for none.
    static double Median(std::vector<double> values)
    {
        if (values.empty())
            return 0.0;
        std::sort(values.begin(), values.end());
        const std::size_t middle = values.size() / 2;
        return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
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
    std::map<std::string, std::vector<double>> m_AllMilliseconds;
};
