/*
 * Turns the unused part of a frame's time into a wait.
 */
#include "PlatformDependent/WinPlayer/FramePacing.h"

int FrameWaitMilliseconds(int targetFrameRate, double frameStart, double now)
{
    if (targetFrameRate < 1)
        return 0;
    double elapsed = now - frameStart;
    if (elapsed < 0.0)
        elapsed = 0.0;
    const double remaining = 1.0 / targetFrameRate - elapsed;
    if (remaining <= 0.001)
        return 0;
    // At 60 frames with 0.010 s elapsed, 0.00667 s remain, giving 6.
    return static_cast<int>(remaining * 1000.0);
}
