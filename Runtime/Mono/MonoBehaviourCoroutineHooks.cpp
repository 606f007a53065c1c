// Where script components meet coroutines: starting one from an enumerator that a script
// call returned or that a script passes, and stopping them by starting method or all at
// once.

#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>
#include <vector>

namespace
{
bool ReturnsEnumerator(MonoMethod* method)
{
    const MonoManager* manager = GetMonoManager();
    if (method == nullptr || manager == nullptr)
        return false;
    MonoType* returnType = mono_signature_get_return_type(mono_method_signature(method));
    MonoClass* iEnumerator = manager->GetManagedClassCache().iEnumerator;
    return returnType != nullptr && iEnumerator != nullptr && mono_class_from_mono_type(returnType) == iEnumerator;
}

// Creates, steps once and lets go of the creator's reference: the record while something
// still holds it, null when it finished (or stopped) in its first step.
Coroutine* RunFirstStep(Coroutine* coroutine)
{
    Coroutine::Advance(coroutine);
    const bool survives = coroutine->GetReferenceCount() > 1;
    Coroutine::Unref(coroutine);
    return survives ? coroutine : nullptr;
}

bool StartedFromMethodNamed(void* userData, void* name)
{
    MonoMethod* method = static_cast<Coroutine*>(userData)->GetStartingMethod();
    return method != nullptr && std::strcmp(mono_method_get_name(method), static_cast<const char*>(name)) == 0;
}
} // namespace

Coroutine* MonoBehaviour::RunReturnedEnumerator(MonoMethod* method, MonoObject* returned)
{
    if (returned == nullptr || !ReturnsEnumerator(method))
        return nullptr;
    Coroutine* coroutine = Coroutine::Create(*this, returned, method);
    if (coroutine == nullptr)
    {
        QUARN_REPORT(FormatString("Coroutine '%s' couldn't be started!", mono_method_get_name(method)), kLogModeLog,
                     __LINE__, this);
        return nullptr;
    }
    return RunFirstStep(coroutine);
}

MonoObject* MonoBehaviour::StartCoroutineFromEnumerator(MonoObject* enumerator)
{
    if (GetGameObject() == nullptr || !IsGameObjectActive())
    {
        ErrorStringObject(FormatString("Coroutine couldn't be started because the the game object '%s' is inactive!",
                                       GetName()),
                          this);
        return nullptr;
    }
    Coroutine* coroutine = Coroutine::Create(*this, enumerator, nullptr);
    if (coroutine == nullptr)
    {
        QUARN_REPORT("Coroutine couldn't be started!", kLogModeLog, __LINE__, this);
        return nullptr;
    }
    coroutine = RunFirstStep(coroutine);
    return coroutine != nullptr ? Coroutine::NewScriptObject(coroutine) : nullptr;
}

Coroutine* MonoBehaviour::StartCoroutineByName(const char* name, MonoObject* argument)
{
    if (GetGameObject() == nullptr || !IsGameObjectActive())
    {
        ErrorStringObject(FormatString("Coroutine '%s' couldn't be started because the the game object '%s' is "
                                       "inactive!",
                                       name, GetName()),
                          this);
        return nullptr;
    }
    MonoMethod* method = FindMethod(name);
    if (method == nullptr)
    {
        ErrorStringObject(FormatString("Coroutine '%s' couldn't be started!", name), this);
        return nullptr;
    }
    return InvokeScriptMethod(method, argument);
}

MonoObject* MonoBehaviour::StartCoroutineByNameForScript(const char* name, MonoObject* argument)
{
    Coroutine* coroutine = StartCoroutineByName(name, argument);
    return coroutine != nullptr ? Coroutine::NewScriptObject(coroutine) : nullptr;
}

void MonoBehaviour::StopCoroutinesByName(const char* name)
{
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelScheduled(GetInstanceID(), &Coroutine::ResumeCallback, &StartedFromMethodNamed,
                               const_cast<char*>(name));
}

List<Coroutine>& MonoBehaviour::GetActiveCoroutines()
{
    if (m_ActiveCoroutines == nullptr)
        m_ActiveCoroutines = std::make_unique<List<Coroutine>>();
    return *m_ActiveCoroutines;
}

void MonoBehaviour::CancelAllCoroutines()
{
    if (m_ActiveCoroutines == nullptr || m_ActiveCoroutines->empty())
        return;
    // Cancelling drops the references that the pending resumptions held, which may free
    // records of this list.
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelScheduled(GetInstanceID(), &Coroutine::ResumeCallback);

    // Dissolving a wait may free a record, and a freed record lets go of the coroutine
    // that waited for it, which may be further down this list: the records are held
    // while they are detached.
    std::vector<Coroutine*> detached;
    for (Coroutine& coroutine : *m_ActiveCoroutines)
        detached.push_back(&coroutine);
    for (Coroutine* coroutine : detached)
        coroutine->Hold();
    for (Coroutine* coroutine : detached)
        coroutine->DetachFromOwner();
    for (Coroutine* coroutine : detached)
        Coroutine::Unref(coroutine);
    m_ActiveCoroutines->Clear();
}
