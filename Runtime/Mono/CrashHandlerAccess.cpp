/*
 * Keeps one process-wide pointer; setting it replaces the earlier one without deleting it.
 */
#include "Runtime/Mono/CrashHandlerAccess.h"

namespace
{
CrashHandlerAccess* gCrashHandler = nullptr;
}

CrashHandlerAccess* GetCrashHandlerAccess()
{
    return gCrashHandler;
}

void SetCrashHandlerAccess(CrashHandlerAccess* crashHandler)
{
    gCrashHandler = crashHandler;
}
