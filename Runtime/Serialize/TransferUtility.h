#pragma once
// Running one object through a back-end: copying through a byte buffer, remapping its
// pointers, collecting what it references, building its type tree.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class Object;
class TypeTree;

// Empties the buffer and writes the object into it in native byte order.
void WriteObjectToBuffer(Object& object, std::vector<std::uint8_t>& buffer, std::uint32_t options = 0);
// Reads the object from the whole buffer with the fast reader.
void ReadObjectFromBuffer(Object& object, std::vector<std::uint8_t>& buffer, std::uint32_t options = 0);
// Gives the destination the source's serialized fields, then treats it as a new copy:
// hide flags cleared, awoken as instantiated, marked dirty.
void CopySerializedData(Object& source, Object& destination);

// Gives each pointer of the object its new instance ID (cloning passes options 6).
void RemapObjectPPtrs(Object& object, const std::map<std::int32_t, std::int32_t>& remap, std::uint32_t options);
// Adds the object and everything it reaches through strong pointers (field flag 0x40).
void CollectPPtrReferencesRecursive(Object& object, std::set<Object*>& collected);

// The object's tree under its root "Base" of the class name.
void BuildTypeTree(Object& object, TypeTree& tree, std::uint32_t options);
