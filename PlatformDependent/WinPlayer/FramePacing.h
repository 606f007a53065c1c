#pragma once
// How long the message loop waits after a frame to keep to the target frame rate.

// Whole milliseconds to wait after a frame that started at frameStart and ended at now
// (seconds): the rest of 1/targetFrameRate, truncated. 0 without a target (below 1),
// when 0.001 s or less is left, and for a clock that ran backwards (elapsed counts as 0
// then, so the whole frame time is waited).
int FrameWaitMilliseconds(int targetFrameRate, double frameStart, double now);
