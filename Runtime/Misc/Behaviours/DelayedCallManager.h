#pragma once
// Calls run later on behalf of an object: script invokes, coroutine resumption, deferred
// first calls, download completion checks, destroying an object after a delay. Each call
// is bound to an object by instance ID and fires only while that object still exists.
// The player loop runs the due calls of a pass several times per frame; each call says
// in which passes it may run, and never runs in the pass that scheduled it.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/PoolNodeAllocator.h"

#include <cstdint>
#include <functional>
#include <set>

class DelayedCallManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(DelayedCallManager, GlobalGameManager, 98)

public:
    typedef void Callback(Object* object, void* userData);
    typedef void CleanupUserData(void* userData);
    // Answers whether a call whose user data is the first argument matches.
    typedef bool ShouldCancelCall(void* userData, void* predicateData);

    // Passes of the player loop a call may run in, and one restriction.
    enum ModeBits
    {
        kRunFixedFrameRate = 1,
        // After "Update", and again after "LateUpdate".
        kRunDynamicFrameRate = 2,
        kRunStartupFrame = 4,
        // No pass: not in the frame that scheduled (or re-armed) the call.
        kWaitForNextFrame = 8,
        kAfterLoadingCompleted = 16,
        kEndOfFrame = 32,
    };

    DelayedCallManager(BaseAllocator* allocator, ObjectCreationMode mode);
    // Releases the user data of every remaining call that has a clean-up.
    ~DelayedCallManager() override;

    // A delay of exactly 0 is due at once; a repeat rate other than 0 makes the call
    // repeat with that period. A call repeating forwards from a delay of 0 runs first in
    // the next pass that may run it, then every period after the time it was scheduled.
    void Schedule(Callback* callback, std::int32_t objectInstanceID, float delay, void* userData, float repeatRate,
                  CleanupUserData* cleanup, int modeMask);
    // One pass: runs the due calls that may run in it.
    void Update(int modeMask);

    bool IsScheduled(std::int32_t objectInstanceID, Callback* callback, ShouldCancelCall* predicate = nullptr,
                     void* predicateData = nullptr) const;
    void CancelScheduled(std::int32_t objectInstanceID, Callback* callback, ShouldCancelCall* predicate = nullptr,
                         void* predicateData = nullptr);
    void CancelScheduledPair(std::int32_t objectInstanceID, Callback* callbackA, Callback* callbackB);

    std::size_t GetCallCount() const { return m_CallObjects.size(); }

private:
    struct CallRecord
    {
        float time;
        int earliestFrame;
        float repeatRate;
        bool repeats;
        void* userData;
        Callback* callback;
        CleanupUserData* cleanup;
        std::int32_t objectInstanceID;
        int mode;
        int passStamp;
    };

    struct EarlierDueTime
    {
        bool operator()(const CallRecord& a, const CallRecord& b) const { return a.time < b.time; }
    };

    // Equal due times keep their scheduling order: insertion goes after equal keys.
    typedef std::multiset<CallRecord, EarlierDueTime, PoolNodeAllocator<CallRecord>> Container;

    // Removes every matching call (moving the running pass on past it), then runs their
    // clean-ups once the container is no longer walked.
    void CancelMatching(const std::function<bool(const CallRecord&)>& matches);
    static void RunCleanup(const CallRecord& call);

    Container m_CallObjects;
    // The call the running pass visits next; end() outside a pass.
    Container::iterator m_NextIterator;
    int m_PassCounter;
};

// The delayed call manager in its manager slot, or null.
DelayedCallManager* GetDelayedCallManager();

// Destroys the object after delay seconds, in the passes after fixed steps and after
// "Update". A null object schedules a call that is dropped when it comes due.
void DestroyAfterDelay(Object* object, float delay);
