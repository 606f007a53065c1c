// Loads arbitrary bytes as a game's script assembly, as the script manager does: the
// check of the bytes first, then, for what passes it, the runtime opens and loads the
// assembly into a domain of its own and the engine's uses of its classes follow (every
// type by name, its parent, fields, methods and their signatures, its size and vtable). Nothing
// may crash or abort: what the runtime cannot take must be refused by the check.
// Seeds: the engine's assemblies and the demo's scripts as the build makes them.

#include "Fuzz/Runtime/Mono/FuzzScriptRuntime.h"
#include "Runtime/Mono/AssemblyImageCheck.h"
#include "Runtime/Mono/LoadMono.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// Runtime functions beyond the engine's table, looked up in the runtime the shim loaded.
struct ExtraFunctions
{
    MonoDomain* (*createDomain)(char* name, char* configuration);
    void (*unloadDomain)(MonoDomain* domain);
};

ExtraFunctions gExtra;
// Lives as long as the process: the fuzzer never stops the runtime.
MonoManager* gManager = nullptr;
std::string gAssemblyPath;

template <class Function>
bool Resolve(Function& function, const char* name)
{
    function = reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
    return function != nullptr;
}

void UseClass(MonoDomain* domain, MonoClass* klass)
{
    mono_class_get_name(klass);
    mono_class_get_namespace(klass);
    mono_class_get_parent(klass);
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
    {
        mono_field_get_name(field);
        mono_field_get_type(field);
    }
    iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
    {
        mono_method_get_name(method);
        mono_method_signature(method);
    }
    mono_class_instance_size(klass);
    mono_class_vtable(domain, klass);
}
} // namespace

// Mono turns null references into exceptions through its own SIGSEGV handler, so the
// sanitizer must leave that signal to it; Mono's own allocations look like leaks.
extern "C" const char* __asan_default_options()
{
    return "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string data = ASSEMBLY_IMAGE_FUZZ_DATA;
    if (!StartFuzzScriptRuntime(data, "AssemblyImageFuzzer"))
        std::abort();
    if (!Resolve(gExtra.createDomain, "mono_domain_create_appdomain") ||
        !Resolve(gExtra.unloadDomain, "mono_domain_unload"))
        std::abort();
    gManager = new MonoManager();
    // Beside the engine assembly, so its references are found as a game's are.
    gAssemblyPath = data + "/Managed/FuzzedScripts.dll";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The script manager refuses these before the runtime sees them (tested on their
    // own); only the rest need a domain.
    if (!IsLoadableAssemblyImage(reinterpret_cast<const char*>(data), size))
        return 0;
    // The runtime ends the process on its own on an abort, before libFuzzer can save the
    // input: with this variable set, each input the runtime sees is kept in that file.
    if (const char* keep = std::getenv("ASSEMBLY_IMAGE_FUZZ_LAST_INPUT"))
    {
        if (std::FILE* file = std::fopen(keep, "wb"))
        {
            std::fwrite(data, 1, size, file);
            std::fclose(file);
        }
    }
    MonoDomain* root = mono_get_root_domain();
    static char domainName[] = "fuzzed assembly";
    MonoDomain* domain = gExtra.createDomain(domainName, nullptr);
    if (domain == nullptr || !mono_domain_set(domain, false))
        std::abort();
    if (MonoAssembly* assembly = gManager->LoadAssembly(gAssemblyPath, reinterpret_cast<const char*>(data), size))
    {
        // By name, as scripts are found.
        MonoImage* image = mono_assembly_get_image(assembly);
        for (const AssemblyTypeName& type : AssemblyTypeNames(reinterpret_cast<const char*>(data), size))
        {
            if (MonoClass* klass = mono_class_from_name(image, type.nameSpace.c_str(), type.name.c_str()))
                UseClass(domain, klass);
        }
    }
    mono_domain_set(root, false);
    gExtra.unloadDomain(domain);
    return 0;
}
