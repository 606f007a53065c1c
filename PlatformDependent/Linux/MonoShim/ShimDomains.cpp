#include "PlatformDependent/Linux/MonoShim/MonoShimExports.h"

#include <cstdint>

// The internal calls behind AppDomain.Unload and AppDomain.CreateDomain are no longer
// exported; the embedding functions do the same work. Creation answers the runtime's
// domain rather than its managed AppDomain object.
MONO_SHIM_EXPORT void ves_icall_System_AppDomain_InternalUnload(std::int32_t domainID)
{
    if (MonoDomain* domain = mono_domain_get_by_id(domainID))
        mono_domain_unload(domain);
}

MONO_SHIM_EXPORT MonoDomain* ves_icall_System_AppDomain_createDomain(MonoString* friendlyName, MonoObject* /*setup*/)
{
    char* name = friendlyName != nullptr ? mono_string_to_utf8(friendlyName) : nullptr;
    MonoDomain* domain = mono_domain_create_appdomain(name, nullptr);
    monoeg_g_free(name);
    return domain;
}

// No longer exported. A reference marked the thread as running inside the domain, so that
// unloading the domain would abort it; the engine's only such thread is the main thread,
// which returns to the root domain before it unloads a script domain.
MONO_SHIM_EXPORT void mono_thread_push_appdomain_ref(MonoDomain* /*domain*/)
{
}

MONO_SHIM_EXPORT void mono_thread_pop_appdomain_ref()
{
}
