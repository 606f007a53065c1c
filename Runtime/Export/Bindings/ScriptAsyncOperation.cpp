/*
 * Wraps a native operation in a managed handle, moving the caller's reference into it. The
 * one-argument form only supplies the cached class, so ownership is settled in the two-argument
 * form.
 */
#include "Runtime/Export/Bindings/ScriptAsyncOperation.h"

#include "Runtime/Misc/Loading/AsyncOperation.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoFunctions.h"

MonoObject* NewScriptAsyncOperation(AsyncOperation* operation, MonoClass* managedClass)
{
    if (operation == nullptr)
        return nullptr;
    MonoObject* handle = managedClass != nullptr ? mono_object_new(mono_domain_get(), managedClass) : nullptr;
    if (handle == nullptr)
    {
        // With no handle to own it, the reference would otherwise leak.
        operation->Release();
        return nullptr;
    }
    WriteFirstField<AsyncOperation*>(handle, operation);
    return handle;
}

MonoObject* NewScriptAsyncOperation(AsyncOperation* operation)
{
    return NewScriptAsyncOperation(operation, CachedManagedClass(&ManagedClassCache::asyncOperation));
}
