#pragma once
// Listing one folder level and deleting files and whole folder trees.

#include <set>
#include <string>

// Adds the folder joined with each entry name (files and folders alike) to the set,
// skipping names that begin with ".", "cvs" in any case, and names ending in "~" or in
// ".tmp" in any case. False for an empty path, a folder that cannot be listed, or a
// listing that broke off.
bool ListDirectory(const std::string& folder, std::set<std::string>& paths);

// Deletes the path made absolute: a folder with everything in it, or a file. Symbolic
// links are deleted themselves, never followed. False for an empty path, for a path
// ending in "/" that is not a real folder, and when anything could not be deleted.
bool DeleteFileOrDirectory(const std::string& path);
