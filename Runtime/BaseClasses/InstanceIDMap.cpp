#include "Runtime/BaseClasses/InstanceIDMap.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/InstanceIDTable.h"
#include "Runtime/BaseClasses/PersistentManagerSeam.h"
#include "Runtime/Threads/Mutex.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace
{
// Hashed rather than ordered: lookups are the engine's most frequent operation, and the
// few walks in ascending ID sort what they collect.
typedef InstanceIDTable<Object> IDToObjectMap;

// Created on first use and never destroyed, so objects torn down at exit can still
// leave the map and take the lock.
IDToObjectMap& IDMap()
{
    static IDToObjectMap* map = new IDToObjectMap();
    return *map;
}

Mutex& ObjectLock()
{
    static Mutex* lock = new Mutex();
    return *lock;
}

// Run-time IDs are negative and even: the counter steps down by 2 before each use.
std::int32_t gRuntimeInstanceIDCounter = -10;
constexpr std::int32_t kReservedRuntimeIDLimit = -10000;

// Each entry's tag is its object's class ID, kept there so that walks for a class never
// read the objects themselves (at a million objects, reading each is a cache miss). An
// object that maps itself while its base constructor runs cannot tell its class yet: its
// entry says so, and walks ask that object.
constexpr std::int32_t kClassNotKnown = -1;

// Every live object is of a registered class, and every registered class derives from
// Object: a walk for Object's class takes every entry.
bool MatchesEveryObject(int classID)
{
    return classID == Object::kClassID;
}

bool EntryIsDerivedFrom(const Object* object, std::int32_t entryClassID, int classID)
{
    if (entryClassID == kClassNotKnown)
        return object->IsDerivedFrom(classID);
    return Object::IsDerivedFromClassID(entryClassID, classID);
}

void Insert(Object* object, std::int32_t classID)
{
    IDMap().Insert(object->GetInstanceID(), object, classID);
}

int CountDerivedObjects(int classID)
{
    if (MatchesEveryObject(classID))
        return static_cast<int>(IDMap().Size());
    int count = 0;
    IDMap().ForEach([&](std::int32_t, const Object* object, std::int32_t entryClassID) {
        if (EntryIsDerivedFrom(object, entryClassID, classID))
            ++count;
    });
    return count;
}

// Ascending by ID. The table's walk yields ascending runs, since each block of neighbouring
// IDs sits together and in order: putting the runs in the order of their first IDs is
// enough unless two runs overlap, and costs far less than sorting a million entries. A
// walk whose runs overlap is sorted whole.
void SortByID(std::vector<std::pair<std::int32_t, Object*>>& found)
{
    const auto byID = [](const auto& a, const auto& b) { return a.first < b.first; };
    // [begin, end) of each run.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t begin = 0;
    for (std::size_t i = 1; i <= found.size(); ++i)
    {
        if (i == found.size() || found[i].first < found[i - 1].first)
        {
            runs.emplace_back(begin, i);
            begin = i;
        }
    }
    if (runs.size() <= 1)
        return;
    std::sort(runs.begin(), runs.end(),
              [&](const auto& a, const auto& b) { return found[a.first].first < found[b.first].first; });
    std::vector<std::pair<std::int32_t, Object*>> ordered;
    ordered.reserve(found.size());
    for (const auto& [first, end] : runs)
        ordered.insert(ordered.end(), found.begin() + static_cast<std::ptrdiff_t>(first),
                       found.begin() + static_cast<std::ptrdiff_t>(end));
    if (std::is_sorted(ordered.begin(), ordered.end(), byID))
        found.swap(ordered);
    else
        std::sort(found.begin(), found.end(), byID);
}

// Matching (ID, object) pairs in ascending ID.
std::vector<std::pair<std::int32_t, Object*>> CollectDerivedObjects(int classID)
{
    std::vector<std::pair<std::int32_t, Object*>> found;
    const bool every = MatchesEveryObject(classID);
    if (every)
        found.reserve(IDMap().Size());
    IDMap().ForEach([&](std::int32_t instanceID, Object* object, std::int32_t entryClassID) {
        if (every || EntryIsDerivedFrom(object, entryClassID, classID))
            found.emplace_back(instanceID, object);
    });
    SortByID(found);
    return found;
}
} // namespace

Object* FindLoadedObjectByInstanceIDUnlocked(std::int32_t instanceID)
{
    return IDMap().Find(instanceID);
}

Object* FindLoadedObjectByInstanceID(std::int32_t instanceID)
{
    Mutex::AutoLock lock(ObjectLock());
    return FindLoadedObjectByInstanceIDUnlocked(instanceID);
}

std::int32_t TakeNextRuntimeInstanceID()
{
    gRuntimeInstanceIDCounter -= 2;
    return gRuntimeInstanceIDCounter;
}

void InsertIntoInstanceIDMapWhileConstructing(Object* object)
{
    Insert(object, kClassNotKnown);
}

std::uint64_t CountInstanceIDMapChanges()
{
    return IDMap().ChangeCount();
}

void ReserveInstanceIDMapRoom(std::size_t objects)
{
    Mutex::AutoLock lock(ObjectLock());
    IDMap().Reserve(IDMap().Size() + objects);
}

void RemoveFromInstanceIDMap(Object* object)
{
    // ID 0 is never mapped; objects without one (loading thread) stay clear of the map.
    if (object->GetInstanceID() == 0)
        return;
    IDToObjectMap& map = IDMap();
    if (map.Find(object->GetInstanceID()) == object)
        map.Erase(object->GetInstanceID());
}

void EnterObjectLock()
{
    ObjectLock().Lock();
}

void LeaveObjectLock()
{
    ObjectLock().Unlock();
}

void AllocateInstanceID(Object* object)
{
    Mutex::AutoLock lock(ObjectLock());
    object->SetInstanceID(TakeNextRuntimeInstanceID());
    Insert(object, object->GetClassID());
}

void InsertObjectIntoIDMapLocked(Object* object)
{
    const std::int32_t classID = object->GetClassID();
    Mutex::AutoLock lock(ObjectLock());
    Insert(object, classID);
}

void InsertObjectIntoIDMap(Object* object)
{
    Insert(object, object->GetClassID());
}

void ReserveInstanceIDRange()
{
    if (gRuntimeInstanceIDCounter > kReservedRuntimeIDLimit)
        gRuntimeInstanceIDCounter = kReservedRuntimeIDLimit;
}

void ClearIDsOfLoadedObjects(std::int32_t* ids, int count)
{
    // The persistent manager calls this from the loading thread too.
    Mutex::AutoLock lock(ObjectLock());
    for (int i = 0; i < count; ++i)
    {
        if (IDMap().Find(ids[i]) != nullptr)
            ids[i] = 0;
    }
}

bool IsObjectAvailable(std::int32_t instanceID)
{
    if (FindLoadedObjectByInstanceIDUnlocked(instanceID) != nullptr)
        return true;
    PersistentManager* manager = GetPersistentManager();
    return manager != nullptr && manager->CanLoadObject(instanceID);
}

int Object::FindAllDerivedObjects(int classID, std::vector<std::int32_t>* out)
{
    if (out == nullptr)
        return CountDerivedObjects(classID);
    const auto found = CollectDerivedObjects(classID);
    for (const auto& entry : found)
        out->push_back(entry.first);
    return static_cast<int>(found.size());
}

int Object::FindAllDerivedObjectPointers(int classID, std::vector<Object*>* out)
{
    if (out == nullptr)
        return CountDerivedObjects(classID);
    const auto found = CollectDerivedObjects(classID);
    for (const auto& entry : found)
        out->push_back(entry.second);
    return static_cast<int>(found.size());
}

int Object::FindAllDerivedObjectPointersUnordered(int classID, std::vector<Object*>* out)
{
    if (out == nullptr)
        return CountDerivedObjects(classID);
    const std::size_t before = out->size();
    const bool every = MatchesEveryObject(classID);
    if (every)
        out->reserve(before + IDMap().Size());
    IDMap().ForEach([&](std::int32_t, Object* object, std::int32_t entryClassID) {
        if (every || EntryIsDerivedFrom(object, entryClassID, classID))
            out->push_back(object);
    });
    return static_cast<int>(out->size() - before);
}
