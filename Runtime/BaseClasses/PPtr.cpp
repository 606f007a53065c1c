/*
 * Turns instance IDs into objects by asking the table of loaded objects first and the persistent
 * manager only on a miss, and leaves the translation of file references to that manager. The
 * manager is fetched anew for each request, so every path also has an answer for when none is
 * installed.
 */
#include "Runtime/BaseClasses/PPtr.h"

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/MainThread.h"
#include "Runtime/BaseClasses/PersistentManagerSeam.h"

Object* DereferencePPtr(std::int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = FindLoadedObjectByInstanceIDUnlocked(instanceID))
        return object;
    return LoadObjectByInstanceID(instanceID);
}

Object* LoadObjectByInstanceID(std::int32_t instanceID)
{
    PersistentManager* manager = GetPersistentManager();
    if (instanceID <= 0 || manager == nullptr)
        return nullptr;
    return manager->LoadObject(instanceID);
}

Object* FindOrLoadObjectThreadSafe(std::int32_t instanceID)
{
    // The lookup in DereferencePPtr takes no lock, so other threads must not reach it and use the
    // locked one below.
    if (IsMainThread())
        return DereferencePPtr(instanceID);
    if (instanceID == 0)
        return nullptr;
    if (Object* object = FindLoadedObjectByInstanceID(instanceID))
        return object;
    PersistentManager* manager = GetPersistentManager();
    return manager != nullptr ? manager->ReadObjectOnLoadThread(instanceID) : nullptr;
}

bool InstanceIDToFileAndPathID(std::int32_t instanceID, std::int32_t& fileID, std::int32_t& pathID)
{
    if (PersistentManager* manager = GetPersistentManager())
        return manager->InstanceIDToLocalFileID(instanceID, fileID, pathID);
    // Both outputs are written here too: ID 5 gives (0, 0) and false.
    fileID = 0;
    pathID = 0;
    return instanceID == 0;
}

void FileAndPathIDToInstanceID(std::int32_t fileID, std::int32_t pathID, std::int32_t& instanceID)
{
    PersistentManager* manager = GetPersistentManager();
    instanceID = manager != nullptr ? manager->LocalFileIDToInstanceID(fileID, pathID) : 0;
}
