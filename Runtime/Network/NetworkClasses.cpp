#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/Network/NetworkManager.h"

ENGINE_LIBRARY_CLASSES(Network)
{
    RegisterClassCallbacks(NetworkManager::kClassID, &NetworkManager::RegisterClass, nullptr, nullptr);
}
