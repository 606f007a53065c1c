/*
 * Turns the Begin and End calls of a transfer routine into a tree of nodes. m_Current is the open
 * node: BeginField hangs a new node under it and descends, and EndField adds the node's size to
 * its parent and climbs back, so the calls must pair up. m_Position separately counts the bytes of
 * basic values and array counts passed so far, and Align rounds it up.
 */
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"

TypeTreeBuilder::TypeTreeBuilder(TypeTree& root, std::uint32_t options, const void* objectAddress,
                                 std::int64_t objectSize)
    : TransferBase(options), m_Root(root), m_ObjectAddress(static_cast<const char*>(objectAddress)),
      m_ObjectSize(objectSize)
{
}

void TypeTreeBuilder::BeginField(const char* name, const char* typeName, void* fieldAddress,
                                 std::uint32_t fieldFlags)
{
    TypeTree* node;
    // With no node open the field is the root itself. Its old children are not dropped here, so
    // the tree has to be cleared before the build.
    if (m_Current == nullptr)
    {
        node = &m_Root;
        node->parent = nullptr;
        node->fieldFlags = fieldFlags;
    }
    else
    {
        node = &m_Current->AddChild();
        // Flags flow down to the fields of a field; the alignment summary is per node.
        node->fieldFlags = (fieldFlags | m_Current->fieldFlags) & ~static_cast<std::uint32_t>(kAnyChildUsesAlignBytesFieldFlag);
    }
    node->m_Name = name;
    node->typeName = typeName;
    // A new node defaults to -1, meaning variable size; 0 lets EndField sum the children, so two
    // SInt32 fields give 8.
    node->byteCount = 0;
    node->nodeIndex = m_NodeCounter++;
    m_Current = node;

    if (m_ObjectAddress != nullptr && fieldAddress != nullptr)
    {
        const std::intptr_t offset =
            reinterpret_cast<std::intptr_t>(fieldAddress) - reinterpret_cast<std::intptr_t>(m_ObjectAddress);
        // In a 16-byte object offset 12 is recorded and 16 is not. Temporaries such as an array's
        // count lie outside and keep -1.
        if (offset >= 0 && offset < m_ObjectSize)
            node->byteOffset = static_cast<std::int32_t>(offset);
    }
    node->fieldAddress = fieldAddress;
}

void TypeTreeBuilder::EndField()
{
    TypeTree* closed = m_Current;
    TypeTree* parent = closed->parent;
    if (parent != nullptr)
    {
        // Variable size is contagious: children of 4 and -1 make the parent -1, not 3.
        if (closed->byteCount == -1 || parent->byteCount == -1)
            parent->byteCount = -1;
        else
            parent->byteCount += closed->byteCount;
        if (closed->fieldFlags & kAnyChildUsesAlignBytesFieldFlag)
            parent->fieldFlags |= kAnyChildUsesAlignBytesFieldFlag;
    }
    m_Current = parent;
}

void TypeTreeBuilder::BeginArray(const char* name, const char* typeName, void* countAddress,
                                 std::uint32_t fieldFlags)
{
    BeginField(name, typeName, nullptr, fieldFlags);
    m_Current->isArray = 1;
    BeginField("size", "SInt32", countAddress, 0);
    m_Current->byteCount = 4;
    m_Position += 4;
    EndField();
}

void TypeTreeBuilder::EndArray()
{
    // Replaces the sum of count and one element, since the real length varies; EndField then
    // spreads the -1 upwards.
    m_Current->byteCount = -1;
    EndField();
}

bool TypeTreeBuilder::TransferPPtr(std::int32_t&)
{
    std::int32_t fileID = 0;
    std::int32_t pathID = 0;
    TransferWithTypeString(fileID, "m_FileID", "SInt32", kHideInEditorFieldFlag);
    TransferWithTypeString(pathID, "m_PathID", "SInt32", kHideInEditorFieldFlag);
    return false;
}

void TypeTreeBuilder::TransferTypelessData(const char* name, std::int32_t& byteCount, std::int64_t& position,
                                           std::uint32_t fieldFlags)
{
    BeginField(name, "TypelessData", nullptr, fieldFlags);
    m_Current->isArray = 1;
    BeginField("size", "SInt32", &byteCount, 0);
    m_Current->byteCount = 4;
    m_Position += 4;
    EndField();
    position = m_Position;
    BeginField("data", "UInt8", nullptr, 0);
    m_Current->byteCount = 1;
    EndField();
    m_Current->byteCount = -1;
    EndField();
    // Comes after EndField, so the mark lands on the typeless field as its parent's last child.
    Align();
}

void TypeTreeBuilder::Align()
{
    // Position 5 becomes 8, while 8 stays 8.
    m_Position = (m_Position + 3) & ~static_cast<std::int64_t>(3);
    if (m_Current != nullptr && !m_Current->children.empty())
    {
        m_Current->children.back().fieldFlags |= kAlignBytesFieldFlag;
        m_Current->fieldFlags |= kAnyChildUsesAlignBytesFieldFlag;
    }
}

void TypeTreeBuilder::SetClassVersion(int version)
{
    if (m_Current != nullptr)
        m_Current->version = version;
}
