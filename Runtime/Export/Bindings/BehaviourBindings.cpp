// QuarnEngine.Behaviour, MonoBehaviour, Coroutine and ScriptableObject: enabling
// behaviours, invokes, coroutines and script objects without a game object.

#include "Runtime/BaseClasses/MainThread.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptInvokes.h"
#include "Runtime/Mono/ScriptableObjectCreation.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace
{
// Gives Coroutine::ReleaseFromScript the untyped signature that the main-thread queue calls. The
// cast is unchecked, so the pointer queued with this function must really be a Coroutine.
void ReleaseCoroutineRecord(void* record)
{
    Coroutine::ReleaseFromScript(static_cast<Coroutine*>(record));
}
} // namespace

namespace script_bindings
{
ScriptBool Behaviour_get_enabled(MonoObject* self)
{
    return ToScriptBool(ScriptWrapperToNativeOrRaise<Behaviour>(self).GetEnabled());
}

void Behaviour_set_enabled(MonoObject* self, ScriptBool value)
{
    // A ScriptBool is an integer, so any non-zero value counts as true.
    ScriptWrapperToNativeOrRaise<Behaviour>(self).SetEnabled(value != 0);
}

void MonoBehaviour_Internal_CancelInvokeAll(MonoObject* self)
{
    CancelAllInvokes(ScriptWrapperToNativeOrRaise<MonoBehaviour>(self));
}

ScriptBool MonoBehaviour_Internal_IsInvokingAll(MonoObject* self)
{
    // Takes no name, unlike MonoBehaviour_IsInvoking: one pending invoke of whatever method is
    // enough for true.
    return ToScriptBool(IsInvokingAny(ScriptWrapperToNativeOrRaise<MonoBehaviour>(self)));
}

void MonoBehaviour_Invoke(MonoObject* self, MonoString* methodName, float time)
{
    // Resolved into a reference before the name is copied, because a null or destroyed self raises
    // here and a live std::string would then never be freed. The other bindings that take a method
    // name keep this order.
    MonoBehaviour& behaviour = ScriptWrapperToNativeOrRaise<MonoBehaviour>(self);
    // The temporary string lives until the call returns, so the callee may use the characters only
    // during the call. The zero stands for no repeat interval; MonoBehaviour_InvokeRepeating
    // passes a real one.
    InvokeDelayed(behaviour, ScriptStringToStdString(methodName).c_str(), time, 0.0f);
}

void MonoBehaviour_InvokeRepeating(MonoObject* self, MonoString* methodName, float time, float repeatRate)
{
    MonoBehaviour& behaviour = ScriptWrapperToNativeOrRaise<MonoBehaviour>(self);
    // Before the name is copied: raising leaves without running destructors.
    if (!IsValidInvokeRepeatRate(repeatRate))
        RaiseEngineException("Invoke repeat rate has to be larger than 0.00001F)");
    // By now both raising checks are done, self first and then the rate, so a destroyed behaviour
    // is reported ahead of a bad rate.
    InvokeDelayed(behaviour, ScriptStringToStdString(methodName).c_str(), time, repeatRate);
}

void MonoBehaviour_CancelInvoke(MonoObject* self, MonoString* methodName)
{
    MonoBehaviour& behaviour = ScriptWrapperToNativeOrRaise<MonoBehaviour>(self);
    CancelInvokeByName(behaviour, ScriptStringToStdString(methodName).c_str());
}

ScriptBool MonoBehaviour_IsInvoking(MonoObject* self, MonoString* methodName)
{
    MonoBehaviour& behaviour = ScriptWrapperToNativeOrRaise<MonoBehaviour>(self);
    return ToScriptBool(IsInvokingByName(behaviour, ScriptStringToStdString(methodName).c_str()));
}

MonoObject* MonoBehaviour_StartCoroutine_Auto(MonoObject* self, MonoObject* routine)
{
    return ScriptWrapperToNativeOrRaise<MonoBehaviour>(self).StartCoroutineFromEnumerator(routine);
}

// Starts the coroutine by method name, with one optional argument passed on untouched as a managed
// object. MonoBehaviour_StartCoroutine_Auto instead gets an enumerator the script has already
// made.
MonoObject* MonoBehaviour_StartCoroutine(MonoObject* self, MonoString* methodName, MonoObject* value)
{
    MonoBehaviour& behaviour = ScriptWrapperToNativeOrRaise<MonoBehaviour>(self);
    return behaviour.StartCoroutineByNameForScript(ScriptStringToStdString(methodName).c_str(), value);
}

void MonoBehaviour_StopCoroutine(MonoObject* self, MonoString* methodName)
{
    MonoBehaviour& behaviour = ScriptWrapperToNativeOrRaise<MonoBehaviour>(self);
    behaviour.StopCoroutinesByName(ScriptStringToStdString(methodName).c_str());
}

void MonoBehaviour_StopAllCoroutines(MonoObject* self)
{
    ScriptWrapperToNativeOrRaise<MonoBehaviour>(self).CancelAllCoroutines();
}

// Lets go of the script's hold on a coroutine, either at once or through the main-thread queue,
// depending on the calling thread.
void Coroutine_ReleaseCoroutine(MonoObject* self)
{
    Coroutine* coroutine = Coroutine::TakeFromScriptObject(self);
    // A script object with no record behind it leaves nothing to release.
    if (coroutine == nullptr)
        return;
    // The runtime's finalizer thread must not touch engine records.
    if (IsMainThread())
        Coroutine::ReleaseFromScript(coroutine);
    else
        QueueReleaseOnMainThread(&ReleaseCoroutineRecord, coroutine);
}

void ScriptableObject_ctor(MonoObject* self)
{
    // The script object is passed on unresolved: its engine object is only being created here, so
    // the usual lookup would raise.
    CreateScriptableObjectByType(self);
}

void ScriptableObject_SetDirty(MonoObject* self)
{
    // Resolved as a plain Object, the template's default, since SetDirty needs nothing more
    // specific.
    ScriptWrapperToNativeOrRaise(self).SetDirty();
}

MonoObject* ScriptableObject_CreateInstance(MonoString* className)
{
    return CreateScriptableObjectInstanceFromName(ScriptStringToStdString(className).c_str());
}
} // namespace script_bindings
