#pragma once
// The batch-mode window. Batch mode runs without a display, so there is no window,
// notification icon or menu on screen: this headless object keeps their state and
// carries out the menu's commands. SIGINT and SIGTERM choose "E&xit"; the process-wide
// handlers for them are installed with the first batch window and restored when the
// last one is destroyed.

#include "PlatformDependent/WinPlayer/ShellOpen.h"

#include <functional>
#include <string>

// Commands of the batch-mode menu.
enum BatchWindowCommand
{
    kBatchCommandExit = 40003,    // "E&xit"
    kBatchCommandViewLog = 40004, // "View &Log", the default item
};

// The icon's tip: up to 127 UTF-16 units and a terminating zero.
constexpr int kBatchWindowTipCapacity = 128;
constexpr int kBatchWindowClientWidth = 640;
constexpr int kBatchWindowClientHeight = 480;

// What the window calls on the rest of the player.
struct BatchWindowHooks
{
    // The player clean-up, given the clean-up-engine and force flags; false when a script
    // cancelled the quit.
    std::function<bool(bool cleanupEngine, bool force)> playerCleanup;
    // Ends the message loop.
    std::function<void()> postQuitMessage;
    // The file "View &Log" opens, and the program that opens it.
    std::string logFilePath;
    std::string fileOpener = kDesktopOpener;
};

struct BatchModeWindow
{
    BatchWindowHooks hooks;
    // The window exists from creation until "E&xit" or DestroyBatchWindow destroys it.
    bool windowExists;
    bool iconAdded;
    bool iconVisible;
    char16_t tip[kBatchWindowTipCapacity];
    // The hidden window's client area, which the screen reports in batch mode: the
    // player's default screen size, as nothing ever shows or resizes the window.
    int clientWidth = kBatchWindowClientWidth;
    int clientHeight = kBatchWindowClientHeight;
};

// The window with its icon added, hidden; the title becomes the icon's tip. None on
// failure (a title longer than the tip among them).
BatchModeWindow* CreateBatchWindow(const char* title, BatchWindowHooks hooks);

// Shows or hides the icon; false on failure.
bool SetBatchIconVisible(BatchModeWindow* window, bool visible);

// Handles what arrived for the window since the last call: a SIGINT or SIGTERM becomes
// the "E&xit" command. True when something was handled.
bool ProcessBatchWindowMessages(BatchModeWindow* window);

// "E&xit" runs the player clean-up (the engine is cleaned up, not forced); unless a
// script cancelled the quit, the window is destroyed, which removes the icon and posts
// the quit message. "View &Log" opens the log file when a display is available.
void RunBatchWindowCommand(BatchModeWindow* window, int command);

void DestroyBatchWindow(BatchModeWindow* window);
