#pragma once
// xdotool on a test's X display, as a child in a process group of its own. The whole group
// is killed when the object goes: that releases any key or button xdotool holds down and
// ends the commands it started (a `sleep` left running would keep the test's output open).

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

class Xdotool
{
public:
    Xdotool(const std::string& display, const std::vector<std::string>& arguments);
    ~Xdotool();
    Xdotool(const Xdotool&) = delete;
    Xdotool& operator=(const Xdotool&) = delete;

    // True when xdotool ended with status 0 within the limit.
    bool Succeeded(std::chrono::milliseconds limit);

private:
    pid_t m_Pid = -1;
    pid_t m_Group = -1;
};
