#pragma once
// Where crash reports go when the folder beside the executable cannot be written (an
// install under /usr or /opt): a folder of the game's company and product under the
// user's state folder, where the user can find them.

#include <string>

// $XDG_STATE_HOME when it is an absolute path, else the home folder's ".local/state",
// then the company and product as single path components (escaped as the preference
// store escapes them); empty when no home folder is known.
std::string CrashReportStateFolder(const std::string& companyName, const std::string& productName);

// The folder exists and this process may make a report folder in it.
bool IsWritableFolder(const std::string& path);

// Makes every missing folder of the absolute path, readable by the user only. True when
// the path is a folder.
bool MakeCrashReportFolders(const std::string& path);
