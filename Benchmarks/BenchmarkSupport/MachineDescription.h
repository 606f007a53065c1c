#pragma once
// One line naming the machine a figure was measured on and the checkout it was measured
// from: processor, cores, memory, load average at the time, and the commit. Figure files
// start with it, so figures from different machines or moments are not mistaken for a
// change of the code.

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

inline std::string MachineDescription(const std::string& checkout)
{
    std::string processor = "unknown processor";
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);)
        if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos)
        {
            processor = line.substr(line.find(':') + 2);
            break;
        }
    long memoryKilobytes = 0;
    std::ifstream meminfo("/proc/meminfo");
    for (std::string key; meminfo >> key;)
    {
        if (key == "MemTotal:")
        {
            meminfo >> memoryKilobytes;
            break;
        }
        meminfo.ignore(1 << 10, '\n');
    }
    std::string load;
    std::ifstream loadavg("/proc/loadavg");
    for (int i = 0; i < 3; ++i)
    {
        std::string value;
        loadavg >> value;
        load += (i ? " " : "") + value;
    }
    std::string commit = "unknown";
    if (FILE* git = popen(("git -C '" + checkout + "' rev-parse --short HEAD 2>/dev/null").c_str(), "r"))
    {
        char text[64] = {};
        if (std::fgets(text, sizeof text, git) != nullptr)
            commit = std::string(text).substr(0, std::string(text).find('\n'));
        pclose(git);
    }
    char memory[32];
    std::snprintf(memory, sizeof memory, "%.1f GB", static_cast<double>(memoryKilobytes) / (1024.0 * 1024.0));
    return processor + ", " + std::to_string(std::thread::hardware_concurrency()) + " cores, " + memory +
           ", load average " + load + ", commit " + commit;
}
