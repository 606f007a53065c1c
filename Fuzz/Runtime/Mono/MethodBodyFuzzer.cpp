// Damages the method bodies of a game's script assembly and loads it as the script manager
// does: the check of the bytes first, then, for what passes it, the runtime loads the
// assembly into a domain of its own, its references are loaded and its methods verified;
// the methods of what passes are all compiled, as the runtime does when a script first
// calls one. Nothing may crash or abort: a body the runtime's compiler cannot take must be
// refused before.
//
// Input: bytes laid over the assembly's method bodies, from the first body's header on
// (the region ends with the last body; longer inputs are cut, shorter ones leave the rest
// as it was). Seeds: the region's own bytes, as the build compiles the script.

#include "Fuzz/Runtime/Mono/FuzzScriptRuntime.h"
#include "PlatformDependent/Win/File.h"
#include "Runtime/Mono/AssemblyFileCheck.h"
#include "Runtime/Mono/AssemblyImageCheck.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Runtime functions beyond the engine's table, looked up in the runtime the shim loaded.
struct ExtraFunctions
{
    MonoDomain* (*createDomain)(char* name, char* configuration);
    void (*unloadDomain)(MonoDomain* domain);
    MonoClass* (*classFromToken)(MonoImage* image, std::uint32_t token);
    void* (*compileMethod)(MonoMethod* method);
};

ExtraFunctions gExtra;
// Lives as long as the process: the fuzzer never stops the runtime.
MonoManager* gManager = nullptr;
std::string gAssemblyPath;
std::string gAssembly;
std::size_t gRegionStart = 0;
std::size_t gRegionEnd = 0;

template <class Function>
bool Resolve(Function& function, const char* name)
{
    function = reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
    return function != nullptr;
}

void CompileEveryMethod(MonoImage* image, std::size_t typeCount)
{
    constexpr std::uint32_t kTypeDefToken = 0x02000000;
    for (std::uint32_t row = 1; row <= typeCount; ++row)
    {
        MonoClass* klass = gExtra.classFromToken(image, kTypeDefToken | row);
        if (klass == nullptr)
            continue;
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
            gExtra.compileMethod(method);
    }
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
    const std::string data = METHOD_BODY_FUZZ_DATA;
    if (!StartFuzzScriptRuntime(data, "MethodBodyFuzzer"))
        std::abort();
    if (!Resolve(gExtra.createDomain, "mono_domain_create_appdomain") ||
        !Resolve(gExtra.unloadDomain, "mono_domain_unload") || !Resolve(gExtra.classFromToken, "mono_class_get") ||
        !Resolve(gExtra.compileMethod, "mono_compile_method"))
        std::abort();
    gManager = new MonoManager();
    gAssemblyPath = data + "/Managed/MethodBodyScripts.dll";
    const std::vector<AssemblyMethodBody> bodies =
        ReadWholeFile(gAssembly, gAssemblyPath) ? AssemblyMethodBodies(gAssembly.data(), gAssembly.size())
                                                : std::vector<AssemblyMethodBody>();
    if (bodies.empty())
        std::abort();
    gRegionStart = bodies.front().offset;
    for (const AssemblyMethodBody& body : bodies)
    {
        gRegionStart = std::min(gRegionStart, body.offset);
        gRegionEnd = std::max(gRegionEnd, body.offset + body.layout.size);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string assembly = gAssembly;
    std::memcpy(assembly.data() + gRegionStart, data, std::min(size, gRegionEnd - gRegionStart));
    // The script manager refuses these before the runtime sees them.
    if (!IsLoadableAssemblyImage(assembly.data(), assembly.size()))
        return 0;
    // The runtime ends the process on its own on an abort, before libFuzzer can save the
    // input: with this variable set, each input the runtime sees is kept in that file.
    if (const char* keep = std::getenv("METHOD_BODY_FUZZ_LAST_INPUT"))
    {
        if (std::FILE* file = std::fopen(keep, "wb"))
        {
            std::fwrite(data, 1, size, file);
            std::fclose(file);
        }
    }
    MonoDomain* root = mono_get_root_domain();
    static char domainName[] = "damaged method bodies";
    MonoDomain* domain = gExtra.createDomain(domainName, nullptr);
    if (domain == nullptr || !mono_domain_set(domain, false))
        std::abort();
    if (MonoAssembly* loaded = gManager->LoadAssembly(gAssemblyPath, assembly.data(), assembly.size()))
    {
        MonoImage* image = mono_assembly_get_image(loaded);
        MonoImageOpenStatus status = MONO_IMAGE_OK;
        mono_assembly_preload_references(image, &status);
        const bool unverifiableCode = DeclaresUnverifiableCode(assembly.data(), assembly.size());
        if (status == MONO_IMAGE_OK && VerifyAssemblyMethods(gAssemblyPath, unverifiableCode, image))
            CompileEveryMethod(image, AssemblyTypeNames(assembly.data(), assembly.size()).size());
    }
    mono_domain_set(root, false);
    gExtra.unloadDomain(domain);
    return 0;
}
