#pragma once
// The data was made on a file system that ignores case, so names inside the base
// folder are looked up the same way here.

#include <string>

// The path as it stands on disk. A path outside the base folder, or one that exists as
// written, comes back unchanged. Otherwise the names below the base folder are matched
// one by one ignoring case: a name that exists as written wins, then the other matches
// in byte order, trying the next candidate when a folder leads nowhere. When the last
// name matches nothing (a file about to be created), the folders before it are still
// matched; when those do not match either, the path comes back unchanged.
std::string ResolvePathCase(const std::string& path);

// Two names equal when ignoring case (simple Unicode case mapping; malformed UTF-8
// bytes must match exactly).
bool NamesEqualIgnoringCase(const std::string& first, const std::string& second);
