#pragma once
// Test-side writer of the stored node format, the inverse of TypeTree::Read; the
// engine itself never writes stored trees.

#include "Runtime/Serialize/TypeTree.h"

#include <cstdint>
#include <vector>

void WriteStoredTypeTree(const TypeTree& node, std::vector<std::uint8_t>& out, int fileVersion, bool bigEndian);

// A stored chain of `depth` nested nodes, and a root with `count` leaf children.
std::vector<std::uint8_t> StoredChain(int depth, int fileVersion, bool bigEndian);
std::vector<std::uint8_t> StoredWideNode(int count, int fileVersion, bool bigEndian);
