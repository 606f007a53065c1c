#pragma once
// The player's crash handler as the script runtime sees it. The shell installs its
// crash handler here; the runtime takes the fault signals over from it at start-up and
// hands it the native faults that reach the runtime's crash hook.

struct NativeFaultRecord;

class CrashHandlerAccess
{
public:
    virtual ~CrashHandlerAccess() = default;

    virtual bool IsInstalled() const = 0;
    // Gives the fault signals back to the handlers that were there before it.
    virtual void Uninstall() = 0;
    // Writes the crash report; answers like an unhandled-exception filter.
    virtual int ProcessCrash(NativeFaultRecord* fault) = 0;
};

// Null when the player has no crash handler.
CrashHandlerAccess* GetCrashHandlerAccess();
void SetCrashHandlerAccess(CrashHandlerAccess* crashHandler);
