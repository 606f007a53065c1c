#include "Runtime/Serialize/SerializedFile.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/CacheWrap.h"
#include "Runtime/Serialize/FileCache.h"
#include "Runtime/Serialize/MemoryBlockCache.h"
#include "Runtime/Serialize/TransferFunctions/FastBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
// Game objects and components of a file being loaded come from the file's allocator.
bool TakesLoadingAllocator(int classID)
{
    if (classID == GameObject::kClassID)
        return true;
    for (const ClassRecord* record = FindClassRecord(classID); record != nullptr; record = record->base)
    {
        if (record->classID == Component::kClassID)
            return true;
    }
    return false;
}

bool LessPathID(const ObjectEntry& entry, std::int32_t pathID)
{
    return entry.pathID < pathID;
}
} // namespace

SerializedFile::SerializedFile() = default;

SerializedFile::~SerializedFile() = default;

bool SerializedFile::InitializeRead(const std::string& path, int blockSize, int mostCachedBlocks, bool forReading,
                                    std::uint32_t options)
{
    m_Options = options | kSerializedFileAlwaysOption;
    if (!forReading)
    {
        ErrorString("Write serialize not supported");
        return false;
    }
    m_Store = std::make_unique<FileCache>(path, blockSize, mostCachedBlocks);
    m_HeaderOffset = 0;
    return ReadHeader();
}

bool SerializedFile::InitializeMemoryRead(const std::string&, std::uint8_t** blocks, std::int64_t storeSize,
                                          std::int64_t headerOffset, std::uint32_t options)
{
    m_Options = options | kSerializedFileAlwaysOption;
    m_Store = std::make_unique<MemoryBlockCache>(blocks, storeSize);
    m_HeaderOffset = headerOffset;
    return ReadHeader();
}

bool SerializedFile::ReadHeader()
{
    SerializedFileHeader header;
    if (ReadSerializedFileHeader(*m_Store, m_HeaderOffset, header) != SerializedFileRefusal::kNone)
        return false;
    SerializedFileMetadata metadata;
    if (ReadSerializedFileMetadata(*m_Store, m_HeaderOffset, header, metadata) != SerializedFileRefusal::kNone)
        return false;

    m_Version = header.version;
    m_MetadataOffset = header.metadataOffset;
    m_FileSize = header.fileSize;
    m_BigEndian = metadata.bigEndian;
    for (StoredTypeEntry& type : metadata.types)
        SetStoredTree(type.typeKey, std::move(type.tree));
    m_Objects = std::move(metadata.objects);
    m_Externals = std::move(metadata.externals);
    m_UserText = std::move(metadata.userText);
    return true;
}

void SerializedFile::SetStoredTree(std::int32_t typeKey, std::unique_ptr<TypeTree> tree)
{
    Type& type = m_Types[typeKey];
    type.storedTree = std::move(tree);
    type.treesMatch = type.storedTree && type.currentTree && TypeTreesMatch(*type.storedTree, *type.currentTree);
}

void SerializedFile::SetCurrentTree(Type& type, std::unique_ptr<TypeTree> tree)
{
    type.currentTree = std::move(tree);
    type.treesMatch = type.storedTree && type.currentTree && TypeTreesMatch(*type.storedTree, *type.currentTree);
}

const ObjectEntry* SerializedFile::FindEntry(std::int32_t pathID) const
{
    auto found = std::lower_bound(m_Objects.begin(), m_Objects.end(), pathID, LessPathID);
    if (found == m_Objects.end() || found->pathID != pathID)
        return nullptr;
    return &*found;
}

bool SerializedFile::ObjectRangeIsInsideFile(const ObjectEntry& entry) const
{
    const std::int64_t start = entry.byteStart;
    const std::int64_t size = entry.byteSize;
    if (start >= 0 && size >= 0 && start + size <= m_FileSize)
        return true;
    // Reported as the cursors report damaged data, against the file's own range.
    BlockCacheReader file;
    file.Init(*m_Store, m_HeaderOffset, m_FileSize);
    file.CheckRange(m_HeaderOffset + start, size);
    file.End();
    return false;
}

void SerializedFile::ReadObject(std::int32_t pathID, std::int32_t instanceID, ObjectCreationMode mode,
                                Object*& object)
{
    const ObjectEntry* entry = FindEntry(pathID);
    if (entry == nullptr || entry->isDestroyed != 0 || m_Store == nullptr)
        return;
    // A file with trees that has none for this key gives no way to read the object.
    auto type = m_Types.find(entry->typeKey);
    if (!m_Types.empty() && (type == m_Types.end() || type->second.storedTree == nullptr))
        return;
    if (!ObjectRangeIsInsideFile(*entry))
        return;

    if (object == nullptr)
    {
        BaseAllocator* allocator = TakesLoadingAllocator(entry->classID) ? m_LoadingAllocator : nullptr;
        object = CreateObjectOfClass(entry->classID, instanceID, allocator, mode);
        if (object == nullptr)
            return;
    }

    bool readFast = m_Types.empty();
    if (!readFast && !object->HasInstanceDependentLayout())
    {
        Type& record = type->second;
        if (record.currentTree == nullptr)
        {
            auto current = std::make_unique<TypeTree>();
            BuildTypeTree(*object, *current, kSerializeGameRelease | kBuildingCurrentTypeTree);
            SetCurrentTree(record, std::move(current));
        }
        readFast = record.treesMatch;
    }

    object->SetIsPersistent(true);

    std::uint32_t options = kReadWriteFromSerializedFile | kSerializeGameRelease;
    if (m_BigEndian)
        options |= kSwapEndianess;
    if (mode == ObjectCreationMode::Unregistered)
        options |= kLoadingOnLoadThread;

    const std::int64_t byteStart = m_HeaderOffset + entry->byteStart;
    const std::int64_t byteSize = entry->byteSize;
    if (readFast)
    {
        std::int64_t position;
        if (m_BigEndian)
        {
            FastBinaryReadSwapped reader(options);
            reader.GetCachedReader().Init(*m_Store, byteStart, byteSize);
            object->VirtualTransfer(reader);
            position = reader.GetCachedReader().End();
        }
        else
        {
            FastBinaryRead reader(options);
            reader.GetCachedReader().Init(*m_Store, byteStart, byteSize);
            object->VirtualTransfer(reader);
            position = reader.GetCachedReader().End();
        }
        if (position - byteStart != byteSize)
            ErrorString("position - byteStart != info.byteSize");
    }
    else
    {
        // Fields the file lacks keep their defaults.
        if (mode == ObjectCreationMode::Registered)
            object->Reset();
        SafeBinaryRead reader;
        reader.Init(*m_Store, *type->second.storedTree, byteStart, byteSize, options);
        object->VirtualTransfer(reader);
        const std::int64_t position = reader.GetCachedReader().End();
        if (position - byteStart > byteSize)
            ErrorString("position - byteStart > info.byteSize");
    }

    if (m_Options & kBuiltinResourcesFileOption)
        object->SetHideFlags(Object::kHideFlagsMask >> Object::kHideFlagsShift);
}

bool SerializedFile::IsAvailable(std::int32_t pathID) const
{
    const ObjectEntry* entry = FindEntry(pathID);
    return entry != nullptr && entry->isDestroyed == 0;
}

int SerializedFile::GetClassID(std::int32_t pathID) const
{
    const ObjectEntry* entry = FindEntry(pathID);
    return entry != nullptr ? entry->classID : -1;
}

void SerializedFile::GetAllPathIDs(std::vector<std::int32_t>& pathIDs) const
{
    for (const ObjectEntry& entry : m_Objects)
    {
        if (entry.isDestroyed != 0)
            continue;
        const ClassRecord* record = FindClassRecord(entry.classID);
        if (record != nullptr && record->factory != nullptr)
            pathIDs.push_back(entry.pathID);
    }
}

void SerializedFile::MarkDestroyed(std::int32_t pathID)
{
    auto found = std::lower_bound(m_Objects.begin(), m_Objects.end(), pathID, LessPathID);
    if (found == m_Objects.end() || found->pathID != pathID)
    {
        ObjectEntry entry;
        entry.pathID = pathID;
        found = m_Objects.insert(found, entry);
    }
    found->isDestroyed = 1;
}

void SerializedFile::AddExternalReference(const ExternalReference& reference)
{
    m_Externals.push_back(reference);
}
