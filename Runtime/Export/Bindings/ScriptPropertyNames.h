#pragma once
// Shader property names as scripts give them (strings) turned into the engine's property
// name ids. Bindings convert the name before they resolve self, so the name is registered
// even when the call then fails on a destroyed object.

#include "Runtime/Mono/MonoTypes.h"

// The id of the name; a name not seen before gets a new one. Names of up to 255 units
// below 128 are narrowed on the stack, others converted to UTF-8. A null name raises
// NullReferenceException.
int ScriptStringToPropertyName(MonoString* name);
