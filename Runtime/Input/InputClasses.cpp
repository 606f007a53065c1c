/*
 * Registers the two manager classes of the input library under their class IDs, each with its own
 * RegisterClass callback.
 */
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"

ENGINE_LIBRARY_CLASSES(Input)
{
    RegisterClassCallbacks(InputManager::kClassID, &InputManager::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(TimeManager::kClassID, &TimeManager::RegisterClass, nullptr, nullptr);
}
