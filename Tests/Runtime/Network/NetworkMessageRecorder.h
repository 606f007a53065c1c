#pragma once
// A component that records the network messages game objects receive (name and value, -1
// for the one without), and on request pauses the manager's queue when a client connects.

#include "Runtime/BaseClasses/Component.h"

#include <string>
#include <utility>
#include <vector>

class NetworkMessageRecorder : public Component
{
    DECLARE_OBJECT_CLASS(NetworkMessageRecorder, Component, 263)

public:
    NetworkMessageRecorder(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    static void InitializeClass();

    void OnServerInitialized(int player) { Record("OnServerInitialized", player); }
    void OnPlayerConnected(int player) { Record("OnPlayerConnected", player); }
    void OnConnectedToServer();
    void OnPlayerDisconnected(int player) { Record("OnPlayerDisconnected", player); }
    void OnDisconnectedFromServer(int reason) { Record("OnDisconnectedFromServer", reason); }
    void OnFailedToConnect(int error) { Record("OnFailedToConnect", error); }
    void OnFailedToConnectToMasterServer(int error) { Record("OnFailedToConnectToMasterServer", error); }
    void OnDisconnectedFromMasterServer(int reason) { Record("OnDisconnectedFromMasterServer", reason); }
    void OnMasterServerEvent(int event) { Record("OnMasterServerEvent", event); }

    typedef std::vector<std::pair<std::string, int>> Log;
    static Log& Messages();
    // Whether "OnConnectedToServer" pauses the network manager's message queue.
    static bool& PauseQueueOnConnect();

private:
    static void Record(const char* name, int value) { Messages().emplace_back(name, value); }
};
