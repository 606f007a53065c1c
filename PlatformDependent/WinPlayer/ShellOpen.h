#pragma once
// Hands a file or an address to the desktop's opener program.

#include <string>

// The desktop's program for opening files and addresses with their preferred application.
constexpr const char* kDesktopOpener = "xdg-open";

// Starts `program` (looked up in PATH) with `target` as its one argument, without a shell
// and without waiting for it. Returns 0 when it started, else the errno value.
int ShellOpen(const char* program, const std::string& target);
