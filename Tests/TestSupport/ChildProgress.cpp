#include "Tests/TestSupport/ChildProgress.h"

#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

std::chrono::milliseconds ProcessCpuTime(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return std::chrono::milliseconds(-1);
    // The command name, in parentheses, may hold spaces and parentheses itself: the fields
    // are counted from after its last closing one. utime and stime are fields 14 and 15,
    // the 12th and 13th after the name.
    const std::size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return std::chrono::milliseconds(-1);
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string skipped;
    for (int field = 3; field <= 13; ++field)
        fields >> skipped;
    long long userTicks = 0, systemTicks = 0;
    if (!(fields >> userTicks >> systemTicks))
        return std::chrono::milliseconds(-1);
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    return std::chrono::milliseconds((userTicks + systemTicks) * 1000 / (ticksPerSecond > 0 ? ticksPerSecond : 100));
}

ChildProgress::ChildProgress(pid_t pid, std::chrono::milliseconds cpuBudget)
    : m_Pid(pid), m_Start(ProcessCpuTime(pid)), m_Budget(cpuBudget), m_LastCpu(m_Start),
      m_LastProgress(std::chrono::steady_clock::now())
{
}

bool ChildProgress::Continues()
{
    if (!m_Why.empty())
        return false;
    const std::chrono::milliseconds cpu = ProcessCpuTime(m_Pid);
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

bool WaitForChildEnd(pid_t pid, std::chrono::milliseconds cpuBudget, int& status, std::string* why)
{
    ChildProgress progress(pid, cpuBudget);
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
