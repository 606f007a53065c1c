#pragma once
// Lookups in the map from instance ID to live object. The main thread reads the map
// without the object lock (only it changes the map, and only while holding the lock);
// every other thread reads it under the lock.

#include <cstddef>
#include <cstdint>

class Object;

// Under the object lock: the mapped object or null; never loads.
Object* FindLoadedObjectByInstanceID(std::int32_t instanceID);
// The same without the lock: main thread, or a caller holding the lock.
Object* FindLoadedObjectByInstanceIDUnlocked(std::int32_t instanceID);

// For the object base: the caller holds the object lock.
std::int32_t TakeNextRuntimeInstanceID();
// For the object base's constructor, which maps the object before its class is built (the
// lock held as above). An ID that is already mapped keeps its first object.
void InsertIntoInstanceIDMapWhileConstructing(Object* object);
// Takes the object lock: room for this many more objects, so that a level's objects go in
// without the map growing step by step.
void ReserveInstanceIDMapRoom(std::size_t objects);
// Objects mapped and unmapped so far (main thread, or under the object lock): a count that
// has not moved between two readings means no object was mapped or unmapped in between.
std::uint64_t CountInstanceIDMapChanges();
// Removes the object's entry, and only its own: an object that shares an ID with the
// mapped one (an insertion that was refused) leaves the mapped one in place.
void RemoveFromInstanceIDMap(Object* object);
