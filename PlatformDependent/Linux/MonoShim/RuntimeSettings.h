#pragma once
// Settings the shim gives Mono before the runtime starts, shared with the engine code that
// depends on them.

// The longest method body, in bytes of IL, that Mono's compiler may copy into its caller
// instead of calling it (unless the method asks to be inlined). The shim fixes the value
// rather than leaving it to the environment: a method copied into the native entry point
// that calls it leaves no frame of its own in an exception's stack trace, so the engine
// calls such short methods through the general invoke.
constexpr int kMonoInlineLengthLimit = 20;
