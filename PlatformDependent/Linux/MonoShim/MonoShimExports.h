#pragma once
// The functions that the engine resolves by name from the runtime library but that
// Mono 6.8 no longer exports, and those whose Boehm build needs a correction. The shim
// exports them, bridged to Mono 6.8 where it has an equivalent; the engine finds them
// before Mono's own because the shim comes first in its lookup. Everything else the shim
// holds stays hidden.

#include "PlatformDependent/Linux/MonoShim/Mono68Exports.h"

#define MONO_SHIM_EXPORT extern "C" __attribute__((visibility("default")))
