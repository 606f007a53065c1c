/*
 * Hands out instance IDs for pairs of file index and path ID and answers look-ups both ways. Each
 * entry is stored twice, in its file's own map and in the table keyed by instance ID, so adding
 * and removing must touch both. IDs of an active preallocated range are computed instead and
 * bypass both. Removing entries does not lower the highest ID, so the counter does not go back to
 * freed IDs.
 */
#include "Runtime/Serialize/Remapper.h"

#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <utility>

// The maps draw their nodes from m_Pools, which is declared before them and so is built first and
// destroyed last.
Remapper::Remapper()
    : m_Pools(kPoolName, kPoolBlockSize),
      m_InstanceIDToKey(0, std::hash<std::int32_t>(), std::equal_to<std::int32_t>(), NodePoolAllocator<IDEntry>(m_Pools))
{
}

Remapper::PathIDMap& Remapper::PathIDsOfFile(std::int32_t fileIndex)
{
    // The null test matters for file index 0, which equals the initial m_LastFileIndex before any
    // file was looked up.
    if (m_LastFile != nullptr && m_LastFileIndex == fileIndex)
        return *m_LastFile;
    auto found = m_FileToPathIDs.find(fileIndex);
    if (found == m_FileToPathIDs.end())
        found = m_FileToPathIDs.try_emplace(fileIndex, 0, std::hash<std::int32_t>(), std::equal_to<std::int32_t>(),
                                            NodePoolAllocator<PathIDEntry>(m_Pools))
                    .first;
    // Elements of an unordered map keep their address while others come and go.
    m_LastFileIndex = fileIndex;
    m_LastFile = &found->second;
    return found->second;
}

const Remapper::PathIDMap* Remapper::FindPathIDsOfFile(std::int32_t fileIndex) const
{
    if (m_LastFile != nullptr && m_LastFileIndex == fileIndex)
        return m_LastFile;
    auto found = m_FileToPathIDs.find(fileIndex);
    return found == m_FileToPathIDs.end() ? nullptr : &found->second;
}

std::int32_t Remapper::GetOrCreateInstanceID(std::int32_t fileIndex, std::int32_t pathID)
{
    if (m_RangeActive && fileIndex == m_RangeFileIndex)
    {
        // Only path IDs whose ID lies inside the range use it: any other would take an
        // ID that belongs to another object, earlier or later.
        const std::int64_t id = std::int64_t(m_RangeFirst) + 2 * std::int64_t(pathID);
        // With a range of 100 to 110, path ID 3 gives 106, while path ID 6 gives 112 and goes on
        // to the tables. The 64-bit sum keeps a large path ID from wrapping back into the range.
        if (id >= m_RangeFirst && id <= m_RangeLast)
            return static_cast<std::int32_t>(id);
    }

    PathIDMap& pathIDs = PathIDsOfFile(fileIndex);
    // One look-up both finds and inserts; the 0 is a placeholder that is filled in or erased
    // below.
    auto [entry, isNew] = pathIDs.try_emplace(pathID, 0);
    if (!isNew)
        return entry->second;

    // Subtracting from the limit avoids overflow in the addition below.
    if (m_HighestInstanceID > kLastInstanceID - 2)
    {
        // A placeholder left behind would count as a key of the file and be returned later as a
        // known ID of 0.
        pathIDs.erase(entry);
        ErrorString("No instance IDs are left for objects of files");
        return 0;
    }
    m_HighestInstanceID += 2;
    entry->second = m_HighestInstanceID;
    m_InstanceIDToKey.emplace(m_HighestInstanceID, SerializedObjectKey{pathID, fileIndex});
    return m_HighestInstanceID;
}

void Remapper::Reserve(std::int32_t fileIndex, std::size_t count)
{
    // A file read with a preallocated range makes no entries.
    if (m_RangeActive && fileIndex == m_RangeFileIndex)
        return;
    PathIDMap& pathIDs = PathIDsOfFile(fileIndex);
    // Keys the file already has need no new room in the table of all IDs.
    const std::size_t known = pathIDs.size();
    pathIDs.reserve(count);
    if (count > known)
        m_InstanceIDToKey.reserve(m_InstanceIDToKey.size() + (count - known));
}

std::int32_t Remapper::FindInstanceID(std::int32_t fileIndex, std::int32_t pathID) const
{
    // Looks at stored entries only, so a key whose ID was merely computed from the range gives 0.
    const PathIDMap* pathIDs = FindPathIDsOfFile(fileIndex);
    if (pathIDs == nullptr)
        return 0;
    auto found = pathIDs->find(pathID);
    return found == pathIDs->end() ? 0 : found->second;
}

bool Remapper::InstanceIDToKey(std::int32_t instanceID, SerializedObjectKey& key) const
{
    if (IsInPreallocatedRange(instanceID))
    {
        key.fileIndex = m_RangeFileIndex;
        // Inverts first ID + 2 x path ID: with a first ID of 100, 106 gives 3.
        key.pathID = (instanceID - m_RangeFirst) / 2;
        return true;
    }
    auto found = m_InstanceIDToKey.find(instanceID);
    if (found == m_InstanceIDToKey.end())
        return false;
    key = found->second;
    return true;
}

std::int32_t Remapper::InstanceIDToFileIndex(std::int32_t instanceID) const
{
    SerializedObjectKey key;
    return InstanceIDToKey(instanceID, key) ? key.fileIndex : -1;
}

bool Remapper::IsKnownInstanceID(std::int32_t instanceID) const
{
    SerializedObjectKey key;
    return InstanceIDToKey(instanceID, key);
}

void Remapper::RemoveInstanceID(std::int32_t instanceID)
{
    auto found = m_InstanceIDToKey.find(instanceID);
    if (found == m_InstanceIDToKey.end())
        return;
    // Goes first because the key is read through the iterator, which the erase below invalidates.
    PathIDsOfFile(found->second.fileIndex).erase(found->second.pathID);
    m_InstanceIDToKey.erase(found);
}

void Remapper::RemoveFile(std::int32_t fileIndex, std::vector<std::int32_t>* removed)
{
    // Must run before the file's map is emptied, as the IDs are read from it.
    if (removed != nullptr)
        InstanceIDsOfFile(fileIndex, *removed);
    auto found = m_FileToPathIDs.find(fileIndex);
    if (found == m_FileToPathIDs.end())
        return;
    for (const auto& [pathID, instanceID] : found->second)
        m_InstanceIDToKey.erase(instanceID);
    found->second.clear();
}

void Remapper::InstanceIDsOfFile(std::int32_t fileIndex, std::vector<std::int32_t>& out) const
{
    const PathIDMap* pathIDs = FindPathIDsOfFile(fileIndex);
    if (pathIDs == nullptr)
        return;
    std::vector<std::pair<std::int32_t, std::int32_t>> entries(pathIDs->begin(), pathIDs->end());
    // Pairs compare by path ID first, and a path ID occurs once per file, so the instance IDs
    // never decide the order.
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries)
        out.push_back(entry.second);
}

std::size_t Remapper::CountKeysOfFile(std::int32_t fileIndex) const
{
    const PathIDMap* pathIDs = FindPathIDsOfFile(fileIndex);
    return pathIDs == nullptr ? 0 : pathIDs->size();
}

void Remapper::SetPreallocatedRange(std::int32_t firstID, std::int32_t lastID, std::int32_t fileIndex)
{
    // There is one range at a time: a second call replaces the first, whose computed IDs left no
    // entries to find them by.
    m_RangeActive = true;
    m_RangeFirst = firstID;
    m_RangeLast = lastID;
    m_RangeFileIndex = fileIndex;
}

void Remapper::ClearPreallocatedRange()
{
    m_RangeActive = false;
    m_RangeFirst = 0;
    m_RangeLast = 0;
    m_RangeFileIndex = 0;
}

bool Remapper::IsInPreallocatedRange(std::int32_t instanceID) const
{
    // 0 means no ID, so it is kept out even when the bounds enclose it.
    return m_RangeActive && instanceID >= m_RangeFirst && instanceID <= m_RangeLast && instanceID != 0;
}
