// A network view's script RPCs: sending a call by mode or to one player, and receiving one
// (relaying it on a server, then calling the script method here).
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/PackMonoRPC.h"

#include <vector>

namespace
{
// The manager when a connection was started and the view's group may send, with the view ID
// and `mode` written to the stream; null (logged) otherwise.
NetworkManager* StartRPC(const char* name, const NetworkViewID& viewID, int group, int mode, BitStream& stream)
{
    // Both senders start here, so a call is refused before any parameter is packed. The view ID
    // comes first and the mode second, the order in which ReceiveRPC reads them.
    NetworkManager* manager = GetNetworkManager();
    if (manager == nullptr)
        return nullptr;
    if (manager->GetPeerType() == kDisconnected)
    {
        manager->ReportError("Can't send RPC function since no connection was started.");
        return nullptr;
    }
    if (!manager->IsGroupSendingEnabled(group))
    {
        manager->LogInfo("RPC %s is ignored since the group of its network view is disabled.", name);
        return nullptr;
    }
    if (!viewID.Write(stream))
    {
        manager->ReportError("RPC '%s' not sent: view ID %s has no packed form.", name, viewID.ToString().c_str());
        return nullptr;
    }
    // Only the low three bits travel: mode 5 is target 1 (everybody but this peer) with the
    // buffered bit set.
    stream.WriteNumber(uint32_t(mode) & 7u, kRPCModeBitCount);
    return manager;
}
} // namespace

void NetworkView::SendRPC(const char* name, int mode, MonoArray* arguments)
{
    BitStream stream;
    GameObject* object = GetGameObject();
    // Without a game object StartRPC is not called, and the null manager ends the call quietly.
    NetworkManager* manager = object ? StartRPC(name, m_ViewID, m_Group, mode, stream) : nullptr;
    if (manager == nullptr)
        return;
    // The parameters start here, after the view ID and mode. The local call below needs this
    // position to skip that header.
    const size_t parametersOffset = stream.GetNumberOfBitsUsed();
    // The parameters are packed before anything runs or is sent, so a call with bad arguments has
    // no effect on any peer, this one included.
    if (!PackRPCForGameObject(*object, name, stream, arguments))
        return;
    // Everybody includes this peer: its own method runs first, as sent by nobody in the list.
    if ((mode & kRPCTargetMask) == kRPCToEverybody)
        InvokeRPCOnGameObject(*object, name, stream, parametersOffset, manager->GetInternalAddress(), m_ViewID,
                              manager->GetPeer()->GetTime());
    manager->SendScriptRPC(name, mode, stream, m_ViewID, m_Group);
}

// The packet holds the view ID, the mode, a relay flag, the target's player ID if that flag is
// set, and then the parameters. ReceiveRPC reads the flag only for the one-player mode.
void NetworkView::SendRPCToPlayer(const char* name, int targetPlayerID, MonoArray* arguments)
{
    BitStream stream;
    GameObject* object = GetGameObject();
    NetworkManager* manager = object ? StartRPC(name, m_ViewID, m_Group, kRPCToOnePlayer, stream) : nullptr;
    if (manager == nullptr)
        return;
    const NetworkPlayer* destination = manager->FindPlayerByID(targetPlayerID);
    if (destination != nullptr)
        stream.WriteBool(false);
    else if (manager->IsClient())
    {
        // A player this client does not know is reached through the server's relay.
        stream.WriteBool(true);
        // The real target travels inside the packet because the packet itself is addressed to
        // player 0, the server.
        stream.WriteUInt32(uint32_t(targetPlayerID));
        destination = manager->FindPlayerByID(0);
    }
    else
    {
        manager->ReportError("Can't send RPC function because the target is not connected to the server.");
        return;
    }
    // A client that has no entry for player 0 sends nothing and reports nothing here; a packing
    // failure is logged by the packing code.
    if (destination == nullptr || !PackRPCForGameObject(*object, name, stream, arguments))
        return;
    manager->SendScriptRPCToPlayer(name, *destination, stream, m_Group, RPCTimestamp::kWith);
}

void NetworkView::ReceiveRPC(RPCParameters* parameters)
{
    NetworkManager& manager = *static_cast<NetworkManager*>(parameters->userData);
    const char* name = parameters->name;
    const SystemAddress& sender = parameters->sender;
    BitStream stream;
    // The payload is copied into a stream of its own, so it can be rewound for each script that
    // tries the call.
    stream.WriteBits(parameters->input, parameters->numberOfBitsOfData, false);
    NetworkViewID viewID;
    uint32_t mode = 0;
    // An ID that cannot be read ends the test at once, so the mode is not read from a wrong
    // position.
    if (!viewID.Read(stream) || !stream.ReadNumber(mode, kRPCModeBitCount))
    {
        manager.ReportError("RPC '%s' from %s is too short for its view ID and mode.", name, sender.ToString().c_str());
        return;
    }
    manager.LogDebug("Received RPC '%s'- mode %d - sender %s", name, int(mode & kRPCTargetMask),
                     sender.ToString().c_str());
    if ((mode & kRPCTargetMask) == kRPCToOnePlayer)
    {
        bool relay = false;
        if (!stream.ReadBool(relay))
            return;
        if (relay)
        {
            // The target is read last, after this peer is known to be a server and the sender one
            // of its players.
            uint32_t target = 0;
            // Only a server relays, and only for its players.
            if (!manager.IsServer() || manager.FindPlayerByAddress(sender) == nullptr || !stream.ReadUInt32(target))
            {
                manager.ReportError("Relayed RPC '%s' from %s refused: this peer relays no calls of its.", name,
                                    sender.ToString().c_str());
                return;
            }
            manager.LogDebug("Relaying RPC '%s' to player %d", name, int(target));
            BitStream relayed;
            // An ID that was just read from a packed form fits one again, so the result needs no
            // check.
            viewID.Write(relayed);
            relayed.WriteNumber(mode, kRPCModeBitCount);
            // The flag is now false and the target is left out, so the receiver runs the call
            // itself and does not relay it again.
            relayed.WriteBool(false);
            const size_t restBits = stream.GetNumberOfUnreadBits();
            // Rounded up to whole bytes: 13 remaining bits need a buffer of 2.
            std::vector<uint8_t> bits((restBits + 7) / 8);
            stream.ReadBits(bits.data(), restBits, false);
            relayed.WriteBits(bits.data(), restBits, false);
            manager.RelayScriptRPCToPlayer(name, relayed, int(target));
            // A relaying server does not run the method on its own copy of the object.
            return;
        }
    }
    // For a one-player call the relay flag has been read by now, so the offset lies past it.
    const size_t parametersOffset = stream.GetReadOffset();
    NetworkView* view = manager.FindEnabledView(viewID);
    GameObject* object = view != nullptr ? view->GetGameObject() : nullptr;
    if (object == nullptr)
    {
        manager.ReportError("Could't invoke RPC function '%s' because the networkView '%s' doesn't exist", name,
                            viewID.ToString().c_str());
        return;
    }
    // This test comes before the relay, so a call from a sender whose group is disabled here is
    // neither passed on nor run.
    if (!manager.IsReceivingEnabled(sender, view->GetGroup()))
    {
        manager.LogInfo("RPC %s is ignored since the group of the network view is disabled.", name);
        return;
    }
    manager.RelayScriptRPC(name, int(mode), viewID, view->GetGroup(), sender, parameters->remoteTimestamp, stream);
    // The parameters are found again from the saved offset, so it does not matter where the relay
    // left the read position.
    InvokeRPCOnGameObject(*object, name, stream, parametersOffset, sender, viewID, parameters->remoteTimestamp);
}
