#pragma once
// Where the script runtime keeps the parts of its objects that the engine reads in place:
// the length and characters of a string, the length and elements of an array, the type
// that a System.Type object describes. These are the layouts of the 64-bit runtime the
// player loads; the script runtime tests check them against managed code.

#include "Runtime/Mono/MonoTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace managed_layout
{
// Every managed object starts with its virtual table and its synchronisation pointer.
constexpr std::size_t kObjectHeaderSize = 2 * sizeof(void*);

// A string: the header, a 32-bit count of UTF-16 units, the units.
constexpr std::size_t kStringLengthOffset = kObjectHeaderSize;
constexpr std::size_t kStringCharsOffset = kStringLengthOffset + sizeof(std::int32_t);

// An array: the header, its bounds (null for a vector), its element count, then the
// elements from the next 8-byte boundary on.
constexpr std::size_t kArrayLengthOffset = kObjectHeaderSize + sizeof(void*);
constexpr std::size_t kArrayElementsOffset = kArrayLengthOffset + 8;

// A rectangular array's bounds pointer (right after the header) names one pair of length
// and lower bound per dimension, 32 bits each; a one-dimensional array has none.
constexpr std::size_t kArrayBoundsOffset = kObjectHeaderSize;
struct ArrayBounds
{
    std::uint32_t length;
    std::int32_t lowerBound;
};

// A System.Type object: the header, then the runtime type it describes.
constexpr std::size_t kReflectionTypeOffset = kObjectHeaderSize;

inline const unsigned char* Bytes(const void* object)
{
    return static_cast<const unsigned char*>(object);
}
} // namespace managed_layout

// Handle objects (curves, property blocks, operations, coroutines, twins) keep their
// one native pointer or value in their first field, right after the header.
template <class T>
T ReadFirstField(const void* object)
{
    T value;
    std::memcpy(&value, managed_layout::Bytes(object) + managed_layout::kObjectHeaderSize, sizeof(value));
    return value;
}

template <class T>
void WriteFirstField(void* object, T value)
{
    std::memcpy(static_cast<unsigned char*>(object) + managed_layout::kObjectHeaderSize, &value, sizeof(value));
}

inline std::int32_t ScriptStringLength(MonoString* text)
{
    std::int32_t length;
    std::memcpy(&length, managed_layout::Bytes(text) + managed_layout::kStringLengthOffset, sizeof(length));
    return length;
}

inline const char16_t* ScriptStringChars(MonoString* text)
{
    return reinterpret_cast<const char16_t*>(managed_layout::Bytes(text) + managed_layout::kStringCharsOffset);
}

// The count is read as 32 bits: the runtime never makes arrays longer than that.
inline std::uint32_t ScriptArrayLengthUnchecked(MonoArray* array)
{
    std::uint32_t length;
    std::memcpy(&length, managed_layout::Bytes(array) + managed_layout::kArrayLengthOffset, sizeof(length));
    return length;
}

inline std::uint32_t ScriptArrayLength(MonoArray* array)
{
    return array != nullptr ? ScriptArrayLengthUnchecked(array) : 0;
}

// The length as the int that engine code counts with, a null array as 0.
inline int ScriptArrayCount(MonoArray* array)
{
    return static_cast<int>(std::min<std::uint32_t>(ScriptArrayLength(array), 0x7fffffff));
}

// The length of one dimension of an array whose rank the caller knows: of dimension 0 of
// a one-dimensional array, its whole length.
inline std::uintptr_t ScriptArrayDimensionLength(MonoArray* array, int dimension)
{
    const managed_layout::ArrayBounds* bounds;
    std::memcpy(&bounds, managed_layout::Bytes(array) + managed_layout::kArrayBoundsOffset, sizeof(bounds));
    if (bounds == nullptr)
        return dimension == 0 ? ScriptArrayLengthUnchecked(array) : 0;
    return bounds[dimension].length;
}

// The first element; elements follow at the class's element size.
template <class T>
T* ScriptArrayElements(MonoArray* array)
{
    return reinterpret_cast<T*>(const_cast<unsigned char*>(managed_layout::Bytes(array)) +
                                managed_layout::kArrayElementsOffset);
}
