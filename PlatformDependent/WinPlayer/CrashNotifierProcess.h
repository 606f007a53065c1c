#pragma once
// The "Oops!" message after a crash comes from a separate small program: a dialog needs
// the display library, its locks and its allocations, none of which a crashing process
// may use. The crash handler starts it once the report is written and waits for the
// user to close it.

#include <string>

// The notifier program's file name; the player looks for it beside its executable.
constexpr const char* kCrashNotifierFileName = "CrashNotifier";

// The notifier beside the running executable.
std::string DefaultCrashNotifierPath();

// Starts the program with the arguments {path, title, message} and the process's
// environment, and waits for it to end. Safe in a signal handler: a raw fork (no fork
// handlers, which may take locks the crash left held), execve and waitpid only. False
// when the program could not be started or did not end with exit code 0.
bool RunCrashNotifier(const char* path, const char* title, const char* message);
