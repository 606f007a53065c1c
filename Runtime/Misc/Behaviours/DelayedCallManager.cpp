#include "Runtime/Misc/Behaviours/DelayedCallManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Input/TimeManager.h"

#include <iterator>
#include <vector>

IMPLEMENT_OBJECT_CLASS(DelayedCallManager)

namespace
{

void DestroyDelayed(Object* object, void*)
{
    DestroySingleObject(object);
}
} // namespace

DelayedCallManager::DelayedCallManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode), m_NextIterator(m_CallObjects.end()), m_PassCounter(0)
{
}

DelayedCallManager::~DelayedCallManager()
{
    Container remaining;
    remaining.swap(m_CallObjects);
    m_NextIterator = m_CallObjects.end();
    for (const CallRecord& call : remaining)
        RunCleanup(call);
}

void DelayedCallManager::RunCleanup(const CallRecord& call)
{
    if (call.cleanup != nullptr && call.userData != nullptr)
        call.cleanup(call.userData);
}

void DelayedCallManager::Schedule(Callback* callback, std::int32_t objectInstanceID, float delay, void* userData,
                                  float repeatRate, CleanupUserData* cleanup, int modeMask)
{
    // A one-shot call without delay is due one second back, so that it is already due in a
    // pass that starts at this same time. A call repeating forwards is due now instead: it
    // re-arms from its due time, and one second back it would call again in every pass
    // until it had caught up with the periods of that second.
    if (delay == 0.0f)
        delay = repeatRate > 0.0f ? 0.0f : -1.0f;
    const TimeManager* timeManager = GetTimeManager();
    const double now = timeManager != nullptr ? timeManager->GetCurTime() : 0.0;
    const int frame = timeManager != nullptr ? timeManager->GetFrameCount() : 0;

    CallRecord call;
    call.time = static_cast<float>(now + delay);
    call.earliestFrame = (modeMask & kWaitForNextFrame) != 0 ? frame + 1 : -1;
    call.repeatRate = repeatRate;
    call.repeats = repeatRate != 0.0f;
    call.userData = userData;
    call.callback = callback;
    call.cleanup = cleanup;
    call.objectInstanceID = objectInstanceID;
    call.mode = modeMask;
    call.passStamp = m_PassCounter;
    m_CallObjects.insert(call);
}

void DelayedCallManager::Update(int modeMask)
{
    const TimeManager* timeManager = GetTimeManager();
    const float now = timeManager != nullptr ? static_cast<float>(timeManager->GetCurTime()) : 0.0f;
    const int frame = timeManager != nullptr ? timeManager->GetFrameCount() : 0;
    ++m_PassCounter;

    Container::iterator visit = m_CallObjects.begin();
    while (visit != m_CallObjects.end() && visit->time <= now)
    {
        // Callbacks may remove the successor; cancelling moves this iterator on past it.
        m_NextIterator = std::next(visit);
        const CallRecord& stored = *visit;
        const bool runs = (stored.mode & modeMask) != 0 && stored.passStamp != m_PassCounter &&
                          stored.earliestFrame <= frame;
        if (!runs)
        {
            visit = m_NextIterator;
            continue;
        }

        // Out of the container before anything runs: resolving may load an object whose
        // awake code schedules or cancels calls.
        const CallRecord call = stored;
        m_CallObjects.erase(visit);

        Object* object = call.objectInstanceID != 0 ? DereferencePPtr(call.objectInstanceID) : nullptr;
        if (object == nullptr)
            RunCleanup(call);
        else if (!call.repeats)
        {
            call.callback(object, call.userData);
            RunCleanup(call);
        }
        else
        {
            // Re-armed by its period; it is visited again in this pass only when it sorts
            // after the successor recorded above and is still due.
            CallRecord rearmed = call;
            rearmed.time += rearmed.repeatRate;
            if ((rearmed.mode & kWaitForNextFrame) != 0)
                rearmed.earliestFrame = frame + 1;
            m_CallObjects.insert(rearmed);
            call.callback(object, call.userData);
        }
        visit = m_NextIterator;
    }
    m_NextIterator = m_CallObjects.end();
}

void DelayedCallManager::CancelMatching(const std::function<bool(const CallRecord&)>& matches)
{
    std::vector<CallRecord> removed;
    for (Container::iterator call = m_CallObjects.begin(); call != m_CallObjects.end();)
    {
        if (!matches(*call))
        {
            ++call;
            continue;
        }
        if (call == m_NextIterator)
            ++m_NextIterator;
        removed.push_back(*call);
        call = m_CallObjects.erase(call);
    }
    for (const CallRecord& call : removed)
        RunCleanup(call);
}

bool DelayedCallManager::IsScheduled(std::int32_t objectInstanceID, Callback* callback, ShouldCancelCall* predicate,
                                     void* predicateData) const
{
    for (const CallRecord& call : m_CallObjects)
    {
        if (call.objectInstanceID != objectInstanceID || call.callback != callback)
            continue;
        if (predicate == nullptr || predicate(call.userData, predicateData))
            return true;
    }
    return false;
}

void DelayedCallManager::CancelScheduled(std::int32_t objectInstanceID, Callback* callback, ShouldCancelCall* predicate,
                                         void* predicateData)
{
    CancelMatching([&](const CallRecord& call) {
        return call.objectInstanceID == objectInstanceID && call.callback == callback &&
               (predicate == nullptr || predicate(call.userData, predicateData));
    });
}

void DelayedCallManager::CancelScheduledPair(std::int32_t objectInstanceID, Callback* callbackA, Callback* callbackB)
{
    CancelMatching([&](const CallRecord& call) {
        return call.objectInstanceID == objectInstanceID && (call.callback == callbackA || call.callback == callbackB);
    });
}

DelayedCallManager* GetDelayedCallManager()
{
    Object* manager = GetManagerFromContext(ManagerContext::kDelayedCallManager);
    if (manager == nullptr || !manager->IsDerivedFrom(DelayedCallManager::kClassID))
        return nullptr;
    return static_cast<DelayedCallManager*>(manager);
}

void DestroyAfterDelay(Object* object, float delay)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
        return;
    manager->Schedule(&DestroyDelayed, PPtr<Object>::FromObject(object), delay, nullptr, 0.0f, nullptr,
                      DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate);
}
