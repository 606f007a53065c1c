#pragma once
// The identity of the main thread, recorded by the engine start, so that code reached
// from several threads can tell whether it may load and awake objects.

#include "Runtime/Threads/Thread.h"

void SetMainThreadID(ThreadID thread);
// 0 until the engine start records it: every thread then counts as another thread.
ThreadID GetMainThreadID();
bool IsMainThread();
