#pragma once
// Messages of the player shell: printing that is also collected for the fatal-error
// report, and the fatal error itself.

#include <string>

// Prints the formatted text and a newline to standard output, and appends the text to
// the collected messages ("\r\n" between two). Output longer than 2047 bytes is cut.
void PrintMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Everything printed with PrintMessage so far: the details of a fatal error.
std::string GetPrintedMessages();

// Batch mode turns dialogs off: a fatal error then never waits for a user.
void SetMessageBoxesAllowed(bool allowed);
// Dialogs allowed and a display available.
bool CanShowMessageBox();

// The report a fatal error shows: the text, then "Details:" and the collected messages,
// with the collected "\r\n" line breaks as "\n".
std::string FormatFatalErrorReport(const char* text, const std::string& details);

// Shows the report in an "Error" message box when CanShowMessageBox, else (or when the box
// cannot be shown) writes "Error: " and the report to standard error and, when that has
// become the log file, to the terminal's standard error too, followed by the log file's
// path; then ends the process with exit code 1 without any clean-up.
[[noreturn]] void FatalError(const char* text);
