#pragma once
// Deep copies of engine objects for scripts and network instantiation. A plain object is
// copied alone; a game object, or any component of one, is copied with everything below
// it in the transform hierarchy. Objects are copied through the serialization back-ends,
// then references inside the copied set are redirected to the copies.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/AllocatorString.h"

#include <cstdint>
#include <utility>

class Object;
class Transform;

// (source instance ID, clone instance ID), sorted by source ID once the copies exist.
// Lives in frame memory: the caller finishes with it within the frame.
typedef AllocatorVector<std::pair<std::int32_t, std::int32_t>> CloneRemapTable;
typedef AllocatorVector<std::int32_t> CloneCollection;

// An empty table, or collection, in frame memory.
CloneRemapTable MakeCloneRemapTable();
CloneCollection MakeCloneCollection();

// The copy, renamed with "(Clone)", activated and awoken.
Object* CloneObject(Object& source);
// The same, with the copy's transform placed at the world position and rotation.
Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation);
// Copy, place and rename without awaking; the caller awakes the table's clones.
Object* InstantiateObjectImpl(Object& source, const Vector3f& position, const Quaternionf& rotation,
                              CloneRemapTable& table);
// The copy step shared by all of the above; the clones are inactive and not awoken.
Object* CloneObjectImpl(Object& source, CloneRemapTable& table);
// Activates every cloned game object, then awakes every clone, in ascending source ID.
void AwakeClonedObjects(CloneRemapTable& table);
// The transform's game object, its components and those of every descendant, depth
// first in child order.
void CollectObjectsToClone(Transform& transform, CloneCollection& collected);
