#include "Runtime/Misc/Loading/GarbageCollectSharedAssets.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/ScriptRuntimeServices.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Loading/ScriptComponentServices.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/PPtrRemapTransfer.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
constexpr int kAssetBundleClassID = 142;
// The hide flag of objects that survive scene changes (the built-in resources carry
// every hide flag).
constexpr int kDontUnloadHideFlag = 4;
// The reference-visiting transfer's options for this pass.
constexpr std::uint32_t kVisitReferencesOptions = 0x2000;

// The pass's marks in the object's mark byte (flag-word bits 8, 9 and 10).
constexpr int kReached = 1;
constexpr int kDone = 2;
constexpr int kLostInstance = 4;

UnusedAssetsScriptHooks gScriptHooks;

bool HasMark(const Object& object, int mark)
{
    return (object.GetUnloadMarks() & mark) != 0;
}

void AddMarks(Object& object, int marks)
{
    object.SetUnloadMarks(object.GetUnloadMarks() | marks);
}

bool IsMonoBehaviour(const Object& object)
{
    return object.IsDerivedFrom(kMonoBehaviourClassID);
}

bool IsMonoBehaviourClass(int classID)
{
    return Object::IsDerivedFromClassID(classID, kMonoBehaviourClassID);
}

void SetScriptInstance(Object& behaviour)
{
    if (gScriptHooks.setScriptInstance != nullptr)
        gScriptHooks.setScriptInstance(&behaviour, behaviour.GetCachedMonoObject());
}

class Marker : public PPtrRemapFunctor
{
public:
    explicit Marker(bool loadReferences) : m_LoadReferences(loadReferences) {}

    // Objects that refer to nothing are done at once and never visited.
    void Mark(Object& object)
    {
        if (object.HoldsNoReferences())
            MarkDone(object);
        else
        {
            AddMarks(object, kReached);
            m_Stack.push_back(&object);
        }
    }

    void MarkRoot(Object& root)
    {
        if (root.IsDerivedFrom(GameObject::kClassID) && !root.IsPersistent())
        {
            GameObject& gameObject = static_cast<GameObject&>(root);
            MarkDone(gameObject);
            for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            {
                Component* component = gameObject.GetComponentAtIndex(i);
                if (component == nullptr)
                    continue;
                // Every run-time game object is a root itself, so its transform's
                // hierarchy needs no following.
                if (component->IsDerivedFrom(Transform::kClassID))
                    MarkDone(*component);
                else
                    Mark(*component);
            }
        }
        else if (!HasMark(root, kReached))
            Mark(root);
    }

    // With an explicit stack: hierarchies and reference chains may be deep.
    void FollowReferences()
    {
        while (!m_Stack.empty())
        {
            Object* object = m_Stack.back();
            m_Stack.pop_back();
            PPtrRemapTransfer transfer(*this, false, kVisitReferencesOptions);
            object->VirtualTransfer(transfer);
            MarkDone(*object);
        }
    }

    // How many objects the pass has marked done.
    std::size_t GetDoneCount() const { return m_DoneCount; }

    std::int32_t Remap(std::int32_t instanceID, std::uint32_t) override
    {
        if (instanceID == 0)
            return instanceID;
        Object* target = m_LoadReferences ? DereferencePPtr(instanceID)
                                          : FindLoadedObjectByInstanceIDUnlocked(instanceID);
        if (target != nullptr && !HasMark(*target, kReached))
            Mark(*target);
        return instanceID;
    }

private:
    void MarkDone(Object& object)
    {
        if (!HasMark(object, kDone))
            ++m_DoneCount;
        AddMarks(object, kReached | kDone);
    }

    bool m_LoadReferences;
    std::vector<Object*> m_Stack;
    std::size_t m_DoneCount = 0;
};

// Returns the number of objects deleted.
int DeleteIfAlive(std::int32_t instanceID)
{
    Object* object = FindLoadedObjectByInstanceIDUnlocked(instanceID);
    if (object == nullptr)
        return 0;
    DeleteObjectWithAllocator(object);
    return 1;
}
} // namespace

const UnusedAssetsScriptHooks& GetUnusedAssetsScriptHooks()
{
    return gScriptHooks;
}

void SetUnusedAssetsScriptHooks(const UnusedAssetsScriptHooks& hooks)
{
    gScriptHooks = hooks;
}

void GarbageCollectUnusedAssets(bool loadReferences, bool keepScriptReachable)
{
    // Marking does not depend on the order of the roots; the sweep below walks by ID.
    std::vector<Object*> objects;
    const int countBefore = Object::FindAllDerivedObjectPointersUnordered(Object::kClassID, &objects);
    const std::uint64_t mapChangesBefore = CountInstanceIDMapChanges();

    std::vector<Object*> withWrapper;
    std::vector<Object*> behaviours;
    // The game objects that are not roots: the only ones the marking may leave unreached
    // (a root game object always ends up marked done).
    std::vector<GameObject*> gameObjects;
    std::vector<Object*> roots;
    for (Object* object : objects)
    {
        object->SetUnloadMarks(0);
        if (object->GetScriptHandle() != 0)
            withWrapper.push_back(object);
        const bool dontUnload = (object->GetHideFlags() & kDontUnloadHideFlag) != 0;
        const int classID = object->GetClassID();
        if (Object::IsDerivedFromClassID(classID, GameObject::kClassID))
        {
            if (!object->IsPersistent() || dontUnload)
                roots.push_back(object);
            else
                gameObjects.push_back(static_cast<GameObject*>(object));
        }
        else if (Object::IsDerivedFromClassID(classID, kAssetBundleClassID) || dontUnload)
            roots.push_back(object);
        if (IsMonoBehaviourClass(classID))
            behaviours.push_back(object);
    }
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        if (Object* manager = GetManagerFromContext(slot))
            roots.push_back(manager);
    }

    Marker marker(loadReferences);
    for (Object* root : roots)
        marker.MarkRoot(*root);
    marker.FollowReferences();

    // Script objects that only weak holds keep are the script heap's to collect; those
    // that survive show which engine objects scripts still reach.
    for (Object* object : withWrapper)
    {
        if (!IsMonoBehaviour(*object) || !HasMark(*object, kDone))
            object->MakeMonoReferenceWeak();
    }
    if (ScriptRuntimeServices* scripts = GetScriptRuntimeServices())
        scripts->CollectGarbage();
    for (Object* object : withWrapper)
    {
        const bool monoBehaviour = IsMonoBehaviour(*object);
        if (monoBehaviour && HasMark(*object, kDone))
            continue;
        const bool survived = object->MakeMonoReferenceStrong();
        if (survived && keepScriptReachable && !HasMark(*object, kReached))
            marker.Mark(*object);
        if (monoBehaviour)
        {
            if (!survived)
                AddMarks(*object, kLostInstance);
            SetScriptInstance(*object);
        }
    }
    marker.FollowReferences();

    // The sweep may still load and re-read objects, which takes the persistent manager's
    // stream lock; taken before the object lock, the locks keep their one order.
    PersistentManager* persistentManager = GetPersistentManager();
    if (persistentManager != nullptr)
        persistentManager->Lock();
    EnterObjectLock();

    // An unreachable hierarchy goes in one step from its top game object.
    std::vector<std::int32_t> unreachableRoots;
    for (GameObject* gameObject : gameObjects)
    {
        if (HasMark(*gameObject, kDone))
            continue;
        Transform* transform = gameObject->QueryComponent<Transform>();
        if (transform != nullptr && transform->GetParent() == nullptr)
            unreachableRoots.push_back(gameObject->GetInstanceID());
    }
    std::sort(unreachableRoots.begin(), unreachableRoots.end());
    for (std::int32_t instanceID : unreachableRoots)
    {
        if (Object* gameObject = FindLoadedObjectByInstanceIDUnlocked(instanceID))
            DestroyGameObjectHierarchyImmediate(static_cast<GameObject&>(*gameObject));
    }

    // The sweep acts only on behaviours and on objects left unmarked; the marked rest,
    // nearly every object of a loaded level, is passed over unsorted. The few it acts on
    // are taken in ascending ID. When the marking reached every object and no object came
    // or went since the first walk, the behaviours of that walk are all it acts on, and no
    // object needs reading again.
    const int countSwept = Object::FindAllDerivedObjectPointers(Object::kClassID, nullptr);
    const bool everyObjectDone = CountInstanceIDMapChanges() == mapChangesBefore &&
                                 marker.GetDoneCount() == static_cast<std::size_t>(countSwept);
    if (everyObjectDone)
        objects.swap(behaviours);
    else
    {
        objects.clear();
        Object::FindAllDerivedObjectPointersUnordered(Object::kClassID, &objects);
        std::erase_if(objects, [](Object* object) { return HasMark(*object, kDone) && !IsMonoBehaviour(*object); });
    }
    std::sort(objects.begin(), objects.end(),
              [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    std::vector<std::int32_t> behavioursToDelete;
    std::vector<std::int32_t> behavioursToReread;
    std::vector<std::int32_t> toUnload;
    // Whether the sweep loaded objects that the list above does not hold.
    bool loadedObjects = false;
    for (Object* object : objects)
    {
        const bool done = HasMark(*object, kDone);
        if (IsMonoBehaviour(*object))
        {
            Component& behaviour = static_cast<Component&>(*object);
            const std::int32_t gameObjectID = behaviour.GetGameObjectInstanceID();
            if (gameObjectID != 0 && FindLoadedObjectByInstanceIDUnlocked(gameObjectID) == nullptr)
                loadedObjects = true;
            const bool hasGameObject = behaviour.GetGameObject() != nullptr;
            if (!hasGameObject && !done)
            {
                SetScriptInstance(behaviour);
                behavioursToDelete.push_back(behaviour.GetInstanceID());
                continue;
            }
            if (HasMark(behaviour, kLostInstance))
            {
                if (hasGameObject && gScriptHooks.createScriptInstance != nullptr)
                    gScriptHooks.createScriptInstance(&behaviour);
                behavioursToReread.push_back(behaviour.GetInstanceID());
                continue;
            }
        }
        if (done)
            continue;
        if (object->IsDerivedFrom(Component::kClassID))
            ErrorStringObject("Marking single component for unloading", object);
        else if (object->IsDerivedFrom(GameObject::kClassID))
            ErrorStringObject("Marking game object for unloading BUG", object);
        else
            toUnload.push_back(object->GetInstanceID());
    }

    int deleted = 0;
    for (std::int32_t instanceID : behavioursToDelete)
        deleted += DeleteIfAlive(instanceID);

    // The new script instance takes the component's serialized values from its file.
    for (std::int32_t instanceID : behavioursToReread)
    {
        Component* behaviour = dynamic_instanceID_cast<Component>(instanceID);
        if (behaviour == nullptr)
            continue;
        if (behaviour->GetGameObject() != nullptr)
        {
            if (persistentManager != nullptr)
                persistentManager->RereadObjectFromFile(*behaviour);
            continue;
        }
        const std::string className =
            gScriptHooks.getScriptClassName != nullptr ? gScriptHooks.getScriptClassName(behaviour) : std::string();
        ErrorStringObject(FormatString("Incorrectly unloaded ScriptableObject class in '%s' in '%s' during "
                                       "GarbageCollectUnusedAssets.\nThe Object will be reloaded from disk. to fix "
                                       "this properly keep a reference directly to the ScriptableObject.",
                                       className.c_str(), behaviour->GetName()),
                          behaviour);
        DeleteObjectWithAllocator(behaviour);
        ++deleted;
    }

    for (std::int32_t instanceID : toUnload)
    {
        Object* object = FindLoadedObjectByInstanceIDUnlocked(instanceID);
        if (object != nullptr && !HasMark(*object, kDone) && (object->GetHideFlags() & kDontUnloadHideFlag) == 0)
        {
            DeleteObjectWithAllocator(object);
            ++deleted;
        }
    }

    // Unless the sweep loaded or re-read objects, the count follows from the deletions,
    // sparing another walk over every object.
    const int countAfter = !loadedObjects && behavioursToReread.empty()
                               ? countSwept - deleted
                               : Object::FindAllDerivedObjectPointers(Object::kClassID, nullptr);
    LogString(FormatString("Total Object count %d (Before unload %d)\n", countAfter, countBefore));
    LeaveObjectLock();
    if (persistentManager != nullptr)
        persistentManager->Unlock();
}
