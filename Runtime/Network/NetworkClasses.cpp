/*
 * Registers the two network managers and the network view with the engine under their class IDs,
 * giving each its RegisterClass function and leaving the remaining two arguments null.
 */
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"

ENGINE_LIBRARY_CLASSES(Network)
{
    RegisterClassCallbacks(NetworkManager::kClassID, &NetworkManager::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(MasterServerInterface::kClassID, &MasterServerInterface::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(NetworkView::kClassID, &NetworkView::RegisterClass, nullptr, nullptr);
}
