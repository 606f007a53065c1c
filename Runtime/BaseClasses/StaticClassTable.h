#pragma once
// The table of every engine class, as data: ID, name, base, abstract flag and which
// start-up hooks the class has. A class whose code has landed carries its hooks, which
// are stored with the class registry before the entry point runs; the others stay
// unregistered (ClassIDFromName answers -1 for them) until their subsystem arrives.

#include "Runtime/BaseClasses/BaseObject.h"

#include <cstddef>
#include <span>

struct StaticClassEntry
{
    enum Hooks : int
    {
        kNoHooks = 0,
        kInitializeHook = 1,
        kCleanupHook = 2,
    };

    int classID;
    const char* className;
    int baseClassID;
    bool isAbstract;
    // The hooks the class has beyond its register hook.
    int hooks;
    // Null while the class's code has not landed.
    ClassCallback registerClass;
    ClassCallback initialize;
    ClassCallback cleanup;
};

std::span<const StaticClassEntry> GetStaticClassTable();
// Null for an ID the table does not hold.
const StaticClassEntry* FindStaticClassEntry(int classID);

// Referenced by the class registry, so that linking the registry links the table and
// its static initialiser stores the hooks.
void LinkStaticClassTable();
