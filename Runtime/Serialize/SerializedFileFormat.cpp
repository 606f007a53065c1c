/*
 * Checks the header of a serialized file and turns its metadata block into tables. The header
 * comes first, because its sizes decide where the metadata block lies; the block is then copied
 * out of the store whole, and its first byte selects one of two instances of the same parser. That
 * parser moves a bounded cursor through types, objects, external references and text in stored
 * order, handing the cursor to the type tree code for each tree. Failures come back as a refusal
 * code, and the output may then be partly filled.
 */
#include "Runtime/Serialize/SerializedFileFormat.h"

#include "PlatformDependent/Win/LargeBlockMemory.h"
#include "Runtime/Serialize/BlockCacher.h"
#include "Runtime/Serialize/CacheWrap.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Serialize/SwapEndianBytes.h"

#include <cstring>
#include <string_view>

namespace
{
// Built from single bytes, so the result does not depend on the byte order of the machine: 00 00
// 01 00 gives 256.
std::uint32_t BigEndianWord(const std::uint8_t* bytes)
{
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
           std::uint32_t(bytes[3]);
}

// Reads numbers and strings from the metadata block; every read fails rather than pass
// the block's end.
template <bool kSwapped>
class MetadataCursor
{
public:
    MetadataCursor(const std::uint8_t* cursor, const std::uint8_t* end) : m_Cursor(cursor), m_End(end) {}

    // A failed read changes neither the value nor the cursor.
    template <class T>
    bool Read(T& value)
    {
        // Compares the bytes left with the size needed, so no pointer past the end is formed.
        if (static_cast<std::size_t>(m_End - m_Cursor) < sizeof(T))
            return false;
        // Strings of any length come before some numbers, so a number may lie at an unaligned
        // address; memcpy reads it from there.
        std::memcpy(&value, m_Cursor, sizeof(T));
        if constexpr (kSwapped)
            SwapEndianBytes(value);
        m_Cursor += sizeof(T);
        return true;
    }

    // Strings end with a zero byte, which is consumed but not returned: the bytes of "ab" and its
    // terminator move the cursor by 3. An empty string still takes one byte, and a string without
    // a terminator before the end of the block fails.
    bool ReadString(std::string& out)
    {
        const void* terminator = std::memchr(m_Cursor, 0, static_cast<std::size_t>(m_End - m_Cursor));
        if (terminator == nullptr)
            return false;
        const std::uint8_t* stop = static_cast<const std::uint8_t*>(terminator);
        out.assign(reinterpret_cast<const char*>(m_Cursor), static_cast<std::size_t>(stop - m_Cursor));
        m_Cursor = stop + 1;
        return true;
    }

    std::int64_t Remaining() const { return m_End - m_Cursor; }
    // Given out by reference so that ReadStoredTree can move this cursor past the tree it
    // consumes.
    const std::uint8_t*& Position() { return m_Cursor; }
    const std::uint8_t* End() const { return m_End; }

private:
    const std::uint8_t* m_Cursor;
    const std::uint8_t* m_End;
};

// One stored type tree at the cursor: from the cache when it holds a tree of the same
// bytes, else parsed (and added to the cache). Null when the tree is malformed.
std::shared_ptr<const TypeTree> ReadStoredTree(const std::uint8_t*& cursor, const std::uint8_t* end, int rules,
                                               bool swapped, TypeTreeCache* trees)
{
    // Kept because the cursor moves during parsing, while the cache is asked about the bytes from
    // the tree's beginning.
    const std::uint8_t* start = cursor;
    if (trees != nullptr)
    {
        // A tree read before is found by its bytes in place, without walking it.
        std::size_t length = 0;
        if (std::shared_ptr<const TypeTree> shared = trees->FindStoredAt(start, end, rules, swapped, length))
        {
            // The cursor must pass the tree even though nothing was parsed, or the next type key
            // would be read from inside it.
            cursor = start + length;
            return shared;
        }
    }
    const std::uint8_t* past = start;
    // A tree the walk refuses is parsed anyway, so that the parser reports it as it would.
    const bool measured = trees != nullptr && TypeTree::SkipStored(past, end, rules, swapped);
    const std::string_view bytes(reinterpret_cast<const char*>(start), static_cast<std::size_t>(past - start));
    if (measured)
    {
        // Second chance once the walk has measured the tree, now looking it up by its exact span
        // of bytes.
        if (std::shared_ptr<const TypeTree> shared = trees->FindStored(bytes, rules, swapped))
        {
            cursor = past;
            return shared;
        }
    }
    auto tree = std::make_shared<TypeTree>();
    if (!TypeTree::Read(*tree, cursor, end, rules, swapped))
        return nullptr;
    // Added only when the parser stopped where the walk did, so the bytes used as the key are
    // exactly those the tree came from.
    if (measured && cursor == past)
        trees->AddStored(bytes, rules, swapped, tree);
    return tree;
}

// The sections carry no offsets of their own, so each must be read in full to find the next. A
// refusal partway leaves the sections read so far in the metadata, and the caller has to discard
// them.
template <bool kSwapped>
SerializedFileRefusal ParseMetadata(const std::uint8_t* begin, const std::uint8_t* end, int version,
                                    SerializedFileMetadata& metadata, TypeTreeCache* trees)
{
    // Versions of 0 and below follow the rules of 4, so they have no GUID, type, second path or
    // user text.
    const int rules = SerializedFileRulesVersion(version);
    MetadataCursor<kSwapped> in(begin, end);
    metadata.bigEndian = kSwapped;

    std::uint32_t typeCount = 0;
    if (!in.Read(typeCount))
        return SerializedFileRefusal::kMetadataTruncated;
    // Each type takes bytes of the block, so the loop ends with the block at the latest.
    for (std::uint32_t i = 0; i < typeCount; ++i)
    {
        StoredTypeEntry entry;
        if (!in.Read(entry.typeKey))
            return SerializedFileRefusal::kMetadataTruncated;
        entry.tree = ReadStoredTree(in.Position(), in.End(), rules, kSwapped, trees);
        if (entry.tree == nullptr)
            return SerializedFileRefusal::kBadTypeTree;
        metadata.types.push_back(std::move(entry));
    }

    std::uint32_t objectCount = 0;
    if (!in.Read(objectCount))
        return SerializedFileRefusal::kMetadataTruncated;
    // A row is five fields of 4, 4, 4, 4 and 2 bytes plus a 2-byte flag, 20 in all, so 3 objects
    // need 60 bytes left. Testing before the resize keeps a damaged count from allocating a huge
    // table, and the 64-bit product cannot overflow.
    if (static_cast<std::int64_t>(objectCount) * kObjectEntryStoredSize > in.Remaining())
        return SerializedFileRefusal::kMetadataTruncated;
    metadata.objects.resize(objectCount);
    for (ObjectEntry& object : metadata.objects)
    {
        // The results need no test, as the check above covers all rows. The order of the reads is
        // the stored order and differs from no field widths: the first four are 32 bits, the last
        // two 16.
        in.Read(object.pathID);
        in.Read(object.byteStart);
        in.Read(object.byteSize);
        in.Read(object.typeKey);
        in.Read(object.classID);
        in.Read(object.isDestroyed);
    }

    std::uint32_t externalCount = 0;
    if (!in.Read(externalCount))
        return SerializedFileRefusal::kMetadataTruncated;
    // The count needs no check in advance, because each reference takes at least the terminator of
    // its path name and the loop runs out of bytes. The least size is 1 byte by the rules of
    // version 4, 21 by those of 5 and 22 by those of 6.
    for (std::uint32_t i = 0; i < externalCount; ++i)
    {
        ExternalReference reference;
        // The second path is stored ahead of the GUID and type, and the path name comes last, so
        // these reads cannot be reordered.
        if (rules >= 6 && !in.ReadString(reference.secondPath))
            return SerializedFileRefusal::kMetadataTruncated;
        if (rules >= 5)
        {
            for (std::uint32_t& word : reference.guid)
            {
                if (!in.Read(word))
                    return SerializedFileRefusal::kMetadataTruncated;
            }
            if (!in.Read(reference.type))
                return SerializedFileRefusal::kMetadataTruncated;
        }
        if (!in.ReadString(reference.pathName))
            return SerializedFileRefusal::kMetadataTruncated;
        metadata.externals.push_back(std::move(reference));
    }

    if (rules >= 5 && !in.ReadString(metadata.userText))
        return SerializedFileRefusal::kMetadataTruncated;
    return SerializedFileRefusal::kNone;
}
} // namespace

// Returns string literals, which the caller must not free.
const char* DescribeRefusal(SerializedFileRefusal refusal)
{
    switch (refusal)
    {
    case SerializedFileRefusal::kNone:
        return "readable";
    case SerializedFileRefusal::kStoreTooSmall:
        return "the store is shorter than a header";
    case SerializedFileRefusal::kHeaderOutsideStore:
        return "the header lies outside the store";
    case SerializedFileRefusal::kBadMetadataSize:
        return "the metadata size is invalid";
    case SerializedFileRefusal::kFileSizeMismatch:
        return "the file size does not match the store";
    case SerializedFileRefusal::kBadMetadataOffset:
        return "the metadata lies outside the file";
    case SerializedFileRefusal::kBadVersion:
        return "the format version is not supported";
    case SerializedFileRefusal::kBadByteOrder:
        return "the byte-order mark is invalid";
    case SerializedFileRefusal::kBadTypeTree:
        return "a type tree is invalid";
    case SerializedFileRefusal::kMetadataTruncated:
        return "the metadata runs past its end";
    }
    // Reached only by a value outside the enumeration. With no default case above, a compiler can
    // warn when a new refusal lacks its text.
    return "unknown";
}

SerializedFileRefusal ReadSerializedFileHeader(BlockCacher& store, std::int64_t headerOffset,
                                               SerializedFileHeader& header)
{
    const std::int64_t storeSize = store.GetSize();
    // Has to come first: it keeps the subtraction in the next test from going below zero.
    if (storeSize < kSerializedFileHeaderSize)
        return SerializedFileRefusal::kStoreTooSmall;
    // Written as a subtraction so that a huge offset cannot overflow a sum. In a store of 100
    // bytes the last offset accepted is 88.
    if (headerOffset < 0 || headerOffset > storeSize - kSerializedFileHeaderSize)
        return SerializedFileRefusal::kHeaderOutsideStore;
    std::uint8_t bytes[kSerializedFileHeaderSize];
    if (!ReadFromCacher(store, bytes, headerOffset, kSerializedFileHeaderSize))
        return SerializedFileRefusal::kHeaderOutsideStore;

    // The three words are metadata size, file size and version. They are stored in the output
    // before the checks, so a refused header still shows what was read.
    const std::uint32_t metadataSize = BigEndianWord(bytes);
    header.metadataSize = metadataSize;
    header.fileSize = BigEndianWord(bytes + 4);
    header.version = static_cast<std::int32_t>(BigEndianWord(bytes + 8));
    // The metadata ends the file: a file size of 1000 and a metadata size of 200 put it at 800.
    header.metadataOffset = header.fileSize - header.metadataSize;

    if (metadataSize == kBadMetadataSize)
        return SerializedFileRefusal::kBadMetadataSize;
    // The file must end exactly where the store ends, so bytes after it are refused just as
    // missing ones are.
    if (headerOffset + header.fileSize != storeSize)
        return SerializedFileRefusal::kFileSizeMismatch;
    // Metadata larger than the file makes the offset negative, as 100 - 200 = -100. A metadata
    // size of 0 passes here and is refused when the metadata is read.
    if (header.metadataOffset < 0 || header.metadataOffset > header.fileSize)
        return SerializedFileRefusal::kBadMetadataOffset;
    // The comparison is signed, so a version word with its top bit set counts as negative and is
    // accepted along with 0 and 2 to 6.
    if (header.version == 1 || header.version > kCurrentSerializedFileVersion)
        return SerializedFileRefusal::kBadVersion;
    return SerializedFileRefusal::kNone;
}

SerializedFileRefusal ReadSerializedFileMetadata(BlockCacher& store, std::int64_t headerOffset,
                                                 const SerializedFileHeader& header,
                                                 SerializedFileMetadata& metadata, TypeTreeCache* trees)
{
    // The header checks put [metadata offset, file size) inside the store.
    // A file of many objects has a large table, written whole at once.
    std::vector<std::uint8_t, PrefaultedAllocator<std::uint8_t>> block(static_cast<std::size_t>(header.metadataSize));
    if (!block.empty() &&
        !ReadFromCacher(store, block.data(), headerOffset + header.metadataOffset, header.metadataSize))
        return SerializedFileRefusal::kMetadataTruncated;
    // Without this, an empty block would have no first byte for the switch below to read.
    if (block.empty())
        return SerializedFileRefusal::kMetadataTruncated;

    const std::uint8_t* begin = block.data();
    const std::uint8_t* end = begin + block.size();
    // This single byte is read before the byte order is known; the parsers start right after it.
    switch (begin[0])
    {
    case 0:
        return ReadMetadata(begin + 1, end, header.version, metadata, trees);
    case 1:
        return ReadMetadataSwapped(begin + 1, end, header.version, metadata, trees);
    default:
        return SerializedFileRefusal::kBadByteOrder;
    }
}

SerializedFileRefusal ReadMetadata(const std::uint8_t* cursor, const std::uint8_t* end, int version,
                                   SerializedFileMetadata& metadata, TypeTreeCache* trees)
{
    return ParseMetadata<false>(cursor, end, version, metadata, trees);
}

// Swaps the numbers as they are read, while strings are plain bytes and stay as stored. It also
// marks the metadata as big-endian, which later makes ReadObject swap the objects' fields.
SerializedFileRefusal ReadMetadataSwapped(const std::uint8_t* cursor, const std::uint8_t* end, int version,
                                          SerializedFileMetadata& metadata, TypeTreeCache* trees)
{
    return ParseMetadata<true>(cursor, end, version, metadata, trees);
}
