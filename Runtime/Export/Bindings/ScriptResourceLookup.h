#pragma once
// Objects that scripts load by name from the resources or from an asset bundle, filtered
// by a managed type: an object passes as itself when its wrapper is of the type, and a game
// object passes through a component of the type.

#include "Runtime/Mono/MonoTypes.h"

#include <cstdint>
#include <vector>

// The instance IDs' objects (loaded when needed; those that cannot be had are skipped), in
// order. A null type raises NullReferenceException with an empty message.
MonoObject* FirstObjectOfTypeForScript(const std::vector<std::int32_t>& instanceIDs, MonoReflectionType* type);
// Every passing object as a managed array of Object wrappers; an empty array for none.
MonoArray* AllObjectsOfTypeForScript(const std::vector<std::int32_t>& instanceIDs, MonoReflectionType* type);
