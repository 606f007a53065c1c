// Prints how fast this machine's memory answers on the cores the process may run on: the
// time of a load that depends on the one before it, at random lines of 64 MB (each one a
// cache miss), and the rate of reading one word of every 64-byte line of 256 MB in order.
// Frames that walk many objects depend on both, and on a shared machine they vary far more
// than the processor does, so the comparison scripts record them beside the load average.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr std::size_t kWordsPerLine = 64 / sizeof(std::size_t);

double NanosecondsPerDependentLoad()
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

double GigabytesPerSecondReadInOrder()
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
} // namespace

int main()
{
    const double latency = NanosecondsPerDependentLoad();
    const double rate = GigabytesPerSecondReadInOrder();
    std::printf("memory latency: %.0f ns (dependent loads over 64 MB); reads in order: %.1f GB/s\n", latency, rate);
    return 0;
}
