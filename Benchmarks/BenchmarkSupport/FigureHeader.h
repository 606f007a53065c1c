#pragma once
// The lines that head every recorded figure file, and the check that keeps recordings to a
// quiet machine. The benchmark programs use them through FigureFile; the comparison scripts
// through Tools/bench/figure-header.cpp, so every figure file is headed the same way:
//
//   # machine: processor: <model>; cores: 8 (this run on 6,7); memory: 23.5 GiB; memory latency: ...
//   # load: 0.03 busy of the 2 cores used, sampled over 1.0 s; load average: 0.94 0.97 1.38
//   # commit: eb469988 with uncommitted changes
//
// The load that decides is the busy share of the cores the run may use (its processor
// affinity, which taskset sets), summed over those cores and sampled from /proc/stat just
// before the run: figures taken while other work shares those cores are not worth keeping.
// The load average is system-wide and reported only. A recording at or above one busy core
// is refused unless forced, and a forced one says so in its header.

#include "Benchmarks/BenchmarkSupport/MemorySpeed.h"

#include <sched.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// At or above this many busy cores among those a run uses, --record is refused.
constexpr double kQuietBusyCores = 1.0;
// The exit status of a program or script that refused to record.
constexpr int kRecordRefusedExitStatus = 3;

struct CoreTimes
{
    unsigned long long busy = 0;
    unsigned long long total = 0;
};
using CoreTimesById = std::map<int, CoreTimes>;

// The times of /proc/stat's per-core lines ("cpu<N> user nice system idle iowait irq softirq
// steal ...", in clock ticks); the all-cores "cpu" line and other lines are skipped. Busy is
// user, nice, system, irq, softirq and steal; the total adds idle and iowait. The guest
// columns are left out: user already holds them.
inline CoreTimesById ParseCoreTimes(std::string_view procStat)
{
    CoreTimesById cores;
    std::istringstream lines{std::string(procStat)};
    for (std::string line; std::getline(lines, line);)
    {
        if (line.size() < 4 || line.compare(0, 3, "cpu") != 0 || line[3] < '0' || line[3] > '9')
            continue;
        std::istringstream fields(line.substr(3));
        int id = 0;
        unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
        if (!(fields >> id >> user >> nice >> system >> idle))
            continue;
        // Older kernels stop after idle; what is missing counts as zero.
        fields >> iowait >> irq >> softirq >> steal;
        const unsigned long long busy = user + nice + system + irq + softirq + steal;
        cores[id] = {busy, busy + idle + iowait};
    }
    return cores;
}

// How many of `cores` were busy between two samples: each core's busy share of its elapsed
// ticks, summed. A core absent from a sample, or whose ticks did not advance, counts as
// fully busy, since nothing shows it was quiet.
inline double BusyCores(const CoreTimesById& before, const CoreTimesById& after, const std::vector<int>& cores)
{
    double busy = 0.0;
    for (int core : cores)
    {
        const auto first = before.find(core);
        const auto second = after.find(core);
        if (first == before.end() || second == after.end() || second->second.total <= first->second.total ||
            second->second.busy < first->second.busy)
        {
            busy += 1.0;
            continue;
        }
        busy += static_cast<double>(second->second.busy - first->second.busy) /
                static_cast<double>(second->second.total - first->second.total);
    }
    return busy;
}

// "0-3,6,7": runs of three or more cores as a range, as taskset -c reads them.
inline std::string CoreListText(const std::vector<int>& cores)
{
    std::string text;
    for (size_t i = 0; i < cores.size();)
    {
        size_t end = i;
        while (end + 1 < cores.size() && cores[end + 1] == cores[end] + 1)
            ++end;
        if (!text.empty())
            text += ',';
        if (end >= i + 2)
        {
            text += std::to_string(cores[i]) + '-' + std::to_string(cores[end]);
            i = end + 1;
        }
        else
            text += std::to_string(cores[i++]);
    }
    return text;
}

namespace figure_header_detail
{
// The whole text of a file under /proc ("" when it cannot be read).
inline std::string ProcFileText(const char* path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
} // namespace figure_header_detail

// The cores this process may run on, in order; empty when the affinity cannot be read.
inline std::vector<int> CoresOfThisProcess()
{
    std::vector<int> cores;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &set))
            cores.push_back(core);
    return cores;
}

struct LoadSeen
{
    std::vector<int> cores;
    double busyCores = 0.0;
    double sampleSeconds = 0.0;
    std::string loadAverage;
};

// Samples the busy share of this process's cores over `sample`, and reads the load average.
inline LoadSeen MeasureLoad(std::chrono::milliseconds sample)
{
    LoadSeen seen;
    seen.cores = CoresOfThisProcess();
    const CoreTimesById before = ParseCoreTimes(figure_header_detail::ProcFileText("/proc/stat"));
    std::this_thread::sleep_for(sample);
    const CoreTimesById after = ParseCoreTimes(figure_header_detail::ProcFileText("/proc/stat"));
    seen.busyCores = seen.cores.empty() ? kQuietBusyCores : BusyCores(before, after, seen.cores);
    seen.sampleSeconds = std::chrono::duration<double>(sample).count();
    std::istringstream loadavg(figure_header_detail::ProcFileText("/proc/loadavg"));
    for (int i = 0; i < 3; ++i)
    {
        std::string value;
        if (!(loadavg >> value))
            break;
        seen.loadAverage += (i ? " " : "") + value;
    }
    if (seen.loadAverage.empty())
        seen.loadAverage = "unknown";
    return seen;
}

enum class RecordVerdict
{
    Record,
    Forced,
    Refused,
};

inline RecordVerdict JudgeRecording(double busyCores, bool force)
{
    if (busyCores < kQuietBusyCores)
        return RecordVerdict::Record;
    return force ? RecordVerdict::Forced : RecordVerdict::Refused;
}

// "0.03 busy of the 2 cores used, sampled over 1.0 s; load average: 0.94 0.97 1.38"
inline std::string LoadText(const LoadSeen& seen)
{
    char text[256];
    std::snprintf(text, sizeof text, "%.2f busy of the %zu cores used, sampled over %.1f s; load average: %s",
                  seen.busyCores, seen.cores.size(), seen.sampleSeconds, seen.loadAverage.c_str());
    return text;
}

struct MachineFacts
{
    std::string processor = "unknown processor";
    unsigned cores = 0;
    double memoryGiB = 0.0;
    std::string memorySpeed;
};

// The processor's model, the machine's cores and memory; the memory speed is left to the
// caller (it takes a second to measure).
inline MachineFacts ReadMachineFacts()
{
    MachineFacts facts;
    std::istringstream cpuinfo(figure_header_detail::ProcFileText("/proc/cpuinfo"));
    for (std::string line; std::getline(cpuinfo, line);)
        if (line.rfind("model name", 0) == 0 && line.find(": ") != std::string::npos)
        {
            facts.processor = line.substr(line.find(": ") + 2);
            break;
        }
    facts.cores = std::thread::hardware_concurrency();
    std::istringstream meminfo(figure_header_detail::ProcFileText("/proc/meminfo"));
    for (std::string key; meminfo >> key;)
    {
        long kilobytes = 0;
        if (key == "MemTotal:" && meminfo >> kilobytes)
        {
            facts.memoryGiB = static_cast<double>(kilobytes) / (1024.0 * 1024.0);
            break;
        }
        meminfo.ignore(1 << 10, '\n');
    }
    return facts;
}

// The three "# " lines (each ending in a newline) that head a figure file.
inline std::string FigureHeader(const MachineFacts& machine, const LoadSeen& load, RecordVerdict verdict,
                                const std::string& commit)
{
    char memory[32];
    std::snprintf(memory, sizeof memory, "%.1f GiB", machine.memoryGiB);
    std::string header = "# machine: processor: " + machine.processor + "; cores: " + std::to_string(machine.cores) +
                         " (this run on " + (load.cores.empty() ? "unknown cores" : CoreListText(load.cores)) +
                         "); memory: " + memory;
    if (!machine.memorySpeed.empty())
        header += "; " + machine.memorySpeed;
    header += "\n# load: " + LoadText(load);
    if (verdict == RecordVerdict::Forced)
        header += "; recorded with --force at or above the limit of 1 busy core";
    return header + "\n# commit: " + commit + "\n";
}

namespace figure_header_detail
{
inline std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The standard output of a shell command and whether it ended with status 0.
inline bool RunCommand(const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    char buffer[4096];
    for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, read);
    return pclose(pipe) == 0;
}
} // namespace figure_header_detail

// The changes of a checkout (any folder in it) that make its figures differ from those of
// its commit, as "git status --porcelain" lines: everything but the figure files
// themselves (Benchmarks' CSV files and comparison texts), which a recording run rewrites
// as it goes. False when the folder is no git checkout.
inline bool ChangesOfCheckout(const std::string& checkout, std::vector<std::string>& changes)
{
    changes.clear();
    std::string output;
    if (!figure_header_detail::RunCommand(
            "git -C " + figure_header_detail::Quoted(checkout) +
                " status --porcelain --untracked-files=all -- ':(top)' ':(top,exclude,glob)Benchmarks/**/*.csv'"
                " ':(top,exclude,glob)Benchmarks/**/*VsGodot.txt' 2>/dev/null",
            output))
        return false;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            changes.push_back(line);
    return true;
}

// "eb469988", "eb469988 with uncommitted changes", or "not a git checkout".
inline std::string CommitOfCheckout(const std::string& checkout)
{
    std::string hash;
    std::vector<std::string> changes;
    if (!figure_header_detail::RunCommand(
            "git -C " + figure_header_detail::Quoted(checkout) + " rev-parse --short HEAD 2>/dev/null", hash) ||
        hash.empty() || !ChangesOfCheckout(checkout, changes))
        return "not a git checkout";
    hash.erase(hash.find_last_not_of("\r\n") + 1);
    return changes.empty() ? hash : hash + " with uncommitted changes";
}

struct RecordingCheck
{
    RecordVerdict verdict = RecordVerdict::Record;
    std::string header;
};

// What a run that may record sees before it starts: the load on its cores (printed to the
// standard error with the verdict), then the machine and its memory speed, and the commit
// of `checkout`. Without `record` nothing is refused; the header is the one a recording
// would write.
inline RecordingCheck CheckRecording(const std::string& checkout, bool record, bool force)
{
    RecordingCheck check;
    // The load first: measuring the memory speed keeps a core busy.
    const LoadSeen load = MeasureLoad(std::chrono::milliseconds(1000));
    check.verdict = record ? JudgeRecording(load.busyCores, force) : RecordVerdict::Record;
    std::fprintf(stderr, "load on the cores this run uses: %s\n", LoadText(load).c_str());
    if (check.verdict == RecordVerdict::Refused)
    {
        std::fprintf(stderr,
                     "refusing --record: %.2f cores are busy, at or above the limit of 1; record on a quiet "
                     "machine, or give --force to record anyway (the figure file then says so)\n",
                     load.busyCores);
        return check;
    }
    if (check.verdict == RecordVerdict::Forced)
        std::fprintf(stderr, "recording anyway (--force); the figure file says so\n");
    MachineFacts machine = ReadMachineFacts();
    machine.memorySpeed = MeasureMemorySpeed();
    check.header = FigureHeader(machine, load, check.verdict, CommitOfCheckout(checkout));
    return check;
}
