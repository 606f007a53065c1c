#pragma once
// The script runtime's functions the player resolves by name, in load order.

#include <span>

// Every name must be exported by the runtime library, or loading it fails.
std::span<const char* const> GetMonoFunctionNames();
