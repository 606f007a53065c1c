#pragma once
// Every thread needs a stack of its own for the crash handler: a thread that overflowed
// its stack has none left to run the handler on.

#include <cstddef>

// The alternate signal stack's size: room for the report writer's frames, which are
// larger under the sanitizers.
constexpr std::size_t kCrashSignalStackSize = 256 * 1024;

// Gives the calling thread an alternate signal stack, released when the thread ends. The
// engine's threads call it as they start; the main thread gets one from
// InstallCrashHandler. Calling it again on the same thread does nothing. False when the
// stack could not be made.
bool InstallCrashHandlerForCurrentThread();
