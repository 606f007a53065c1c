/*
 * Keeps one global table of manager pointers and their class IDs. Loading code fills slots through
 * SetManagerInContext, readers fetch them by slot number, and ClearManager empties them again. The
 * table holds plain pointers and does not own the objects. A separate flag tells whether the world
 * is playing.
 */
#include "Runtime/BaseClasses/ManagerContext.h"

#include "Runtime/BaseClasses/BaseObject.h"

namespace
{
// Constant-initialized, so the table is usable even from constructors of other globals that run
// before main.
constinit ManagerContext gManagerContext;
constexpr int kGameManagerClassID = 9;
bool gWorldPlaying = true;
} // namespace

const char* const kManagerClassNames[ManagerContext::kManagerCount] = {
    "PlayerSettings",     "InputManager",   "TagManager",           "AudioManager",    "ScriptMapper",
    "MonoManager",        "RenderManager",  "TimeManager",          "AnimationManager", "DelayedCallManager",
    "PhysicsManager",     "BuildSettings",  "NotificationManager",  "QualitySettings", "ResourceManager",
    "NetworkManager",     "MasterServerInterface", "Scene",         "BehaviourManager", "FixedBehaviourManager",
    "LateBehaviourManager", "UpdateManager", "PipelineManager",     "RenderSettings",  "HaloManager",
    "LightmapSettings",
};

void ManagerContext::InitializeClassIDs()
{
    for (int slot = 0; slot < kManagerCount; ++slot)
        m_ManagerClassIDs[slot] = -1;
    for (int slot = 0; slot < kManagerCount; ++slot)
        m_ManagerClassIDs[slot] = ClassIDFromName(kManagerClassNames[slot]);
}

void ManagerContext::ClearManager(const Object* manager)
{
    // The loop goes on after a match, because nothing stops one object from being set in several
    // slots.
    for (Object*& slot : m_Managers)
    {
        if (slot == manager)
            slot = nullptr;
    }
}

ManagerContext& GetManagerContext()
{
    return gManagerContext;
}

Object* GetManagerFromContext(int slot)
{
    if (slot < 0 || slot >= ManagerContext::kManagerCount)
        return nullptr;
    return gManagerContext.m_Managers[slot];
}

void SetManagerInContext(int slot, Object* manager)
{
    // An out-of-range slot is ignored, while a null manager passes the type test below and empties
    // the slot.
    if (slot < 0 || slot >= ManagerContext::kManagerCount)
        return;
    // Only managers clear their slots when they go, so nothing else may sit in one.
    if (manager != nullptr && !manager->IsDerivedFrom(kGameManagerClassID))
        return;
    gManagerContext.m_Managers[slot] = manager;
}

bool IsWorldPlaying()
{
    return gWorldPlaying;
}

void SetWorldPlaying(bool playing)
{
    gWorldPlaying = playing;
}
