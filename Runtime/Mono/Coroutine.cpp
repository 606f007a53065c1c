/*
 * Steps managed enumerators and keeps their records alive by counted references. Create gives its
 * caller the first reference; Advance runs MoveNext and then get_Current, and HandleYieldedValue
 * turns the yielded value into a wait that holds a further reference. A wait comes back through
 * ResumeCallback and ends in CleanupCallback, while a coroutine that finishes advances its waiter
 * directly. At a count of zero Unref unlinks the record and frees it, unless a managed object
 * still points to it; ReleaseFromScript frees it then. Whoever calls Advance must hold a reference
 * across the call.
 */
#include "Runtime/Mono/Coroutine.h"

#include "Runtime/Export/WWW/WWW.h"

#include "Runtime/Misc/Loading/AsyncOperation.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/ScriptExceptionLog.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

namespace
{
// An instance method of the class or of one of its parents.
MonoMethod* FindInstanceMethod(MonoClass* klass, const char* name)
{
    // Starts at the object's own class, so an override is found before the method it overrides;
    // mono_runtime_invoke does no virtual dispatch of its own.
    for (; klass != nullptr; klass = mono_class_get_parent(klass))
    {
        // Each class is enumerated afresh, which the runtime expects to begin with a null
        // iterator.
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
        {
            if (std::strcmp(mono_method_get_name(method), name) == 0 &&
                mono_signature_is_instance(mono_method_signature(method)) &&
                mono_signature_get_param_count(mono_method_signature(method)) == 0)
                return method;
        }
    }
    return nullptr;
}

bool IsInstanceOf(MonoObject* object, MonoClass* klass)
{
    // A class that the cache lacks matches nothing, so the caller falls through to its next case.
    // The object itself must not be null.
    if (klass == nullptr)
        return false;
    MonoClass* objectClass = mono_object_get_class(object);
    return objectClass == klass || mono_class_is_subclass_of(objectClass, klass, false);
}

// Null until the script manager exists; both callers check for that.
const ManagedClassCache* ClassCache()
{
    const MonoManager* manager = GetMonoManager();
    return manager != nullptr ? &manager->GetManagedClassCache() : nullptr;
}
} // namespace

Coroutine* Coroutine::Create(MonoBehaviour& owner, MonoObject* enumerator, MonoMethod* startingMethod)
{
    if (enumerator == nullptr)
        return nullptr;
    MonoClass* klass = mono_object_get_class(enumerator);
    MonoMethod* moveNext = FindInstanceMethod(klass, "MoveNext");
    MonoMethod* current = FindInstanceMethod(klass, "System.Collections.IEnumerator.get_Current");
    if (moveNext == nullptr || current == nullptr)
        return nullptr;

    Coroutine* coroutine = new Coroutine();
    coroutine->m_Enumerator = enumerator;
    // The handle is pinned: the record keeps a plain pointer to the enumerator, which the
    // collector must neither free nor move.
    coroutine->m_EnumeratorHandle = mono_gchandle_new(enumerator, true);
    coroutine->m_StartingMethod = startingMethod;
    coroutine->m_MoveNext = moveNext;
    coroutine->m_Current = current;
    coroutine->m_Owner = &owner;
    // The creator's reference, to be dropped with Unref. If the first step schedules a wait, the
    // count goes from 1 to 2 and back to 1 when the creator lets go.
    coroutine->m_ReferenceCount = 1;
    owner.GetActiveCoroutines().PushBack(coroutine->m_Node);
    return coroutine;
}

Coroutine::~Coroutine()
{
    // Without this the owner's list would keep a node inside freed memory.
    m_Node.RemoveFromList();
}

// May run twice for one record, from Unref and later from Destroy; the zeroed handle makes the
// second call do nothing.
void Coroutine::FreeEnumeratorHandle()
{
    if (m_EnumeratorHandle != 0)
        mono_gchandle_free(m_EnumeratorHandle);
    m_EnumeratorHandle = 0;
    m_Enumerator = nullptr;
}

void Coroutine::Destroy()
{
    FreeEnumeratorHandle();
    delete this;
}

void Coroutine::Advance(Coroutine* coroutine)
{
    MonoObject* exception = nullptr;
    MonoObject* moved = mono_runtime_invoke(coroutine->m_MoveNext, coroutine->m_Enumerator, nullptr, &exception);
    // No new wait is made after an exception, so the record ends when the caller drops its
    // reference. A waiter is then released by Unref without being resumed.
    if (exception != nullptr)
    {
        LogScriptExceptionForObject(coroutine->m_Owner, exception);
        return;
    }
    // MoveNext returns a boxed boolean, read here as its single byte.
    const bool more = moved != nullptr && *static_cast<const std::uint8_t*>(mono_object_unbox(moved)) != 0;
    if (!more)
    {
        // Finished: the coroutine that waits for this one goes on in the same step.
        if (Coroutine* waiter = coroutine->m_Waiter)
        {
            // Both links are cut before the waiter steps, because that step may yield a new wait
            // and set them again. The reference that the waiter took when it began to wait is
            // dropped only after its step, so the record outlives the step.
            waiter->m_WaitingFor = nullptr;
            coroutine->m_Waiter = nullptr;
            if (waiter->m_Owner != nullptr)
                Advance(waiter);
            Unref(waiter);
        }
        return;
    }
    // Stopped from inside its own step.
    if (coroutine->m_Owner == nullptr)
        return;

    MonoObject* value = mono_runtime_invoke(coroutine->m_Current, coroutine->m_Enumerator, nullptr, &exception);
    if (exception != nullptr)
    {
        LogScriptExceptionForObject(coroutine->m_Owner, exception);
        return;
    }
    coroutine->HandleYieldedValue(value);
}

void Coroutine::HandleYieldedValue(MonoObject* value)
{
    const ManagedClassCache* classes = ClassCache();
    if (value == nullptr || classes == nullptr)
    {
        // A plain "yield return null" comes here.
        ScheduleResume(kResumeNextFrame, 0.0f);
        return;
    }
    if (IsInstanceOf(value, classes->waitForSeconds))
    {
        // The delay in seconds is the first field of the managed object. Even a delay of 0 waits
        // for a later frame, because of the mode.
        ScheduleResume(kResumeNextFrame, ReadFirstField<float>(value));
        return;
    }
    if (IsInstanceOf(value, classes->waitForFixedUpdate))
    {
        ScheduleResume(kResumeFixedStep, 0.0f);
        return;
    }
    if (IsInstanceOf(value, classes->waitForEndOfFrame))
    {
        ScheduleResume(kResumeEndOfFrame, 0.0f);
        return;
    }
    if (IsInstanceOf(value, classes->coroutine))
    {
        Coroutine* other = ReadFirstField<Coroutine*>(value);
        // A coroutine that has already finished or was stopped (only its managed object
        // keeps it) will never finish again: waiting for it would never end.
        if (other == nullptr || other->m_ReferenceCount == 0 || other == this)
        {
            ScheduleResume(kResumeNextFrame, 0.0f);
            return;
        }
        if (other->m_Waiter != nullptr)
        {
            QUARN_REPORT("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can "
                         "wait for another coroutine!",
                         kLogModeLog, __LINE__, m_Owner);
            // No wait is made and no reference taken, so this coroutine is not resumed.
            return;
        }
        // The reference is taken on the waiting coroutine, not on the one it waits for. It is
        // dropped in one of three places: Advance when the other finishes, Unref when the other
        // ends early, or DetachFromOwner when this one is stopped.
        other->m_Waiter = this;
        m_WaitingFor = other;
        ++m_ReferenceCount;
        return;
    }
    if (IsInstanceOf(value, classes->asyncOperation))
    {
        AsyncOperation* operation = ReadFirstField<AsyncOperation*>(value);
        if (operation != nullptr && !operation->IsDone())
        {
            // An operation has room for one callback; a second coroutine that yields it goes on in
            // the next frame instead of waiting.
            if (!operation->HasCoroutineCallback())
            {
                operation->SetCoroutineCallback(&ResumeCallback, m_Owner, this, &CleanupCallback);
                ++m_ReferenceCount;
                return;
            }
            ErrorStringObject("This asynchronous operation is already being yielded from another coroutine. An "
                              "asynchronous operation can only be yielded once.",
                              nullptr);
        }
        ScheduleResume(kResumeNextFrame, 0.0f);
        return;
    }
    if (IsInstanceOf(value, classes->www))
    {
        // A download resumes the coroutine in the first frame after it is done; a disposed one at once.
        WWW* download = ReadFirstField<WWW*>(value);
        if (download != nullptr && m_Owner != nullptr)
        {
            // Held by the wait; the wait's clean-up lets go, also when it cannot be scheduled.
            ++m_ReferenceCount;
            download->CallWhenDone(&ResumeCallback, m_Owner, this, &CleanupCallback);
            return;
        }
    }
    // Anything else resumes in the next frame.
    ScheduleResume(kResumeNextFrame, 0.0f);
}

void Coroutine::ScheduleResume(int mode, float delay)
{
    DelayedCallManager* calls = GetDelayedCallManager();
    // A coroutine stopped during its own step has no owner left, so nothing is scheduled and no
    // reference is taken.
    if (calls == nullptr || m_Owner == nullptr)
        return;
    calls->Schedule(&ResumeCallback, m_Owner->GetInstanceID(), delay, this, 0.0f, &CleanupCallback, mode);
    ++m_ReferenceCount;
}

void Coroutine::ResumeCallback(Object* behaviour, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    // A coroutine that was stopped has a null owner and is not stepped. The reference stays until
    // CleanupCallback in either case.
    if (behaviour != nullptr && coroutine->m_Owner == behaviour)
        Advance(coroutine);
    else
        ErrorString("Coroutine continue failure");
}

void Coroutine::CleanupCallback(void* userData)
{
    Unref(static_cast<Coroutine*>(userData));
}

void Coroutine::Unref(Coroutine* coroutine)
{
    if (--coroutine->m_ReferenceCount > 0)
        return;
    // Its waiter was held by the wait; it is not resumed.
    if (Coroutine* waiter = coroutine->m_Waiter)
    {
        // The links go first, so that the nested call does not come back to this record. It can
        // run along a chain: if A waits for B and B for C, the early end of C releases B, and B's
        // end releases A.
        coroutine->m_Waiter = nullptr;
        waiter->m_WaitingFor = nullptr;
        Unref(waiter);
    }
    if (Coroutine* waitedFor = coroutine->m_WaitingFor)
    {
        waitedFor->m_Waiter = nullptr;
        coroutine->m_WaitingFor = nullptr;
    }
    coroutine->m_Node.RemoveFromList();
    coroutine->m_Owner = nullptr;
    // Finished or stopped: the enumerator is done with. A record that its managed object
    // still keeps lets go of it now rather than when that object goes, which may be after
    // the enumerator's domain was unloaded.
    coroutine->FreeEnumeratorHandle();
    // A record kept by its managed object stays behind with a count of 0, which is how
    // HandleYieldedValue recognises one that has ended.
    if (!coroutine->m_ReferencedByScript)
        coroutine->Destroy();
}

void Coroutine::ReleaseFromScript(Coroutine* coroutine)
{
    if (coroutine == nullptr || !coroutine->m_ReferencedByScript)
        return;
    // The count and the script flag are two separate holds, and whichever goes last frees the
    // record.
    if (coroutine->m_ReferenceCount > 0)
    {
        // The last Unref frees it.
        coroutine->m_ReferencedByScript = false;
        return;
    }
    if (coroutine->m_Node.IsInList())
    {
        ErrorString("coroutine->m_Node.is_attached()");
        coroutine->m_Node.RemoveFromList();
    }
    coroutine->Destroy();
}

void Coroutine::DetachFromOwner()
{
    m_Node.RemoveFromList();
    m_Owner = nullptr;
    if (Coroutine* waitedFor = m_WaitingFor)
    {
        waitedFor->m_Waiter = nullptr;
        m_WaitingFor = nullptr;
        // This drops the reference of the dissolved wait and may delete the record, so no member
        // may be touched after it.
        Unref(this);
    }
}

MonoObject* Coroutine::NewScriptObject(Coroutine* coroutine)
{
    const ManagedClassCache* classes = ClassCache();
    if (coroutine == nullptr || classes == nullptr || classes->coroutine == nullptr)
        return nullptr;
    MonoObject* object = mono_object_new(mono_domain_get(), classes->coroutine);
    if (object == nullptr)
        return nullptr;
    // The managed object stores the bare pointer without raising the count; the flag set next is
    // what stops Unref from deleting the record.
    WriteFirstField(object, coroutine);
    coroutine->m_ReferencedByScript = true;
    return object;
}

Coroutine* Coroutine::FromScriptObject(MonoObject* object)
{
    return object != nullptr ? ReadFirstField<Coroutine*>(object) : nullptr;
}

Coroutine* Coroutine::TakeFromScriptObject(MonoObject* object)
{
    Coroutine* coroutine = FromScriptObject(object);
    // A second call on the same object then returns null, which ReleaseFromScript ignores.
    if (coroutine != nullptr)
        WriteFirstField<Coroutine*>(object, nullptr);
    return coroutine;
}
