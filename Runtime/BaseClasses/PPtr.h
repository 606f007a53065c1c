#pragma once
// Persistent pointers: references between objects held as instance IDs, so that the
// referenced object may be not loaded yet, unloaded, or destroyed.

#include "Runtime/BaseClasses/BaseObject.h"

#include <cstdint>
#include <string>
#include <type_traits>

// Main thread. Null for 0; the mapped object when there is one (no lock, no
// allocation); otherwise what LoadObjectByInstanceID gives.
Object* DereferencePPtr(std::int32_t instanceID);
// For a positive ID the persistent manager's load; null for 0 and for every negative ID,
// since run-time objects cannot be reloaded.
Object* LoadObjectByInstanceID(std::int32_t instanceID);
// Any thread. The main thread resolves as DereferencePPtr; other threads look the map up
// under the object lock and otherwise read the object on the loading thread, unawoken.
Object* FindOrLoadObjectThreadSafe(std::int32_t instanceID);

// The persistent manager's mapping for the file being written or read. Without a
// manager nothing is in a file: (0, 0), and true only for instance ID 0.
bool InstanceIDToFileAndPathID(std::int32_t instanceID, std::int32_t& fileID, std::int32_t& pathID);
void FileAndPathIDToInstanceID(std::int32_t fileID, std::int32_t pathID, std::int32_t& instanceID);

// The object when it can be resolved and its class derives from T, else null.
template <class T>
T* dynamic_instanceID_cast(std::int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = DereferencePPtr(instanceID);
    if constexpr (std::is_same_v<T, Object>)
        return object;
    else
    {
        if (object == nullptr || !Object::IsDerivedFromClassID(object->GetClassID(), T::GetClassIDStatic()))
            return nullptr;
        return static_cast<T*>(object);
    }
}

template <class T>
class PPtr
{
public:
    PPtr() : m_InstanceID(0) {}
    explicit PPtr(const T* object) : m_InstanceID(FromObject(object)) {}
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    PPtr(const PPtr<U>& other) : m_InstanceID(other.GetInstanceID())
    {
    }

    static std::int32_t FromObject(const Object* object) { return object != nullptr ? object->GetInstanceID() : 0; }

    PPtr& operator=(const T* object)
    {
        m_InstanceID = FromObject(object);
        return *this;
    }

    std::int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(std::int32_t instanceID) { m_InstanceID = instanceID; }

    // Main thread; loads on demand. An object of another class resolves to null, the
    // same as a missing one, so a reference from damaged data never yields a wrongly
    // typed object.
    T* Resolve() const { return dynamic_instanceID_cast<T>(m_InstanceID); }
    operator T*() const { return Resolve(); }
    T* operator->() const { return Resolve(); }
    T& operator*() const { return *Resolve(); }

    bool IsValid() const { return Resolve() != nullptr; }
    bool IsNull() const { return Resolve() == nullptr; }

    // "PPtr<" + class name + ">", built on first use and kept.
    static const std::string& GetTypeString()
    {
        static const std::string typeString = std::string("PPtr<") + T::GetClassStringStatic() + ">";
        return typeString;
    }

    friend bool operator==(const PPtr& a, const PPtr& b) { return a.m_InstanceID == b.m_InstanceID; }
    friend bool operator!=(const PPtr& a, const PPtr& b) { return a.m_InstanceID != b.m_InstanceID; }
    friend bool operator<(const PPtr& a, const PPtr& b) { return a.m_InstanceID < b.m_InstanceID; }

private:
    std::int32_t m_InstanceID;
};

template <class T>
bool PPtrIsValid(const PPtr<T>& pointer)
{
    return pointer.IsValid();
}

template <class T>
bool PPtrIsNull(const PPtr<T>& pointer)
{
    return pointer.IsNull();
}
