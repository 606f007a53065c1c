#pragma once
// Shader keywords as bit indexes into a 64-bit keyword set. The engine's own keywords
// (light types, then shadow modes) take indexes 0 to 10 whoever asks first.

#include <cstdint>
#include <span>

constexpr int kMaxShaderKeywords = 64;

// The keyword's bit index; a new name takes the next free index up to 62, and every
// name beyond those shares index 63. Usable from static initialisation; main thread.
int GetShaderKeywordIndex(const char* name);
// Frees the table and disables every keyword at shutdown; the engine's keywords take 0
// to 10 again afterwards.
void CleanupShaderKeywords();

// The enabled keywords, bit i for index i; GPU program variants are chosen by it.
// Indexes outside 0 to 63 change nothing.
void EnableShaderKeyword(int index);
void DisableShaderKeyword(int index);
std::uint64_t GetEnabledShaderKeywords();

// The engine's keywords in declaration order.
std::span<const char* const> GetStaticShaderKeywords();
