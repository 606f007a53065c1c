#include "Tests/Runtime/Serialize/StoredTypeTreeWriter.h"

namespace
{
void WriteString(const std::string& text, std::vector<std::uint8_t>& out)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

void WriteInt32(std::uint32_t value, std::vector<std::uint8_t>& out, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
    {
        const int shift = bigEndian ? (3 - i) * 8 : i * 8;
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void WriteNodeHeader(const TypeTree& node, std::uint32_t childCount, std::vector<std::uint8_t>& out,
                     int fileVersion, bool bigEndian)
{
    WriteString(node.typeName, out);
    WriteString(node.m_Name, out);
    WriteInt32(static_cast<std::uint32_t>(node.byteCount), out, bigEndian);
    if (fileVersion == 2)
        WriteInt32(0xDDDDDDDD, out, bigEndian);
    if (fileVersion != 3)
        WriteInt32(static_cast<std::uint32_t>(node.nodeIndex), out, bigEndian);
    WriteInt32(static_cast<std::uint32_t>(node.isArray), out, bigEndian);
    WriteInt32(static_cast<std::uint32_t>(node.version), out, bigEndian);
    if (fileVersion != 3)
        WriteInt32(node.fieldFlags, out, bigEndian);
    WriteInt32(childCount, out, bigEndian);
}
} // namespace

void WriteStoredTypeTree(const TypeTree& node, std::vector<std::uint8_t>& out, int fileVersion, bool bigEndian)
{
    WriteNodeHeader(node, static_cast<std::uint32_t>(node.children.size()), out, fileVersion, bigEndian);
    for (const TypeTree& child : node.children)
        WriteStoredTypeTree(child, out, fileVersion, bigEndian);
}

std::vector<std::uint8_t> StoredChain(int depth, int fileVersion, bool bigEndian)
{
    std::vector<std::uint8_t> out;
    TypeTree node;
    node.typeName = "Link";
    node.m_Name = "next";
    for (int level = 1; level <= depth; ++level)
        WriteNodeHeader(node, level < depth ? 1 : 0, out, fileVersion, bigEndian);
    return out;
}

std::vector<std::uint8_t> StoredWideNode(int count, int fileVersion, bool bigEndian)
{
    std::vector<std::uint8_t> out;
    TypeTree node;
    node.typeName = "Wide";
    node.m_Name = "Base";
    WriteNodeHeader(node, static_cast<std::uint32_t>(count), out, fileVersion, bigEndian);
    TypeTree leaf;
    leaf.typeName = "UInt8";
    leaf.m_Name = "b";
    leaf.byteCount = 1;
    for (int i = 0; i < count; ++i)
        WriteNodeHeader(leaf, 0, out, fileVersion, bigEndian);
    return out;
}
