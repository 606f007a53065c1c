#include "PlatformDependent/WinPlayer/Player/PlayerMessageQueue.h"

#include "PlatformDependent/Win/SdlMessageSource.h"
#include "PlatformDependent/WinPlayer/BatchModeWindow.h"
#include "PlatformDependent/WinPlayer/Shell/PlayerShellState.h"

#include <cerrno>
#include <ctime>

namespace
{
// A blocking take sleeps in slices this long; a signal ends a slice early.
constexpr int kBlockingSliceMilliseconds = 50;

bool gQuitPosted = false;
int gQuitCode = 0;

bool DispatchWaitingMessage()
{
    return ProcessBatchWindowMessages(GetPlayerShellState().batchWindow) || DispatchNextSdlEvent();
}
} // namespace

void PostPlayerQuitMessage(int exitCode)
{
    gQuitPosted = true;
    gQuitCode = exitCode;
}

bool TakePlayerMessage(bool block, bool& quit, int& exitCode)
{
    quit = false;
    for (;;)
    {
        if (gQuitPosted)
        {
            gQuitPosted = false;
            quit = true;
            exitCode = gQuitCode;
            return true;
        }
        if (DispatchWaitingMessage())
            return true;
        if (!block)
            return false;
        // The game window's queue wakes for every event, SIGINT and SIGTERM included (SDL
        // turns them into its quit event): an inactive player sleeps until then. The
        // batch-mode window has no queue to wait on and looks again after each slice.
        if (GetPlayerShellState().batchWindow == nullptr && IsSdlMessageQueueActive())
            WaitForNextSdlEvent();
        else
            WaitForPlayerInput(kBlockingSliceMilliseconds);
    }
}

void WaitForPlayerInput(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    if (IsSdlMessageQueueActive())
    {
        WaitForSdlEvent(milliseconds);
        return;
    }
    timespec wait = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep is never restarted after a signal handler: a SIGINT or SIGTERM that this
    // thread takes ends the wait at once. One that another thread takes is seen when the
    // wait is over, at most a frame's time later.
    nanosleep(&wait, nullptr);
}

void ResetPlayerMessageQueue()
{
    gQuitPosted = false;
    gQuitCode = 0;
}
