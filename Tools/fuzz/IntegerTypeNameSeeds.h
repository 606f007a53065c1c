#pragma once
// Seeds whose integer fields are stored under another integer type name, at every depth
// (fields, array elements, records inside arrays, arrays inside records), so the fuzzers
// start from data that takes the converting reader's conversions everywhere.

#include "Runtime/Serialize/TransferFunctions/TypeConversions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/DataWriter/StoredValueJson.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace integer_seeds
{
inline const IntegerTypeName* FindIntegerTypeName(std::string_view typeName)
{
    for (const IntegerTypeName& integer : kIntegerTypeNames)
        if (typeName == integer.name)
            return &integer;
    return nullptr;
}

// Gives every integer leaf the new name and width, and sizes the records above them again;
// true when any leaf changed. Array element counts keep their type, and so do the bytes of
// strings and typeless data, which are stored as bytes whatever their element says.
inline bool Retype(TypeTree& node, const IntegerTypeName& integer)
{
    bool changed = false;
    if (node.typeName == "string" || node.typeName == "TypelessData")
        return changed;
    if (node.children.empty())
    {
        const bool isCount = node.parent != nullptr && node.parent->isArray && &node == &node.parent->children.front();
        if (!isCount && FindIntegerTypeName(node.typeName) != nullptr)
        {
            node.typeName = integer.name;
            node.byteCount = integer.width;
            changed = true;
        }
        return changed;
    }
    std::int32_t bytes = node.isArray ? -1 : 0;
    for (TypeTree& child : node.children)
    {
        changed = Retype(child, integer) || changed;
        if (bytes >= 0)
            bytes = child.byteCount >= 0 ? bytes + child.byteCount : -1;
    }
    node.byteCount = bytes;
    return changed;
}
} // namespace integer_seeds

// The object of `tree` and `native` (native byte order) stored again with every integer
// leaf under `integer`'s name and width; values keep their low bytes. False with the
// reason when the bytes do not follow the tree.
inline bool StoreIntegersAs(const IntegerTypeName& integer, TypeTree& tree, std::vector<std::uint8_t>& native,
                            std::string& error)
{
    nlohmann::ordered_json values;
    if (!DecodeStoredValues(tree, native.data(), static_cast<std::int64_t>(native.size()), false, 0, values, error))
        return false;
    integer_seeds::Retype(tree, integer);
    return EncodeStoredValues(tree, values, native, error);
}

// The seed file name part for a type name: "unsigned int" becomes "unsigned-int".
inline std::string IntegerSeedName(const IntegerTypeName& integer)
{
    std::string name = integer.name;
    for (char& c : name)
        if (c == ' ')
            c = '-';
    return name;
}
