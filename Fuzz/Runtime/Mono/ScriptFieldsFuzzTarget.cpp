#include "Fuzz/Runtime/Mono/ScriptFieldsFuzzTarget.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/MainThread.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectModelSetup.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Mono/LoadMono.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingValues.h"

#include <string>

namespace
{
constexpr std::size_t kFuzzScriptsAssemblyIndex = 2;

// Lives as long as the process: the fuzzer never stops the runtime, and the engine's
// allocators are gone by the time static destructors would run.
MonoManager* gManager = nullptr;
} // namespace

bool StartScriptFieldsFuzzRuntime()
{
    InitializeObjectModel();
    InitializeAllClasses();
    InitializeMessageHandlers();
    SetMainThreadID(GetCurrentThreadID());

    const std::string data = SCRIPT_FIELDS_FUZZ_DATA;
    SetBaseFolder(data);
    static char name[] = "ScriptFieldsFuzzer";
    static char* arguments[] = {name, nullptr};
    if (!LoadMono(data, data, data + "/" + kMonoRuntimeFolderName + "/" + kMonoRuntimeLibraryName, nullptr, 1,
                  arguments))
        return false;
    gManager = new MonoManager();
    gManager->SetAssemblyNames({GetEngineAssemblyPath(), "", "FuzzFieldScripts.dll"},
                               {kEngineAssemblyIdentifier, "", "FuzzFieldScripts.dll"});
    DynamicBitset mask(3);
    mask.SetAll(true);
    mask.Reset(1);
    return gManager->ReloadAssembly(mask) == kReloadAllAssembliesLoaded &&
           gManager->GetScriptImage(kFuzzScriptsAssemblyIndex) != nullptr;
}

MonoObject* NewScriptFieldsFuzzObject(const char* className)
{
    MonoClass* klass = mono_class_from_name(gManager->GetScriptImage(kFuzzScriptsAssemblyIndex), "", className);
    if (klass == nullptr)
        return nullptr;
    MonoObject* object = mono_object_new(mono_domain_get(), klass);
    RunDefaultConstructorLogged(object);
    return object;
}

ScriptFieldContext ScriptFieldsFuzzContext(MonoObject* object)
{
    ScriptFieldContext context;
    context.object = object;
    context.klass = mono_object_get_class(object);
    context.classCache = &gManager->GetManagedClassCache();
    context.serializeNonPublic = HasSerializePrivateVariables(context.klass, *context.classCache);
    return context;
}

void CallScriptFieldsFuzzMethod(MonoObject* object, const char* method)
{
    MonoMethod* found = mono_class_get_method_from_name(mono_object_get_class(object), method, 0);
    MonoObject* exception = nullptr;
    if (found != nullptr)
        mono_runtime_invoke(found, object, nullptr, &exception);
}
