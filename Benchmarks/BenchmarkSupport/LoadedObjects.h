#pragma once
// Frees what a load of a file made, leaving the persistent manager's IDs in place, so the
// next load of the file reads the same objects again (as a level's second load would find
// them). `extra` names further objects to free with them.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Serialize/PersistentManager.h"

#include <cstdint>
#include <set>
#include <string>

inline void DeleteLoadedObjectsOfFile(PersistentManager& manager, const std::string& path,
                                      std::set<std::int32_t> extra = {})
{
    manager.LoadedInstanceIDsOfPath(path, extra);
    EnterObjectLock();
    for (std::int32_t id : extra)
        if (Object* object = FindLoadedObjectByInstanceIDUnlocked(id))
            DeleteObjectWithAllocator(object);
    LeaveObjectLock();
}
