#pragma once
// What the runtime's native crash hook receives for a fault in native code: the signal
// and the context its handler was given. The crash handler reads it; nothing else does.

#include <csignal>

struct NativeFaultRecord
{
    int signalNumber;
    siginfo_t* info;
    void* context;
};

// Answers like an unhandled-exception filter: 1 to end the process, -1 to go on.
typedef int (*NativeCrashHook)(NativeFaultRecord* fault);
