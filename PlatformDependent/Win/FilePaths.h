#pragma once
// The base folder against which relative paths resolve, path tests and the
// executable's own path. Paths are UTF-8 with forward slashes.

#include <string>
#include <string_view>

// The data folder once the player has started; empty before.
const std::string& GetBaseFolder();
// Stores the folder with every backslash turned into a forward slash.
void SetBaseFolder(const std::string& path);

// True for a path that starts with "/" or "\", or whose second character is ":".
bool IsAbsolutePath(std::string_view path);
// The path itself when absolute, else the base folder and the path joined by one "/".
std::string MakeAbsolutePath(const std::string& path);

// The path, made absolute, exists and is not a directory (symbolic links followed).
bool IsExistingFile(const std::string& path);
// The path, made absolute, exists and is a directory (symbolic links followed).
bool IsExistingDirectory(const std::string& path);

// The executable's full path; empty when the system does not tell.
std::string GetModulePath();
// The executable's folder: its path up to the last "/".
std::string GetModuleFolder();
