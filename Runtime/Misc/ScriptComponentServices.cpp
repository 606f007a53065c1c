/*
 * Holds one registered services pointer, null until it is set; nothing here deletes it.
 */
#include "Runtime/Misc/ScriptComponentServices.h"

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
