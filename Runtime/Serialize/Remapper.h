#pragma once
// The two-way table between the name of a stored object inside the data, the pair
// (file index, path ID), and the positive instance ID the running program knows it by.
// Not locked: the persistent manager uses it under its stream lock.

#include "Runtime/Serialize/NodePoolAllocator.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

struct SerializedObjectKey
{
    std::int32_t pathID = 0;
    std::int32_t fileIndex = 0;

    // By file index, then path ID, so that the keys of one file lie together.
    bool operator<(const SerializedObjectKey& other) const
    {
        if (fileIndex != other.fileIndex)
            return fileIndex < other.fileIndex;
        return pathID < other.pathID;
    }
    bool operator==(const SerializedObjectKey& other) const = default;
};

class Remapper
{
public:
    // The largest instance ID handed out; even, so that lazy slots can tell IDs apart.
    static constexpr std::int32_t kLastInstanceID = 0x7FFFFFFE;
    // Map nodes come from pools of this name and block size.
    static constexpr const char* kPoolName = "Remapper pool";
    static constexpr std::size_t kPoolBlockSize = 16384;

    Remapper();
    Remapper(const Remapper&) = delete;
    Remapper& operator=(const Remapper&) = delete;

    // The instance ID of the key: inside an active preallocated range of the file,
    // first ID + 2 x path ID; else the known ID; else a new one, highest ID + 2. 0 (and
    // an error report) once the IDs are used up.
    std::int32_t GetOrCreateInstanceID(std::int32_t fileIndex, std::int32_t pathID);
    // The known ID of the key, or 0; makes none.
    std::int32_t FindInstanceID(std::int32_t fileIndex, std::int32_t pathID) const;
    // Makes room for this many keys of the file, so that handing out IDs to a whole file
    // grows neither table step by step (each step rehashes every key already there).
    void Reserve(std::int32_t fileIndex, std::size_t count);
    // The key of an instance ID, including IDs of the active preallocated range.
    bool InstanceIDToKey(std::int32_t instanceID, SerializedObjectKey& key) const;
    // -1 when the instance ID belongs to no file.
    std::int32_t InstanceIDToFileIndex(std::int32_t instanceID) const;
    bool IsKnownInstanceID(std::int32_t instanceID) const;

    void RemoveInstanceID(std::int32_t instanceID);
    // Forgets every key of the file; the removed IDs are appended when asked for.
    void RemoveFile(std::int32_t fileIndex, std::vector<std::int32_t>* removed = nullptr);
    // Known IDs of the file, in path ID order.
    void InstanceIDsOfFile(std::int32_t fileIndex, std::vector<std::int32_t>& out) const;
    // How many keys of the file have an entry (IDs of the preallocated range have none).
    std::size_t CountKeysOfFile(std::int32_t fileIndex) const;

    std::int32_t GetHighestInstanceID() const { return m_HighestInstanceID; }
    void SetHighestInstanceID(std::int32_t instanceID) { m_HighestInstanceID = instanceID; }

    // IDs first .. last of the file follow from path IDs arithmetically and make no entry.
    void SetPreallocatedRange(std::int32_t firstID, std::int32_t lastID, std::int32_t fileIndex);
    void ClearPreallocatedRange();
    bool HasPreallocatedRange() const { return m_RangeActive; }
    bool IsInPreallocatedRange(std::int32_t instanceID) const;
    std::int32_t GetPreallocatedFirstID() const { return m_RangeFirst; }
    std::int32_t GetPreallocatedLastID() const { return m_RangeLast; }
    std::int32_t GetPreallocatedFileIndex() const { return m_RangeFileIndex; }

    std::size_t Size() const { return m_InstanceIDToKey.size(); }

private:
    // Hashed both ways: a level load looks up and removes every object's key, and only
    // the rare walks over one file's keys need them in order (they sort what they find).
    typedef std::pair<const std::int32_t, std::int32_t> PathIDEntry;
    typedef std::pair<const std::int32_t, SerializedObjectKey> IDEntry;
    typedef std::unordered_map<std::int32_t, std::int32_t, std::hash<std::int32_t>, std::equal_to<std::int32_t>,
                               NodePoolAllocator<PathIDEntry>>
        PathIDMap;
    typedef std::unordered_map<std::int32_t, SerializedObjectKey, std::hash<std::int32_t>,
                               std::equal_to<std::int32_t>, NodePoolAllocator<IDEntry>>
        IDMap;

    // The path IDs of one file; made on first use and kept (emptied) when the file is
    // forgotten, so that the last one looked up can stay at hand.
    PathIDMap& PathIDsOfFile(std::int32_t fileIndex);
    const PathIDMap* FindPathIDsOfFile(std::int32_t fileIndex) const;

    NodePools m_Pools;
    std::unordered_map<std::int32_t, PathIDMap> m_FileToPathIDs;
    IDMap m_InstanceIDToKey;
    // Most lookups in a row are of one file.
    std::int32_t m_LastFileIndex = 0;
    PathIDMap* m_LastFile = nullptr;
    std::int32_t m_HighestInstanceID = 0;
    // A separate activity flag, so that the file of index 0 can be read with a range too.
    bool m_RangeActive = false;
    std::int32_t m_RangeFirst = 0;
    std::int32_t m_RangeLast = 0;
    std::int32_t m_RangeFileIndex = 0;
};
