#pragma once
// The player's pause state and frame pacing settings. A paused player runs no frames:
// no time passes and no script runs. Main thread only.

// False at start.
bool IsPlayerPaused();
// Nothing when the state is already the wanted one. Otherwise pauses or resumes the
// time manager (a resume also forgets the input held meanwhile), stores the state and
// sends "OnApplicationPause" with it to every game object.
void SetPlayerPause(bool pause);
// Sets the flag alone, without telling anyone: the player's clean-up holds the frames
// while scripts hear of the quit.
void SetPlayerPausedFlag(bool paused);

// Frames per second the message loop keeps to; below 1 (the initial -1) means as fast
// as possible.
int GetTargetFrameRate();
void SetTargetFrameRate(int rate);

// The player settings' run-in-background flag; false before they are loaded.
bool GetRunInBackground();
