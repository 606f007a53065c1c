#pragma once
// Path text helpers. Inside the engine paths use "/" only; ConvertToForwardSlashes
// brings system paths into that form.

#include <string>
#include <string_view>

void ConvertToForwardSlashes(std::string& path);

// name + "." + extension; the name alone when the extension is empty.
std::string AppendWithSeparator(std::string_view name, std::string_view extension);

// The two parts with exactly one "/" where they meet (only one is added or removed);
// the other part when either is empty.
std::string JoinPaths(std::string_view first, std::string_view second);
std::string JoinPathsWithSeparator(std::string_view first, std::string_view second, char separator);

// The text before the last "."; the whole path when that dot lies in a folder name or
// there is none.
std::string StripFileExtension(std::string_view path);
// The text before the last "/"; empty when there is none.
std::string GetDirectoryPart(std::string_view path);
// The text after the last "/"; the whole path when there is none.
std::string GetFileNamePart(std::string_view path);

// True when the path starts with the folder, ignoring ASCII case, and the folder is
// empty, the whole path, or followed in the path by "/".
bool PathStartsWithFolderIgnoreCase(std::string_view path, std::string_view folder);
