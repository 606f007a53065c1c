#pragma once
// The readable text of a system error number, for the shell's failure messages.

#include <string>

// The system's description of an errno value; "Unknown error [<code>]" when it has none.
std::string GetWindowsErrorText(int code);
