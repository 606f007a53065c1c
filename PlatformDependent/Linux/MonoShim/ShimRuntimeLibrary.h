#pragma once
// The Mono runtime library the shim was loaded with.

// Mono's handle, opened again with RTLD_GLOBAL when the shim loads (see the .cpp).
void* GetMonoRuntimeHandle();
