#pragma once
// The asynchronous load of a level or of an asset of an asset bundle. The loading thread
// reads the objects to preload, then (for a level) the level's shared assets and the
// level's own objects; the main thread integrates them as they come and, for a level,
// finishes the scene in the frame the loading thread hands it over.

#include "Runtime/Misc/Loading/PreloadManager.h"

#include <cstdint>
#include <string>
#include <vector>

// What a level load needs of the engine's start-up and the player's level change; they
// install it once they exist.
struct LevelLoadHooks
{
    // Main thread: closes the current scene and finishes the one the loading thread read.
    void (*loadLevelFromThread)(int levelIndex, const std::string& levelPath) = nullptr;
    // How many manager objects lead the file's path IDs (flags: 1 level managers,
    // 2 global managers); the scene proper follows them.
    int (*countLeadingManagerObjects)(const std::string& path, const std::vector<std::int32_t>& pathIDs,
                                      int flags) = nullptr;
};

const LevelLoadHooks& GetLevelLoadHooks();
void SetLevelLoadHooks(const LevelLoadHooks& hooks);

class BackgroundLoadOperation : public PreloadManagerOperation
{
public:
    // A level load.
    BackgroundLoadOperation(const std::string& levelPath, const std::string& sharedAssetsPath, int levelIndex,
                            bool additive);
    // An asset-bundle load: the objects of the asset's preload range.
    explicit BackgroundLoadOperation(const std::vector<std::int32_t>& instanceIDs);
    // An asset-bundle load with nothing to read: done at creation.
    static BackgroundLoadOperation* CreateCompleted();

    void RunOnLoadThread() override;
    void FinishOnMainThread() override;
    bool NeedsMainThreadFinish() override { return !m_LevelPath.empty(); }

    const std::vector<std::int32_t>& GetInstanceIDs() const { return m_InstanceIDs; }
    int GetLevelIndex() const { return m_LevelIndex; }
    const std::string& GetLevelPath() const { return m_LevelPath; }
    bool IsAdditive() const { return m_Additive; }

private:
    std::vector<std::int32_t> m_InstanceIDs;
    int m_LevelIndex = -1;
    std::string m_LevelPath;
    std::string m_SharedAssetsPath;
    bool m_Additive = false;
};

// Queued on the program's preload manager; returned with the caller's reference.
BackgroundLoadOperation* QueueLoadLevelOperation(const std::string& levelPath, const std::string& sharedAssetsPath,
                                                 int levelIndex, bool additive);
