#pragma once
// QuarnEngine.CacheIndex as scripts hold it on the 64-bit runtime: its name crosses as a
// managed string reference. Its offsets are checked against the managed struct by field name.

#include "Runtime/Mono/ManagedStructLayout.h"
#include "Runtime/Mono/MonoTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct ScriptCacheIndex
{
    MonoString* name;
    std::int32_t bytesUsed;
    // Seconds since 1970, its low 32 bits.
    std::int32_t expires;
};

inline constexpr std::array<ManagedFieldExpectation, 3> kScriptCacheIndexFields = {{
    {"name", offsetof(ScriptCacheIndex, name)},
    {"bytesUsed", offsetof(ScriptCacheIndex, bytesUsed)},
    {"expires", offsetof(ScriptCacheIndex, expires)},
}};
