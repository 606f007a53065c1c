/*
 * Runs xdotool in child processes and waits for them with time limits. The constructor forks and
 * executes it, Succeeded polls for its end, and the destructor kills what is left of the process
 * group. The two functions at the end build on this: one retries a search-and-focus command and
 * then sends keys, the other sends the output to a scratch file and parses it. Once Succeeded has
 * reaped the child it sets m_Pid to -1, while m_Group keeps its value for the final kill.
 */
#include "Tests/PlatformDependent/WinPlayer/Xdotool.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

Xdotool::Xdotool(const std::string& display, const std::vector<std::string>& arguments, const std::string& outputPath)
{
    m_Pid = fork();
    if (m_Pid != 0)
    {
        if (m_Pid > 0)
        {
            // Set from both sides so the group exists before either goes on.
            setpgid(m_Pid, m_Pid);
            // Kept apart from m_Pid, which Succeeded resets, so that helpers outliving xdotool can
            // still be killed.
            m_Group = m_Pid;
        }
        return;
    }
    setpgid(0, 0);
    setenv("DISPLAY", display.c_str(), 1);
    if (!outputPath.empty())
    {
        const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit skips the exit handlers and stdio buffers inherited from the parent, whose pending
        // output would otherwise be printed twice.
        if (output < 0 || dup2(output, STDOUT_FILENO) < 0)
            _exit(126);
        close(output);
    }
    // argv points into these copies, so they have to stay unchanged until execvp.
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
    // The kill comes before the blocking wait below, which could otherwise last as long as xdotool
    // runs.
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
            // The child is reaped and its pid may be reused, so the destructor must not wait for
            // it again.
            m_Pid = -1;
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool PressKeysInWindow(const std::string& display, const std::vector<std::string>& searchOptions,
                       const std::vector<std::string>& keys, std::chrono::milliseconds limit)
{
    std::vector<std::string> focusArguments = {"search"};
    focusArguments.insert(focusArguments.end(), searchOptions.begin(), searchOptions.end());
    focusArguments.insert(focusArguments.end(), {"windowfocus", "--sync"});
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline)
    {
        // The limit decides whether another attempt may start; one already running still gets its
        // own 10 seconds.
        Xdotool focus(display, focusArguments);
        if (focus.Succeeded(std::chrono::seconds(10)))
        {
            std::vector<std::string> arguments = {"key", "--delay", "150"};
            arguments.insert(arguments.end(), keys.begin(), keys.end());
            Xdotool press(display, arguments);
            // The press is not repeated on failure, since some keys may already have arrived.
            return press.Succeeded(std::chrono::seconds(30));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

bool GetVisibleWindowGeometry(const std::string& display, const std::string& classPattern,
                              const std::string& scratchPath, XWindowGeometry& geometry,
                              std::chrono::milliseconds limit)
{
    // "--shell" prints WINDOW=, X=, Y=, WIDTH=, HEIGHT= and SCREEN= lines.
    Xdotool query(display, {"search", "--onlyvisible", "--class", classPattern, "getwindowgeometry", "--shell"},
                  scratchPath);
    // Reading waits until xdotool has ended, when its output is complete.
    if (!query.Succeeded(limit))
        return false;
    std::ifstream lines(scratchPath);
    int found = 0;
    for (std::string line; std::getline(lines, line) && found < 4;)
    {
        // "WIDTH=640" splits at index 5 into the name WIDTH and the value 640. WINDOW and SCREEN
        // match no target and are not counted.
        const std::string::size_type equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        int* target = name == "X" ? &geometry.x
                      : name == "Y" ? &geometry.y
                      : name == "WIDTH" ? &geometry.width
                      : name == "HEIGHT" ? &geometry.height
                                         : nullptr;
        if (target != nullptr)
        {
            *target = value;
            ++found;
        }
    }
    return found == 4;
}
