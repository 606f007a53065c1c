#pragma once
// Work that managed finalizers hand to the main thread. The runtime runs finalizers on a
// thread of its own, where engine records must not be touched; the bindings that
// finalizers call queue the release of their record instead, and the main thread runs
// the queue once per frame.

#include <cstddef>

typedef void (*QueuedReleaseFunction)(void* record);

// Any thread.
void QueueReleaseOnMainThread(QueuedReleaseFunction function, void* record);
// Main thread: runs and removes every release queued so far, in queue order; releases
// queued while it runs wait for the next call. Returns how many ran.
std::size_t RunQueuedMainThreadReleases();
std::size_t GetQueuedMainThreadReleaseCount();
