#pragma once
// Sends standard output and standard error into the log file.

#include <string>

constexpr const char* kOutputLogFileName = "output_log.txt";

// The log file of a data folder.
std::string OutputLogPath(const std::string& dataFolder);

// Reopens standard output, then standard error, on the given files (appending, or
// emptying them first). Descriptors 1 and 2 are moved onto the files, so code that
// writes to the descriptors directly lands there too. A stream that cannot be reopened
// in place is replaced by a new stream on the file. When neither works the original
// stream is kept and a warning goes to standard error. Both streams end unbuffered.
// False when a stream could not be redirected.
bool RedirectOutputLog(const char* standardOutputPath, const char* standardErrorPath, bool append);

// Unless isNoLog: deletes the log file, then redirects both streams into it, appending,
// and holds a shared advisory lock on it while the process lives. A log that another live
// player holds locked is not deleted: both append to it. The standard error the process
// started with is kept for WriteToTerminal. True when output now goes to the log.
bool StartOutputLog(const std::string& logPath, bool isNoLog);

// The log file that StartOutputLog redirected the output into; empty when none.
const std::string& GetActiveOutputLogPath();

// Writes the text to the standard error the process started with (the terminal of the
// person who ran the player), even after the output went into the log file. Async-signal-safe.
void WriteToTerminal(const char* text);
