#pragma once
// Where a serialized script field lives inside its script instance, found by the dot path
// that clip curves name ("speed", "offset.y"), so the animation system can write sampled
// values there directly. Only storage inside the instance itself is found: float and bool
// fields, and the float members of vector, quaternion, colour, rect and matrix fields.
// Nested script objects live outside the instance and may be replaced at any time, so
// paths are not followed into them.

#include "Runtime/Mono/MonoTypes.h"

#include <string>

struct ManagedClassCache;

// The address, with "float" or "bool" in typeName; null when the path names no such
// serialized field or the field would not lie inside the instance.
void* FindScriptFieldAddress(MonoObject* instance, MonoClass* klass, const ManagedClassCache& classCache,
                             const char* path, std::string& typeName);
