/*
 * Reads a level or a set of bundle objects in stages on the loading thread and lets the main
 * thread finish a level. RunOnLoadThread reads the preload list first, then the shared assets,
 * then the scene's objects, and waits after each stage until the main thread has integrated what
 * was read. An asset load is done at the end of its first stage. A level load stops short of done,
 * and FinishOnMainThread completes it through the installed hooks or, when additive, by waking the
 * loaded objects.
 */
#include "Runtime/Misc/Loading/BackgroundLoadOperation.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/Loading/PreloadData.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/PPtrRemapTransfer.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Bit flags: the level load passes both, 1 | 2 = 3, so that level and global managers are counted
// together.
constexpr int kLevelManagerObjects = 1;
constexpr int kGlobalManagerObjects = 2;
constexpr double kBacklogPollSleep = 0.01;
// What a level's progress shows from the end of reading until FinishOnMainThread raises it to 1.
constexpr float kLevelReadProgress = 0.9f;

LevelLoadHooks gLevelLoadHooks;

// Collects the pointers an object holds, in the order its transfer visits them.
class CollectReferences : public PPtrRemapFunctor
{
public:
    explicit CollectReferences(std::vector<std::int32_t>& out) : m_Out(out) {}
    std::int32_t Remap(std::int32_t instanceID, std::uint32_t) override
    {
        m_Out.push_back(instanceID);
        // Handing the ID back unchanged leaves the visited object's pointers as they were, since
        // only the list is wanted.
        return instanceID;
    }

private:
    std::vector<std::int32_t>& m_Out;
};

// The main thread integrates the timed list within its per-frame budget.
void WaitForIntegration(PersistentManager& manager)
{
    // Returns only once the backlog is empty, so it relies on the main thread going on integrating
    // while this thread sleeps.
    while (manager.HasThreadLoadedObjects())
        ThreadSleep(kBacklogPollSleep);
}
} // namespace

const LevelLoadHooks& GetLevelLoadHooks()
{
    return gLevelLoadHooks;
}

void SetLevelLoadHooks(const LevelLoadHooks& hooks)
{
    // Replaces both hooks at once. A hook left null is skipped by the load.
    gLevelLoadHooks = hooks;
}

BackgroundLoadOperation::BackgroundLoadOperation(const std::string& levelPath, const std::string& sharedAssetsPath,
                                                 int levelIndex, bool additive)
    : m_LevelIndex(levelIndex), m_LevelPath(levelPath), m_SharedAssetsPath(sharedAssetsPath), m_Additive(additive)
{
}

BackgroundLoadOperation::BackgroundLoadOperation(const std::vector<std::int32_t>& instanceIDs)
    : m_InstanceIDs(instanceIDs)
{
}

BackgroundLoadOperation* BackgroundLoadOperation::CreateCompleted()
{
    BackgroundLoadOperation* operation = new BackgroundLoadOperation(std::vector<std::int32_t>());
    operation->SetProgress(1.0f);
    operation->SetDone(true);
    return operation;
}

void BackgroundLoadOperation::RunOnLoadThread()
{
    PersistentManager* manager = GetPersistentManager();
    if (manager == nullptr)
    {
        SetProgress(1.0f);
        SetDone(true);
        return;
    }

    // A level's shared assets begin with the list of objects to read first.
    if (!m_SharedAssetsPath.empty())
    {
        Object* preloadData = FindOrLoadObjectThreadSafe(manager->InstanceIDForPathAndFileID(m_SharedAssetsPath, 1));
        // If file ID 1 holds anything else, the preload list stays empty and the level load
        // carries on with its next stages.
        if (preloadData != nullptr && preloadData->IsDerivedFrom(PreloadData::kClassID))
        {
            std::vector<std::int32_t> assets;
            CollectReferences collect(assets);
            PPtrRemapTransfer transfer(collect, false);
            preloadData->VirtualTransfer(transfer);
            m_InstanceIDs = assets;
        }
    }

    manager->ReadObjectsOnLoadThread(m_InstanceIDs, true);
    WaitForIntegration(*manager);

    // Without a level path NeedsMainThreadFinish is false, so the operation has to be marked done
    // here.
    if (m_LevelPath.empty())
    {
        SetProgress(1.0f);
        SetDone(true);
        return;
    }

    if (!m_SharedAssetsPath.empty())
    {
        manager->ReadFileObjectsOnLoadThread(m_SharedAssetsPath, nullptr, true, false, nullptr);
        WaitForIntegration(*manager);
    }

    // The level's managers are made by the main thread's scene load; its other objects
    // take preallocated IDs, so they do not belong to the level file afterwards.
    std::vector<std::int32_t> pathIDs;
    manager->PathIDsOfPath(m_LevelPath, pathIDs);
    int managers = 0;
    if (gLevelLoadHooks.countLeadingManagerObjects != nullptr)
        managers = gLevelLoadHooks.countLeadingManagerObjects(m_LevelPath, pathIDs,
                                                              kLevelManagerObjects | kGlobalManagerObjects);
    // Checked before the iterator arithmetic below: a count of 5 for 3 path IDs would step past
    // the end, so it becomes 0 and all 3 are read as scene objects. With 2 managers among 6 path
    // IDs, the last 4 are read.
    if (managers < 0 || static_cast<std::size_t>(managers) > pathIDs.size())
        managers = 0;
    const std::vector<std::int32_t> sceneIDs(pathIDs.begin() + managers, pathIDs.end());
    manager->ReadFileObjectsOnLoadThread(m_LevelPath, &sceneIDs, false, true, nullptr);
    WaitForIntegration(*manager);

    SetProgress(kLevelReadProgress);
}

void BackgroundLoadOperation::FinishOnMainThread()
{
    // An additive load keeps the current scene, so it bypasses the hook that would close it.
    if (m_Additive)
    {
        if (PersistentManager* manager = GetPersistentManager())
            manager->AwakeAllThreadLoadedObjects();
    }
    else if (gLevelLoadHooks.loadLevelFromThread != nullptr)
        gLevelLoadHooks.loadLevelFromThread(m_LevelIndex, m_LevelPath);
    SetProgress(1.0f);
    SetDone(true);
}

BackgroundLoadOperation* QueueLoadLevelOperation(const std::string& levelPath, const std::string& sharedAssetsPath,
                                                 int levelIndex, bool additive)
{
    BackgroundLoadOperation* operation =
        new BackgroundLoadOperation(levelPath, sharedAssetsPath, levelIndex, additive);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}
