/*
 * Collects function and record pairs from any thread under one lock and runs them later in a
 * batch. The queue neither owns nor frees a record; that is up to the queued function.
 */
#include "Runtime/Mono/MainThreadReleaseQueue.h"

#include <mutex>
#include <utility>
#include <vector>

namespace
{
struct QueuedRelease
{
    QueuedReleaseFunction function;
    void* record;
};

std::mutex& QueueLock()
{
    // Built on first use, so queueing works even during static initialisation.
    static std::mutex lock;
    return lock;
}

std::vector<QueuedRelease>& Queue()
{
    static std::vector<QueuedRelease> queue;
    return queue;
}
} // namespace

void QueueReleaseOnMainThread(QueuedReleaseFunction function, void* record)
{
    if (function == nullptr)
        return;
    std::lock_guard<std::mutex> guard(QueueLock());
    Queue().push_back({function, record});
}

std::size_t RunQueuedMainThreadReleases()
{
    std::vector<QueuedRelease> due;
    {
        std::lock_guard<std::mutex> guard(QueueLock());
        // Swapping empties the shared queue in one short step, so other threads never wait for a
        // release to finish.
        due.swap(Queue());
    }
    // Outside the lock: a release may queue further work.
    for (const QueuedRelease& release : due)
        release.function(release.record);
    return due.size();
}

std::size_t GetQueuedMainThreadReleaseCount()
{
    std::lock_guard<std::mutex> guard(QueueLock());
    return Queue().size();
}
