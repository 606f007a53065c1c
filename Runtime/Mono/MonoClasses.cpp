/*
 * Registers the manager, script and behaviour classes with the engine; the behaviour class also
 * supplies callbacks for its initialization and cleanup.
 */
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"

ENGINE_LIBRARY_CLASSES(Mono)
{
    RegisterClassCallbacks(MonoManager::kClassID, &MonoManager::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(MonoScript::kClassID, &MonoScript::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(MonoBehaviour::kClassID, &MonoBehaviour::RegisterClass, &MonoBehaviour::InitializeClass,
                           &MonoBehaviour::CleanupClass);
}
