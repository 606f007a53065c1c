/*
 * Keeps one manager, set by StartScriptFieldsFuzzRuntime, and makes from it the objects and field
 * contexts that a transfer needs. That start must succeed first, because object creation and the
 * context both go through gManager, which is null until then. A caller creates an object, may fill
 * it by calling a script method, then builds a context from it for each transfer.
 */
#include "Fuzz/Runtime/Mono/ScriptFieldsFuzzTarget.h"

#include "Fuzz/Runtime/Mono/FuzzScriptRuntime.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingValues.h"

#include <string>

namespace
{
// Lives as long as the process: the fuzzer never stops the runtime, and the engine's
// allocators are gone by the time static destructors would run.
MonoManager* gManager = nullptr;
} // namespace

bool StartScriptFieldsFuzzRuntime()
{
    if (!StartFuzzScriptRuntime(SCRIPT_FIELDS_FUZZ_DATA, "ScriptFieldsFuzzer"))
        return false;
    gManager = LoadFuzzScriptAssembly("FuzzFieldScripts.dll");
    return gManager != nullptr;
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
    // Needs klass and classCache already set, as the answer is looked up for that class through
    // that cache.
    context.serializeNonPublic = HasSerializePrivateVariables(context.klass, *context.classCache);
    return context;
}

void CallScriptFieldsFuzzMethod(MonoObject* object, const char* method)
{
    MonoMethod* found = mono_class_get_method_from_name(mono_object_get_class(object), method, 0);
    // Receives an exception the script throws, which is then dropped; a missing method is skipped
    // too, so the caller cannot tell either from success.
    MonoObject* exception = nullptr;
    if (found != nullptr)
        mono_runtime_invoke(found, object, nullptr, &exception);
}
