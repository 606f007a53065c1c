#pragma once
// The mesh records that scripts hold and that carry mesh references: their managed layouts
// on the 64-bit runtime. The binding reads these mirrors; a test checks their offsets
// against the managed structs by field name.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/ManagedStructLayout.h"
#include "Runtime/Mono/MonoTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>

// QuarnEngine.CombineInstance: a mesh (its twin), one of its sub-meshes and its placement.
struct ScriptCombineInstance
{
    MonoObject* mesh;
    std::int32_t subMeshIndex;
    Matrix4x4f transform;
};

inline constexpr std::array<ManagedFieldExpectation, 3> kScriptCombineInstanceFields = {{
    {"mesh", offsetof(ScriptCombineInstance, mesh)},
    {"subMeshIndex", offsetof(ScriptCombineInstance, subMeshIndex)},
    {"transform", offsetof(ScriptCombineInstance, transform)},
}};
