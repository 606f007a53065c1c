#pragma once
// The stored node format of type trees, written: the inverse of TypeTree::Read. The
// engine itself never writes stored trees; tests and the data writer do.

#include "Runtime/Serialize/TypeTree.h"

#include <cstdint>
#include <string>
#include <vector>

// Appends the node and its subtree in the node format of the file version (2: reserved
// bytes after the byte count; 3: no node index and no field flags).
void WriteStoredTypeTree(const TypeTree& node, std::vector<std::uint8_t>& out, int fileVersion, bool bigEndian);

// Appends one node's own items with the child count given; its children follow by
// the caller's hand, so malformed trees can be made too.
void WriteStoredTypeTreeNode(const TypeTree& node, std::uint32_t childCount, std::vector<std::uint8_t>& out,
                             int fileVersion, bool bigEndian);

// Appends the text's bytes and a zero byte.
void AppendZeroEndedString(const std::string& text, std::vector<std::uint8_t>& out);

// Appends a 32-bit number in the byte order given.
void AppendStoredWord(std::uint32_t value, std::vector<std::uint8_t>& out, bool bigEndian);
