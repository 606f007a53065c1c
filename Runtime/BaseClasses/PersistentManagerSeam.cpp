/*
 * Keeps the installed manager's address, null at first; replacing it deletes nothing.
 */
#include "Runtime/BaseClasses/PersistentManagerSeam.h"

namespace
{
PersistentManager* gPersistentManager = nullptr;
}

PersistentManager* GetPersistentManager()
{
    return gPersistentManager;
}

void SetPersistentManager(PersistentManager* manager)
{
    gPersistentManager = manager;
}
