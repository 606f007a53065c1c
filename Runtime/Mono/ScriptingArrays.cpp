/*
 * Makes managed arrays in the current domain once their lengths are known to fit. One-dimensional
 * arrays go through NewScriptArray and rectangular ones through NewRectangularArray; both ask
 * ScriptArrayByteSize about the data size before the runtime allocates. A missing element class or
 * a size over the limits gives null, so callers must test the result.
 */
#include "Runtime/Mono/ScriptingArrays.h"

#include "Runtime/Mono/MonoFunctions.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
// The runtime counts elements in 32 bits and refuses anything near 2 GiB of data.
constexpr std::size_t kMaxScriptArrayElements = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t kMaxScriptArrayBytes = std::numeric_limits<std::int32_t>::max();

bool ElementCountFits(std::size_t count)
{
    return count <= kMaxScriptArrayElements;
}

MonoArray* NewRectangularArray(MonoClass* elementClass, std::uint32_t rank, std::uintptr_t* lengths)
{
    if (elementClass == nullptr)
        return nullptr;
    std::size_t total = 1;
    for (std::uint32_t i = 0; i < rank; ++i)
    {
        // Dividing the limit by the length tests the product before it is made, and a zero length
        // skips the division. Lengths 65536 and 32768 fail at the second step: 65536 is more than
        // 2147483647 / 32768 = 65535.
        if (!ElementCountFits(lengths[i]) || (lengths[i] != 0 && total > kMaxScriptArrayElements / lengths[i]))
            return nullptr;
        total *= lengths[i];
    }
    std::size_t byteSize = 0;
    if (!ScriptArrayByteSize(total, static_cast<std::size_t>(mono_class_array_element_size(elementClass)), byteSize))
        return nullptr;
    MonoClass* arrayClass = mono_array_class_get(elementClass, rank);
    // The null lower bounds make each dimension start at index 0.
    return arrayClass != nullptr ? mono_array_new_full(mono_domain_get(), arrayClass, lengths, nullptr) : nullptr;
}
} // namespace

bool ScriptArrayByteSize(std::size_t count, std::size_t elementSize, std::size_t& byteSize)
{
    if (!ElementCountFits(count))
        return false;
    // The same test by division, for bytes: elements of 4 bytes allow a count of up to 536870911.
    // On failure byteSize keeps its old value.
    if (elementSize != 0 && count > kMaxScriptArrayBytes / elementSize)
        return false;
    byteSize = count * elementSize;
    return true;
}

MonoArray* NewScriptArray(MonoClass* elementClass, std::size_t count)
{
    if (elementClass == nullptr)
        return nullptr;
    std::size_t byteSize = 0;
    if (!ScriptArrayByteSize(count, static_cast<std::size_t>(mono_class_array_element_size(elementClass)), byteSize))
        return nullptr;
    return mono_array_new(mono_domain_get(), elementClass, count);
}

MonoArray* NewScriptArrayFromData(const void* data, std::size_t count, MonoClass* elementClass)
{
    if (data == nullptr)
        count = 0;
    MonoArray* array = NewScriptArray(elementClass, count);
    if (array == nullptr || count == 0)
        return array;
    std::size_t byteSize = 0;
    // The result needs no test, because NewScriptArray has just accepted the same count and
    // element size.
    ScriptArrayByteSize(count, static_cast<std::size_t>(mono_class_array_element_size(elementClass)), byteSize);
    std::memcpy(ScriptArrayElements<unsigned char>(array), data, byteSize);
    return array;
}

MonoArray* NewScriptArray2D(std::size_t length1, std::size_t length2, MonoClass* elementClass)
{
    std::uintptr_t lengths[2] = {length1, length2};
    return NewRectangularArray(elementClass, 2, lengths);
}

MonoArray* NewScriptArray3D(std::size_t length1, std::size_t length2, std::size_t length3, MonoClass* elementClass)
{
    std::uintptr_t lengths[3] = {length1, length2, length3};
    return NewRectangularArray(elementClass, 3, lengths);
}
