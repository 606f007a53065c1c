/*
 * Turns a serialized file into one JSON object. DumpSerializedFile checks that the path is a
 * regular file, then reads header and metadata through one block cache and stops at the first
 * refusal. Types come first, because they fill a map from type key to tree that the object loop
 * searches when values are wanted. DecodeObject then fetches an object's bytes through the same
 * cache and decodes them with that tree. Text from the file goes through BytesToValidUtf8 before
 * it enters the JSON.
 */
#include "Tools/SerializedDump/SerializedDump.h"

#include "Runtime/Serialize/CacheWrap.h"
#include "Runtime/Serialize/FileCache.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Tools/DataWriter/StoredValueJson.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <vector>

namespace
{
typedef nlohmann::ordered_json Json;

// The reader's own block size and cache, so the tool reads files as the player does.
constexpr int kBlockSize = 16384;
constexpr int kCachedBlocks = 2;

// Converts a tree depth first: the children are built before their parent is filled in, and a leaf
// gets an empty array rather than a missing key. The recursion goes as deep as the tree does.
Json NodeToJson(const TypeTree& node)
{
    Json children = Json::array();
    for (const TypeTree& child : node.children)
        children.push_back(NodeToJson(child));
    Json out = Json::object();
    out["type"] = BytesToValidUtf8(node.typeName);
    out["name"] = BytesToValidUtf8(node.m_Name);
    out["byteCount"] = node.byteCount;
    out["index"] = node.nodeIndex;
    out["isArray"] = node.isArray;
    out["version"] = node.version;
    out["flags"] = node.fieldFlags;
    out["children"] = std::move(children);
    return out;
}

Json ExternalToJson(const ExternalReference& reference)
{
    Json out = Json::object();
    out["pathName"] = BytesToValidUtf8(reference.pathName);
    out["type"] = reference.type;
    out["guid"] = Json::array({reference.guid[0], reference.guid[1], reference.guid[2], reference.guid[3]});
    out["secondPath"] = BytesToValidUtf8(reference.secondPath);
    return out;
}

// Loads one object's bytes whole and hands them to the decoder with their position in the file.
// Returns false with a reason that names no object; the caller puts the path ID in front.
bool DecodeObject(BlockCacher& store, const SerializedFileHeader& header, const ObjectEntry& entry,
                  const TypeTree& tree, bool bigEndian, Json& values, std::string& error)
{
    const std::int64_t start = entry.byteStart;
    const std::int64_t size = entry.byteSize;
    // Checked before the buffer is allocated, so a bad size does not decide how much memory is
    // taken. In a file of 1000 bytes, start 900 with size 100 passes, since it ends exactly at
    // 1000, while size 101 is refused.
    if (start < 0 || size < 0 || start + size > header.fileSize)
    {
        error = "its bytes lie outside the file";
        return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // An empty object skips the read and still goes to the decoder, which decides whether its tree
    // allows no bytes.
    if (size > 0 && !ReadFromCacher(store, bytes.data(), start, size))
    {
        error = "its bytes cannot be read";
        return false;
    }
    return DecodeStoredValues(tree, bytes.data(), size, bigEndian, start, values, error);
}
} // namespace

bool DumpSerializedFile(const std::string& path, bool withValues, Json& dump, std::string& error)
{
    // The reader sees a file it cannot open as an empty one; say what is really there.
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
    {
        error = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode))
    {
        error = "is a folder, not a serialized file";
        return false;
    }
    if (!S_ISREG(info.st_mode))
    {
        error = "is not a regular file";
        return false;
    }

    FileCache store(path, kBlockSize, kCachedBlocks);
    SerializedFileHeader header;
    SerializedFileMetadata metadata;
    SerializedFileRefusal refusal = ReadSerializedFileHeader(store, 0, header);
    // The metadata is located with the header's fields, so it is read only once the header has
    // been accepted.
    if (refusal == SerializedFileRefusal::kNone)
        refusal = ReadSerializedFileMetadata(store, 0, header, metadata);
    if (refusal != SerializedFileRefusal::kNone)
    {
        error = "refused: " + std::string(DescribeRefusal(refusal));
        return false;
    }

    // Objects take the tree entered last under their key, as the reader's map does.
    std::map<std::int32_t, const TypeTree*> treeOfKey;
    Json types = Json::array();
    for (const StoredTypeEntry& type : metadata.types)
    {
        // The map borrows the trees; metadata owns them and must stay alive and unchanged until
        // the object loop is done.
        treeOfKey[type.typeKey] = type.tree.get();
        Json entry = Json::object();
        entry["key"] = type.typeKey;
        entry["tree"] = NodeToJson(*type.tree);
        types.push_back(std::move(entry));
    }

    Json objects = Json::array();
    for (const ObjectEntry& entry : metadata.objects)
    {
        Json object = Json::object();
        object["pathID"] = entry.pathID;
        object["byteStart"] = entry.byteStart;
        object["byteSize"] = entry.byteSize;
        object["typeKey"] = entry.typeKey;
        object["classID"] = entry.classID;
        object["destroyed"] = entry.isDestroyed;
        if (withValues)
        {
            auto tree = treeOfKey.find(entry.typeKey);
            // Stays null in the output when no tree is stored under the object's key, which is not
            // an error.
            Json values = nullptr;
            if (tree != treeOfKey.end() &&
                !DecodeObject(store, header, entry, *tree->second, metadata.bigEndian, values, error))
            {
                // DecodeObject has just put its bare reason into error, so the old text is wrapped
                // here instead of being replaced.
                error = "object " + std::to_string(entry.pathID) + " cannot be decoded: " + error;
                return false;
            }
            object["values"] = std::move(values);
        }
        objects.push_back(std::move(object));
    }

    Json externals = Json::array();
    for (const ExternalReference& reference : metadata.externals)
        externals.push_back(ExternalToJson(reference));

    // The caller's dump is assigned only after every object has succeeded; a failed call leaves it
    // as it was.
    dump = Json::object();
    dump["version"] = header.version;
    dump["bigEndian"] = metadata.bigEndian;
    dump["types"] = std::move(types);
    dump["objects"] = std::move(objects);
    dump["externals"] = std::move(externals);
    dump["userText"] = BytesToValidUtf8(metadata.userText);
    return true;
}
