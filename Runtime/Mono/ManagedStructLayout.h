#pragma once
// Structs that cross the script boundary as plain memory. A struct of plain values has the
// same layout on both sides; a struct that holds an object reference does not (the engine
// keeps an object, the script a 64-bit reference), so it crosses through a mirror struct of
// the managed layout, whose offsets are checked against the managed struct by field name.

#include "Runtime/Mono/MonoTypes.h"

#include <cstddef>
#include <span>
#include <string>

struct ManagedFieldExpectation
{
    const char* name;
    // Offset within the struct's value, without any object header.
    std::size_t offset;
};

// True when the value type has every field at the expected offset and its value is the
// expected size; otherwise false, with the first difference described.
bool CheckManagedStructLayout(MonoClass* valueType, std::span<const ManagedFieldExpectation> fields,
                              std::size_t expectedSize, std::string& difference);
