#pragma once
// The fixed table of the engine's singletons: 26 slots, each holding the manager of
// one class (found by class name at start-up), filled by the loading code.

class Object;

class ManagerContext
{
public:
    enum Slot
    {
        kPlayerSettings = 0,
        kInputManager,
        kTagManager,
        kAudioManager,
        kScriptMapper,
        kMonoManager,
        kRenderManager,
        kTimeManager,
        kAnimationManager,
        kDelayedCallManager,
        kPhysicsManager,
        kBuildSettings,
        kNotificationManager,
        kQualitySettings,
        kResourceManager,
        kNetworkManager,
        kMasterServerInterface,
        // Slots from here on hold the current level's managers.
        kScene,
        kBehaviourManager,
        kFixedBehaviourManager,
        kLateBehaviourManager,
        kUpdateManager,
        kPipelineManager,
        kRenderSettings,
        kHaloManager,
        kLightmapSettings,
        kManagerCount
    };
    static constexpr int kGlobalManagerCount = kScene;

    // Every class ID from its slot's class name; -1 for a class that is not registered.
    void InitializeClassIDs();
    // Empties every slot that holds the object.
    void ClearManager(const Object* manager);

    Object* m_Managers[kManagerCount] = {};
    int m_ManagerClassIDs[kManagerCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// The class name of each slot, in slot order.
extern const char* const kManagerClassNames[ManagerContext::kManagerCount];

ManagerContext& GetManagerContext();
// The object in the slot, null when the slot is empty or out of range.
Object* GetManagerFromContext(int slot);
// Refuses objects that are no managers: only managers empty their slots when destroyed.
void SetManagerInContext(int slot, Object* manager);

// Always true in the player.
bool IsWorldPlaying();
// The player never clears the flag; tests of the frame steps that only run while the
// world plays do.
void SetWorldPlaying(bool playing);
