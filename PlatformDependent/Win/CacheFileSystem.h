#pragma once
// What the download cache needs of the file system beyond files: its root, folders that
// only the user may enter, and walks that never follow symbolic links.

#include <cstdint>
#include <string>
#include <vector>

// The user's cache folder: $XDG_CACHE_HOME when it is absolute, else "~/.cache" (the home
// folder from $HOME, or from the password entry without it); empty when there is none.
std::string GetUserCacheFolder();
// Creates every missing folder of the path, readable by the user only. True when the path
// is a folder afterwards.
bool CreateUserOnlyDirectories(const std::string& path);
// The path itself (not what a symbolic link names) is a folder, or a regular file.
bool IsRealDirectory(const std::string& path);
bool IsRealFile(const std::string& path);
// The bytes of the regular files under the path, symbolic links neither counted nor followed.
std::int64_t GetTreeFileSize(const std::string& path);
// Every name directly in a real folder but "." and "..", hidden ones included; empty when
// the path is no real folder (a symbolic link is not listed through).
std::vector<std::string> ListAllFolderEntries(const std::string& folder);
// Flushes a file's or a folder's contents to the disk.
bool SyncPath(const std::string& path);
// Moves a file or folder; false when the target exists as a non-empty folder or the move fails.
bool RenamePath(const std::string& from, const std::string& to);
