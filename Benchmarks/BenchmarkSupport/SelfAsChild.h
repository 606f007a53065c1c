#pragma once
// Runs this benchmark program again as a child process, for figures that need a fresh
// process per run (a player start, a device of its own): its output goes into a log file
// and it is stopped when it overruns its time.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Runs this program with `arguments` after its own path, standard output and error into
// `logPath`, with each of `environment` set (a null value removes the variable). A run that
// has not ended within `limitSeconds` is killed. Returns the child's exit code, 128 + the
// signal that ended it, or -1 when it could not be started or was killed.
inline int RunSelfAsChild(const std::vector<std::string>& arguments, const std::string& logPath, int limitSeconds,
                          const std::vector<std::pair<const char*, const char*>>& environment = {})
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> all = {self};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
    {
        std::FILE* log = std::fopen(logPath.c_str(), "w");
        if (log != nullptr)
        {
            dup2(fileno(log), 1);
            dup2(fileno(log), 2);
        }
        for (const auto& [name, value] : environment)
        {
            if (value != nullptr)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
        std::vector<char*> argv;
        for (const std::string& argument : all)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(self.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    pid_t ended = 0;
    for (int waited = 0; (ended = waitpid(child, &status, WNOHANG)) == 0; ++waited)
    {
        if (waited >= limitSeconds * 10)
        {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        usleep(100000);
    }
    if (ended != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
