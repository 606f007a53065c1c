#include "PlatformDependent/WinPlayer/ShellOpen.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

int ShellOpen(const char* program, const std::string& target)
{
    if (program == nullptr)
        return EINVAL;
    // No shell sees the target: it reaches the program as one argument, whatever it holds.
    std::string programName = program;
    std::string argument = target;
    char* arguments[] = {programName.data(), argument.data(), nullptr};

    pid_t child = 0;
    const int error = posix_spawnp(&child, program, nullptr, nullptr, arguments, environ);
    if (error != 0)
        return error;

    // The opener may run as long as the application it starts; reap it when it ends so it
    // does not linger as a zombie.
    std::thread([child]() {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR)
        {
        }
    }).detach();
    return 0;
}
