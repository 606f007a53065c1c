/*
 * Opens a serialized file through a block store, keeps its tables in memory and builds single
 * objects from it on request. Both initializers make the store and set the header offset, then
 * share one path that parses header and metadata and fills the type, object and external tables.
 * Lookups by path ID go through an index sorted beside the object table, which keeps its own
 * order. Reading an object finds its entry, checks its byte range, creates the object if needed
 * and picks the fast or the converting reader by comparing type trees. A tree cache has to be set
 * before initializing for the stored trees to come from it, and a loading allocator before the
 * reads it should serve.
 */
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
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
// Game objects and components of a file being loaded come from the file's allocator.
bool TakesLoadingAllocator(int classID)
{
    // Game objects are matched by their exact class ID, while components are found by walking up
    // the base classes. A class ID without a record skips the loop and answers false.
    if (classID == GameObject::kClassID)
        return true;
    for (const ClassRecord* record = FindClassRecord(classID); record != nullptr; record = record->base)
    {
        if (record->classID == Component::kClassID)
            return true;
    }
    return false;
}

} // namespace

SerializedFile::SerializedFile() = default;

// Defined here because the header only forward-declares BlockCacher, and the unique_ptr holding
// the store needs the complete type to delete it.
SerializedFile::~SerializedFile() = default;

bool SerializedFile::InitializeRead(const std::string& path, int blockSize, int mostCachedBlocks, bool forReading,
                                    std::uint32_t options, std::unique_ptr<File> opened)
{
    m_Options = options | kSerializedFileAlwaysOption;
    // Refused before a store is made. A file handle passed in is then closed with the parameter
    // that owns it.
    if (!forReading)
    {
        ErrorString("Write serialize not supported");
        return false;
    }
    m_Store = std::make_unique<FileCache>(path, blockSize, mostCachedBlocks, std::move(opened));
    m_HeaderOffset = 0;
    return ReadHeader(path);
}

// The file has to fill the store from the header offset to the end: with a store of 1000 bytes and
// a header at 200, the header must name a file size of 800.
bool SerializedFile::InitializeMemoryRead(const std::string& path, std::uint8_t** blocks, std::int64_t storeSize,
                                          std::int64_t headerOffset, std::uint32_t options)
{
    m_Options = options | kSerializedFileAlwaysOption;
    m_Store = std::make_unique<MemoryBlockCache>(blocks, storeSize);
    m_HeaderOffset = headerOffset;
    return ReadHeader(path);
}

// Needs the store and the header offset to be set. Everything is parsed into locals first, so a
// refusal leaves the version, the tables and the text as they were. Trees parsed before a refusal
// may already be in the tree cache.
bool SerializedFile::ReadHeader(const std::string& path)
{
    SerializedFileHeader header;
    if (ReadSerializedFileHeader(*m_Store, m_HeaderOffset, header) != SerializedFileRefusal::kNone)
        return false;
    SerializedFileMetadata metadata;
    if (ReadSerializedFileMetadata(*m_Store, m_HeaderOffset, header, metadata, m_TypeTrees) !=
        SerializedFileRefusal::kNone)
        return false;

    m_Version = header.version;
    m_MetadataOffset = header.metadataOffset;
    m_FileSize = header.fileSize;
    m_BigEndian = metadata.bigEndian;
    // A type key stored twice keeps the later tree, since each call replaces the tree held under
    // the key.
    for (StoredTypeEntry& type : metadata.types)
        SetStoredTree(type.typeKey, std::move(type.tree));
    TakeObjectTable(std::move(metadata.objects), path);
    m_Externals = std::move(metadata.externals);
    m_UserText = std::move(metadata.userText);
    return true;
}

void SerializedFile::SetStoredTree(std::int32_t typeKey, std::shared_ptr<const TypeTree> tree)
{
    // Creates the record when the key is new. HasTypeTrees and ReadObject take a non-empty map to
    // mean that the file carries trees.
    Type& type = m_Types[typeKey];
    type.storedTree = std::move(tree);
    // The null tests come first because TreesMatch takes references. With either tree absent the
    // match is false, which sends reads to the converting reader.
    type.treesMatch = type.storedTree && type.currentTree && TreesMatch(*type.storedTree, *type.currentTree);
}

bool SerializedFile::TreesMatch(const TypeTree& stored, const TypeTree& current) const
{
    return m_TypeTrees != nullptr ? m_TypeTrees->TreesMatch(stored, current) : TypeTreesMatch(stored, current);
}

// ReadObject calls this the first time it needs the current tree of a type key; the verdict stored
// here then serves later objects of that key without another comparison.
void SerializedFile::SetCurrentTree(Type& type, std::shared_ptr<const TypeTree> tree)
{
    type.currentTree = std::move(tree);
    type.treesMatch = type.storedTree && type.currentTree && TreesMatch(*type.storedTree, *type.currentTree);
}

// Example: path IDs 5, 3, 5, 1 sort to the table positions 3, 1, 0, 2. The second 5 is dropped,
// the kept table is 5, 3, 1, and the index becomes 2, 1, 0.
void SerializedFile::TakeObjectTable(ObjectTable table, const std::string& path)
{
    PathIDOrder order(table.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Writers store their tables in ascending path ID, each once: then the table is kept
    // as it is and its order is the path ID order, with no sorting and no copying.
    const auto outOfOrder = [](const ObjectEntry& a, const ObjectEntry& b) { return a.pathID >= b.pathID; };
    // The test uses >=, so equal neighbours count as out of order too. Finding none proves both
    // that the path IDs ascend and that none repeats.
    if (std::adjacent_find(table.begin(), table.end(), outOfOrder) == table.end())
    {
        m_Objects = std::move(table);
        m_ByPathID = std::move(order);
        return;
    }
    // Stable: of the entries that share a path ID, the first in the table comes first.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return table[a].pathID < table[b].pathID; });
    std::vector<bool> kept(table.size(), true);
    std::size_t repeated = 0;
    // Entries with one path ID are neighbours after the sort, so comparing each with its
    // predecessor drops all but the first of a run, however long it is.
    for (std::size_t i = 1; i < order.size(); ++i)
    {
        if (table[order[i]].pathID == table[order[i - 1]].pathID)
        {
            kept[order[i]] = false;
            ++repeated;
        }
    }
    if (repeated != 0)
        WarningString(FormatString("The object table of '%s' holds a path ID more than once; the first entry of "
                                   "each path ID is read and the later ones are ignored.",
                                   path.c_str()));

    m_Objects.clear();
    m_Objects.reserve(table.size() - repeated);
    // Maps old table positions to positions in the compacted table. Dropped entries keep 0 here,
    // which is not used because the last loop skips them.
    std::vector<std::uint32_t> position(table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        if (!kept[i])
            continue;
        position[i] = static_cast<std::uint32_t>(m_Objects.size());
        m_Objects.push_back(table[i]);
    }
    m_ByPathID.clear();
    m_ByPathID.reserve(m_Objects.size());
    for (std::uint32_t index : order)
    {
        if (kept[index])
            m_ByPathID.push_back(position[index]);
    }
}

SerializedFile::PathIDOrder::const_iterator SerializedFile::LowerBoundPathID(std::int32_t pathID) const
{
    // Writers number a file's objects 1, 2, 3...: where the path IDs run without gaps, the
    // entry sits at the path ID's distance from the first one. The guess stands when it
    // holds the path ID and its predecessor a smaller one, as the search would find.
    if (!m_ByPathID.empty())
    {
        // Widened before subtracting, since the distance between two 32-bit path IDs may not fit
        // in 32 bits. With path IDs 1, 2, 3, 4, looking for 3 gives offset 2 and hits at once;
        // with 1, 2, 5, looking for 5 gives offset 4, past the end, and falls through to the
        // search.
        const std::int64_t offset = std::int64_t(pathID) - m_Objects[m_ByPathID.front()].pathID;
        if (offset >= 0 && offset < static_cast<std::int64_t>(m_ByPathID.size()))
        {
            const auto guess = m_ByPathID.begin() + offset;
            if (m_Objects[*guess].pathID == pathID && (offset == 0 || m_Objects[*(guess - 1)].pathID < pathID))
                return guess;
        }
    }
    // For an absent path ID this yields the place where it would belong, which MarkDestroyed uses
    // to insert.
    return std::lower_bound(m_ByPathID.begin(), m_ByPathID.end(), pathID,
                            [&](std::uint32_t index, std::int32_t wanted) { return m_Objects[index].pathID < wanted; });
}

// The pointer leads into m_Objects, so it holds only until the table changes; MarkDestroyed may
// append to the table and move it. Destroyed entries are returned as well, and callers test the
// flag themselves.
const ObjectEntry* SerializedFile::FindEntry(std::int32_t pathID) const
{
    auto found = LowerBoundPathID(pathID);
    if (found == m_ByPathID.end() || m_Objects[*found].pathID != pathID)
        return nullptr;
    return &m_Objects[*found];
}

bool SerializedFile::ObjectRangeIsInsideFile(const ObjectEntry& entry) const
{
    // The table stores 32-bit values relative to the header. Widening them keeps the sum from
    // overflowing, and an object may end exactly at the file size.
    const std::int64_t start = entry.byteStart;
    const std::int64_t size = entry.byteSize;
    if (start >= 0 && size >= 0 && start + size <= m_FileSize)
        return true;
    // Reported as the cursors report damaged data, against the file's own range.
    BlockCacheReader file;
    file.Init(*m_Store, m_HeaderOffset, m_FileSize);
    // The entry's start is relative to the header while the reader works in store positions, hence
    // the added offset.
    file.CheckRange(m_HeaderOffset + start, size);
    file.End();
    return false;
}

// The tests that can refuse an entry run before an object is created, so a refusal leaves the
// caller's pointer as it was. Size mismatches found after the transfer are only reported, and the
// object is kept.
void SerializedFile::ReadObject(std::int32_t pathID, std::int32_t instanceID, ObjectCreationMode mode,
                                Object*& object)
{
    const ObjectEntry* entry = FindEntry(pathID);
    if (entry == nullptr || entry->isDestroyed != 0 || m_Store == nullptr)
        return;
    // A file with trees that has none for this key gives no way to read the object.
    auto type = m_Types.find(entry->typeKey);
    // Past this test, a file with trees has a valid iterator with a stored tree. In a file without
    // trees the iterator is the end and must not be dereferenced.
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

    // Without stored trees there is nothing to convert from, so the object is read by this
    // program's own layout. An object whose layout depends on the instance skips the comparison,
    // because a tree built from one instance need not fit the next; with trees present it takes
    // the converting reader.
    bool readFast = m_Types.empty();
    if (!readFast && !object->HasInstanceDependentLayout())
    {
        Type& record = type->second;
        // The current tree is looked for in this file's record, then in the shared cache, and only
        // then built from the live object and offered to the cache for other files.
        if (record.currentTree == nullptr)
        {
            std::shared_ptr<const TypeTree> current =
                m_TypeTrees != nullptr ? m_TypeTrees->FindCurrent(object->GetClassID()) : nullptr;
            if (current == nullptr)
            {
                auto built = std::make_shared<TypeTree>();
                BuildTypeTree(*object, *built, kSerializeGameRelease | kBuildingCurrentTypeTree);
                current = built;
                if (m_TypeTrees != nullptr)
                    m_TypeTrees->AddCurrent(object->GetClassID(), current);
            }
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
        // The byte order is part of the reader's type, so the two branches differ only in the
        // class they use.
        if (m_BigEndian)
        {
            FastBinaryReadSwapped reader(options);
            reader.GetCachedReader().Init(*m_Store, byteStart, byteSize, m_HeaderOffset);
            object->VirtualTransfer(reader);
            position = reader.GetCachedReader().End();
        }
        else
        {
            FastBinaryRead reader(options);
            reader.GetCachedReader().Init(*m_Store, byteStart, byteSize, m_HeaderOffset);
            object->VirtualTransfer(reader);
            position = reader.GetCachedReader().End();
        }
        // Matching layouts must use up exactly the stored size. The converting branch reports only
        // reads past the end: stopping at byte 36 of a 40-byte object is an error here and
        // accepted there.
        if (position - byteStart != byteSize)
            ErrorString("position - byteStart != info.byteSize");
    }
    else
    {
        // Fields the file lacks keep their defaults.
        if (mode == ObjectCreationMode::Registered)
            object->Reset();
        // Reached only when the file has trees, so the type iterator and its stored tree were
        // checked above.
        SafeBinaryRead reader;
        reader.Init(*m_Store, *type->second.storedTree, byteStart, byteSize, options, m_HeaderOffset);
        // The set belongs to the type record, so a field is reported once per type key of this
        // file and not once per object.
        reader.SetReportedFields(&type->second.unreadableFieldsReported);
        object->VirtualTransfer(reader);
        const std::int64_t position = reader.GetCachedReader().End();
        if (position - byteStart > byteSize)
            ErrorString("position - byteStart > info.byteSize");
    }

    // Shifting the mask down turns it into a value with every hide flag bit set.
    if (m_Options & kBuiltinResourcesFileOption)
        object->SetHideFlags(Object::kHideFlagsMask >> Object::kHideFlagsShift);
}

bool SerializedFile::IsAvailable(std::int32_t pathID) const
{
    const ObjectEntry* entry = FindEntry(pathID);
    return entry != nullptr && entry->isDestroyed == 0;
}

// Unlike IsAvailable this also answers for destroyed entries. One that MarkDestroyed added itself
// has class ID 0.
int SerializedFile::GetClassID(std::int32_t pathID) const
{
    const ObjectEntry* entry = FindEntry(pathID);
    return entry != nullptr ? entry->classID : -1;
}

// Appends to the vector without clearing it, in table order and not in path ID order.
void SerializedFile::GetAllPathIDs(std::vector<std::int32_t>& pathIDs) const
{
    // A file holds objects of a few classes: each class is looked up in the registry once
    // per call, its answer kept by class ID (1 creatable, 2 not); class IDs beyond the
    // table are looked up every time.
    constexpr int kRememberedClasses = 4096;
    std::vector<std::uint8_t> creatable;
    for (const ObjectEntry& entry : m_Objects)
    {
        if (entry.isDestroyed != 0)
            continue;
        const int classID = entry.classID;
        // Class IDs are signed, so a negative one must be kept from indexing the table.
        const bool remembered = classID >= 0 && classID < kRememberedClasses;
        // Grows only as far as needed: class ID 114 makes the table 115 long, and the new slots
        // hold 0, meaning not looked up yet.
        if (remembered && static_cast<std::size_t>(classID) >= creatable.size())
            creatable.resize(static_cast<std::size_t>(classID) + 1, 0);
        std::uint8_t verdict = remembered ? creatable[static_cast<std::size_t>(classID)] : 0;
        if (verdict == 0)
        {
            const ClassRecord* record = FindClassRecord(classID);
            verdict = record != nullptr && record->factory != nullptr ? 1 : 2;
            if (remembered)
                creatable[static_cast<std::size_t>(classID)] = verdict;
        }
        if (verdict == 1)
            pathIDs.push_back(entry.pathID);
    }
}

// A path ID the file does not hold gets an empty entry, so that it too is recorded as destroyed.
// The flag makes ReadObject, IsAvailable and GetAllPathIDs pass over the entry.
void SerializedFile::MarkDestroyed(std::int32_t pathID)
{
    auto found = LowerBoundPathID(pathID);
    if (found == m_ByPathID.end() || m_Objects[*found].pathID != pathID)
    {
        ObjectEntry entry;
        entry.pathID = pathID;
        m_Objects.push_back(entry);
        // The new entry goes to the end of the table, but its index goes to the sorted place,
        // which keeps the binary search valid. Appending to m_Objects leaves the iterator usable
        // because it points into m_ByPathID.
        found = m_ByPathID.insert(found, static_cast<std::uint32_t>(m_Objects.size() - 1));
    }
    m_Objects[*found].isDestroyed = 1;
}

void SerializedFile::AddExternalReference(const ExternalReference& reference)
{
    m_Externals.push_back(reference);
}
