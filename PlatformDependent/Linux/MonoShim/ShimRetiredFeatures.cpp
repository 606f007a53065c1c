#include "PlatformDependent/Linux/MonoShim/MonoShimExports.h"

// Code access security and the engine's own sandbox switches of its former runtime
// build do not exist in Mono 6.8: every assembly runs with full trust, so there is
// nothing to switch.
typedef int (*SecureCallback)(const char* name);

MONO_SHIM_EXPORT void mono_set_quarn_secure_enabled(mono_bool /*enabled*/)
{
}

MONO_SHIM_EXPORT void mono_set_quarn_secure_callback(SecureCallback /*callback*/)
{
}

MONO_SHIM_EXPORT void mono_set_quarn_pinvoke_enabled(mono_bool /*enabled*/)
{
}

MONO_SHIM_EXPORT void mono_activate_security_manager()
{
}
