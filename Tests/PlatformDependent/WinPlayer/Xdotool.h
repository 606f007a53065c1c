#pragma once
// xdotool on a test's X server: key presses and window queries for the player's windows.
// Every wait is bounded.

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// xdotool on the given display, as a child in a process group of its own. The whole group
// is killed when the object goes: that releases any key xdotool holds down and ends the
// commands it started (a `sleep` left running would keep the test's output open). With an
// output path, what xdotool prints goes to that file.
class Xdotool
{
public:
    Xdotool(const std::string& display, const std::vector<std::string>& arguments, const std::string& outputPath = "");
    ~Xdotool();
    Xdotool(const Xdotool&) = delete;
    Xdotool& operator=(const Xdotool&) = delete;

    // True when xdotool ended with status 0 within the limit.
    bool Succeeded(std::chrono::milliseconds limit);

private:
    pid_t m_Pid = -1;
    pid_t m_Group = -1;
};

// Waits for a window that `xdotool search` finds with the given options (the first when
// several match), gives it the keyboard (there is no window manager) and presses the keys
// in order. The keys go to the focused window as from the keyboard (XTEST): xdotool would
// send them to a named window as synthetic events, which GTK may take for another
// window's. Tries until the window has the focus or the limit has passed: a loaded machine
// can take long to start the player and show the window.
bool PressKeysInWindow(const std::string& display, const std::vector<std::string>& searchOptions,
                       const std::vector<std::string>& keys, std::chrono::milliseconds limit);

// The position and size of the first visible window whose class (the executable's name)
// matches the pattern, as the X server has it; false when there is none within the limit.
struct XWindowGeometry
{
    int x = 0, y = 0, width = 0, height = 0;
};
bool GetVisibleWindowGeometry(const std::string& display, const std::string& classPattern,
                              const std::string& scratchPath, XWindowGeometry& geometry,
                              std::chrono::milliseconds limit);
