#pragma once
// An X server without a screen (Xvfb) for tests of real windows: started on a display
// number it picks itself, with one screen of a known size, and stopped when the object
// goes. Every wait is bounded.

#include <chrono>
#include <string>
#include <sys/types.h>

class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // False, with the reason, when Xvfb cannot start or is not ready within the limit.
    bool Start(int width, int height, std::chrono::milliseconds limit, std::string& error);
    // ":N", for DISPLAY.
    const std::string& Display() const { return m_Display; }

private:
    pid_t m_Pid = -1;
    std::string m_Display;
};
