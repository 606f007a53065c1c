#pragma once
// The hooks through which the script runtime reports what it could not handle itself.

struct MonoObject;
struct NativeFaultRecord;

// The runtime's native crash hook: a fault in native code that the runtime could not turn
// into a managed exception. Runs in the signal handler.
int HandleNativeCrashInScript(NativeFaultRecord* fault);

// The runtime's hook for a managed exception that no script caught.
void HandleUnhandledScriptException(MonoObject* exception);
