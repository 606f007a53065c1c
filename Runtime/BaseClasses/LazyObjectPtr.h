#pragma once
// A one-word object reference that caches its resolution in place, for references that
// are followed very often (component lists, a component's game object, transform
// parents and children).
//
// The word holds either an object pointer (objects are aligned, so the value is even;
// 0 is null) or an instance ID shifted left by one with the lowest bit set (the value 1
// is the null ID). Reading data writes the ID form; the first resolution turns it into
// the pointer form for good. A resolved slot is not told when its object dies: owners
// clear or remove their slots when the referenced object goes away.

#include "Runtime/BaseClasses/BaseObject.h"

#include <cstdint>
#include <type_traits>

constexpr std::uintptr_t EncodeLazyInstanceID(std::int32_t instanceID)
{
    return (static_cast<std::uintptr_t>(static_cast<std::intptr_t>(instanceID)) << 1) | 1u;
}

constexpr std::int32_t DecodeLazyInstanceID(std::uintptr_t value)
{
    return static_cast<std::int32_t>(static_cast<std::intptr_t>(value) >> 1);
}

// Resolves a slot in the ID form in place and returns the pointer (possibly null); a
// slot already in pointer form is returned as it is. A slot that resolves to nothing
// becomes 0 and is never tried again.
Object* ResolveLazyObjectPtr(std::uintptr_t& slot);
// The same, where an object that does not derive from classID counts as nothing, so a
// typed slot never holds a wrongly typed object.
Object* ResolveLazyObjectPtr(std::uintptr_t& slot, int classID);

// ID form: the stored ID; pointer form: the object's ID; 0: 0.
std::int32_t LazyObjectPtrInstanceID(std::uintptr_t slot);

template <class T>
class LazyObjectPtr
{
public:
    LazyObjectPtr() : m_Value(0) {}
    explicit LazyObjectPtr(T* object) : m_Value(reinterpret_cast<std::uintptr_t>(object)) {}

    // Main thread: resolving may load the object.
    T* Get() const
    {
        if (m_Value & 1u)
        {
            if constexpr (std::is_same_v<T, Object>)
                return ResolveLazyObjectPtr(m_Value);
            else
                return static_cast<T*>(ResolveLazyObjectPtr(m_Value, T::GetClassIDStatic()));
        }
        return reinterpret_cast<T*>(m_Value);
    }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }

    void SetObject(T* object) { m_Value = reinterpret_cast<std::uintptr_t>(object); }
    void SetInstanceID(std::int32_t instanceID) { m_Value = EncodeLazyInstanceID(instanceID); }
    std::int32_t GetInstanceID() const { return LazyObjectPtrInstanceID(m_Value); }

    bool IsResolved() const { return (m_Value & 1u) == 0; }
    // The cached pointer of a resolved slot (see IsResolved).
    T* GetResolved() const { return reinterpret_cast<T*>(m_Value); }
    std::uintptr_t GetSlotValue() const { return m_Value; }
    // True when the slot stands for this object: its cached pointer, or while unresolved its
    // instance ID (0 names nothing). Does not resolve the slot.
    bool Names(const void* object, std::int32_t instanceID) const
    {
        return IsResolved() ? m_Value == reinterpret_cast<std::uintptr_t>(object)
                            : instanceID != 0 && GetInstanceID() == instanceID;
    }

private:
    // Written by const readers: resolution only replaces an ID with what it names.
    mutable std::uintptr_t m_Value;
};

static_assert(sizeof(LazyObjectPtr<Object>) == sizeof(void*), "a lazy slot is one pointer-sized word");
