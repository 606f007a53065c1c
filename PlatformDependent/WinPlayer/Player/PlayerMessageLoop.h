#pragma once
// The message loop: messages first, and a frame whenever none is waiting, paced to the
// target frame rate.

// Runs until the quit message is taken; returns its code.
int RunMessageLoop();

// One iteration of frame work: nothing while quitting; a pause of 100 ms while the
// Direct3D 9 device is lost; a quit that a script asked for runs the player clean-up;
// otherwise, unless the player is paused, one PlayerLoop.
void PlayerFrameStep();

// What a frame step sleeps with (seconds); tests count the sleeps instead of taking them.
// Null puts the thread's own sleep back.
typedef void (*PlayerFrameSleepFunction)(double seconds);
void SetPlayerFrameSleep(PlayerFrameSleepFunction sleep);
