#pragma once
// The managed AnimationEvent object: after the header, the native event record it points
// at, then its source flag (0: lent by the engine for one call, read-only; otherwise made by
// a script, which owns the record).

#include "Runtime/Mono/ManagedLayouts.h"

#include <cstddef>

constexpr std::size_t kEventRecordOffset = managed_layout::kObjectHeaderSize;
constexpr std::size_t kEventSourceOffset = kEventRecordOffset + sizeof(void*);
