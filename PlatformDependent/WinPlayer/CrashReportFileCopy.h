#pragma once
// Copies files into the crash report folder from inside the crash handler's pre-report
// callback: open, read, write and close only, path buffers on the stack.

// Copies the file into the folder (whose path ends with "/") under its own file name,
// replacing an older copy; the copy is readable by the owner only. False when the source
// cannot be read or the copy cannot be written.
bool CopyFileIntoCrashFolder(const char* sourcePath, const char* folderPath);

// The player's copy of its log: "output_log.txt" of the data folder into the crash folder.
bool CopyOutputLogIntoCrashFolder(const char* dataFolder, const char* folderPath);
