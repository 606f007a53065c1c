#pragma once
// What the script field fuzzer and its seed writer share: the script runtime started once
// from the data folder laid out beside them, the fuzzed script classes, and the layout of
// one input: a flags byte, the stored tree's size (2 bytes, little-endian), the stored
// tree, then the field bytes.

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptFieldContext.h"

#include <cstdint>
#include <vector>

enum ScriptFieldsFuzzFlags : std::uint8_t
{
    kScriptFieldsFuzzBigEndian = 0x1,
};

// Starts the engine's object model, the script runtime and a script domain holding the
// fuzzed classes; false when any of it fails.
bool StartScriptFieldsFuzzRuntime();
// A new object of the class with its constructor run; null when the class is missing.
MonoObject* NewScriptFieldsFuzzObject(const char* className);
ScriptFieldContext ScriptFieldsFuzzContext(MonoObject* object);
// Calls a parameterless instance method.
void CallScriptFieldsFuzzMethod(MonoObject* object, const char* method);
