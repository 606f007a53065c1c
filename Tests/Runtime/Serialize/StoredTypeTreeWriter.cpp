/*
 * Builds byte streams of stored type tree nodes in two extreme shapes, deep and wide, writing each
 * parent before its children.
 */
#include "Tests/Runtime/Serialize/StoredTypeTreeWriter.h"

// Each node but the last announces one child: depth 3 writes child counts 1, 1, 0. A depth of 0
// gives no bytes.
std::vector<std::uint8_t> StoredChain(int depth, int fileVersion, bool bigEndian)
{
    std::vector<std::uint8_t> out;
    TypeTree node;
    node.typeName = "Link";
    node.m_Name = "next";
    for (int level = 1; level <= depth; ++level)
        WriteStoredTypeTreeNode(node, level < depth ? 1 : 0, out, fileVersion, bigEndian);
    return out;
}

std::vector<std::uint8_t> StoredWideNode(int count, int fileVersion, bool bigEndian)
{
    std::vector<std::uint8_t> out;
    TypeTree node;
    node.typeName = "Wide";
    node.m_Name = "Base";
    // The announced child count must equal the number of leaves written below.
    WriteStoredTypeTreeNode(node, static_cast<std::uint32_t>(count), out, fileVersion, bigEndian);
    TypeTree leaf;
    leaf.typeName = "UInt8";
    leaf.m_Name = "b";
    leaf.byteCount = 1;
    for (int i = 0; i < count; ++i)
        WriteStoredTypeTreeNode(leaf, 0, out, fileVersion, bigEndian);
    return out;
}
