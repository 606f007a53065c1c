#pragma once
// A running script enumerator of a behaviour. The engine steps the enumerator and, by what
// it yields, resumes it in the next frame, after a delay, at the next fixed step, at the
// end of the frame, when another coroutine finishes or when an asynchronous operation
// completes. Each resumption is a delayed call keyed by the owner's instance ID, so a
// destroyed owner's resumptions are dropped with it.
//
// A record lives while something holds a reference: its creator during the first step,
// each scheduled resumption, an operation's completion callback, or the coroutine that
// waits for it. A managed "Coroutine" object keeps it beyond the count: the record then
// goes only when that object is released. Main thread only.

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Utilities/List.h"

#include <cstdint>

class MonoBehaviour;
class Object;

class Coroutine
{
public:
    // Modes of the delayed calls that resume a coroutine: after "Update" and "LateUpdate"
    // but never in the frame that scheduled it; each fixed step; the end of the frame.
    static constexpr int kResumeNextFrame = 2 | 8;
    static constexpr int kResumeFixedStep = 1;
    static constexpr int kResumeEndOfFrame = 0x20;

    // A record for the enumerator, linked into the owner's list, holding the creator's
    // reference; null when the enumerator's class lacks "MoveNext" or
    // "System.Collections.IEnumerator.get_Current". The starting method may be null.
    static Coroutine* Create(MonoBehaviour& owner, MonoObject* enumerator, MonoMethod* startingMethod);

    // One step: "MoveNext", then the wait that the yielded value asks for.
    static void Advance(Coroutine* coroutine);
    // The delayed call that resumes a coroutine of the behaviour.
    static void ResumeCallback(Object* behaviour, void* coroutine);
    // The clean-up of every delayed call and callback that holds a reference.
    static void CleanupCallback(void* coroutine);
    void Hold() { ++m_ReferenceCount; }
    static void Unref(Coroutine* coroutine);
    // The managed "Coroutine" object lets go of the record.
    static void ReleaseFromScript(Coroutine* coroutine);

    // A new managed "Coroutine" object holding the record, which it then keeps alive;
    // null when the domain lacks the class.
    static MonoObject* NewScriptObject(Coroutine* coroutine);
    // The record that a managed "Coroutine" object holds; null for null.
    static Coroutine* FromScriptObject(MonoObject* object);
    // The same, leaving the managed object without a record, so that it lets go only once.
    static Coroutine* TakeFromScriptObject(MonoObject* object);

    MonoBehaviour* GetOwner() const { return m_Owner; }
    MonoMethod* GetStartingMethod() const { return m_StartingMethod; }
    int GetReferenceCount() const { return m_ReferenceCount; }
    bool IsReferencedByScript() const { return m_ReferencedByScript; }
    Coroutine* GetWaiter() const { return m_Waiter; }
    Coroutine* GetWaitingFor() const { return m_WaitingFor; }
    bool IsInOwnerList() const { return m_Node.IsInList(); }

    // Stopping: the owner's list lets go of the record (without dropping a reference) and
    // the record forgets its owner; a wait on another coroutine is dissolved.
    void DetachFromOwner();

private:
    Coroutine() : m_Node(this) {}
    ~Coroutine();
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    // Schedules the resumption with the mode and delay and takes the reference it holds.
    void ScheduleResume(int mode, float delay);
    // What the step does with the yielded value.
    void HandleYieldedValue(MonoObject* value);
    void FreeEnumeratorHandle();
    // Frees the enumerator's handle and the record.
    void Destroy();

    MonoObject* m_Enumerator = nullptr;
    std::uint32_t m_EnumeratorHandle = 0;
    MonoMethod* m_StartingMethod = nullptr;
    MonoMethod* m_MoveNext = nullptr;
    MonoMethod* m_Current = nullptr;
    MonoBehaviour* m_Owner = nullptr;
    int m_ReferenceCount = 0;
    bool m_ReferencedByScript = false;
    // The coroutine that resumes when this one finishes, and the one this one waits for.
    Coroutine* m_Waiter = nullptr;
    Coroutine* m_WaitingFor = nullptr;

public:
    ListNode<Coroutine> m_Node;
};
