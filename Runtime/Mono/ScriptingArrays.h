#pragma once
// Managed arrays made by the engine. Lengths are checked before anything is allocated:
// a count whose byte size does not fit gives null instead of a short array.

#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoTypes.h"

#include <cstddef>

// An array of the element class in the current domain, filled from the data with one
// block copy of count times the class's element size; count 0 when the data is null.
MonoArray* NewScriptArrayFromData(const void* data, std::size_t count, MonoClass* elementClass);
// An array of the element class whose elements are left as the runtime makes them.
MonoArray* NewScriptArray(MonoClass* elementClass, std::size_t count);
// Rectangular arrays of rank 2 and 3; elements follow the header in row order.
MonoArray* NewScriptArray2D(std::size_t length1, std::size_t length2, MonoClass* elementClass);
MonoArray* NewScriptArray3D(std::size_t length1, std::size_t length2, std::size_t length3, MonoClass* elementClass);

// The element count of an array of the given total size, or false when count times the
// element size overflows or exceeds what a managed array holds.
bool ScriptArrayByteSize(std::size_t count, std::size_t elementSize, std::size_t& byteSize);
