/*
 * Scheduling, cancelling and querying each become one request to the delayed call manager, keyed
 * by the behaviour's instance ID and the callback CallInvokedMethod. That pair is how the later
 * requests find what InvokeDelayed scheduled, so the callback has to be the same in all of them.
 * Without a manager nothing is scheduled or cancelled, and the queries answer false.
 */
#include "Runtime/Mono/ScriptInvokes.h"

#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Mono/MonoBehaviour.h"

#include <cstdlib>
#include <cstring>

namespace
{
constexpr int kInvokeModes = DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate;

void FreeName(void* name)
{
    std::free(name);
}

bool HasName(void* name, void* wanted)
{
    return std::strcmp(static_cast<const char*>(name), static_cast<const char*>(wanted)) == 0;
}
} // namespace

bool IsValidInvokeRepeatRate(float repeatRate)
{
    // The comparison is strict: 0.00001 itself and negative rates are refused.
    return repeatRate == 0.0f || repeatRate > kMinimumInvokeRepeatRate;
}

void CallInvokedMethod(Object* behaviour, void* name)
{
    MonoBehaviour* script = static_cast<MonoBehaviour*>(behaviour);
    // Tested when the call fires, not when it is scheduled, since the instance can go away during
    // the delay.
    if (script->GetInstance() != nullptr)
        script->CallMethodByName(static_cast<const char*>(name));
}

void InvokeDelayed(MonoBehaviour& behaviour, const char* name, float delay, float repeatRate)
{
    DelayedCallManager* calls = GetDelayedCallManager();
    if (calls == nullptr || name == nullptr)
        return;
    // The name is copied because the caller's buffer need not outlive the delay. strdup allocates
    // with malloc, so FreeName has to release it with free.
    calls->Schedule(&CallInvokedMethod, behaviour.GetInstanceID(), delay, strdup(name), repeatRate, &FreeName,
                    kInvokeModes);
}

void CancelInvokeByName(MonoBehaviour& behaviour, const char* name)
{
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelScheduled(behaviour.GetInstanceID(), &CallInvokedMethod, &HasName, const_cast<char*>(name));
}

void CancelAllInvokes(MonoBehaviour& behaviour)
{
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelScheduled(behaviour.GetInstanceID(), &CallInvokedMethod);
}

bool IsInvokingByName(const MonoBehaviour& behaviour, const char* name)
{
    const DelayedCallManager* calls = GetDelayedCallManager();
    return calls != nullptr &&
           calls->IsScheduled(behaviour.GetInstanceID(), &CallInvokedMethod, &HasName, const_cast<char*>(name));
}

bool IsInvokingAny(const MonoBehaviour& behaviour)
{
    const DelayedCallManager* calls = GetDelayedCallManager();
    return calls != nullptr && calls->IsScheduled(behaviour.GetInstanceID(), &CallInvokedMethod);
}
