#pragma once
// The parts of a script-domain reload that belong to the subsystems built on the script
// runtime: script instances, scripts and their method caches, and the in-game GUI window
// ID list. Each subsystem installs its callbacks when it is built; a reload skips the ones
// not installed, as a reload skips objects that do not exist.

#include "Runtime/Utilities/LogAssert.h"

class Object;

struct ScriptDomainSeams
{
    // Before the old domain goes: drop the behaviour's script instance.
    void (*releaseScriptInstance)(Object* behaviour) = nullptr;
    // Before the old domain goes and at shutdown: release the window ID list's twin.
    void (*releaseWindowIDList)() = nullptr;
    // Resolve the script's class in the new domain and rebuild its method cache.
    void (*rebuildScript)(Object* script) = nullptr;
    // Create the behaviour's script instance anew and update its game object's messages.
    void (*recreateScriptInstance)(Object* behaviour) = nullptr;
    // Make the window ID list's twin in the new domain.
    void (*recreateWindowIDList)() = nullptr;
    // The log hook that adds script stack traces, installed once the game's scripts load.
    LogPreprocessCallback scriptStackTraceLogHook = nullptr;
};

const ScriptDomainSeams& GetScriptDomainSeams();
void SetScriptDomainSeams(const ScriptDomainSeams& seams);
