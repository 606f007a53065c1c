#pragma once
// The player's crash handler: prepared with the player's name and version, reporting
// into a folder beside the executable (or, when that cannot be written, under the user's
// state folder), with the output log copied into each report; in batch mode or without a
// display the report folder's path goes to the terminal's standard error. It is
// handed to the script runtime, which takes the fault signals over once it runs and
// passes native crashes on to it.

#include <string>

// The data folder's output log (logPath) is copied into every report, and listed in it
// unless isNoLog. False when the handler could not be installed (the player runs on
// without it).
bool InstallPlayerCrashHandler(const std::string& executableFolder, const std::string& logPath, bool silent,
                               bool isNoLog);

// Once the player settings name the game: when the folder beside the executable cannot
// be written (an install under /usr or /opt), reports go to CrashReportStateFolder of the
// company and product instead.
void PlacePlayerCrashReports(const std::string& executableFolder, const std::string& companyName,
                             const std::string& productName);

// The fixed texts the crash report names the player by.
constexpr const char* kPlayerApplicationName = "QuarnPlayer";
constexpr const char* kPlayerBuildVersion = "1.6.0";
