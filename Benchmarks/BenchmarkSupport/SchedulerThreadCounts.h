#pragma once
// The thread counts the scaling benchmarks run the job scheduler at: 1, 2, 4 and, on a
// machine of more processors, all of them.

#include <algorithm>
#include <thread>
#include <vector>

inline int AllThreads()
{
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

inline std::vector<int> ThreadCounts()
{
    std::vector<int> counts = {1, 2, 4};
    if (AllThreads() > 4)
        counts.push_back(AllThreads());
    return counts;
}
