#pragma once
// Ratios between pairs of benchmarks of one run: each pair's measured benchmark against the
// one it is compared with (raw Bullet, a plain loop), from their best processor times.
// Each ratio is printed with its goal, and both rows go to the figures:
//
//   benchmark,processor_milliseconds,ratio_to_raw
//   BulletRays,12.300,1.000
//   EngineRays,13.100,1.065

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"

#include <cstdio>
#include <initializer_list>

struct RatioPair
{
    const char* raw;
    const char* engine;
    const char* what;
    const char* goal;
};

// Writes the header and the rows of every pair whose two benchmarks ran.
inline void ReportRatioPairs(const BestTimeReporter& reporter, FigureFile& figures,
                             std::initializer_list<RatioPair> pairs)
{
    std::fprintf(figures.File(), "benchmark,processor_milliseconds,ratio_to_raw\n");
    for (const RatioPair& pair : pairs)
    {
        const double raw = reporter.ProcessorMilliseconds(pair.raw);
        const double engine = reporter.ProcessorMilliseconds(pair.engine);
        if (raw <= 0.0 || engine <= 0.0)
            continue;
        std::printf("%s: %.3f (goal: %s)\n", pair.what, engine / raw, pair.goal);
        std::fprintf(figures.File(), "%s,%.3f,1.000\n", pair.raw, raw);
        std::fprintf(figures.File(), "%s,%.3f,%.3f\n", pair.engine, engine, engine / raw);
    }
}
