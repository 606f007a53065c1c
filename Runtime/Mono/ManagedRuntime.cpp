/*
 * Starts and stops the embedded Mono runtime and drives script domains through a small managed
 * loader program. StartManagedRuntime sets folders, hooks and debugging before the JIT starts,
 * then registers internal calls and runs the loader, whose image it keeps. CreateScriptDomain and
 * UnloadScriptDomain invoke static methods of the loader class in that image. A new domain does
 * not come back as a return value: managed code calls OnDomainCreated, which leaves it in
 * gCreatedDomain. This state is shared by the whole file without a lock.
 */
#include "Runtime/Mono/ManagedRuntime.h"

#include "Runtime/Mono/AssemblyFileCheck.h"
#include "Runtime/Mono/CrashHandlerAccess.h"
#include "Runtime/Mono/InternalCallRegistrars.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptDomainSeams.h"
#include "Runtime/Mono/ScriptRuntimeCrashHooks.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathUtility.h"

namespace
{
// The runtime folder and the managed folder as runtime-allocated copies, then the null
// entry that ends the list the runtime searches.
char* gAssemblyPaths[3] = {nullptr, nullptr, nullptr};

std::string gRuntimeFolder;
std::string gManagedFolder;
std::string gEngineAssemblyPath;
std::string gDomainLoaderPath;
// Set by RunDomainLoader and cleared at shutdown. While it is null, FindDomainLoaderMethod reports
// the class as not found, so domains can be neither created nor unloaded.
MonoImage* gDomainLoaderImage = nullptr;
// Carries the domain from the internal call to CreateScriptDomain.
MonoDomain* gCreatedDomain = nullptr;

constexpr const char* kDomainLoaderNamespace = "QuarnEngine";
constexpr const char* kDomainLoaderClass = "QuarnDomainLoad";

// The copies come from g_strdup, so they go back through g_free. Resetting each entry to null lets
// start-up and shutdown both call this without freeing a path twice.
void FreeAssemblyPaths()
{
    for (char*& path : gAssemblyPaths)
    {
        if (path != nullptr)
            g_free(path);
        path = nullptr;
    }
}

// True means only that the assembly was opened: the exit code of the loader's entry point is
// ignored. The image is stored before the program runs, so it is already available to native code
// called from there.
bool RunDomainLoader(int argc, char** argv)
{
    MonoDomain* domain = mono_domain_get();
    MonoAssembly* assembly = OpenCheckedAssembly(domain, gDomainLoaderPath);
    if (assembly == nullptr)
    {
        PrintConsole("Failed to open domain loading assembly\n");
        return false;
    }
    gDomainLoaderImage = mono_assembly_get_image(assembly);
    mono_jit_exec(domain, assembly, argc, argv);
    return true;
}

// classFound tells the two kinds of null apart: false for a missing image or class, true when only
// the method is missing. CreateScriptDomain prints a different message for each.
MonoMethod* FindDomainLoaderMethod(const char* name, int parameterCount, bool& classFound)
{
    MonoClass* klass = gDomainLoaderImage != nullptr
                           ? mono_class_from_name(gDomainLoaderImage, kDomainLoaderNamespace, kDomainLoaderClass)
                           : nullptr;
    classFound = klass != nullptr;
    return classFound ? mono_class_get_method_from_name(klass, name, parameterCount) : nullptr;
}
} // namespace

// The order of the steps matters, and a false return leaves the steps before it in force.
bool StartManagedRuntime(const char* runtimeFolder, const char* managedFolder, int argc, char** argv)
{
    const std::string configurationFolder = JoinPaths(GetDirectoryPart(runtimeFolder), "etc");
    mono_set_dirs(runtimeFolder, configurationFolder.c_str());
    // Mono 6.8 reads "mono/config" of the configuration folder only when told to; its
    // library mappings name the native helpers of the class libraries.
    mono_config_parse(nullptr);

    FreeAssemblyPaths();
    gAssemblyPaths[0] = g_strdup(runtimeFolder);
    gAssemblyPaths[1] = g_strdup(managedFolder);
    mono_set_assembly_paths(const_cast<const char**>(gAssemblyPaths));

    gRuntimeFolder = runtimeFolder;
    gManagedFolder = managedFolder;
    gEngineAssemblyPath = JoinPaths(managedFolder, kEngineAssemblyName);
    gDomainLoaderPath = JoinPaths(runtimeFolder, kDomainLoaderAssemblyName);

    mono_set_defaults(0, mono_parse_default_optimizations(nullptr));

    // The runtime owns the fault signals from here on. It hands native faults on to the
    // handler that was in place when it started, so the hook goes in before the runtime.
    CrashHandlerAccess* crashHandler = GetCrashHandlerAccess();
    if (crashHandler != nullptr && crashHandler->IsInstalled())
        crashHandler->Uninstall();
    SetNativeSigsegvHandlerWin(HandleNativeCrashInScript);

    // Mono 6.8 knows the source lines of managed code, which stack traces name, only when
    // its debugging support is up before the JIT starts.
    mono_debug_init(MONO_DEBUG_FORMAT_MONO);
    if (mono_jit_init(gDomainLoaderPath.c_str()) == nullptr)
        return false;

    // Managed code finds internal calls by name, so this one and those of the registrars are added
    // before the loader program runs.
    mono_add_internal_call("QuarnEngine.QuarnDomainLoad::RegisterDomainAndLoadAssemblies",
                           reinterpret_cast<const void*>(OnDomainCreated));
    for (const InternalCallRegistrarEntry& entry : GetInternalCallRegistrars())
    {
        if (entry.registrar != nullptr)
            entry.registrar();
    }

    if (!RunDomainLoader(argc, argv))
        return false;

    // Set only after the loader has run, so this handler covers what happens from then on.
    mono_set_unhandled_exception_handler(HandleUnhandledScriptException);
    return true;
}

// The script domain goes first, because unloading it is itself a managed call that needs a working
// runtime. After the clean-up of the root domain the image and domain pointers lead nowhere, so
// they are cleared. Without bound Mono functions there is no runtime to take down, and the
// function ends early.
void StopManagedRuntime()
{
    FreeAddedInternalCallRegistrars();
    SetLogPreprocessCallback(nullptr);
    if (!AreMonoFunctionsBound())
        return;
    UnloadScriptDomainAtShutdown();
    if (MonoDomain* root = mono_get_root_domain())
        mono_jit_cleanup(root);
    gDomainLoaderImage = nullptr;
    gCreatedDomain = nullptr;
    FreeAssemblyPaths();
}

// Managed code makes this call from inside the new domain, so the current domain is the one to
// record.
void OnDomainCreated()
{
    gCreatedDomain = mono_domain_get();
}

MonoDomain* CreateScriptDomain()
{
    bool classFound = false;
    MonoMethod* create = FindDomainLoaderMethod("CreateDomainAndLoad", 1, classFound);
    if (!classFound)
    {
        PrintConsole("Failed to find Domain load class\n");
        return nullptr;
    }
    if (create == nullptr)
    {
        PrintConsole("Failed to find CreateDomainAndLoadMethod\n");
        return nullptr;
    }

    // Cleared first, so that a loader which returns without making the internal call yields null
    // and not the domain of an earlier call.
    gCreatedDomain = nullptr;
    void* arguments[1] = {mono_string_new_wrapper(gDomainLoaderPath.c_str())};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(create, nullptr, arguments, &exception);
    if (exception != nullptr)
    {
        PrintConsole("Caught exception during domain creation\n");
        return nullptr;
    }
    return gCreatedDomain;
}

// The argument only decides whether to unload; it is not handed to the loader, whose UnloadDomain
// takes no parameters. Failures are printed at most, and the caller gets no result.
void UnloadScriptDomain(MonoDomain* domain)
{
    MonoDomain* root = mono_get_root_domain();
    if (domain == nullptr || domain == root)
        return;
    // The thread has to be out of the domain before the unload, as Mono aborts threads that still
    // hold a reference to a dying domain.
    mono_domain_set(root, false);
    mono_thread_pop_appdomain_ref();

    bool classFound = false;
    MonoMethod* unload = FindDomainLoaderMethod("UnloadDomain", 0, classFound);
    if (unload == nullptr)
        return;
    MonoObject* exception = nullptr;
    mono_runtime_invoke(unload, nullptr, nullptr, &exception);
    if (exception != nullptr)
        PrintConsole("Exception unloading domain\n");
}

// The window ID list is released while its domain still exists. If the current domain is already
// the root, the unload does nothing.
void UnloadScriptDomainAtShutdown()
{
    if (auto releaseWindowIDList = GetScriptDomainSeams().releaseWindowIDList)
        releaseWindowIDList();
    UnloadScriptDomain(mono_domain_get());
}

// The reference stays valid for the life of the process, and the text survives StopManagedRuntime,
// which does not clear the paths.
const std::string& GetMonoRuntimeFolder()
{
    return gRuntimeFolder;
}

const std::string& GetMonoManagedFolder()
{
    return gManagedFolder;
}

const std::string& GetEngineAssemblyPath()
{
    return gEngineAssemblyPath;
}

const std::string& GetDomainLoaderPath()
{
    return gDomainLoaderPath;
}

MonoImage* GetDomainLoaderImage()
{
    return gDomainLoaderImage;
}
