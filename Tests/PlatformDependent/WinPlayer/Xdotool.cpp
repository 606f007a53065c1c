#include "Tests/PlatformDependent/WinPlayer/Xdotool.h"

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

Xdotool::Xdotool(const std::string& display, const std::vector<std::string>& arguments)
{
    m_Pid = fork();
    if (m_Pid != 0)
    {
        if (m_Pid > 0)
        {
            // Set from both sides so the group exists before either goes on.
            setpgid(m_Pid, m_Pid);
            m_Group = m_Pid;
        }
        return;
    }
    setpgid(0, 0);
    setenv("DISPLAY", display.c_str(), 1);
    std::vector<std::string> words = arguments;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("xdotool"));
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp("xdotool", argv.data());
    _exit(127);
}

Xdotool::~Xdotool()
{
    if (m_Group > 0)
        kill(-m_Group, SIGKILL);
    if (m_Pid <= 0)
        return;
    int status = 0;
    waitpid(m_Pid, &status, 0);
}

bool Xdotool::Succeeded(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline)
    {
        int status = 0;
        if (waitpid(m_Pid, &status, WNOHANG) == m_Pid)
        {
            m_Pid = -1;
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}
