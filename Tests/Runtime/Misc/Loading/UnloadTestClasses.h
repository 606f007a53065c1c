#pragma once
// Assets and a component that refer to each other through persistent pointers, for the
// tests of loading and unloading:
//
//   NamedObject (130) - UnloadAsset (280): refers to any objects
//                     - UnloadTexture (281): refers to nothing
//   Component (2)     - UnloadRenderer (282): refers to its materials

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <vector>

class UnloadAsset : public NamedObject
{
    DECLARE_OBJECT_CLASS(UnloadAsset, NamedObject, 280)
    DECLARE_OBJECT_SERIALIZE()

public:
    UnloadAsset(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}
    void AwakeAfterLoad(AwakeMode mode) override { awakeModes.push_back(static_cast<int>(mode)); }

    std::vector<PPtr<Object>> m_References;
    std::vector<int> awakeModes;
};

class UnloadTexture : public NamedObject
{
    DECLARE_OBJECT_CLASS(UnloadTexture, NamedObject, 281)
    DECLARE_OBJECT_SERIALIZE()

public:
    UnloadTexture(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}
    bool HoldsNoReferences() const override { return true; }

    // Reference visits this object received.
    int referenceVisits = 0;
};

class UnloadRenderer : public Component
{
    DECLARE_OBJECT_CLASS(UnloadRenderer, Component, 282)
    DECLARE_OBJECT_SERIALIZE()

public:
    UnloadRenderer(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}

    std::vector<PPtr<Object>> m_Materials;
};

// Registers the classes (after the rest of the tests' start-up); once per process.
void EnsureUnloadTestClasses();

template <class T>
T& NewTestObject(const char* name = "")
{
    T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    if (name[0] != '\0')
        object->SetName(name);
    return *object;
}
