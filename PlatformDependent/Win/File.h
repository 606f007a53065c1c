#pragma once
// Positioned reads and writes on one open file, and whole-file helpers. Every
// serialized file is read through File.

#include <string>

// Modes of File::Open. Sharing holds between every File of every process (an advisory
// lock): a reading file shares with other readers; a writing one opens only while no other
// File has the file open, and keeps every other File out until it closes.
enum FilePermission
{
    kReadPermission = 0,      // an existing file, shared with other readers
    kWritePermission = 1,     // created, or emptied once this handle holds it alone
    kReadWritePermission = 2, // opened with its contents, created when missing; not shared
};

// Positions are signed 32-bit: a file larger than this is refused rather than read wrongly.
constexpr int kMaxFileSize = 0x7FFFFFFF;

class File
{
public:
    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Closes any open file first. False when no handle was obtained (the path is kept), also
    // when another File holds the file in a mode that excludes this one.
    bool Open(const std::string& path, int mode);
    // An existing file for reading, outside the sharing: no lock is taken, so other Files
    // may open it in any mode. For a file that a lock on another file already guards.
    bool OpenForReadingWithoutLock(const std::string& path);
    // Always true; a failing close is logged.
    bool Close();
    // The file's size when it was opened; 0 while none is open.
    int GetSizeWhenOpened() const { return m_SizeWhenOpened; }

    // The count, or 0 on any failure (a short read at the end of the file included).
    int Read(int position, void* buffer, int count);
    bool Write(int position, const void* buffer, int count);
    bool WriteAtCurrentPosition(const void* buffer, int count);
    bool Write(const void* buffer, int count) { return WriteAtCurrentPosition(buffer, count); }

private:
    bool OpenHandleOf(const std::string& path, int mode, bool lock);
    bool SeekTo(int position);

    // Where the handle is known to stand; -1 after a failure, so the next positioned
    // operation seeks again.
    int m_Position;
    int m_SizeWhenOpened;
    std::string m_Path;
    int m_Handle;
};

// The file's size; 0 when it cannot be opened, is a directory or is larger than kMaxFileSize.
int GetFileSize(const std::string& path);
// The whole file into `out`. False when it cannot be opened or fully read; `out` is
// left untouched when the file cannot be opened or sized, and emptied when reading fails.
bool ReadWholeFile(std::string& out, const std::string& path);
