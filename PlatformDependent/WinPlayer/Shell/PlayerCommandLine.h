#pragma once
// The player's command line. Arguments after the program's own are compared with the
// options without regard to case; anything else is ignored, and an option may appear
// anywhere and more than once:
//   "-batchmode", "-force-opengl", "-force-d3d9-ref", "-silent-crashes", "-nolog",
//   "-single-instance".

#include <string>

struct PlayerShellState;

// Sets the state's flags and device choice from the arguments. With "-single-instance"
// it creates the state's single-instance guard; when another instance of this program
// runs and has a window, that window is activated and the answer is false: the process
// is to end at once. True to go on.
bool ParseCommandLine(int argc, const char* const* argv, PlayerShellState& state);

// The single-instance name of a program path: forward slashes, the last 30 characters,
// every character other than an ASCII letter or digit replaced by "-".
std::string SingleInstanceName(const std::string& programPath);
