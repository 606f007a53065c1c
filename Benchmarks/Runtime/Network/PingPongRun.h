#pragma once
// What the two ends of the RPC comparison share: the client's options and their checks, the
// pacing of the one-way calls, the waits, and the figures printed from the timed round trips.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace pingpong
{
using Clock = std::chrono::steady_clock;

// One-way calls are acknowledged every this many (the bench script's RpcBench.kAckEvery).
constexpr int kAckEvery = 500;
// Calls a one-way burst sends between polls.
constexpr int kBurst = 100;
constexpr auto kConnectLimit = std::chrono::seconds(30);
constexpr auto kAnswerLimit = std::chrono::seconds(10);
constexpr auto kServerLimit = std::chrono::seconds(600);

struct Options
{
    std::string role;
    std::string host = "127.0.0.1";
    int port = 0;
    int roundTrips = 20000;
    int warmUp = 2000;
    int oneWay = 200000;
};

inline bool ReadCount(std::string_view argument, std::string_view name, int& value)
{
    if (!argument.starts_with(name))
        return false;
    value = std::atoi(argument.data() + name.size());
    return true;
}

// Takes one of the shared arguments; false when the argument is none of them.
inline bool ReadArgument(std::string_view argument, Options& options)
{
    if (argument.starts_with("--role="))
        options.role = std::string(argument.substr(7));
    else if (argument.starts_with("--host="))
        options.host = std::string(argument.substr(7));
    else
        return ReadCount(argument, "--port=", options.port) || ReadCount(argument, "--round-trips=", options.roundTrips) ||
               ReadCount(argument, "--warm-up=", options.warmUp) || ReadCount(argument, "--one-way=", options.oneWay);
    return true;
}

inline bool Valid(const Options& options)
{
    const bool roleKnown = options.role == "server" || options.role == "client";
    return roleKnown && options.port >= 1 && options.port <= 65535 && options.roundTrips >= 1 && options.warmUp >= 0 &&
           options.oneWay >= kAckEvery && options.oneWay % kAckEvery == 0;
}

inline double Percentile(const std::vector<double>& sorted, double share)
{
    return sorted[std::min(sorted.size() - 1, size_t(share * double(sorted.size())))];
}

// Runs the warm-up and then the timed round trips, numbered on from `value` (left one past
// the last); `roundTrip(number)` sends one and waits for its answer. The timed ones' times in
// microseconds, or false (said on stderr) when one did not come back.
template <typename RoundTrip>
bool TimeRoundTrips(const Options& options, int& value, RoundTrip roundTrip, std::vector<double>& micros)
{
    for (int i = 0; i < options.warmUp; ++i, ++value)
    {
        if (!roundTrip(value))
        {
            std::fprintf(stderr, "warm-up round trip %d did not come back\n", value);
            return false;
        }
    }
    micros.clear();
    micros.reserve(size_t(options.roundTrips));
    for (int i = 0; i < options.roundTrips; ++i, ++value)
    {
        const Clock::time_point start = Clock::now();
        if (!roundTrip(value))
        {
            std::fprintf(stderr, "round trip %d did not come back\n", value);
            return false;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return true;
}

// Prints "round_trips", "p50_us", "p99_us", "mean_us" and "rpcs_per_s" from the round trips'
// times in microseconds (sorted here) and the one-way calls' time.
inline void PrintFigures(const Options& options, std::vector<double>& micros, double oneWaySeconds)
{
    std::sort(micros.begin(), micros.end());
    double total = 0.0;
    for (double micro : micros)
        total += micro;
    std::printf("round_trips %d\np50_us %.2f\np99_us %.2f\nmean_us %.2f\nrpcs_per_s %.0f\n", options.roundTrips,
                Percentile(micros, 0.50), Percentile(micros, 0.99), total / double(micros.size()),
                double(options.oneWay) / oneWaySeconds);
}
} // namespace pingpong
