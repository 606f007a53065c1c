/*
 * Runs the notifier program as a child process and blocks until it ends. Its path comes from
 * DefaultCrashNotifierPath, which builds a std::string and so allocates; it has to be called
 * before the crash.
 */
#include "PlatformDependent/WinPlayer/CrashNotifierProcess.h"

#include "PlatformDependent/Win/FilePaths.h"

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::string DefaultCrashNotifierPath()
{
    return GetModuleFolder() + "/" + kCrashNotifierFileName;
}

bool RunCrashNotifier(const char* path, const char* title, const char* message)
{
    char* const arguments[] = {const_cast<char*>(path), const_cast<char*>(title), const_cast<char*>(message), nullptr};
    // With SIGCHLD as its only flag, clone acts like fork, and waitpid can collect the child.
    const long child = syscall(SYS_clone, static_cast<long>(SIGCHLD), 0L, 0L, 0L, 0L);
    if (child < 0)
        return false;
    if (child == 0)
    {
        // The signal handler's mask would otherwise survive into the new program.
        sigset_t none;
        sigemptyset(&none);
        syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof(unsigned long));
        syscall(SYS_execve, path, arguments, environ);
        // Reached only when execve failed; the parent sees 127 and returns false.
        syscall(SYS_exit_group, 127L);
    }
    int status = 0;
    long waited;
    do
        waited = waitpid(static_cast<pid_t>(child), &status, 0);
    while (waited < 0 && errno == EINTR);
    return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
