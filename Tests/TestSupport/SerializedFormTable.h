#pragma once
// Compares the type tree a class's transfer routine builds with the serialized form that
// class must have, written as an indented text table, and names every node that differs.
//
// The table holds one node per line, two spaces of indent per level, the root first:
//
//     <type> <name> [version=N] [flags=N] [align] [size=N]
//
// Type and name are single words or double-quoted texts ("unsigned int", "near clip
// plane"). A node's flags are the given bits together with its parent's, as the builder
// passes flags down; bits the serializer keeps for itself (the value-type mark and the
// two alignment bits) are left out of the comparison, and `align` stands for the mark
// that rounds the stream up after the field. Leaves of the primitive types get their width
// as expected size unless `size=` says otherwise; array nodes must be arrays of size -1.
//
// Shorthands that keep tables short while still checking the whole tree:
// - a node of a shared value type written without children ("string", "PPtr<...>" (whose
//   "m_FileID" and "m_PathID" carry flag 1 besides the inherited ones),
//   "Vector2f", "Vector3f", "Vector4f", "Quaternionf", "ColorRGBA" (floats; with
//   version=2 the 32-bit form), "Rectf", "BitField", "AABB", "Matrix4x4f") gets that
//   type's standard fields;
// - a container node ("vector", "string", "list", "set", "map") whose only child is
//   named "data" gets the "Array" node with its "size" count around that element.
// Lines that are empty or start with '#' are skipped.

#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

class Object;

// Success when the tree has exactly the table's nodes; otherwise a failure that lists
// each difference as "<path>: <what>", the path made of node names from the root
// ("Base/m_SubMeshes/Array/data/firstByte: type "unsigned int", expected "UInt32"").
// A table that cannot be read fails with its line number.
::testing::AssertionResult TypeTreeMatchesTable(const TypeTree& tree, std::string_view table);

// The same for the tree an object builds with the given transfer options.
::testing::AssertionResult ObjectMatchesTable(Object& object, std::string_view table, std::uint32_t options = 0);

// The same for the tree of a new object of the registered class, which is destroyed again.
::testing::AssertionResult NewObjectMatchesTable(int classID, std::string_view table, std::uint32_t options = 0);
