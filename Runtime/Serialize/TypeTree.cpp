/*
 * Keeps a tree of nodes linked correctly under copying and moving, reads it from stored bytes, and
 * compares, searches and measures it. Children point back at their parent, so construction and
 * assignment from another node re-point the direct children afterwards. Reading goes depth first:
 * StoredNodeCursor advances the caller's own cursor through a node's strings and integers, then
 * the children follow in order. SkipStoredNode has to take the same steps as ReadStoredNode, or
 * the two would leave the cursor in different places.
 */
#include "Runtime/Serialize/TypeTree.h"

#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>
#include <utility>

// Copying the list runs this constructor for each child in turn, so the whole subtree is
// duplicated and each level adopts its own children. The copy itself starts without a parent.
TypeTree::TypeTree(const TypeTree& other)
    : children(other.children), parent(nullptr), typeName(other.typeName), m_Name(other.m_Name),
      byteCount(other.byteCount), nodeIndex(other.nodeIndex), isArray(other.isArray), version(other.version),
      fieldFlags(other.fieldFlags), byteOffset(other.byteOffset), fieldAddress(other.fieldAddress)
{
    AdoptChildren();
}

TypeTree::TypeTree(TypeTree&& other) noexcept
    : children(std::move(other.children)), parent(nullptr), typeName(std::move(other.typeName)),
      m_Name(std::move(other.m_Name)), byteCount(other.byteCount), nodeIndex(other.nodeIndex),
      isArray(other.isArray), version(other.version), fieldFlags(other.fieldFlags), byteOffset(other.byteOffset),
      fieldAddress(other.fieldAddress)
{
    AdoptChildren();
}

TypeTree& TypeTree::operator=(const TypeTree& other)
{
    if (this != &other)
    {
        // The full copy exists before the old children are destroyed, so the source may be a
        // descendant of this node, and a failed allocation leaves this node unchanged.
        TypeTree copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TypeTree& TypeTree::operator=(TypeTree&& other) noexcept
{
    if (this != &other)
    {
        // The parent link stays: the node keeps its place in its own tree.
        children = std::move(other.children);
        typeName = std::move(other.typeName);
        m_Name = std::move(other.m_Name);
        byteCount = other.byteCount;
        nodeIndex = other.nodeIndex;
        isArray = other.isArray;
        version = other.version;
        fieldFlags = other.fieldFlags;
        byteOffset = other.byteOffset;
        fieldAddress = other.fieldAddress;
        AdoptChildren();
    }
    return *this;
}

void TypeTree::AdoptChildren()
{
    // List nodes never move, so only the direct children point at the old owner.
    for (TypeTree& child : children)
        child.parent = this;
}

void TypeTree::Clear()
{
    TypeTree* keptParent = parent;
    *this = TypeTree();
    parent = keptParent;
}

TypeTree& TypeTree::AddChild()
{
    // Appending to a std::list moves no sibling, so references returned earlier and the parent
    // links to those nodes stay valid while the tree grows.
    children.emplace_back();
    TypeTree& child = children.back();
    child.parent = this;
    return child;
}

namespace
{
// Reads of stored trees happen under the persistent manager's stream lock, so one
// counter per byte order is enough.
int gTypeTreeReadDepth = 0;
int gTypeTreeReadDepthSwapped = 0;

// A bounded view of the metadata buffer; every read fails instead of running past it.
class StoredNodeCursor
{
public:
    // The cursor is a reference to the caller's pointer, so nested nodes continue where the last
    // read stopped. A read that fails leaves it unmoved, but the reads before it stay consumed.
    StoredNodeCursor(const std::uint8_t*& cursor, const std::uint8_t* end, bool swapped)
        : m_Cursor(cursor), m_End(end), m_Swapped(swapped)
    {
    }

    bool ReadString(std::string& out)
    {
        if (m_Cursor == nullptr || m_Cursor >= m_End)
            return false;
        // The search is bounded by the bytes left, so an unterminated string fails. A lone zero
        // byte is a valid empty string and advances the cursor by 1.
        const void* terminator = std::memchr(m_Cursor, 0, static_cast<std::size_t>(m_End - m_Cursor));
        if (terminator == nullptr)
            return false;
        const std::uint8_t* stop = static_cast<const std::uint8_t*>(terminator);
        out.assign(reinterpret_cast<const char*>(m_Cursor), static_cast<std::size_t>(stop - m_Cursor));
        m_Cursor = stop + 1;
        return true;
    }

    bool SkipString()
    {
        if (m_Cursor == nullptr || m_Cursor >= m_End)
            return false;
        const void* terminator = std::memchr(m_Cursor, 0, static_cast<std::size_t>(m_End - m_Cursor));
        if (terminator == nullptr)
            return false;
        m_Cursor = static_cast<const std::uint8_t*>(terminator) + 1;
        return true;
    }

    template <class T>
    bool ReadInt32(T& out)
    {
        static_assert(sizeof(T) == 4, "stored node integers are 32-bit");
        if (m_Cursor == nullptr || m_End - m_Cursor < 4)
            return false;
        // Strings of any length precede the integers, so the cursor may be unaligned; memcpy reads
        // it without needing alignment.
        std::memcpy(&out, m_Cursor, 4);
        if (m_Swapped)
            SwapEndianBytes(out);
        m_Cursor += 4;
        return true;
    }

    bool Skip(std::ptrdiff_t bytes)
    {
        if (m_Cursor == nullptr || m_End - m_Cursor < bytes)
            return false;
        m_Cursor += bytes;
        return true;
    }

private:
    const std::uint8_t*& m_Cursor;
    const std::uint8_t* m_End;
    bool m_Swapped;
};

// Keeps the depth counter raised while a node and its children are being read, and lowers it on
// each way out, so a failed read does not eat into the depth allowed to the next one.
class DepthGuard
{
public:
    explicit DepthGuard(int& depth) : m_Depth(depth) { ++m_Depth; }
    ~DepthGuard() { --m_Depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& m_Depth;
};

// Fills a node that must already hold its defaults. Version 2 has 4 extra bytes after byteCount;
// version 3 lacks nodeIndex and fieldFlags, which then stay -1 and 0. The integers of one node
// thus take 24 bytes, 28 in version 2 and 16 in version 3. On failure the node keeps whatever was
// read so far.
bool ReadStoredNode(TypeTree& node, const std::uint8_t*& cursor, const std::uint8_t* end, int fileVersion,
                    bool swapped)
{
    StoredNodeCursor in(cursor, end, swapped);
    std::uint32_t childCount = 0;
    if (!in.ReadString(node.typeName) || !in.ReadString(node.m_Name) || !in.ReadInt32(node.byteCount))
        return false;
    if (fileVersion == 2 && !in.Skip(4))
        return false;
    if (fileVersion != 3 && !in.ReadInt32(node.nodeIndex))
        return false;
    if (!in.ReadInt32(node.isArray) || !in.ReadInt32(node.version))
        return false;
    if (fileVersion != 3 && !in.ReadInt32(node.fieldFlags))
        return false;
    if (!in.ReadInt32(childCount))
        return false;

    DepthGuard depth(swapped ? gTypeTreeReadDepthSwapped : gTypeTreeReadDepth);
    const int currentDepth = swapped ? gTypeTreeReadDepthSwapped : gTypeTreeReadDepth;
    // The counter has already been raised, so the root is depth 1, depth 50 passes and 51 fails.
    // The child count is unsigned: a stored -1 reads as 4294967295 and is refused before a child
    // is added.
    if (currentDepth > kMaxStoredTypeTreeDepth || childCount > kMaxStoredTypeTreeChildren)
    {
        ErrorString("Fatal error while reading file. Header is invalid!");
        return false;
    }
    for (std::uint32_t i = 0; i < childCount; ++i)
    {
        TypeTree& child = node.AddChild();
        if (!ReadStoredNode(child, cursor, end, fileVersion, swapped))
            return false;
    }
    return true;
}
// The walk of ReadStoredNode without the node: the same reads and the same limits.
bool SkipStoredNode(const std::uint8_t*& cursor, const std::uint8_t* end, int fileVersion, bool swapped, int depth)
{
    StoredNodeCursor in(cursor, end, swapped);
    // Takes the values that have no bearing on the walk; the child count alone steers it.
    std::int32_t word = 0;
    std::uint32_t childCount = 0;
    if (!in.SkipString() || !in.SkipString() || !in.ReadInt32(word))
        return false;
    if (fileVersion == 2 && !in.Skip(4))
        return false;
    if (fileVersion != 3 && !in.ReadInt32(word))
        return false;
    if (!in.ReadInt32(word) || !in.ReadInt32(word))
        return false;
    if (fileVersion != 3 && !in.ReadInt32(word))
        return false;
    if (!in.ReadInt32(childCount))
        return false;
    // Depth arrives as an argument starting at 1, which equals the counter's value at the root in
    // ReadStoredNode, so both refuse the same trees.
    if (depth > kMaxStoredTypeTreeDepth || childCount > kMaxStoredTypeTreeChildren)
        return false;
    for (std::uint32_t i = 0; i < childCount; ++i)
    {
        if (!SkipStoredNode(cursor, end, fileVersion, swapped, depth + 1))
            return false;
    }
    return true;
}
} // namespace

bool TypeTree::SkipStored(const std::uint8_t*& cursor, const std::uint8_t* end, int fileVersion, bool swapped)
{
    return SkipStoredNode(cursor, end, fileVersion, swapped, 1);
}

bool TypeTree::Read(TypeTree& node, const std::uint8_t*& cursor, const std::uint8_t* end, int fileVersion,
                    bool swapped)
{
    return swapped ? ReadNodeSwapped(node, cursor, end, fileVersion) : ReadNode(node, cursor, end, fileVersion);
}

bool TypeTree::ReadNode(TypeTree& node, const std::uint8_t*& cursor, const std::uint8_t* end, int fileVersion)
{
    // Needed because children are appended to those present and version 3 leaves some fields at
    // their defaults.
    node.Clear();
    return ReadStoredNode(node, cursor, end, fileVersion, false);
}

bool TypeTree::ReadNodeSwapped(TypeTree& node, const std::uint8_t*& cursor, const std::uint8_t* end,
                               int fileVersion)
{
    node.Clear();
    return ReadStoredNode(node, cursor, end, fileVersion, true);
}

// Ignores nodeIndex, isArray, offsets, addresses and the flags other than the alignment mark, so a
// tree read from a file can match one built in memory.
bool TypeTreesMatch(const TypeTree& a, const TypeTree& b)
{
    if (a.byteCount != b.byteCount || a.version != b.version || a.m_Name != b.m_Name || a.typeName != b.typeName)
        return false;
    if ((a.fieldFlags & kAlignBytesFieldFlag) != (b.fieldFlags & kAlignBytesFieldFlag))
        return false;
    // Equal counts are what lets bChild advance below without its own end test.
    if (a.children.size() != b.children.size())
        return false;
    auto bChild = b.children.begin();
    for (const TypeTree& aChild : a.children)
    {
        if (!TypeTreesMatch(aChild, *bChild))
            return false;
        ++bChild;
    }
    return true;
}

// The path starts below the root: "a.b" means the root's child a, then its child b, and the root's
// own name is not part of it. Among siblings of the same name the first is taken.
const TypeTree* FindTypeTreeNode(const TypeTree& root, const char* path)
{
    if (path == nullptr)
        return nullptr;
    const TypeTree* node = &root;
    const char* part = path;
    while (true)
    {
        const char* dot = std::strchr(part, '.');
        const std::size_t length = dot != nullptr ? static_cast<std::size_t>(dot - part) : std::strlen(part);
        // An empty part (a trailing or doubled dot) names no field.
        if (length == 0)
            return nullptr;
        const TypeTree* found = nullptr;
        for (const TypeTree& child : node->children)
        {
            // The part is not terminated at the dot, so lengths are compared as well; "pos" does
            // not match "position".
            if (child.m_Name.size() == length && child.m_Name.compare(0, length, part, length) == 0)
            {
                found = &child;
                break;
            }
        }
        if (found == nullptr)
            return nullptr;
        node = found;
        if (dot == nullptr)
            return node;
        part = dot + 1;
    }
}

TypeTree* FindTypeTreeNode(TypeTree& root, const char* path)
{
    // The cast to const selects the other overload; without it this function would call itself
    // forever. Removing const again is sound because the root came in as non-const.
    return const_cast<TypeTree*>(FindTypeTreeNode(static_cast<const TypeTree&>(root), path));
}

std::int64_t MinimumStoredByteCount(const TypeTree& node)
{
    // Tested before the size, because an array's node holds -1 and its "data" child may occur zero
    // times. A struct of one SInt32 and one array gives 4 + 4 = 8. Alignment padding is not
    // counted.
    if (node.isArray)
        return 4;
    if (node.byteCount >= 0)
        return node.byteCount;
    std::int64_t bytes = 0;
    for (const TypeTree& child : node.children)
        bytes += MinimumStoredByteCount(child);
    return bytes;
}
