#pragma once
// The message loop: messages first, and a frame whenever none is waiting, paced to the
// target frame rate.

// Runs until the quit message is taken; returns its code.
int RunMessageLoop();

// One iteration of frame work: nothing while quitting; a quit that a script asked for
// runs the player clean-up; otherwise, unless the player is paused, one PlayerLoop.
void PlayerFrameStep();
