#pragma once
// Malformed stored trees for the reader's limits, written with the data writer's node
// format.

#include "Tools/DataWriter/StoredTypeTreeWriter.h"

#include <cstdint>
#include <vector>

// A stored chain of `depth` nested nodes, and a root with `count` leaf children.
std::vector<std::uint8_t> StoredChain(int depth, int fileVersion, bool bigEndian);
std::vector<std::uint8_t> StoredWideNode(int count, int fileVersion, bool bigEndian);
