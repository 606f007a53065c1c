#include "Runtime/Misc/PlayerLoop/SaveAndLoadHelper.h"

#include "Runtime/Dynamics/PhysicsManager.h"

#include "PlatformDependent/WinPlayer/PlayerMessages.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectModelSetup.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/RenderRegistry/Culler.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Filters/Particles/ParticleEmitter.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Gui/Rendering/GUIManager.h"
#include "Runtime/Gui/Rendering/TextMeshCache.h"
#include "Runtime/Input/GetInputDX.h"
#include "Runtime/Misc/Loading/BackgroundLoadOperation.h"
#include "Runtime/Misc/Loading/BuiltinResourceRegistry.h"
#include "Runtime/Misc/CaptureScreenshot/CaptureScreenshot.h"
#include "Runtime/Misc/Loading/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Misc/Loading/PreloadManager.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/OffScreenPasses.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <map>

namespace
{
constexpr int kObjectClassID = 0;
constexpr int kGameObjectClassID = 1;
constexpr int kLevelGameManagerClassID = 3;
constexpr int kGlobalGameManagerClassID = 6;
constexpr int kGameManagerClassID = 9;
constexpr int kEditorExtensionClassID = 18;
constexpr int kMonoBehaviourClassID = 114;
constexpr int kMonoScriptClassID = 115;
// Objects with this hide flag survive scene changes.
constexpr int kDontDestroyHideFlag = 4;
// The delayed calls that run after a scene load.
constexpr int kDelayedCallsAfterSceneLoad = 16;

// The two run-once flags of the start-up steps.
bool gEngineInitializedNoGraphics = false;
bool gEngineInitializedGraphics = false;

// The slots the shell needs before it has a window, in load order.
constexpr int kPreloadSlots[] = {
    ManagerContext::kPlayerSettings, ManagerContext::kInputManager, ManagerContext::kBuildSettings,
    ManagerContext::kRenderManager,  ManagerContext::kQualitySettings,
};

bool HasDontDestroyFlag(const Object& object)
{
    return (object.GetHideFlags() & kDontDestroyHideFlag) != 0;
}

int SlotClassID(int slot)
{
    return GetManagerContext().m_ManagerClassIDs[slot];
}

// Writes the slot directly: the loading code is the table's owner and rebuilds it whole.
void StoreInSlot(int slot, Object* manager)
{
    GetManagerContext().m_Managers[slot] = manager;
}

std::vector<std::int32_t> FindDerivedObjectIDs(int classID)
{
    std::vector<std::int32_t> ids;
    Object::FindAllDerivedObjects(classID, &ids);
    return ids;
}

// A new manager of the class with its default values, named after its class.
Object* CreateDefaultManager(int classID)
{
    Object* manager = CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered);
    if (manager == nullptr)
        return nullptr;
    manager->Reset();
    manager->SetName(ClassIDToString(classID).c_str());
    return manager;
}

// Every live game manager, in instance-ID order: one walk over all live objects.
std::vector<Object*> GatherGameManagers()
{
    std::vector<Object*> managers;
    Object::FindAllDerivedObjectPointers(kGameManagerClassID, &managers);
    return managers;
}

// The verification of the global slots over the gathered managers.
std::string VerifyGlobalManagersAmong(const std::vector<Object*>& managers)
{
    std::string verdict;
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        StoreInSlot(slot, nullptr);
        const int slotClassID = SlotClassID(slot);
        if (slotClassID == -1)
            continue;

        Object* found = nullptr;
        int count = 0;
        for (Object* manager : managers)
        {
            if (manager->IsDerivedFrom(slotClassID))
            {
                found = manager;
                ++count;
            }
        }
        if (count == 1)
        {
            StoreInSlot(slot, found);
            continue;
        }
        if (slot < ManagerContext::kGlobalManagerCount)
            verdict += (count == 0 ? " Missing " : " Too many instances of ") + ClassIDToString(slotClassID);
    }
    return verdict;
}

// Destroys the gathered managers no slot holds. Each is looked up again by its ID, since
// destroying one may destroy others. Only a destruction can change the number of
// managers, so the final count walks the live objects again only after one.
void RemoveDuplicatesAmong(const std::vector<Object*>& managers)
{
    std::vector<std::int32_t> ids;
    ids.reserve(managers.size());
    for (Object* manager : managers)
        ids.push_back(manager->GetInstanceID());

    const ManagerContext& context = GetManagerContext();
    bool destroyed = false;
    for (std::int32_t id : ids)
    {
        Object* manager = FindLoadedObjectByInstanceIDUnlocked(id);
        if (manager == nullptr)
            continue;
        bool held = false;
        for (Object* slotObject : context.m_Managers)
            held = held || slotObject == manager;
        if (held)
            continue;

        if (manager->IsPersistent())
            AssertString("obj->IsPersistent ()");
        ErrorString(FormatString("Removing duplicate game manager (%s)!", manager->GetClassName().c_str()));
        if (manager->IsPersistent())
            AssertString("PPtr<Object> (managers[m])->IsPersistent ()");
        DestroySingleObject(manager);
        destroyed = true;
    }

    const int remaining = destroyed ? Object::FindAllDerivedObjects(kGameManagerClassID, nullptr)
                                    : static_cast<int>(managers.size());
    if (remaining != ManagerContext::kManagerCount)
        AssertString("Object::FindAllDerivedObjects (ClassID (GameManager), NULL) != ManagerContext::kManagerCount");
}

void LoadLevelFromThreadWithoutKeptObjects(int /*levelIndex*/, const std::string& path)
{
    CloseScene();
    LoadSceneFromThread(path);
}

void InstallLevelLoadHooks()
{
    LevelLoadHooks hooks = GetLevelLoadHooks();
    if (hooks.countLeadingManagerObjects == nullptr)
        hooks.countLeadingManagerObjects = CountLeadingManagerObjects;
    // The player's level change installs its own finish, which keeps the objects marked to
    // survive the load; until then a background level load closes and finishes the scene.
    if (hooks.loadLevelFromThread == nullptr)
        hooks.loadLevelFromThread = LoadLevelFromThreadWithoutKeptObjects;
    SetLevelLoadHooks(hooks);
}

// The object stops belonging to its file and becomes a run-time object. The mapping is
// forgotten without marking the file's entry destroyed, so the same scene loads again
// later with fresh objects.
void DetachFromFile(PersistentManager& persistentManager, std::int32_t instanceID)
{
    persistentManager.DetachObjectFromFile(instanceID, PersistentManager::kDetachUnload);
    if (Object* object = FindLoadedObjectByInstanceID(instanceID))
        object->SetIsPersistent(false);
}

// After a scene load: what the old scene left behind goes, and the caches that may refer
// to it are emptied.
void UnloadAndRefreshAfterSceneLoad()
{
    // The GUI's cached texts may show fonts of the old scene.
    GetTextMeshCache().Clear();
    GarbageCollectUnusedAssets(true, true);
    RenderTexture::ReleaseAll();
    if (IsGfxDeviceCreated())
        GetGfxDevice().InvalidateState();
    // Weakly held script wrappers whose objects died must be gone before scripts run.
    if (AreMonoFunctionsBound())
        mono_gc_collect(mono_gc_max_generation());
    // New particle systems emit and register their renderers before the first frame.
    UpdateAllParticleSystems();
    UpdateChangedRenderers();
}

void FinishSceneLoad()
{
    // The physics manager re-reads its state through its after-load hook.
    if (Object* physics = GetManagerFromContext(ManagerContext::kPhysicsManager))
        physics->AwakeAfterLoad(AwakeMode::None);
    if (DelayedCallManager* delayedCalls = GetDelayedCallManager())
        delayedCalls->Update(kDelayedCallsAfterSceneLoad);
    if (QualitySettings* quality = GetQualitySettings())
        quality->ApplySettings(-1, false);
}

// Live objects of the scene: not from a data file, not kept across scene changes, no
// managers and no scripts. The scripts of the build live for the whole run wherever they
// are stored: a scene load detaches those of the scene's file like its other objects, yet
// kept behaviours and scripts added by name in later levels still need them.
std::vector<std::int32_t> CollectSceneObjectIDs()
{
    // Nothing is destroyed while the list is taken: the walk's pointers are live.
    std::vector<Object*> objects;
    Object::FindAllDerivedObjectPointers(kEditorExtensionClassID, &objects);
    std::vector<std::int32_t> scene;
    for (Object* object : objects)
    {
        if (object->IsPersistent() || HasDontDestroyFlag(*object) || object->IsDerivedFrom(kGameManagerClassID) ||
            object->IsDerivedFrom(kMonoScriptClassID))
            continue;
        scene.push_back(object->GetInstanceID());
    }
    return scene;
}

// Deletes outright every live object of the class that passes the filter; the list is
// taken first and each entry looked up again, since deleting one object may delete others.
template <class Filter>
void DeleteObjectsOfClass(int classID, Filter filter)
{
    for (std::int32_t id : FindDerivedObjectIDs(classID))
    {
        Object* object = FindLoadedObjectByInstanceIDUnlocked(id);
        if (object != nullptr && filter(*object))
            DeleteObjectWithAllocator(object);
    }
}
} // namespace

bool InitializeEngineNoGraphics()
{
    if (gEngineInitializedNoGraphics)
        return true;
    gEngineInitializedNoGraphics = true;

    InitializeObjectModel();
    InitializeRenderBufferManager();
    GUIManager::Create();
    InstallLevelLoadHooks();
    return true;
}

bool InitializeEngineGraphics()
{
    if (gEngineInitializedGraphics)
        return true;

    CreateJobScheduler();
    InitializeShaderSystem();
    InitializeAllClasses();
    // Made here rather than from a class initialise hook: tools and tests run those hooks
    // without a graphics device, and they would get hidden textures they never asked for.
    InitializeBuiltinTextures();
    InitializeMessageHandlers();
    GetBuiltinResources().RegisterAll();
    Shader::GetDefault();

    gEngineInitializedGraphics = true;
    return true;
}

std::string PreloadGlobalManagers(const std::string& path)
{
    PersistentManager* persistentManager = GetPersistentManager();
    for (int slot : kPreloadSlots)
    {
        std::int32_t instanceID = 0;
        if (persistentManager != nullptr)
            instanceID = persistentManager->InstanceIDForPathAndFileID(path, slot + 1);
        Object* manager = instanceID != 0 ? DereferencePPtr(instanceID) : nullptr;

        // A manager of another class never enters the slot: its accessor would cast it to
        // the slot's class.
        if (manager == nullptr || !manager->IsDerivedFrom(SlotClassID(slot)))
        {
            StoreInSlot(slot, nullptr);
            // The slot number alone does not tell a game's author what to add.
            PrintMessage("%s holds no %s at path ID %i (global game manager #%i)", path.c_str(),
                         ClassIDToString(SlotClassID(slot)).c_str(), slot + 1, slot);
            return FormatString("Could not preload global game manager #%i", slot);
        }
        StoreInSlot(slot, manager);
    }
    return std::string();
}

std::string PlayerLoadGlobalManagers(const std::string& path)
{
    PersistentManager* persistentManager = GetPersistentManager();
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        std::int32_t instanceID = 0;
        int storedClassID = -1;
        if (persistentManager != nullptr)
        {
            instanceID = persistentManager->InstanceIDForPathAndFileID(path, slot + 1);
            storedClassID = persistentManager->StoredClassIDOf(instanceID);
        }

        const int slotClassID = SlotClassID(slot);
        if (slotClassID == -1)
        {
            StoreInSlot(slot, nullptr);
            continue;
        }

        if (storedClassID != -1 && Object::IsDerivedFromClassID(storedClassID, kGlobalGameManagerClassID))
        {
            Object* manager = DereferencePPtr(instanceID);
            if (manager == nullptr || !manager->IsDerivedFrom(slotClassID))
            {
                StoreInSlot(slot, nullptr);
                return FormatString("Could not load global game manager #%i\n", slot);
            }
            StoreInSlot(slot, manager);
        }
        else
        {
            StoreInSlot(slot, CreateDefaultManager(slotClassID));
        }
    }

    const std::string verdict = VerifyGlobalManagers();
    if (!verdict.empty())
        return FormatString("PlayerLoadGlobalManagers: %s\n", verdict.c_str());

    GetPreloadManager().Start();
    if (persistentManager != nullptr)
        persistentManager->ReservePersistentIDs();
    return std::string();
}

std::string VerifyGlobalManagers()
{
    return VerifyGlobalManagersAmong(GatherGameManagers());
}

void RemoveDuplicateGameManagers()
{
    RemoveDuplicatesAmong(GatherGameManagers());
}

void ResetLevelManagers(const std::string& path)
{
    ImageFilters::SetForceScreenCopy(false);
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        StoreInSlot(slot, nullptr);

    // Class ID -> candidates; the smallest instance ID (a run-time manager when there is
    // one) wins.
    std::map<int, std::set<std::int32_t>> candidates;
    if (PersistentManager* persistentManager = GetPersistentManager())
    {
        persistentManager->Lock();
        std::vector<std::int32_t> pathIDs;
        persistentManager->PathIDsOfPath(path, pathIDs);
        for (std::int32_t pathID : pathIDs)
        {
            const std::int32_t instanceID = persistentManager->InstanceIDForPathAndFileID(path, pathID);
            const int classID = persistentManager->StoredClassIDOf(instanceID);
            if (classID == -1 || FindClassRecord(classID) == nullptr)
                continue;
            if (!Object::IsDerivedFromClassID(classID, kGameManagerClassID))
                break;
            candidates[classID].insert(instanceID);
        }
        persistentManager->Unlock();
    }

    std::vector<Object*> liveManagers;
    Object::FindAllDerivedObjectPointers(kGameManagerClassID, &liveManagers);
    for (Object* manager : liveManagers)
        candidates[manager->GetClassID()].insert(manager->GetInstanceID());

    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        const int slotClassID = SlotClassID(slot);
        if (slotClassID == -1)
            continue;
        auto found = candidates.find(slotClassID);
        if (found == candidates.end() || found->second.empty())
            StoreInSlot(slot, CreateDefaultManager(slotClassID));
        else
            StoreInSlot(slot, DereferencePPtr(*found->second.begin()));
    }
}

void LoadScene(const std::string& path, std::vector<std::int32_t>& instanceIDs, bool unloadUnusedAssets)
{
    PreloadManager& preloadManager = GetPreloadManager();
    preloadManager.AcquireIntegrationLock();

    ResetLevelManagers(path);

    PersistentManager* persistentManager = GetPersistentManager();
    if (persistentManager == nullptr || persistentManager->LoadAllObjectsOfFile(path) != 0)
        ErrorString("couldn't load scene: " + path);

    if (persistentManager != nullptr)
    {
        persistentManager->InstanceIDsOfPath(path, instanceIDs);
        // Scene objects and level managers become run-time objects; the global managers
        // stay the file's. With every object loaded that takes one pass over them;
        // otherwise every object is looked up (and so loaded) before any is detached, so a
        // lookup that loads finds its references still in the file.
        if (!persistentManager->DetachLoadedObjectsExcept(instanceIDs, kGlobalGameManagerClassID,
                                                          PersistentManager::kDetachUnload))
        {
            std::vector<std::int32_t> sceneIDs;
            sceneIDs.reserve(instanceIDs.size());
            for (std::int32_t id : instanceIDs)
            {
                Object* object = DereferencePPtr(id);
                if (object == nullptr || !object->IsDerivedFrom(kGlobalGameManagerClassID))
                    sceneIDs.push_back(id);
            }
            persistentManager->DetachObjectsFromFile(sceneIDs, PersistentManager::kDetachUnload);
        }
    }

    ResetInputAxes();

    if (unloadUnusedAssets)
        UnloadAndRefreshAfterSceneLoad();

    FinishSceneLoad();
    preloadManager.ReleaseIntegrationLock();
}

void LoadSceneFromThread(const std::string& path)
{
    ImageFilters::SetForceScreenCopy(false);
    ResetInputAxes();
    ResetLevelManagers(path);
    PersistentManager* persistentManager = GetPersistentManager();
    if (persistentManager != nullptr)
        persistentManager->AwakeAllThreadLoadedObjects();

    if (persistentManager != nullptr)
    {
        for (Object* manager : GetManagerContext().m_Managers)
        {
            if (manager != nullptr && !manager->IsDerivedFrom(kGlobalGameManagerClassID))
                DetachFromFile(*persistentManager, manager->GetInstanceID());
        }
        persistentManager->CloseFile(path);
    }

    // Nothing between the two changes the set of managers: one walk serves both.
    const std::vector<Object*> managers = GatherGameManagers();
    VerifyGlobalManagersAmong(managers);
    RemoveDuplicatesAmong(managers);

    UnloadAndRefreshAfterSceneLoad();
    FinishSceneLoad();
}

void LoadSceneAdditive(const std::string& path)
{
    PersistentManager* persistentManager = GetPersistentManager();
    if (persistentManager == nullptr)
        return;
    std::vector<std::int32_t> pathIDs;
    persistentManager->PathIDsOfPath(path, pathIDs);
    const int managers = CountLeadingManagerObjects(path, pathIDs, kLeadingLevelManagers);
    const std::vector<std::int32_t> sceneIDs(pathIDs.begin() + managers, pathIDs.end());
    if (persistentManager->LoadAllObjectsOfFile(path, &sceneIDs) != 0)
        ErrorString("couldn't load scene: " + path);
    persistentManager->DetachObjectsOfPath(path);
}

int CountLeadingManagerObjects(const std::string& path, const std::vector<std::int32_t>& pathIDs, int flags)
{
    PersistentManager* persistentManager = GetPersistentManager();
    if (persistentManager == nullptr)
        return 0;

    persistentManager->Lock();
    int count = 0;
    if (persistentManager->FileOfPath(path) != nullptr)
    {
        for (std::size_t position = 0; position < pathIDs.size(); ++position)
        {
            const std::int32_t instanceID = persistentManager->InstanceIDForPathAndFileID(path, pathIDs[position]);
            const int classID = persistentManager->StoredClassIDOf(instanceID);
            if (classID == -1 || FindClassRecord(classID) == nullptr)
                continue;
            const bool levelManager = (flags & kLeadingLevelManagers) != 0 &&
                                      Object::IsDerivedFromClassID(classID, kLevelGameManagerClassID);
            const bool globalManager = (flags & kLeadingGlobalManagers) != 0 &&
                                       Object::IsDerivedFromClassID(classID, kGlobalGameManagerClassID);
            if (!levelManager && !globalManager)
                break;
            count = static_cast<int>(position) + 1;
        }
    }
    persistentManager->Unlock();
    return count;
}

void CloseScene()
{
    FlushAllCullers();

    const std::vector<std::int32_t> scene = CollectSceneObjectIDs();
    for (std::int32_t id : scene)
    {
        Object* object = FindLoadedObjectByInstanceIDUnlocked(id);
        if (object != nullptr && object->IsDerivedFrom(kGameObjectClassID))
            DestroySingleObject(object);
    }
    for (std::int32_t id : scene)
        DestroySingleObject(FindLoadedObjectByInstanceIDUnlocked(id));

    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        Object* manager = GetManagerFromContext(slot);
        if (manager != nullptr && manager->IsDerivedFrom(kLevelGameManagerClassID))
            DestroySingleObject(manager);
    }

    if (!CollectSceneObjectIDs().empty())
        ErrorString("Some objects were not cleaned up when closing the scene");

    if (PhysicsManager* physics = GetPhysicsManager())
        physics->RecreateScene();
}

void CleanupEngine()
{
    DestroyAllObjects(false);
    // The objects are gone: a later start of the engine makes the built-in textures again.
    CleanupBuiltinTextures();
    CleanupMessageIdentifierList();
    CleanupAllClasses();
    CleanupShaderSystem();
    CleanupRenderBufferManager();
    GUIManager::Destroy();
    if (gEngineInitializedGraphics)
        DestroyJobScheduler();
}

void DestroyAllObjects(bool keepHideFlagObjects)
{
    // The cache's entries own meshes: they go while the objects still exist.
    GetTextMeshCache().Clear();
    // The managers of slots 25 down to 1 stop belonging to their files first: the
    // persistent manager's stream lock is never taken under the object lock.
    if (PersistentManager* persistentManager = GetPersistentManager())
    {
        for (int slot = ManagerContext::kManagerCount - 1; slot >= 1; --slot)
        {
            if (Object* manager = GetManagerFromContext(slot))
                persistentManager->DetachObjectFromFile(manager->GetInstanceID(), PersistentManager::kDetachUnload);
        }
    }

    EnterObjectLock();

    DeleteObjectsOfClass(kGameObjectClassID, [](const Object& object) { return !HasDontDestroyFlag(object); });
    DeleteObjectsOfClass(kGameObjectClassID, [](const Object&) { return true; });

    if (RenderBufferManager* renderBuffers = GetRenderBufferManager())
        renderBuffers->Cleanup();
    ResetOffScreenPassTextures();
    Light::ClearCookieCubemapCache();

    DeleteObjectsOfClass(kObjectClassID, [](const Object& object) {
        return !object.IsDerivedFrom(kGameManagerClassID) && !HasDontDestroyFlag(object);
    });
    DeleteObjectsOfClass(kObjectClassID, [keepHideFlagObjects](const Object& object) {
        if (object.IsDerivedFrom(kGameManagerClassID))
            return false;
        const bool kept = keepHideFlagObjects && HasDontDestroyFlag(object) &&
                          !object.IsDerivedFrom(kMonoBehaviourClassID);
        return !kept;
    });

    for (int slot = ManagerContext::kManagerCount - 1; slot >= 1; --slot)
    {
        if (Object* manager = GetManagerFromContext(slot))
        {
            DeleteObjectWithAllocator(manager);
            StoreInSlot(slot, nullptr);
        }
    }

    // The player settings in slot 0 go last, after whatever else is left.
    Object* playerSettings = GetManagerFromContext(ManagerContext::kPlayerSettings);
    DeleteObjectsOfClass(kObjectClassID, [keepHideFlagObjects, playerSettings](const Object& object) {
        return &object != playerSettings && !(keepHideFlagObjects && HasDontDestroyFlag(object));
    });
    if (playerSettings != nullptr && !(keepHideFlagObjects && HasDontDestroyFlag(*playerSettings)))
    {
        DeleteObjectWithAllocator(playerSettings);
        StoreInSlot(ManagerContext::kPlayerSettings, nullptr);
    }

    // Materials that survive drop their built property sheets: a sheet holds values taken
    // from shader state that goes with the objects, and is built afresh on next use.
    if (keepHideFlagObjects)
    {
        std::vector<Object*> materials;
        Object::FindAllDerivedObjectPointersUnordered(Material::kClassID, &materials);
        for (Object* material : materials)
            static_cast<Material*>(material)->ReleaseProperties();
    }

    LeaveObjectLock();

    WaitForScreenshotThread();
}

void ResetEngineInitializationForTests()
{
    gEngineInitializedNoGraphics = false;
}
