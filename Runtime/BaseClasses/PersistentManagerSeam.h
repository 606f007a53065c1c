#pragma once
// The persistent manager as objects and their pointers use it: loading objects that
// are not in memory, reading them on the loading thread, forgetting their files, and
// translating file references. The manager installs itself when it is created.

#include <cstdint>

class Object;

class PersistentManager
{
public:
    // Detach modes: 0 forgets the mapping (unloading, level changes); 1 and 2 also mark
    // the object destroyed in its file, so it is never loaded again.
    static constexpr int kDetachUnload = 0;
    static constexpr int kDetachDestroy = 1;

    virtual ~PersistentManager() = default;

    // Main thread: the object, read and awoken when needed; null when no file holds it.
    virtual Object* LoadObject(std::int32_t instanceID) = 0;
    // Loading thread: reads the object without awaking it or entering it into the map.
    virtual Object* ReadObjectOnLoadThread(std::int32_t instanceID) = 0;
    virtual bool CanLoadObject(std::int32_t instanceID) = 0;
    virtual void DetachObjectFromFile(std::int32_t instanceID, int mode) = 0;

    // Pointers of the file being read or written.
    virtual std::int32_t LocalFileIDToInstanceID(std::int32_t fileID, std::int32_t pathID) = 0;
    // False when the object is not in any file.
    virtual bool InstanceIDToLocalFileID(std::int32_t instanceID, std::int32_t& fileID, std::int32_t& pathID) = 0;
};

// Null while none is installed.
PersistentManager* GetPersistentManager();
void SetPersistentManager(PersistentManager* manager);
