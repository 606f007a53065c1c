#pragma once
// Paths that a serialized file names for its external references come from the data,
// not from the program: they may only lead to files inside the data folder.

#include <string>

// False for an absolute path (a leading "/" or "\", or a drive letter) and for one whose
// ".." names climb above the folder it starts in; both separators count.
bool ReferencePathStaysInDataFolder(const std::string& path);
