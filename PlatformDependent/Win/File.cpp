#include "PlatformDependent/Win/File.h"

#include "PlatformDependent/Win/PathCaseLookup.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int kClosedHandle = -1;

// A descriptor for the path in the given mode and the file's size, or kClosedHandle.
// Directories are refused, as a file handle cannot stand for one.
int OpenHandle(const std::string& path, int mode, int& size, bool truncate = true)
{
    int flags;
    switch (mode)
    {
    case kReadPermission:
        flags = O_RDONLY;
        break;
    case kWritePermission:
        flags = O_WRONLY | O_CREAT | (truncate ? O_TRUNC : 0);
        break;
    case kReadWritePermission:
        flags = O_RDWR | O_CREAT;
        break;
    default:
        return kClosedHandle;
    }
    const int handle = open(ResolvePathCase(path).c_str(), flags | O_CLOEXEC, 0666);
    if (handle < 0)
        return kClosedHandle;
    struct stat info;
    if (fstat(handle, &info) != 0 || S_ISDIR(info.st_mode) || info.st_size > kMaxFileSize)
    {
        close(handle);
        return kClosedHandle;
    }
    size = static_cast<int>(info.st_size);
    return handle;
}

// The sharing of a mode, as an advisory lock every File holds: reading shares, writing
// excludes. False when another open file holds a lock that excludes this one; a file
// system without locks leaves the file unlocked.
bool LockHandle(int handle, int mode)
{
    const int operation = (mode == kReadPermission ? LOCK_SH : LOCK_EX) | LOCK_NB;
    while (flock(handle, operation) != 0)
    {
        if (errno == EINTR)
            continue;
        return errno != EWOULDBLOCK;
    }
    return true;
}

// Calls `transfer` (a read or a write of the bytes left) until the count is reached, the
// file ends or an error occurs; an interrupted call is made again. Returns the bytes moved.
template <class Byte, class Transfer>
int TransferAll(Byte* bytes, int count, Transfer transfer)
{
    int done = 0;
    while (done < count)
    {
        const ssize_t result = transfer(bytes + done, static_cast<std::size_t>(count - done));
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            break;
        done += static_cast<int>(result);
    }
    return done;
}

// Reads until the count is reached, the file ends or an error occurs; returns the bytes delivered.
int ReadAll(int handle, void* buffer, int count)
{
    return TransferAll(static_cast<char*>(buffer), count,
                       [handle](char* at, std::size_t size) { return read(handle, at, size); });
}

int WriteAll(int handle, const void* buffer, int count)
{
    return TransferAll(static_cast<const char*>(buffer), count,
                       [handle](const char* at, std::size_t size) { return write(handle, at, size); });
}

// Whether count bytes from position end at or before the last 32-bit position.
bool FitsInPositions(long long position, int count)
{
    return position >= 0 && count >= 0 && count <= kMaxFileSize - position;
}
} // namespace

File::File() : m_Position(0), m_SizeWhenOpened(0), m_Handle(kClosedHandle)
{
}

File::~File()
{
    Close();
}

bool File::Open(const std::string& path, int mode)
{
    return OpenHandleOf(path, mode, true);
}

bool File::OpenForReadingWithoutLock(const std::string& path)
{
    return OpenHandleOf(path, kReadPermission, false);
}

bool File::OpenHandleOf(const std::string& path, int mode, bool lock)
{
    Close();
    m_Path = path;
    int size;
    // A file being written is emptied only once this handle holds it alone.
    m_Handle = OpenHandle(path, mode, size, false);
    m_Position = 0;
    if (m_Handle == kClosedHandle)
        return false;
    if ((lock && !LockHandle(m_Handle, mode)) || (mode == kWritePermission && ftruncate(m_Handle, 0) != 0))
    {
        close(m_Handle);
        m_Handle = kClosedHandle;
        return false;
    }
    m_SizeWhenOpened = mode == kWritePermission ? 0 : size;
    return true;
}

bool File::Close()
{
    if (m_Handle != kClosedHandle && close(m_Handle) != 0)
        ErrorString(std::string("Closing file ") + m_Path);
    m_Handle = kClosedHandle;
    m_SizeWhenOpened = 0;
    m_Path.clear();
    return true;
}

bool File::SeekTo(int position)
{
    const off_t result = lseek(m_Handle, position, SEEK_SET);
    if (result < 0 || result != position)
    {
        m_Position = -1;
        ErrorString(std::string("Seeking in file ") + m_Path);
        return false;
    }
    m_Position = position;
    return true;
}

int File::Read(int position, void* buffer, int count)
{
    if (m_Handle == kClosedHandle)
    {
        ErrorString("Reading failed because the file was not opened");
        return 0;
    }
    // A negative position is never taken as "already there": -1 marks an unknown position.
    if ((position != m_Position || position < 0) && !SeekTo(position))
        return 0;
    if (!FitsInPositions(position, count) || ReadAll(m_Handle, buffer, count) != count)
    {
        m_Position = -1;
        ErrorString(std::string("Reading from file ") + m_Path);
        return 0;
    }
    m_Position += count;
    return count;
}

bool File::Write(int position, const void* buffer, int count)
{
    if (m_Handle == kClosedHandle)
    {
        ErrorString("Writing failed because the file was not opened");
        return false;
    }
    if ((position != m_Position || position < 0) && !SeekTo(position))
        return false;
    if (!FitsInPositions(position, count) || WriteAll(m_Handle, buffer, count) != count)
    {
        m_Position = -1;
        ErrorString(std::string("Writing to file ") + m_Path);
        return false;
    }
    m_Position += count;
    return true;
}

bool File::WriteAtCurrentPosition(const void* buffer, int count)
{
    if (m_Handle == kClosedHandle)
    {
        ErrorString("Writing failed because the file was not opened");
        return false;
    }
    // After a failure the stored position is unknown; ask the handle so that the
    // position stored afterwards is the real one.
    const long long current = m_Position >= 0 ? m_Position : static_cast<long long>(lseek(m_Handle, 0, SEEK_CUR));
    if (!FitsInPositions(current, count) || WriteAll(m_Handle, buffer, count) != count)
    {
        // A partial write moved the handle: the position is no longer known.
        m_Position = -1;
        ErrorString(std::string("Writing to file ") + m_Path);
        return false;
    }
    m_Position = static_cast<int>(current + count);
    return true;
}

int GetFileSize(const std::string& path)
{
    int size = 0;
    const int handle = OpenHandle(path, kReadPermission, size);
    if (handle == kClosedHandle)
        return 0;
    close(handle);
    return size;
}

bool ReadWholeFile(std::string& out, const std::string& path)
{
    int size = 0;
    const int handle = OpenHandle(path, kReadPermission, size);
    if (handle == kClosedHandle)
        return false;
    out.resize(static_cast<std::size_t>(size));
    const bool complete = ReadAll(handle, out.data(), size) == size;
    close(handle);
    if (!complete)
        out.clear();
    return complete;
}
