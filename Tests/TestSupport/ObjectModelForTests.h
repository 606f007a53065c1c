#pragma once
// Starts the object model for tests that make objects without starting the engine: every
// registered class, the message numbers and the manager slots' class IDs, then the message
// handler tables. Fixtures call it from their set-up, on the test's main thread.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"

#include <algorithm>
#include <vector>

using ObjectModelClassHooks = void (*)();

// The classes, message numbers and class IDs are set up once per process. `classHooks`
// (a fixture's own steps, typically its classes' InitializeClass, which register message
// handlers) runs after them and before the handler tables are built, so the tables take
// what it registered; each distinct hook runs once per process. Without a hook the call
// only makes sure the tables exist.
inline void StartObjectModelForTests(ObjectModelClassHooks classHooks = nullptr)
{
    static std::vector<ObjectModelClassHooks> started;
    const bool tablesBuilt = !started.empty();
    if (tablesBuilt && (classHooks == nullptr || std::find(started.begin(), started.end(), classHooks) != started.end()))
        return;
    if (!tablesBuilt)
    {
        RegisterAllClasses();
        InitializeMessageNumbers();
        GetManagerContext().InitializeClassIDs();
    }
    if (classHooks != nullptr)
        classHooks();
    InitializeMessageHandlers();
    started.push_back(classHooks);
}
