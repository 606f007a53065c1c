/*
 * Implements the object classes the tests create and the fakes that stand in for the allocator,
 * the persistent manager and the script runtime. Static initialisation stores the class hooks, and
 * EnsureTestClassesRegistered turns them into class records, which must happen before the fakes
 * can create objects by class ID. The fakes keep their calls and results in plain members, so that
 * tests can compare them afterwards.
 */
#include "Tests/Runtime/BaseClasses/TestClasses.h"

#include <cstdlib>

IMPLEMENT_ABSTRACT_OBJECT_CLASS(TestBase)
IMPLEMENT_OBJECT_CLASS(TestWidget)
IMPLEMENT_OBJECT_CLASS(TestGadget)
IMPLEMENT_OBJECT_CLASS(TestSprocket)
IMPLEMENT_OBJECT_CLASS(TestAsset)
IMPLEMENT_OBJECT_CLASS(TestContainer)

TestContainer::~TestContainer()
{
    // The container owns its child, so the child goes with it.
    DestroySingleObject(m_Child.Resolve());
}

namespace
{
// As the engine's static registration tables do: hooks only, before main.
const bool gTestClassesHooked = [] {
    RegisterClassCallbacks(TestBase::kClassID, &TestBase::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(TestWidget::kClassID, &TestWidget::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(TestGadget::kClassID, &TestGadget::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(TestSprocket::kClassID, &TestSprocket::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(TestAsset::kClassID, &TestAsset::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(TestContainer::kClassID, &TestContainer::RegisterClass, nullptr, nullptr);
    return true;
}();
} // namespace

void EnsureTestClassesRegistered()
{
    // The local static runs the registration once, however many fixtures ask for it. Returning the
    // flag also makes this code refer to the hook initialiser.
    static const bool registered = [] {
        RegisterAllClasses();
        return gTestClassesHooked;
    }();
    (void)registered;
}

void* CountingAllocator::Allocate(std::size_t size)
{
    void* pointer = std::malloc(size);
    ++allocations;
    m_Live.insert(pointer);
    return pointer;
}

void CountingAllocator::Deallocate(void* pointer)
{
    ++deallocations;
    // The set holds the blocks not yet given back, so it is empty again once each allocation has
    // been matched.
    m_Live.erase(pointer);
    std::free(pointer);
}

Object* FakePersistentManager::LoadObject(std::int32_t instanceID)
{
    // Recorded before the lookup, so attempts that find nothing are counted too.
    loaded.push_back(instanceID);
    auto stored = storedClasses.find(instanceID);
    if (stored == storedClasses.end())
        return nullptr;
    Object* object = CreateObjectOfClass(stored->second, instanceID, nullptr, ObjectCreationMode::Registered);
    // Marked persistent before waking, so that the awake code already sees the object as coming
    // from a file.
    object->SetIsPersistent(true);
    object->AwakeAfterLoad(AwakeMode::FromFile);
    return object;
}

Object* FakePersistentManager::ReadObjectOnLoadThread(std::int32_t instanceID)
{
    // Held for the whole call, since the lists and the class map may be used from another thread
    // at the same time.
    std::lock_guard<std::mutex> guard(lock);
    readOnLoadThread.push_back(instanceID);
    auto stored = storedClasses.find(instanceID);
    if (stored == storedClasses.end())
        return nullptr;
    // Unlike LoadObject, this leaves the object unregistered and does not wake it; the pointer is
    // kept so that a test can follow it up.
    Object* object = CreateObjectOfClass(stored->second, instanceID, nullptr, ObjectCreationMode::Unregistered);
    threadReadObjects.push_back(object);
    return object;
}

bool FakePersistentManager::CanLoadObject(std::int32_t instanceID)
{
    ++canLoadQueries;
    return storedClasses.count(instanceID) != 0;
}

void FakePersistentManager::DetachObjectFromFile(std::int32_t instanceID, int mode)
{
    detached.emplace_back(instanceID, mode);
}

std::int32_t FakePersistentManager::LocalFileIDToInstanceID(std::int32_t fileID, std::int32_t pathID)
{
    auto found = fileAndPathIDs.find({fileID, pathID});
    // 0 stands for a pair that is not known.
    return found == fileAndPathIDs.end() ? 0 : found->second;
}

bool FakePersistentManager::InstanceIDToLocalFileID(std::int32_t instanceID, std::int32_t& fileID, std::int32_t& pathID)
{
    // The map is keyed by file and path, so the reverse lookup walks it and takes the first match.
    // A miss sets both outputs to 0.
    for (const auto& [key, id] : fileAndPathIDs)
    {
        if (id == instanceID)
        {
            fileID = key.first;
            pathID = key.second;
            return true;
        }
    }
    fileID = 0;
    pathID = 0;
    return false;
}

std::uint32_t FakeScriptRuntime::mono_gchandle_new(ScriptWrapper* target, bool pinned)
{
    // Numbers count up and are not reused, so an entry in the freed list names one particular
    // handle.
    handles[nextHandle] = Handle{target, false, pinned, false};
    return nextHandle++;
}

std::uint32_t FakeScriptRuntime::mono_gchandle_new_weakref(ScriptWrapper* target, bool trackResurrection)
{
    handles[nextHandle] = Handle{target, true, false, trackResurrection};
    return nextHandle++;
}

ScriptWrapper* FakeScriptRuntime::mono_gchandle_get_target(std::uint32_t handle)
{
    // A collected target reads as null even while its handle is still in the map, which is how a
    // weak handle reveals that its twin is gone.
    auto found = handles.find(handle);
    if (found == handles.end() || found->second.target == nullptr || found->second.target->collected)
        return nullptr;
    return found->second.target;
}

void FakeScriptRuntime::mono_gchandle_free(std::uint32_t handle)
{
    freed.push_back(handle);
    handles.erase(handle);
}

void FakeScriptRuntime::SetScriptWrapperInstanceID(ScriptWrapper* wrapper, std::int32_t instanceID)
{
    wrapper->instanceID = instanceID;
}

void FakeScriptRuntime::SetScriptWrapperCachedPtr(ScriptWrapper* wrapper, Object* object)
{
    wrapper->cachedPtr = object;
}

void FakeScriptRuntime::CollectGarbage()
{
    // All strong targets are gathered first because a weak handle may come before a strong one to
    // the same wrapper. If handle 1 is weak and handle 2 strong, the wrapper must survive.
    std::set<ScriptWrapper*> stronglyHeld;
    for (const auto& [id, handle] : handles)
    {
        if (!handle.weak && handle.target != nullptr)
            stronglyHeld.insert(handle.target);
    }
    for (auto& [id, handle] : handles)
    {
        // Collection only sets a flag: the wrapper's memory and the handle entries stay, so tests
        // can still inspect them.
        if (handle.weak && handle.target != nullptr && stronglyHeld.count(handle.target) == 0)
            handle.target->collected = true;
    }
}
