/*
 * Starts Xvfb as a child process, learns its display number through a pipe and stops it on
 * destruction. Start hands the pipe's write end to the server and collects text until a newline
 * arrives, while ChildProgress decides whether waiting is still worthwhile. After a failed wait
 * m_Pid stays set, so the destructor still ends the server. Call Start once per object, because a
 * second call would overwrite the pid of the first server.
 */
#include "Tests/PlatformDependent/WinPlayer/XvfbServer.h"

#include "Tests/TestSupport/ChildProgress.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// SIGTERM lets the server clean up after itself. If it has not ended after 5 seconds, SIGKILL
// follows, and the blocking wait then reaps it.
XvfbServer::~XvfbServer()
{
    if (m_Pid <= 0)
        return;
    kill(m_Pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(m_Pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool XvfbServer::Start(int width, int height, std::chrono::milliseconds limit, std::string& error,
                       bool sharedMemory)
{
    int ready[2];
    if (pipe(ready) != 0)
    {
        error = std::strerror(errno);
        return false;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string readyFd = std::to_string(ready[1]);
    m_Pid = fork();
    if (m_Pid == 0)
    {
        close(ready[0]);
        // The server writes its display number to the descriptor once it accepts clients.
        if (sharedMemory)
            execlp("Xvfb", "Xvfb", "-displayfd", readyFd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
        else
            execlp("Xvfb", "Xvfb", "-displayfd", readyFd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   "-noreset", "-extension", "MIT-SHM", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy of the write end open, read would not see end of file when the server
    // dies early.
    close(ready[1]);
    if (m_Pid < 0)
    {
        error = std::strerror(errno);
        close(ready[0]);
        return false;
    }

    // The server's start-up is its own progress: the limit is CPU time it may use before
    // it reports its display, however slowly a loaded machine runs it.
    std::string number;
    ChildProgress progress(m_Pid, limit);
    while (number.empty() || number.back() != '\n')
    {
        pollfd waiting = {ready[0], POLLIN, 0};
        const int polled = poll(&waiting, 1, static_cast<int>(kChildPollInterval.count()));
        if (polled < 0 && errno != EINTR)
            break;
        // A timeout or an interrupted poll brings no data, so the child's progress decides whether
        // to go on.
        if (polled <= 0)
        {
            if (!progress.Continues())
                break;
            continue;
        }
        char buffer[16];
        const ssize_t got = read(ready[0], buffer, sizeof(buffer));
        if (got <= 0)
            break;
        // The number may arrive in pieces, such as "1" and then "2" with the newline; the newline
        // marks it as complete.
        number.append(buffer, static_cast<size_t>(got));
    }
    close(ready[0]);
    if (number.empty() || number.back() != '\n')
    {
        error = "Xvfb did not report a display (is the \"xvfb\" package installed?)";
        if (!progress.Why().empty())
            error += ": " + progress.Why();
        return false;
    }
    number.pop_back();
    m_Display = ":" + number;
    return true;
}
