/*
 * Registers this folder's behaviour, manager and settings classes with the engine's class system.
 */
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/Misc/Behaviours/Behaviour.h"
#include "Runtime/Misc/Behaviours/BehaviourManager.h"
#include "Runtime/Misc/Behaviours/BuildSettings.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Misc/Behaviours/NotificationManager.h"

ENGINE_LIBRARY_CLASSES(Behaviours)
{
    // Each call pairs a class ID with that class's own RegisterClass function, and the two
    // remaining callbacks are null for all the classes listed.
    RegisterClassCallbacks(Behaviour::kClassID, &Behaviour::RegisterClass, nullptr, nullptr);
    // The shared manager base has its own entry, ahead of the four managers that derive from it.
    RegisterClassCallbacks(BaseBehaviourManager::kClassID, &BaseBehaviourManager::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(BehaviourManager::kClassID, &BehaviourManager::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(FixedBehaviourManager::kClassID, &FixedBehaviourManager::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(LateBehaviourManager::kClassID, &LateBehaviourManager::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(UpdateManager::kClassID, &UpdateManager::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(BuildSettings::kClassID, &BuildSettings::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(DelayedCallManager::kClassID, &DelayedCallManager::RegisterClass, nullptr, nullptr);
    // A class joins this list by a line of its own; nothing here finds classes automatically.
    RegisterClassCallbacks(NotificationManager::kClassID, &NotificationManager::RegisterClass, nullptr, nullptr);
}
