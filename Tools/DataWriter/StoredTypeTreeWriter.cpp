/*
 * Serializes type tree nodes into a byte vector: two zero-ended strings, then a row of 32-bit
 * words whose number depends on the file version. The recursive writer puts a node before its
 * children and goes depth first, so the child count in each node is what lets a reader rebuild the
 * nesting.
 */
#include "Tools/DataWriter/StoredTypeTreeWriter.h"

void AppendZeroEndedString(const std::string& text, std::vector<std::uint8_t>& out)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

void AppendStoredWord(std::uint32_t value, std::vector<std::uint8_t>& out, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
    {
        // 0x01020304 is appended as 01 02 03 04 in big-endian order and as 04 03 02 01 otherwise.
        const int shift = bigEndian ? (3 - i) * 8 : i * 8;
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void WriteStoredTypeTreeNode(const TypeTree& node, std::uint32_t childCount, std::vector<std::uint8_t>& out,
                             int fileVersion, bool bigEndian)
{
    AppendZeroEndedString(node.typeName, out);
    AppendZeroEndedString(node.m_Name, out);
    // A negative byte count keeps its bit pattern: -1 is stored as 0xFFFFFFFF.
    AppendStoredWord(static_cast<std::uint32_t>(node.byteCount), out, bigEndian);
    if (fileVersion == 2)
        AppendStoredWord(0xDDDDDDDD, out, bigEndian);
    // After the strings, version 2 has seven words, version 3 four and other versions six.
    if (fileVersion != 3)
        AppendStoredWord(static_cast<std::uint32_t>(node.nodeIndex), out, bigEndian);
    AppendStoredWord(static_cast<std::uint32_t>(node.isArray), out, bigEndian);
    AppendStoredWord(static_cast<std::uint32_t>(node.version), out, bigEndian);
    if (fileVersion != 3)
        AppendStoredWord(node.fieldFlags, out, bigEndian);
    AppendStoredWord(childCount, out, bigEndian);
}

void WriteStoredTypeTree(const TypeTree& node, std::vector<std::uint8_t>& out, int fileVersion, bool bigEndian)
{
    WriteStoredTypeTreeNode(node, static_cast<std::uint32_t>(node.children.size()), out, fileVersion, bigEndian);
    for (const TypeTree& child : node.children)
        WriteStoredTypeTree(child, out, fileVersion, bigEndian);
}
