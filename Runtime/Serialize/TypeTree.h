#pragma once
// The self-description of one serialized class: one node per serialized field, built
// from a class's transfer routine or read from a serialized file's metadata.

#include <cstdint>
#include <list>
#include <string>

// Field flags that the serialization core sets or reads; other bits belong to the
// classes' own routines and are carried along unchanged.
enum TransferFieldFlags : std::uint32_t
{
    kNoFieldFlags = 0,
    // Persistent pointers hold a hidden file reference pair ("m_FileID", "m_PathID").
    kHideInEditorFieldFlag = 0x1,
    // A pointer that object cloning keeps pointing at the original object.
    kKeepReferenceFieldFlag = 0x2,
    // A pointer that object cloning clears when its options ask for it.
    kClearOnCloneFieldFlag = 0x4,
    // A pointer that is followed when the references of an object are collected.
    kStrongPPtrFieldFlag = 0x40,
    // A pointer that object cloning clears when it points outside the copied set.
    kClearWhenNotRemappedFieldFlag = 0x80,
    // Set by the vector, quaternion and colour value types; carried only.
    kValueTypeFieldFlag = 0x2000,
    // After this field the stream position is rounded up to a multiple of 4.
    kAlignBytesFieldFlag = 0x4000,
    // Some descendant carries kAlignBytesFieldFlag, so sizes cannot be summed.
    kAnyChildUsesAlignBytesFieldFlag = 0x8000,
};

class TypeTree
{
public:
    typedef std::list<TypeTree> TypeTreeList;

    TypeTree() = default;
    TypeTree(const TypeTree& other);
    TypeTree(TypeTree&& other) noexcept;
    TypeTree& operator=(const TypeTree& other);
    TypeTree& operator=(TypeTree&& other) noexcept;
    ~TypeTree() = default;

    // Resets the node to a default node without children.
    void Clear();
    // Appends a default child whose parent is this node.
    TypeTree& AddChild();

    bool IsFixedSize() const { return byteCount != -1; }
    bool UsesAlignment() const { return (fieldFlags & (kAlignBytesFieldFlag | kAnyChildUsesAlignBytesFieldFlag)) != 0; }

    // Reads one stored node and its subtree from [cursor, end) of a metadata buffer
    // and advances the cursor. False (with the header report for a tree that is too
    // deep or too wide) when the stored tree is malformed or runs past the end.
    static bool Read(TypeTree& node, const std::uint8_t*& cursor, const std::uint8_t* end, int fileVersion,
                     bool swapped);
    static bool ReadNode(TypeTree& node, const std::uint8_t*& cursor, const std::uint8_t* end, int fileVersion);
    static bool ReadNodeSwapped(TypeTree& node, const std::uint8_t*& cursor, const std::uint8_t* end,
                                int fileVersion);
    // Walks over one stored node and its subtree as Read would, building nothing and
    // reporting nothing: true, with the cursor past the tree, exactly when Read succeeds.
    static bool SkipStored(const std::uint8_t*& cursor, const std::uint8_t* end, int fileVersion, bool swapped);

    TypeTreeList children;
    TypeTree* parent = nullptr;
    std::string typeName;
    std::string m_Name;
    std::int32_t byteCount = -1;
    std::int32_t nodeIndex = -1;
    std::int32_t isArray = 0;
    std::int32_t version = 1;
    std::uint32_t fieldFlags = 0;
    // Only in trees built in memory: where the field lives in the object the tree was
    // built from (-1 and null when it lies outside the object).
    std::int32_t byteOffset = -1;
    void* fieldAddress = nullptr;

private:
    void AdoptChildren();
};

// The deepest stored tree and the widest stored node that a file may hold.
constexpr int kMaxStoredTypeTreeDepth = 50;
constexpr std::uint32_t kMaxStoredTypeTreeChildren = 5000;

// Same layout: equal sizes, names, type names, versions and alignment marks, and
// pairwise matching children.
bool TypeTreesMatch(const TypeTree& a, const TypeTree& b);

// The fewest bytes that a value of the node's layout can occupy in a stream: a fixed
// size as it is, 4 for an array's count, the sum of the children otherwise.
std::int64_t MinimumStoredByteCount(const TypeTree& node);

// The node reached from the root by a dot-separated path of field names, or null.
const TypeTree* FindTypeTreeNode(const TypeTree& root, const char* path);
TypeTree* FindTypeTreeNode(TypeTree& root, const char* path);
