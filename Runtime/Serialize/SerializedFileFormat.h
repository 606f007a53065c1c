#pragma once
// The stored form of a serialized file: a 12-byte big-endian header, the objects'
// bytes, and the metadata (type trees, object table, external references, a text) at
// the end of the file in the byte order that its first byte names. These functions
// check and parse it; every count, size and offset is bounded by the store before use.

#include "PlatformDependent/Win/LargeBlockMemory.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BlockCacher;
class TypeTreeCache;

constexpr int kSerializedFileHeaderSize = 12;
// The newest format this program reads; 1 and anything above are refused.
constexpr int kCurrentSerializedFileVersion = 6;
constexpr std::uint32_t kBadMetadataSize = 0xFFFFFFFF;
constexpr int kObjectEntryStoredSize = 20;

// Options word of a file.
enum SerializedFileOptions : std::uint32_t
{
    kSerializedFileAlwaysOption = 0x100,
    // The built-in resources file: all hide flags are set on its objects.
    kBuiltinResourcesFileOption = 0x1000000,
};

// One row of the object table.
struct ObjectEntry
{
    std::int32_t pathID = 0;
    std::int32_t byteStart = 0;
    std::int32_t byteSize = 0;
    std::int32_t typeKey = 0;
    std::int16_t classID = 0;
    // Nonzero: the object is not in the file.
    std::uint16_t isDestroyed = 0;
};

// Another file that persistent pointers of this one refer to; only the path name takes
// part in finding it.
struct ExternalReference
{
    std::string pathName;
    std::int32_t type = 0;
    std::uint32_t guid[4] = {0, 0, 0, 0};
    std::string secondPath;
};

struct SerializedFileHeader
{
    std::int64_t metadataSize = 0;
    std::int64_t fileSize = 0;
    // Relative to the header offset.
    std::int64_t metadataOffset = 0;
    // The header word, compared signed.
    std::int32_t version = 0;
};

struct StoredTypeEntry
{
    std::int32_t typeKey = 0;
    // Shared with other files when a tree cache gave it.
    std::shared_ptr<const TypeTree> tree;
};

// The metadata as stored: types and objects in file order.
// A file's object table: a level or prefab's holds tens of thousands of entries, written
// whole as it is read, so a large one comes with its pages backed.
using ObjectTable = std::vector<ObjectEntry, PrefaultedAllocator<ObjectEntry>>;

struct SerializedFileMetadata
{
    bool bigEndian = false;
    std::vector<StoredTypeEntry> types;
    ObjectTable objects;
    std::vector<ExternalReference> externals;
    std::string userText;
};

// Why a store does not hold a readable serialized file.
enum class SerializedFileRefusal
{
    kNone,
    kStoreTooSmall,
    kHeaderOutsideStore,
    kBadMetadataSize,
    kFileSizeMismatch,
    kBadMetadataOffset,
    kBadVersion,
    kBadByteOrder,
    kBadTypeTree,
    kMetadataTruncated,
};

const char* DescribeRefusal(SerializedFileRefusal refusal);

// Versions 0 and below are read by the rules of version 4.
inline int SerializedFileRulesVersion(int version)
{
    return version <= 0 ? 4 : version;
}

// Reads and checks the header that starts at the header offset of the store.
SerializedFileRefusal ReadSerializedFileHeader(BlockCacher& store, std::int64_t headerOffset,
                                               SerializedFileHeader& header);

// Copies the metadata block out of the store and parses it by the byte order its first
// byte names. With a tree cache, type trees stored as bytes read before are taken from it
// and new ones added to it.
SerializedFileRefusal ReadSerializedFileMetadata(BlockCacher& store, std::int64_t headerOffset,
                                                 const SerializedFileHeader& header,
                                                 SerializedFileMetadata& metadata,
                                                 TypeTreeCache* trees = nullptr);

// The two parsers of a metadata block [begin, end) whose byte-order byte has been read
// already; the cursor starts after it.
SerializedFileRefusal ReadMetadata(const std::uint8_t* cursor, const std::uint8_t* end, int version,
                                   SerializedFileMetadata& metadata, TypeTreeCache* trees = nullptr);
SerializedFileRefusal ReadMetadataSwapped(const std::uint8_t* cursor, const std::uint8_t* end, int version,
                                          SerializedFileMetadata& metadata, TypeTreeCache* trees = nullptr);
