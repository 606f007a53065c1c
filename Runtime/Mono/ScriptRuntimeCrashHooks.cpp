#include "Runtime/Mono/ScriptRuntimeCrashHooks.h"

#include "Runtime/Mono/CrashHandlerAccess.h"

#include <cstring>
#include <unistd.h>

namespace
{
// The console is the log file. A crash may have stopped another thread inside the C
// library's stream functions, so the hook writes to the descriptor directly.
void WriteConsole(const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0)
    {
        const ssize_t written = write(STDOUT_FILENO, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}
} // namespace

// Mono turns a fault in managed code into a NullReferenceException before any hook runs,
// and calls this one only for faults that it cannot resume, so there is no recovery to
// try here: the fault goes on to the crash handler.
int HandleNativeCrashInScript(NativeFaultRecord* fault)
{
    WriteConsole("Receiving unhandled NULL exception\n");
    WriteConsole("quarn: Got exception\n");
    CrashHandlerAccess* crashHandler = GetCrashHandlerAccess();
    if (crashHandler == nullptr)
        return 1;
    WriteConsole("quarn: Launch crash handler\n");
    return crashHandler->ProcessCrash(fault);
}

void HandleUnhandledScriptException(MonoObject* /*exception*/)
{
    WriteConsole("Receiving unhandled exception\n");
}
