#pragma once
// One serialized file, on disk or inside decompressed memory blocks: its header and
// metadata are checked and read when it opens, and its objects are produced one at a
// time when the persistent manager asks for them. The player only reads these files.

#include "PlatformDependent/Win/File.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/SerializedFileFormat.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class TypeTreeCache;

class BlockCacher;
class BaseAllocator;
class TypeTree;

class SerializedFile
{
public:
    // The stored tree of a type key and the tree this program builds for it, compared
    // once.
    struct Type
    {
        std::shared_ptr<const TypeTree> storedTree;
        std::shared_ptr<const TypeTree> currentTree;
        bool treesMatch = false;
        // Fields of this class the converting reader could not read, each reported once.
        std::set<std::string, std::less<>> unreadableFieldsReported;
    };

    SerializedFile();
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // False when the header or metadata is refused. Files are never opened for writing.
    // `opened`, when given, is the file already open for reading: the file is read through
    // it for as long as this lives, and closed with it.
    bool InitializeRead(const std::string& path, int blockSize, int mostCachedBlocks, bool forReading,
                        std::uint32_t options, std::unique_ptr<File> opened = nullptr);
    // The file lies at the header offset of a store of decompressed blocks; the blocks
    // stay the caller's and must live as long as the file.
    bool InitializeMemoryRead(const std::string& path, std::uint8_t** blocks, std::int64_t storeSize,
                              std::int64_t headerOffset, std::uint32_t options);

    // Reads the object of the path ID into `object`, creating it (with the instance ID,
    // mode 0 on the main thread, 1 on the loading thread) when none is given. Leaves
    // `object` untouched when the file does not hold the object.
    void ReadObject(std::int32_t pathID, std::int32_t instanceID, ObjectCreationMode mode, Object*& object);

    bool IsAvailable(std::int32_t pathID) const;
    // -1 when the table has no such entry.
    int GetClassID(std::int32_t pathID) const;
    // Path IDs of the entries that are not destroyed and whose class has a factory.
    void GetAllPathIDs(std::vector<std::int32_t>& pathIDs) const;
    void MarkDestroyed(std::int32_t pathID);
    void AddExternalReference(const ExternalReference& reference);

    // Stored type trees read by InitializeRead and InitializeMemoryRead, and the trees built
    // for the classes read, come from and go to this cache, which must outlive every read
    // (the file keeps its own references to the trees, so it may close after the cache is
    // gone); none by default.
    void SetTypeTreeCache(TypeTreeCache* trees) { m_TypeTrees = trees; }

    // Objects of game objects and components read while this is set come from it.
    void SetLoadingAllocator(BaseAllocator* allocator) { m_LoadingAllocator = allocator; }
    BaseAllocator* GetLoadingAllocator() const { return m_LoadingAllocator; }

    int GetVersion() const { return m_Version; }
    bool IsBigEndian() const { return m_BigEndian; }
    bool HasTypeTrees() const { return !m_Types.empty(); }
    std::uint32_t GetOptions() const { return m_Options; }
    std::int64_t GetHeaderOffset() const { return m_HeaderOffset; }
    std::int64_t GetMetadataOffset() const { return m_MetadataOffset; }
    const std::string& GetUserText() const { return m_UserText; }
    const ObjectTable& GetObjects() const { return m_Objects; }
    const std::vector<ExternalReference>& GetExternalReferences() const { return m_Externals; }
    const std::map<std::int32_t, Type>& GetTypes() const { return m_Types; }
    BlockCacher* GetStore() const { return m_Store.get(); }

private:
    bool ReadHeader(const std::string& path);
    // Keeps the first entry of each path ID, with one warning for the file when any
    // was stored twice, and indexes the entries by path ID.
    void TakeObjectTable(ObjectTable table, const std::string& path);
    const ObjectEntry* FindEntry(std::int32_t pathID) const;
    using PathIDOrder = std::vector<std::uint32_t, PrefaultedAllocator<std::uint32_t>>;
    PathIDOrder::const_iterator LowerBoundPathID(std::int32_t pathID) const;
    // Enters a tree under its key and recomputes the key's match.
    void SetStoredTree(std::int32_t typeKey, std::shared_ptr<const TypeTree> tree);
    void SetCurrentTree(Type& type, std::shared_ptr<const TypeTree> tree);
    // Through the tree cache when the file has one, which keeps the verdicts of its trees.
    bool TreesMatch(const TypeTree& stored, const TypeTree& current) const;
    bool ObjectRangeIsInsideFile(const ObjectEntry& entry) const;

    int m_Version = kCurrentSerializedFileVersion;
    std::int64_t m_MetadataOffset = kSerializedFileHeaderSize;
    std::int64_t m_HeaderOffset = 0;
    std::int64_t m_FileSize = 0;
    std::string m_UserText;
    std::map<std::int32_t, Type> m_Types;
    // In table order, each path ID once (the first entry of a path ID stored twice).
    ObjectTable m_Objects;
    // Indexes into m_Objects, ascending by path ID: the table itself need not be sorted.
    PathIDOrder m_ByPathID;
    std::vector<ExternalReference> m_Externals;
    bool m_BigEndian = false;
    std::uint32_t m_Options = 0;
    std::unique_ptr<BlockCacher> m_Store;
    BaseAllocator* m_LoadingAllocator = nullptr;
    TypeTreeCache* m_TypeTrees = nullptr;
};
