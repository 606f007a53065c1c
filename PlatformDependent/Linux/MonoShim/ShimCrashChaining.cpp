#include "PlatformDependent/Linux/MonoShim/MonoShimExports.h"
#include "PlatformDependent/Linux/MonoShim/NativeFaultRecord.h"

#include <atomic>
#include <csignal>
#include <cstring>

namespace
{
// The signals that Mono hands on as native crashes once crash chaining is on.
const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

std::atomic<NativeCrashHook> gNativeCrashHook{nullptr};
bool gForwarderInstalled = false;

// Reached only through Mono's handler, for faults that it could not turn into a managed
// exception: no fault that arrives here can be resumed. After the hook the signal's
// default action ends the process, whether the fault repeats on return or was raised.
void ForwardNativeCrash(int signalNumber, siginfo_t* info, void* context)
{
    if (NativeCrashHook hook = gNativeCrashHook.load())
    {
        NativeFaultRecord fault = {signalNumber, info, context};
        hook(&fault);
    }
    struct sigaction defaultAction;
    std::memset(&defaultAction, 0, sizeof(defaultAction));
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
    raise(signalNumber);
}
} // namespace

// Mono 6.8 owns the fault signals and, with signal and crash chaining on, calls the
// handler that was in place when it started for every fault in native code. This
// installs that handler, so it must run before mono_jit_init; later calls only change
// the hook.
MONO_SHIM_EXPORT void SetNativeSigsegvHandlerWin(NativeCrashHook hook)
{
    gNativeCrashHook.store(hook);
    if (gForwarderInstalled || mono_get_root_domain() != nullptr)
        return;
    gForwarderInstalled = true;
    mono_set_signal_chaining(1);
    mono_set_crash_chaining(1);

    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = ForwardNativeCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kCrashSignals)
        sigaction(signalNumber, &action, nullptr);
}
