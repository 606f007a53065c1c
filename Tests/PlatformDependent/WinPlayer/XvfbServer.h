#pragma once
// An X server without a screen (Xvfb) for tests of real windows: started on a display
// number it picks itself, with one screen of a known size, and stopped when the object
// goes. Every wait is bounded.

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/types.h>

// For the child processes that talk to the server: a failed condition is printed and the
// child ends with the given code, which the parent test reports.
#define CHILD_CHECK(condition, code)                                \
    do                                                              \
    {                                                               \
        if (!(condition))                                           \
        {                                                           \
            std::fprintf(stderr, "check failed: %s\n", #condition); \
            return code;                                            \
        }                                                           \
    } while (0)

class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // False, with the reason, when Xvfb cannot start or is not ready within `limit` of its
    // CPU time (or stalls: ChildProgress).
    // Without shared memory the server offers no MIT-SHM extension.
    bool Start(int width, int height, std::chrono::milliseconds limit, std::string& error,
               bool sharedMemory = true);
    // ":N", for DISPLAY.
    const std::string& Display() const { return m_Display; }

private:
    pid_t m_Pid = -1;
    std::string m_Display;
};
