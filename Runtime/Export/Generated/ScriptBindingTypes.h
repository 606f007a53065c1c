#pragma once
// The forms in which values cross into the engine functions of internal calls.

#include "Runtime/Mono/MonoTypes.h"

#include <cstdint>

// The runtime's one-byte boolean: any nonzero value is true; results are 0 or 1.
typedef std::uint8_t ScriptBool;
