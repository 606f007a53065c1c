#pragma once
// How fast this machine's memory answers on the cores the process may run on: the time of
// a load that depends on the one before it, at random lines of 64 MB (each one a cache
// miss), and the rate of reading one word of every 64-byte line of 256 MB in order. Frames
// that walk many objects depend on both, and on a shared machine they vary far more than
// the processor does, so figure files record them beside the load. The measurement runs in
// a child process, so that the 320 MB it touches count neither in the peak memory nor in
// the caches of the benchmark that asks for it.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace memory_speed_detail
{
using Clock = std::chrono::steady_clock;
constexpr std::size_t kWordsPerLine = 64 / sizeof(std::size_t);

inline double NanosecondsPerDependentLoad()
{
    const std::size_t lines = (std::size_t{64} << 20) / 64;
    std::vector<std::size_t> order(lines);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::shuffle(order.begin() + 1, order.end(), std::mt19937_64(1));
    // One cycle through every line, in the shuffled order.
    std::vector<std::size_t> next(lines * kWordsPerLine);
    for (std::size_t i = 0; i < lines; ++i)
        next[order[i] * kWordsPerLine] = order[(i + 1) % lines] * kWordsPerLine;
    constexpr std::size_t kLoads = 2'000'000;
    std::size_t at = 0;
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < kLoads; ++i)
        at = next[at];
    const double nanoseconds = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    volatile std::size_t keep = at;
    (void)keep;
    return nanoseconds / kLoads;
}

inline double GigabytesPerSecondReadInOrder()
{
    const std::vector<std::size_t> block((std::size_t{256} << 20) / sizeof(std::size_t), 1);
    double best = 0.0;
    std::size_t sum = 0;
    for (int pass = 0; pass < 3; ++pass)
    {
        const Clock::time_point start = Clock::now();
        for (std::size_t i = 0; i < block.size(); i += kWordsPerLine)
            sum += block[i];
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::max(best, static_cast<double>(block.size() * sizeof(std::size_t)) / seconds / 1e9);
    }
    volatile std::size_t keep = sum;
    (void)keep;
    return best;
}
} // namespace memory_speed_detail

// "memory latency: 198 ns (dependent loads over 64 MB); reads in order: 10.4 GB/s", measured
// now in a child process (about a second), or "memory speed: not measured" when no child
// could be started.
inline std::string MeasureMemorySpeed()
{
    const std::string failed = "memory speed: not measured";
    int ends[2];
    if (pipe(ends) != 0)
        return failed;
    const pid_t child = fork();
    if (child < 0)
    {
        close(ends[0]);
        close(ends[1]);
        return failed;
    }
    if (child == 0)
    {
        close(ends[0]);
        const double latency = memory_speed_detail::NanosecondsPerDependentLoad();
        const double rate = memory_speed_detail::GigabytesPerSecondReadInOrder();
        char text[128];
        const int length = std::snprintf(
            text, sizeof text, "memory latency: %.0f ns (dependent loads over 64 MB); reads in order: %.1f GB/s",
            latency, rate);
        const bool written = length > 0 && write(ends[1], text, static_cast<size_t>(length)) == length;
        _exit(written ? 0 : 1);
    }
    close(ends[1]);
    std::string text;
    char buffer[128];
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) != 0;)
    {
        if (got < 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    close(ends[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty())
        return failed;
    return text;
}
