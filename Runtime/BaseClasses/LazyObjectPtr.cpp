/*
 * Turns a lazy slot from its ID form into pointer form: the ID is looked up among the loaded
 * objects first and loaded only on a miss, and the result, null included, overwrites the slot.
 */
#include "Runtime/BaseClasses/LazyObjectPtr.h"

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/PPtr.h"

namespace
{
Object* LookUpLazyInstanceID(std::uintptr_t slot)
{
    const std::int32_t instanceID = DecodeLazyInstanceID(slot);
    if (Object* object = FindLoadedObjectByInstanceIDUnlocked(instanceID))
        return object;
    return LoadObjectByInstanceID(instanceID);
}
} // namespace

Object* ResolveLazyObjectPtr(std::uintptr_t& slot)
{
    if ((slot & 1u) == 0)
        return reinterpret_cast<Object*>(slot);
    // The value 1 is the null ID and becomes 0 without a lookup; ID 5 is stored as 11.
    Object* object = slot > 1u ? LookUpLazyInstanceID(slot) : nullptr;
    slot = reinterpret_cast<std::uintptr_t>(object);
    return object;
}

Object* ResolveLazyObjectPtr(std::uintptr_t& slot, int classID)
{
    if ((slot & 1u) == 0)
        return reinterpret_cast<Object*>(slot);
    Object* object = slot > 1u ? LookUpLazyInstanceID(slot) : nullptr;
    // Storing 0 for a wrong type spares later calls the lookup.
    if (object != nullptr && !object->IsDerivedFrom(classID))
        object = nullptr;
    slot = reinterpret_cast<std::uintptr_t>(object);
    return object;
}

std::int32_t LazyObjectPtrInstanceID(std::uintptr_t slot)
{
    if (slot & 1u)
        return DecodeLazyInstanceID(slot);
    if (slot == 0)
        return 0;
    return reinterpret_cast<const Object*>(slot)->GetInstanceID();
}
