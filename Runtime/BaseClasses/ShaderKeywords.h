#pragma once
// Shader keywords as bit indexes into a 64-bit keyword set. The engine's own keywords
// (light types, then shadow modes) take indexes 0 to 10 whoever asks first.

#include <span>

constexpr int kMaxShaderKeywords = 64;

// The keyword's bit index; a new name takes the next free index. -1 once all 64
// indexes are taken. Usable from static initialisation.
int GetShaderKeywordIndex(const char* name);

// The engine's keywords in declaration order.
std::span<const char* const> GetStaticShaderKeywords();
