#pragma once
// Bounded waits on a child process that count the child's own progress rather than the
// wall clock: the CPU time the kernel charges to the child (all its threads) is spent from
// the wait's budget. A child that a loaded machine starves gets as long as it needs; one
// that spins forever uses its budget up; one that runs nothing at all for a long stall
// (deadlocked, or stopped) is given up on as hung.

#include <chrono>
#include <string>
#include <sys/types.h>

// CPU time charged to a process so far, user and system, all threads; -1 ms when it cannot
// be read (no such process).
std::chrono::milliseconds ProcessCpuTime(pid_t pid);
// The same for a process and all it started: its own time, that of the children it has
// reaped, and that of each descendant still running. For a script whose work is done by
// the programs it runs; -1 ms when the process is gone.
std::chrono::milliseconds ProcessTreeCpuTime(pid_t pid);

// Which CPU time a wait counts as the child's progress.
enum class ChildCpu
{
    kProcess,
    kProcessTree
};

class ChildProgress
{
public:
    // Wall time without any CPU time charged to the child after which it counts as hung.
    static constexpr std::chrono::seconds kStallLimit{120};

    // `cpuBudget` of the child's CPU time, counted from now.
    ChildProgress(pid_t pid, std::chrono::milliseconds cpuBudget, ChildCpu counted = ChildCpu::kProcess);

    // True while the wait may go on: the child has used less than its budget and has run
    // within the stall limit. Call it between polls of what the wait is for.
    bool Continues();
    // Why the wait ended, for a failure message; empty while it continues.
    const std::string& Why() const { return m_Why; }

private:
    std::chrono::milliseconds CpuTime() const;

    pid_t m_Pid;
    ChildCpu m_Counted;
    std::chrono::milliseconds m_Start;
    std::chrono::milliseconds m_Budget;
    std::chrono::milliseconds m_LastCpu;
    std::chrono::steady_clock::time_point m_LastProgress;
    std::string m_Why;
};

// Waits for the child to end while it makes progress (reaping it); true with its wait
// status when it ended, false when the budget or the stall limit ran out first (the child
// is left running).
bool WaitForChildEnd(pid_t pid, std::chrono::milliseconds cpuBudget, int& status, std::string* why = nullptr,
                     ChildCpu counted = ChildCpu::kProcess);

// The interval at which the waits above poll.
constexpr std::chrono::milliseconds kChildPollInterval{10};
