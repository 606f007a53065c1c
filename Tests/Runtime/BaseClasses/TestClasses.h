#pragma once
// A small class hierarchy of the tests' own, registered like engine classes, and
// stand-ins for the allocator, the persistent manager and the script runtime.
//
//   Object (0) - EditorExtension (18) - TestBase (200, abstract) - TestWidget (201) - TestSprocket (203)
//                                                                 - TestGadget (202)
//                                     - TestContainer (205)
//                                     - NamedObject (130, abstract) - TestAsset (204)

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/PersistentManagerSeam.h"
#include "Runtime/BaseClasses/ScriptRuntimeServices.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

class TestBase : public EditorExtension
{
    DECLARE_OBJECT_CLASS(TestBase, EditorExtension, 200)

public:
    TestBase(BaseAllocator* allocator, ObjectCreationMode mode) : EditorExtension(allocator, mode) {}
};

class TestWidget : public TestBase
{
    DECLARE_OBJECT_CLASS(TestWidget, TestBase, 201)

public:
    TestWidget(BaseAllocator* allocator, ObjectCreationMode mode) : TestBase(allocator, mode) {}
};

class TestGadget : public TestBase
{
    DECLARE_OBJECT_CLASS(TestGadget, TestBase, 202)

public:
    TestGadget(BaseAllocator* allocator, ObjectCreationMode mode) : TestBase(allocator, mode) {}
};

class TestSprocket : public TestWidget
{
    DECLARE_OBJECT_CLASS(TestSprocket, TestWidget, 203)

public:
    TestSprocket(BaseAllocator* allocator, ObjectCreationMode mode) : TestWidget(allocator, mode) {}
};

class TestAsset : public NamedObject
{
    DECLARE_OBJECT_CLASS(TestAsset, NamedObject, 204)

public:
    TestAsset(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}
};

// Destroys its child from its own destructor, the way a game object destroys its
// components while the object lock is already held.
class TestContainer : public EditorExtension
{
    DECLARE_OBJECT_CLASS(TestContainer, EditorExtension, 205)

public:
    TestContainer(BaseAllocator* allocator, ObjectCreationMode mode) : EditorExtension(allocator, mode) {}
    ~TestContainer() override;

    PPtr<TestWidget> m_Child;
};

// Registers the test classes (their hooks are stored at static initialisation) once.
void EnsureTestClassesRegistered();

template <class T>
T* CreateTestObject(BaseAllocator* allocator = nullptr, ObjectCreationMode mode = ObjectCreationMode::Registered)
{
    return static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, allocator, mode));
}

// The process heap, counted.
class CountingAllocator : public BaseAllocator
{
public:
    void* Allocate(std::size_t size) override;
    void Deallocate(void* pointer) override;
    bool RefusesAllocation() override { return false; }
    bool OwnsPointer(const void* pointer) override { return m_Live.count(pointer) != 0; }

    int allocations = 0;
    int deallocations = 0;

private:
    std::set<const void*> m_Live;
};

// A persistent manager whose "files" hold the objects listed in storedClasses.
class FakePersistentManager : public PersistentManager
{
public:
    Object* LoadObject(std::int32_t instanceID) override;
    Object* ReadObjectOnLoadThread(std::int32_t instanceID) override;
    bool CanLoadObject(std::int32_t instanceID) override;
    void DetachObjectFromFile(std::int32_t instanceID, int mode) override;
    std::int32_t LocalFileIDToInstanceID(std::int32_t fileID, std::int32_t pathID) override;
    bool InstanceIDToLocalFileID(std::int32_t instanceID, std::int32_t& fileID, std::int32_t& pathID) override;

    std::map<std::int32_t, int> storedClasses;
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> fileAndPathIDs;

    std::vector<std::int32_t> loaded;
    std::vector<std::int32_t> readOnLoadThread;
    std::vector<std::pair<std::int32_t, int>> detached;
    std::atomic<int> canLoadQueries{0};
    // Objects read on the loading thread are not mapped; the test frees them.
    std::vector<Object*> threadReadObjects;
    std::mutex lock;
};

// A script runtime whose managed objects are ScriptWrapper records and whose collector
// runs when the test says so.
class ScriptWrapper
{
public:
    std::int32_t instanceID = 0;
    Object* cachedPtr = nullptr;
    bool collected = false;
};

class FakeScriptRuntime : public ScriptRuntimeServices
{
public:
    struct Handle
    {
        ScriptWrapper* target;
        bool weak;
        bool pinned;
        bool trackResurrection;
    };

    std::uint32_t mono_gchandle_new(ScriptWrapper* target, bool pinned) override;
    std::uint32_t mono_gchandle_new_weakref(ScriptWrapper* target, bool trackResurrection) override;
    ScriptWrapper* mono_gchandle_get_target(std::uint32_t handle) override;
    void mono_gchandle_free(std::uint32_t handle) override;
    void SetScriptWrapperInstanceID(ScriptWrapper* wrapper, std::int32_t instanceID) override;
    void SetScriptWrapperCachedPtr(ScriptWrapper* wrapper, Object* object) override;

    MonoDomain* GetCurrentDomain() override { return nullptr; }
    bool AttachCurrentThread(MonoDomain*) override { return false; }
    void DetachCurrentThread() override {}

    // Collects every wrapper that only weak handles hold.
    void CollectGarbage() override;

    std::map<std::uint32_t, Handle> handles;
    std::vector<std::uint32_t> freed;
    std::uint32_t nextHandle = 1;
};
