#pragma once
// The player's entry: finds the data folder, reads the command line, redirects the log,
// installs the crash handler, loads the script runtime, starts the engine around the
// graphics device, opens the batch-mode window, loads the first level, runs the message
// loop and tears the shell down. Fatal start-up errors end the process with exit code 1.

// 0 after a normal run and when another instance was activated instead.
int PlayerMain(int argc, char** argv);

struct PlayerShellState;

// Unless done already: detaches the window from the screen manager, destroys the graphics
// device, sets isWindowReleased and clears isPlayerStarted.
void ReleaseWindowAndDevice(PlayerShellState& state);
