/*
 * Models the batch mode window as a plain state object driven by signals and menu commands.
 * Creating a window takes a share in the signal handlers; a handler only sets a flag, which
 * ProcessBatchWindowMessages turns into the exit command when next called. Exit runs the clean-up
 * hook and, unless that refuses, marks the window as gone. The object and its share in the
 * handlers last until DestroyBatchWindow, so that call is needed even after an exit.
 */
#include "PlatformDependent/WinPlayer/BatchModeWindow.h"

#include "PlatformDependent/WinPlayer/DisplayAvailability.h"
#include "PlatformDependent/WinPlayer/UnicodeConversion.h"
#include "PlatformDependent/WinPlayer/WindowsErrorText.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <new>

namespace
{
constexpr int kExitSignals[] = {SIGINT, SIGTERM};

// Set by the signal handler, taken by the message processing: the handler may do nothing
// that is not async-signal-safe.
volatile std::sig_atomic_t gExitRequested = 0;

// The batch window "class": the signal handlers every batch window shares.
int gClassUseCount = 0;
// Saved actions, at the same index as their signal in kExitSignals.
struct sigaction gPreviousActions[std::size(kExitSignals)];

// A flag, not a count: several signals before the next poll give one exit command.
extern "C" void OnExitSignal(int)
{
    gExitRequested = 1;
}

// Puts back the first `count` actions and carries on past a failure, so one bad signal doesn't
// leave the others installed.
bool RestoreSignalActions(size_t count)
{
    bool restored = true;
    for (size_t i = 0; i < count; ++i)
    {
        if (sigaction(kExitSignals[i], &gPreviousActions[i], nullptr) != 0)
            restored = false;
    }
    return restored;
}

bool RegisterBatchWindowClass()
{
    if (gClassUseCount == 0)
    {
        struct sigaction action = {};
        action.sa_handler = OnExitSignal;
        sigemptyset(&action.sa_mask);
        // System calls that can be restarted resume after the handler instead of failing with
        // EINTR.
        action.sa_flags = SA_RESTART;
        for (size_t i = 0; i < std::size(kExitSignals); ++i)
        {
            if (sigaction(kExitSignals[i], &action, &gPreviousActions[i]) != 0)
            {
                // Saved first because the restoring calls below may change errno.
                const int error = errno;
                // `i` equals the number already installed: if SIGTERM fails, `i` is 1 and only
                // SIGINT is put back.
                RestoreSignalActions(i);
                PrintConsole("Failed to register batch mode window class: %s", GetWindowsErrorText(error).c_str());
                return false;
            }
        }
        gExitRequested = 0;
    }
    ++gClassUseCount;
    return true;
}

void UnregisterBatchWindowClass()
{
    // With two windows the count drops from 2 to 1 and the handlers stay; the second call restores
    // them.
    if (--gClassUseCount > 0)
        return;
    if (!RestoreSignalActions(std::size(kExitSignals)))
        PrintConsole("Failed to unregister batch mode window class: %s\n", GetWindowsErrorText(errno).c_str());
    gExitRequested = 0;
}

// The tip takes the title as UTF-16; 0 or the error number when it does not fit.
int CopyNotifyIconTip(BatchModeWindow& window, const char* title)
{
    const std::u16string tip = WideString(title);
    // The extra unit is the terminating zero: 127 units fit, 128 give ENOBUFS.
    if (tip.size() + 1 > static_cast<size_t>(kBatchWindowTipCapacity))
        return ENOBUFS;
    std::copy(tip.begin(), tip.end(), window.tip);
    window.tip[tip.size()] = u'\0';
    return 0;
}

// The window's creation: 0, or the error number that makes the creation fail.
int InitializeBatchWindow(BatchModeWindow& window, const char* title)
{
    window.windowExists = true;
    if (const int error = CopyNotifyIconTip(window, title))
    {
        PrintConsole("Failed to copy notify icon tip: %d\n", error);
        PrintConsole("Failed to initialize batch mode window.");
        window.windowExists = false;
        return error;
    }
    window.iconAdded = true;
    window.iconVisible = false;
    return 0;
}

// windowExists is cleared last, so the quit hook still finds the window marked as existing.
void OnBatchWindowDestroyed(BatchModeWindow& window)
{
    window.iconAdded = false;
    window.iconVisible = false;
    window.tip[0] = u'\0';
    if (window.hooks.postQuitMessage)
        window.hooks.postQuitMessage();
    window.windowExists = false;
}

void CloseBatchWindow(BatchModeWindow& window)
{
    // An unset clean-up hook counts as consent to quit.
    if (window.hooks.playerCleanup && !window.hooks.playerCleanup(true, false))
        return;
    OnBatchWindowDestroyed(window);
}

void OpenLogFile(const BatchModeWindow& window)
{
    // Without a display no application could show the log.
    if (!IsDisplayAvailable())
        return;
    if (const int error = ShellOpen(window.hooks.fileOpener.c_str(), window.hooks.logFilePath))
        PrintConsole("Failed to open log file (%d).", error);
}
} // namespace

BatchModeWindow* CreateBatchWindow(const char* title, BatchWindowHooks hooks)
{
    if (!RegisterBatchWindowClass())
    {
        PrintConsole("Failed to create batch mode window.");
        return nullptr;
    }
    // The braces zero the flags and the tip, which have no initial values of their own.
    BatchModeWindow* window = new (std::nothrow) BatchModeWindow{};
    if (window == nullptr)
    {
        PrintConsole("Failed to create batch mode window: Out of memory.");
        UnregisterBatchWindowClass();
        return nullptr;
    }
    window->hooks = std::move(hooks);
    if (const int error = InitializeBatchWindow(*window, title))
    {
        PrintConsole("Failed to create batch mode window: %s", GetWindowsErrorText(error).c_str());
        delete window;
        // Each failure after registration must give its share back, or the handlers would outlive
        // the last window.
        UnregisterBatchWindowClass();
        return nullptr;
    }
    return window;
}

bool SetBatchIconVisible(BatchModeWindow* window, bool visible)
{
    if (window == nullptr || !window->iconAdded)
    {
        PrintConsole("Failed to %s notify icon: %s", visible ? "show" : "hide", GetWindowsErrorText(ENOENT).c_str());
        return false;
    }
    window->iconVisible = visible;
    return true;
}

bool ProcessBatchWindowMessages(BatchModeWindow* window)
{
    // A request is left pending when this window is null or gone; with several windows, the first
    // one polled takes it.
    if (window == nullptr || !window->windowExists || gExitRequested == 0)
        return false;
    // Cleared before the command runs, so a signal arriving during the clean-up is kept for the
    // next call. A cancelled quit still uses up the request.
    gExitRequested = 0;
    RunBatchWindowCommand(window, kBatchCommandExit);
    return true;
}

void RunBatchWindowCommand(BatchModeWindow* window, int command)
{
    if (window == nullptr || !window->windowExists)
        return;
    if (command == kBatchCommandExit)
        CloseBatchWindow(*window);
    else if (command == kBatchCommandViewLog)
        OpenLogFile(*window);
}

void DestroyBatchWindow(BatchModeWindow* window)
{
    if (window == nullptr)
        return;
    // After an exit the window is already gone, and skipping this avoids posting the quit message
    // twice.
    if (window->windowExists)
        OnBatchWindowDestroyed(*window);
    delete window;
    UnregisterBatchWindowClass();
}
