#include "Runtime/Mono/MonoFunctions.h"

#include "PlatformDependent/Win/MonoFunctionNames.h"
#include "PlatformDependent/Win/RuntimeLibrary.h"

#include <cstring>
#include <vector>

namespace mono_functions
{
#define DEFINE_MONO_FUNCTION(returnType, name, parameters) returnType(*name) parameters = nullptr;
MONO_FUNCTION_TABLE(DEFINE_MONO_FUNCTION)
#undef DEFINE_MONO_FUNCTION
} // namespace mono_functions

namespace
{
// Mono 6.8 reads its configuration file only when asked; the engine checks the runtime's
// field offsets instead of assuming a 32-bit layout, and calls the per-frame script
// methods through native entry points, for which it reads their bodies' size and flags;
// internal calls are registered without the runtime's thread-state switches, which do
// nothing under the preemptive suspend policy the player runs Mono with; the game's
// native plug-ins are mapped by name, since the runtime asks the plug-in finder only
// after its own search; the methods of a game's assembly go through the runtime's
// verifier, since its compiler trusts what the verifier would refuse.
const char* const kLinuxFunctionNames[] = {"mono_config_parse",
                                           "mono_field_get_offset",
                                           "mono_method_get_unmanaged_thunk",
                                           "mono_method_get_header",
                                           "mono_method_header_get_code",
                                           "mono_metadata_free_mh",
                                           "mono_method_get_flags",
                                           "mono_add_internal_call_with_flags",
                                           "mono_dllmap_insert",
                                           "mono_image_get_table_rows",
                                           "mono_get_method",
                                           "mono_method_verify",
                                           "mono_free_verify_list"};

// Each pointer is written through its own type: the library's address converts to it once.
struct FunctionSlot
{
    const char* name;
    void (*set)(void* address);
};

const FunctionSlot kFunctionSlots[] = {
#define MONO_FUNCTION_SLOT(returnType, name, parameters) \
    {#name, [](void* address) { mono_functions::name = reinterpret_cast<decltype(mono_functions::name)>(address); }},
    MONO_FUNCTION_TABLE(MONO_FUNCTION_SLOT)
#undef MONO_FUNCTION_SLOT
};

const char* const kTableNames[] = {
#define MONO_FUNCTION_NAME(returnType, name, parameters) #name,
    MONO_FUNCTION_TABLE(MONO_FUNCTION_NAME)
#undef MONO_FUNCTION_NAME
};

bool gFunctionsBound = false;
} // namespace

std::span<const char* const> GetMonoRuntimeFunctionNames()
{
    static const std::vector<const char*> names = [] {
        std::span<const char* const> loaderNames = GetMonoFunctionNames();
        std::vector<const char*> all(loaderNames.begin(), loaderNames.end());
        all.insert(all.end(), std::begin(kLinuxFunctionNames), std::end(kLinuxFunctionNames));
        return all;
    }();
    return names;
}

std::span<const char* const> GetMonoFunctionTableNames()
{
    return kTableNames;
}

bool BindMonoFunctions(const RuntimeLibrary& library)
{
    ClearMonoFunctions();
    std::span<const char* const> names = GetMonoRuntimeFunctionNames();
    for (const FunctionSlot& slot : kFunctionSlots)
    {
        void* address = nullptr;
        for (std::size_t i = 0; i < names.size() && address == nullptr; ++i)
        {
            if (std::strcmp(names[i], slot.name) == 0)
                address = library.GetFunction(i);
        }
        if (address == nullptr)
        {
            ClearMonoFunctions();
            return false;
        }
        slot.set(address);
    }
    gFunctionsBound = true;
    return true;
}

void ClearMonoFunctions()
{
    for (const FunctionSlot& slot : kFunctionSlots)
        slot.set(nullptr);
    gFunctionsBound = false;
}

bool AreMonoFunctionsBound()
{
    return gFunctionsBound;
}
