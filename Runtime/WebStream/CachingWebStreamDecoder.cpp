/*
 * Writes a decoded stream to disk as it arrives and publishes it as a cache entry only when
 * complete. The constructor makes a staging folder and opens its lock file. The piece at position
 * 0 runs StartFiles, which checks the space, reads the directory and sorts the files into m_Order;
 * WriteWindow then writes the pieces, moving m_Next on as files are completed. Finish adds the
 * info file and renames the folder into place. After an error, later pieces and Finish do nothing,
 * and the destructor removes a folder that was not moved.
 */
#include "Runtime/WebStream/CachingWebStreamDecoder.h"

#include "PlatformDependent/Win/CacheFileSystem.h"
#include "PlatformDependent/Win/DirectoryOperations.h"
#include "Runtime/Misc/Loading/CachingManager.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/PathUtility.h"

#include <algorithm>

const char kCacheErrorNoSpace[] = "Not enough space in cache to write file.";
const char kCacheErrorWriteFile[] = "Couldn't write to cache file!";
const char kCacheErrorWriteInfo[] = "Couldn't write cache header file";
const char kCacheErrorMove[] = "Couldn't move cache data into place.";

namespace
{
const char kInfoFile[] = "__info";
const char kLockFile[] = "__lock";
} // namespace

CachingWebStreamDecoder::CachingWebStreamDecoder(CachingManager& manager, const std::string& url,
                                                 std::int32_t version)
    : m_Url(url), m_Version(version), m_Manager(manager)
{
    m_Manager.DeleteFolder(url);
    // Without a root there is nowhere to stage: never the working folder.
    const std::string root = m_Manager.GetRoot();
    if (root.empty())
    {
        SetError(kCacheErrorWriteFile);
        return;
    }
    const std::string staging = JoinPaths(JoinPaths(root, "Temp"), GUIDToString(NewGUID()));
    if (!CreateUserOnlyDirectories(staging))
    {
        SetError(kCacheErrorWriteFile);
        return;
    }
    // Recorded only once the folder exists: an empty path tells Finish and the destructor that
    // there is nothing to move or delete. It is set before the lock is opened, so a failed lock
    // still gets the folder removed.
    m_StagingFolder = staging;
    if (!m_LockFile.Open(JoinPaths(staging, kLockFile), kWritePermission))
        SetError(kCacheErrorWriteFile);
}

CachingWebStreamDecoder::~CachingWebStreamDecoder()
{
    if (m_Moved || m_StagingFolder.empty())
        return;
    // Both files are closed first, since an open file can keep its folder from being deleted.
    m_DataFile.Close();
    m_LockFile.Close();
    DeleteFileOrDirectory(m_StagingFolder);
}

bool CachingWebStreamDecoder::AddFile(const std::string& name, std::int64_t offset, std::int64_t end)
{
    // The name is later joined to the staging folder's path, so one that fails the check is never
    // listed.
    if (!IsPlainCacheEntryFileName(name))
        return false;
    // A repeated name replaces the earlier range.
    m_Files[name] = WebStreamFile{offset, end};
    return true;
}

bool CachingWebStreamDecoder::StartFiles(std::size_t count)
{
    // Checked against the whole total before a file is opened, so a lack of space is reported as
    // such and not as a failed write halfway through.
    if (m_Manager.GetSpaceAvailable() < std::int64_t(GetTotal()))
    {
        SetError(kCacheErrorNoSpace);
        return false;
    }
    if (!ReadDirectory(Window(), count))
        return false;
    for (const auto& file : m_Files)
        m_Order.push_back(PendingFile{file.first, file.second.offset, file.second.end});
    // Decode order; files of no bytes first at their offset, so they are made as it passes.
    std::sort(m_Order.begin(), m_Order.end(), [](const PendingFile& a, const PendingFile& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.end < b.end;
    });
    // Overlapping ranges would leave a listed file short: refused before anything is written.
    std::int64_t covered = 0;
    for (const PendingFile& file : m_Order)
    {
        // WriteWindow fills one file at a time and cannot go back: with ranges 100 to 200 and 150
        // to 250, the second file's first 50 bytes would have passed before its turn. A file of no
        // bytes may lie inside another range, as it takes nothing from it.
        if (file.offset < covered && file.offset != file.end)
        {
            SetError(kWebStreamErrorDirectory);
            m_Files.clear();
            return false;
        }
        covered = std::max(covered, file.end);
    }
    return true;
}

bool CachingWebStreamDecoder::WriteWindow(std::int64_t position, std::size_t count)
{
    const std::int64_t windowEnd = position + std::int64_t(count);
    while (m_Next < m_Order.size())
    {
        const PendingFile& file = m_Order[m_Next];
        // A file of no bytes is made once the decoded data reaches its offset.
        if (file.offset >= windowEnd && !(file.offset == file.end && file.offset == windowEnd))
            break;
        // A name set here means the file is still open from an earlier window.
        if (m_CurrentFile.empty())
        {
            if (!m_DataFile.Open(JoinPaths(m_StagingFolder, file.name), kWritePermission))
                return false;
            m_CurrentFile = file.name;
        }
        const std::int64_t from = std::max(position, file.offset);
        const std::int64_t to = std::min(windowEnd, file.end);
        if (to > from)
        {
            // For a window of 1000 bytes at 5000 and a file from 4500 to 5200, this writes 200
            // bytes from the window's start at offset 500 of the file. The loop then goes on to
            // the next file in the same window.
            if (!m_DataFile.Write(int(from - file.offset), Window() + (from - position), int(to - from)))
                return false;
            m_BytesWritten += to - from;
        }
        // The rest of the file comes with a later window, so it stays open and m_Next stays on it.
        if (to < file.end)
            break;
        m_DataFile.Close();
        m_CurrentFile.clear();
        ++m_Next;
    }
    return true;
}

void CachingWebStreamDecoder::OnDecodedData(std::size_t count)
{
    if (HasError())
        return;
    const std::int64_t position = GetPosition();
    if (position == 0 && !StartFiles(count))
        return;
    // Bytes past the announced total are dropped: with a total of 1000, a piece of 300 at position
    // 900 counts as 100.
    count = std::min<std::size_t>(count, std::size_t(GetTotal() - std::uint32_t(position)));
    if (!WriteWindow(position, count))
    {
        m_DataFile.Close();
        SetError(kCacheErrorWriteFile);
    }
}

// The text is the version, then one file name per line. Version 3 with files a and b makes 6
// bytes, newlines included, which also count towards the space used.
bool CachingWebStreamDecoder::WriteInfo()
{
    std::string text = std::to_string(m_Version) + "\n";
    for (const auto& file : m_Files)
        text += file.first + "\n";
    File info;
    if (!info.Open(JoinPaths(m_StagingFolder, kInfoFile), kWritePermission) ||
        !info.Write(0, text.data(), int(text.size())))
        return false;
    m_BytesWritten += std::int64_t(text.size());
    return true;
}

bool CachingWebStreamDecoder::MoveIntoPlace()
{
    if (m_Manager.GetFolderPath(nullptr, true).empty())
        return false;
    const std::string entry = m_Manager.GetFolderPath(&m_Url, false);
    if (entry.empty())
        return false;
    // An older entry goes first; one in use elsewhere stays, and the move then fails.
    if (IsRealDirectory(entry))
        m_Manager.DeleteFolder(m_Url);
    // The lock belongs to staging only: it is closed so that it can be deleted, and deleted so
    // that it does not become part of the entry.
    m_LockFile.Close();
    DeleteFileOrDirectory(JoinPaths(m_StagingFolder, kLockFile));
    // Written through: the files and the staging folder reach the disk before the rename
    // makes them the entry, and the named cache's folder after it.
    for (const std::string& name : ListAllFolderEntries(m_StagingFolder))
        SyncPath(JoinPaths(m_StagingFolder, name));
    SyncPath(m_StagingFolder);
    if (!RenamePath(m_StagingFolder, entry))
        return false;
    SyncPath(m_Manager.GetFolderPath(nullptr, false));
    return true;
}

void CachingWebStreamDecoder::Finish()
{
    if (HasError() || m_StagingFolder.empty())
        return;
    // Files of no bytes at the very end are made now.
    if (!WriteWindow(GetTotal(), 0) || m_Next != m_Order.size())
    {
        SetError(kCacheErrorWriteFile);
        return;
    }
    if (!WriteInfo())
    {
        SetError(kCacheErrorWriteInfo);
        return;
    }
    if (!MoveIntoPlace())
    {
        SetError(kCacheErrorMove);
        return;
    }
    // From here the folder is the cache's, and the destructor must leave it alone. The space is
    // charged only now, so a failed download adds nothing to it.
    m_Moved = true;
    m_Manager.AddSpaceUsed(m_BytesWritten);
    WebStreamDecoder::Finish();
}
