/*
 * Holds the installed script component services as a plain pointer; the setter replaces it without
 * deleting the previous one.
 */
#include "Runtime/Misc/Loading/ScriptComponentServices.h"

namespace
{
ScriptComponentServices* gScriptComponentServices = nullptr;
}

ScriptComponentServices* GetScriptComponentServices()
{
    return gScriptComponentServices;
}

void SetScriptComponentServices(ScriptComponentServices* services)
{
    gScriptComponentServices = services;
}
