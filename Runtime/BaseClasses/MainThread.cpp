/*
 * Holds the main thread's ID in one atomic, so other threads can ask while the engine start
 * records it.
 */
#include "Runtime/BaseClasses/MainThread.h"

#include <atomic>

namespace
{
std::atomic<ThreadID> gMainThreadID{0};
}

void SetMainThreadID(ThreadID thread)
{
    gMainThreadID.store(thread);
}

ThreadID GetMainThreadID()
{
    return gMainThreadID.load();
}

bool IsMainThread()
{
    const ThreadID mainThread = gMainThreadID.load();
    return mainThread != 0 && IsCurrentThread(mainThread);
}
