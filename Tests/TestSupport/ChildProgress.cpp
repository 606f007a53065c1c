#include "Tests/TestSupport/ChildProgress.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// Fields 14 to 17 of the process's status line, the user and system time of the process
// and of its reaped children, in clock ticks; false when it cannot be read. A wait reads it
// every poll, so it is read into the stack: allocations in a sanitized test process each
// cost it fresh pages (freed memory rests in the sanitizer's quarantine).
bool ReadCpuTicks(pid_t pid, long long (&ticks)[4])
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int handle = open(path, O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return false;
    // The line is some 50 numbers and a command name of at most 64 bytes.
    char line[1024];
    ssize_t length;
    do
        length = read(handle, line, sizeof line - 1);
    while (length < 0 && errno == EINTR);
    close(handle);
    if (length <= 0)
        return false;
    line[length] = '\0';
    // The command name, in parentheses, may hold spaces and parentheses itself: the fields
    // are counted from after its last closing one. utime is field 14, the 12th after the name.
    const char* at = std::strrchr(line, ')');
    if (at == nullptr)
        return false;
    ++at;
    for (int field = 3; field <= 13; ++field)
    {
        while (*at == ' ')
            ++at;
        while (*at != ' ' && *at != '\0')
            ++at;
    }
    for (long long& value : ticks)
    {
        char* end = nullptr;
        value = std::strtoll(at, &end, 10);
        if (end == at)
            return false;
        at = end;
    }
    return true;
}

std::chrono::milliseconds TicksToTime(long long ticks)
{
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    return std::chrono::milliseconds(ticks * 1000 / (ticksPerSecond > 0 ? ticksPerSecond : 100));
}

// The process's own and reaped children's ticks plus those of every running descendant,
// which each thread's "children" file lists.
long long TreeTicks(pid_t pid, bool& found)
{
    long long ticks[4];
    found = ReadCpuTicks(pid, ticks);
    if (!found)
        return 0;
    long long total = ticks[0] + ticks[1] + ticks[2] + ticks[3];
    std::error_code failure;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", failure))
    {
        std::ifstream children(task.path() / "children");
        pid_t child;
        while (children >> child)
        {
            bool childFound;
            total += TreeTicks(child, childFound);
        }
    }
    return total;
}
} // namespace

std::chrono::milliseconds ProcessCpuTime(pid_t pid)
{
    long long ticks[4];
    if (!ReadCpuTicks(pid, ticks))
        return std::chrono::milliseconds(-1);
    return TicksToTime(ticks[0] + ticks[1]);
}

std::chrono::milliseconds ProcessTreeCpuTime(pid_t pid)
{
    bool found;
    const long long ticks = TreeTicks(pid, found);
    return found ? TicksToTime(ticks) : std::chrono::milliseconds(-1);
}

ChildProgress::ChildProgress(pid_t pid, std::chrono::milliseconds cpuBudget, ChildCpu counted)
    : m_Pid(pid), m_Counted(counted), m_Start(CpuTime()), m_Budget(cpuBudget), m_LastCpu(m_Start),
      m_LastProgress(std::chrono::steady_clock::now())
{
}

std::chrono::milliseconds ChildProgress::CpuTime() const
{
    return m_Counted == ChildCpu::kProcessTree ? ProcessTreeCpuTime(m_Pid) : ProcessCpuTime(m_Pid);
}

bool ChildProgress::Continues()
{
    if (!m_Why.empty())
        return false;
    const std::chrono::milliseconds cpu = CpuTime();
    const auto now = std::chrono::steady_clock::now();
    if (cpu.count() < 0)
        m_Why = "the child process " + std::to_string(m_Pid) + " is gone";
    else if (cpu - m_Start >= m_Budget)
        m_Why = "the child used its budget of " + std::to_string(m_Budget.count()) + " ms of CPU time";
    else if (cpu > m_LastCpu)
    {
        m_LastCpu = cpu;
        m_LastProgress = now;
    }
    else if (now - m_LastProgress >= kStallLimit)
        m_Why = "the child ran no CPU time for " + std::to_string(kStallLimit.count()) + " s";
    return m_Why.empty();
}

bool WaitForChildEnd(pid_t pid, std::chrono::milliseconds cpuBudget, int& status, std::string* why, ChildCpu counted)
{
    ChildProgress progress(pid, cpuBudget, counted);
    for (;;)
    {
        const pid_t waited = waitpid(pid, &status, WNOHANG);
        if (waited == pid)
            return true;
        if (waited < 0)
        {
            if (why != nullptr)
                *why = "no child process " + std::to_string(pid);
            return false;
        }
        if (!progress.Continues())
        {
            if (why != nullptr)
                *why = progress.Why();
            return false;
        }
        std::this_thread::sleep_for(kChildPollInterval);
    }
}
