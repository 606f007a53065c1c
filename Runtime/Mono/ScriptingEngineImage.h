#pragma once
// The engine assembly's image in the current script domain and its classes by name, for
// the conversions and raisers that need an engine class without going through a manager.
// The image is the one the class tables were last built from.

#include "Runtime/Mono/MonoTypes.h"

// Null while the current domain holds no engine assembly.
MonoImage* GetScriptingEngineImage();
// A class of namespace "QuarnEngine" in the engine image; null when missing.
MonoClass* GetScriptingEngineClass(const char* name);
