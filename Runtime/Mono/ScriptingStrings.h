#pragma once
// Text across the script boundary: managed strings hold UTF-16, the engine UTF-8.

#include "Runtime/Mono/MonoTypes.h"

#include <cstddef>
#include <string>

// False at the first unit of 128 or more; otherwise each unit's low byte is copied.
bool NarrowAsciiUtf16(char* destination, const char16_t* units, std::size_t count);

// Empty for null. Short 7-bit strings are narrowed without calling the runtime.
std::string ScriptStringToStdString(MonoString* text);

// The runtime refuses text that is not UTF-8; the script then gets an empty string,
// never null.
MonoString* StdStringToScriptString(const std::string& text);
MonoString* CStringToScriptString(const char* text);
// The bytes need no terminator: they are copied into a terminated buffer first.
MonoString* CharsToScriptString(const char* bytes, std::size_t count);

// Strings of up to this many units that are all 7-bit take the narrowing path.
constexpr std::size_t kShortScriptStringUnits = 256;
