/*
 * Gives a component a handler for each network message and stores what arrives in one static log.
 * The class callbacks are registered while statics are initialised, and InitializeClass later ties
 * each message to its handler. The log and the pause flag belong to no instance, so they must be
 * reset between tests.
 */
#include "Tests/Runtime/Network/NetworkMessageRecorder.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Network/NetworkManager.h"

IMPLEMENT_OBJECT_CLASS(NetworkMessageRecorder)

namespace
{
// The value is only a means to run the lambda before main, so no test has to register the class by
// hand.
const bool gRecorderHooked = [] {
    RegisterClassCallbacks(NetworkMessageRecorder::kClassID, &NetworkMessageRecorder::RegisterClass, nullptr, nullptr);
    return true;
}();
} // namespace

void NetworkMessageRecorder::InitializeClass()
{
    REGISTER_MESSAGE(NetworkMessageRecorder, kServerInitialized, OnServerInitialized, int);
    REGISTER_MESSAGE(NetworkMessageRecorder, kPlayerConnected, OnPlayerConnected, int);
    REGISTER_MESSAGE_VOID(NetworkMessageRecorder, kConnectedToServer, OnConnectedToServer);
    REGISTER_MESSAGE(NetworkMessageRecorder, kPlayerDisconnected, OnPlayerDisconnected, int);
    REGISTER_MESSAGE(NetworkMessageRecorder, kDisconnectedFromServer, OnDisconnectedFromServer, int);
    REGISTER_MESSAGE(NetworkMessageRecorder, kFailedToConnect, OnFailedToConnect, int);
    REGISTER_MESSAGE(NetworkMessageRecorder, kFailedToConnectToMasterServer, OnFailedToConnectToMasterServer, int);
    REGISTER_MESSAGE(NetworkMessageRecorder, kDisconnectedFromMasterServer, OnDisconnectedFromMasterServer, int);
    REGISTER_MESSAGE(NetworkMessageRecorder, kMasterServerEvent, OnMasterServerEvent, int);
}

void NetworkMessageRecorder::OnConnectedToServer()
{
    Record("OnConnectedToServer", -1);
    // The message is recorded before the pause. The manager paused is the one in the slot, and
    // with an empty slot nothing happens.
    if (PauseQueueOnConnect())
        if (NetworkManager* manager = GetNetworkManager())
            manager->SetMessageQueueRunning(false);
}

NetworkMessageRecorder::Log& NetworkMessageRecorder::Messages()
{
    // Built on first use and returned by reference, so callers clear the same log that Record
    // fills.
    static Log messages;
    return messages;
}

bool& NetworkMessageRecorder::PauseQueueOnConnect()
{
    static bool pause = false;
    return pause;
}
