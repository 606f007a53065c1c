#include "Runtime/Serialize/Remapper.h"

#include "Runtime/Utilities/LogAssert.h"

Remapper::Remapper()
    : m_Pools(kPoolName, kPoolBlockSize), m_KeyToInstanceID(NodePoolAllocator<KeyEntry>(m_Pools)),
      m_InstanceIDToKey(NodePoolAllocator<IDEntry>(m_Pools))
{
}

std::int32_t Remapper::GetOrCreateInstanceID(std::int32_t fileIndex, std::int32_t pathID)
{
    if (m_RangeActive && fileIndex == m_RangeFileIndex)
    {
        // Only path IDs whose ID lies inside the range use it: any other would take an
        // ID that belongs to another object, earlier or later.
        const std::int64_t id = std::int64_t(m_RangeFirst) + 2 * std::int64_t(pathID);
        if (id >= m_RangeFirst && id <= m_RangeLast)
            return static_cast<std::int32_t>(id);
    }

    const SerializedObjectKey key{pathID, fileIndex};
    auto found = m_KeyToInstanceID.find(key);
    if (found != m_KeyToInstanceID.end())
        return found->second;

    if (m_HighestInstanceID > kLastInstanceID - 2)
    {
        ErrorString("No instance IDs are left for objects of files");
        return 0;
    }
    m_HighestInstanceID += 2;
    m_KeyToInstanceID.emplace(key, m_HighestInstanceID);
    m_InstanceIDToKey.emplace(m_HighestInstanceID, key);
    return m_HighestInstanceID;
}

std::int32_t Remapper::FindInstanceID(std::int32_t fileIndex, std::int32_t pathID) const
{
    auto found = m_KeyToInstanceID.find(SerializedObjectKey{pathID, fileIndex});
    return found == m_KeyToInstanceID.end() ? 0 : found->second;
}

bool Remapper::InstanceIDToKey(std::int32_t instanceID, SerializedObjectKey& key) const
{
    if (IsInPreallocatedRange(instanceID))
    {
        key.fileIndex = m_RangeFileIndex;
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
    m_KeyToInstanceID.erase(found->second);
    m_InstanceIDToKey.erase(found);
}

void Remapper::RemoveFile(std::int32_t fileIndex, std::vector<std::int32_t>* removed)
{
    auto begin = m_KeyToInstanceID.lower_bound(SerializedObjectKey{INT32_MIN, fileIndex});
    auto end = begin;
    while (end != m_KeyToInstanceID.end() && end->first.fileIndex == fileIndex)
    {
        if (removed != nullptr)
            removed->push_back(end->second);
        m_InstanceIDToKey.erase(end->second);
        ++end;
    }
    m_KeyToInstanceID.erase(begin, end);
}

void Remapper::InstanceIDsOfFile(std::int32_t fileIndex, std::vector<std::int32_t>& out) const
{
    for (auto it = m_KeyToInstanceID.lower_bound(SerializedObjectKey{INT32_MIN, fileIndex});
         it != m_KeyToInstanceID.end() && it->first.fileIndex == fileIndex; ++it)
        out.push_back(it->second);
}

void Remapper::SetPreallocatedRange(std::int32_t firstID, std::int32_t lastID, std::int32_t fileIndex)
{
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
    return m_RangeActive && instanceID >= m_RangeFirst && instanceID <= m_RangeLast && instanceID != 0;
}
