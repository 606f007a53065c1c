#include "PlatformDependent/Linux/MonoShim/RuntimeSettings.h"

#include <cstdlib>
#include <string>

// Mono reads these settings from the environment once, when the runtime starts, which is
// always after the shim is loaded.
namespace
{
__attribute__((constructor)) void SetRuntimeSettings()
{
    // Mono 6.8 starts in hybrid suspend mode: every call from managed code into a native
    // internal call leaves and re-enters the runtime's "GC-unsafe" state, and each switch
    // saves a copy of the thread's stack for a cooperative collector. The Boehm collector
    // never reads those copies; it stops the world with its own signals. The switches only
    // cost time (a third of a frame of script "Update"s that move transforms), so the shim
    // selects the preemptive policy, the one the Boehm build is made for.
    setenv("MONO_THREADS_SUSPEND", "preemptive", 1);
    setenv("MONO_INLINELIMIT", std::to_string(kMonoInlineLengthLimit).c_str(), 1);
}
} // namespace
