// The network manager's message dispatch: each received packet goes to the master server's,
// the facilitator's or the proxy's handling, or to the connection, player and state handling
// its identifier names.
#include "Runtime/Network/NetworkManager.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManagerInternal.h"

// Routes a packet by trying the special handlers in order, with the general switch last.
// Identifiers such as an accepted or lost connection are shared by the game server, the master
// server, the facilitator and the proxy, so the special handlers look at the sender and return
// true when they have dealt with the packet. The return value here means something else: true lets
// the poll go on to the next packet, and false ends it for this frame. Players are not created on
// connection but by the handshake of client init and player ID.
bool NetworkManager::DispatchPacket(NetworkPacket& packet, uint8_t id)
{
    // The sender's text is made only for a line that is logged.
    const auto sender = [&packet] { return packet.sender.ToString(); };
    // Has to come before the switch: an acceptance from the master server would otherwise be taken
    // for the game server's, overwriting m_ServerAddress and sending it a client init.
    if (DispatchMasterServerPacket(packet, id))
        return true;
    // Keeps apart two answers a handler gives: that the packet was dealt with, and that the poll
    // must stop.
    bool endPoll = false;
    if (DispatchFacilitatorPacket(packet, id, endPoll))
        return !endPoll;
    if (DispatchProxyPacket(packet, id, endPoll))
        return !endPoll;
    switch (id)
    {
    case kIDRPC:
        // Null means success. The text goes through %s so that a percent sign in it is not read as
        // a format.
        if (const char* error = m_Peer->HandleRPCPacket(packet.data.data(), packet.data.size(), packet.sender))
            ReportError("%s", error);
        break;
    case kIDConnectionRequestAccepted:
    {
        BitStream init;
        init.WriteUInt8(kIDClientInit);
        init.WriteUInt32(kProtocolVersion);
        // ReceivePlayerID accepts an ID only from this address or from the proxy, so it is set to
        // the system that really answered.
        m_ServerAddress = packet.sender;
        if (!m_Peer->Send(init, kHighPriority, kReliableOrdered, 0, packet.sender, false))
            ReportError("Failed to send client init to server.");
        if (m_DebugLevel >= 1)
            LogInfo("Connected to %s\n", sender().c_str());
        break;
    }
    // A failed attempt to reach the proxy or the facilitator also ends here, since their handlers
    // leave this identifier alone.
    case kIDConnectionAttemptFailed:
        ReportError("The connection request to %s failed. Are you sure the server can be connected to?", sender().c_str());
        SendNetworkMessage(kFailedToConnect, id);
        break;
    case kIDNewIncomingConnection:
        if (m_ConnectionTester && packet.sender == m_ConnectionTester->GetAddress())
        {
            // The tester server reached the listening port from outside.
            m_ConnectionTester->PublicPortReached();
            m_ConnectionTestResult = m_ConnectionTester->GetResult();
            return false;
        }
        // The newcomer is not yet a player: its entry is made when its kIDClientInit arrives.
        if (IsServer())
        {
            if (m_DebugLevel >= 1)
                LogInfo("New connection established (%s)", sender().c_str());
            break;
        }
        m_Peer->CloseConnection(packet.sender, true);
        ReportError("New incoming connection but not a server.");
        return false;
    case kIDNoFreeIncomingConnections:
        ReportError("The system we attempted to connect to is not accepting new connections.");
        SendNetworkMessage(kFailedToConnect, id);
        break;
    case kIDDisconnectionNotification:
    case kIDConnectionLost:
        // The tester server's connection back is no player's.
        if (m_ConnectionTester && packet.sender == m_ConnectionTester->GetAddress())
            break;
        if (IsServer())
        {
            // Logged first because PlayerDisconnected removes the entry the ID is read from. The
            // ID is -1 for a connection that never completed the handshake.
            LogAlways("A client has disconnected from this server. Player ID %d, IP %s",
                      GetPlayerIDFromAddress(packet.sender), sender().c_str());
            PlayerDisconnected(packet.sender);
        }
        else
        {
            LogAlways("The server has disconnected from the client. Most likely the server has shut down.");
            ServerLost(id);
        }
        break;
    case kIDRSAPublicKeyMismatch:
        ReportError("We preset an RSA public key which does not match what the system we connected to is using.");
        SendNetworkMessage(kFailedToConnect, id);
        break;
    case kIDConnectionBanned:
        ReportError("We are banned from the system we attempted to connect to.");
        SendNetworkMessage(kFailedToConnect, id);
        break;
    case kIDInvalidPassword:
        ReportError("The remote system is using a password and has refused our connection because we did not set the "
                    "correct password.");
        SendNetworkMessage(kFailedToConnect, id);
        break;
    case kIDModifiedPacket:
        ReportError("A packet has been tampered with in transit.");
        break;
    case kIDPong:
        LogAlways("Received pong from %s", sender().c_str());
        // Only the first pong connects. Clearing the flag also stops the timeout in
        // PollPacketsAndSendStates, and pongs from the other addresses are then just logged.
        if (m_NatConnectPending)
        {
            m_NatConnectPending = false;
            ConnectToAddress(packet.sender.ToString(false), packet.sender.port, m_ServerPassword);
        }
        break;
    // The identifier may have been taken from behind a timestamp, so the first byte of the packet
    // passed on can differ from id.
    case kIDStateUpdate:
    case kIDStateUpdateInitial:
        ReceiveStateUpdate(packet);
        break;
    case kIDRemoveRPCs:
        if (IsServer())
            HandleRemoveRPCsRequest(packet);
        else
            ReportError("Unhandled message %d from %s", int(id), sender().c_str());
        break;
    case kIDPlayerID:
        if (IsServer())
            ReportError("Unhandled message %d from %s", int(id), sender().c_str());
        else
            ReceivePlayerID(packet);
        break;
    case kIDClientInit:
        if (IsServer())
        {
            BitStream stream(packet.data.data(), packet.data.size());
            uint32_t version = 0;
            // Skips the identifier byte. The unassigned address below marks a direct client, whose
            // player address is the sender's.
            stream.IgnoreBits(8);
            stream.ReadUInt32(version);
            SendClientInit(packet.sender, version, SystemAddress::Unassigned());
        }
        else
            ReportError("Unhandled message %d from %s", int(id), sender().c_str());
        break;
    default:
        ReportError("Unhandled message %d from %s", int(id), sender().c_str());
        break;
    }
    return true;
}

bool NetworkManager::DispatchMasterServerPacket(const NetworkPacket& packet, uint8_t id)
{
    MasterServerInterface* master = GetMasterServerInterface();
    // False whenever there is no master client; the uses of master below are reached only when it
    // is true.
    const bool fromMaster = master != nullptr && packet.sender == master->GetAddress();
    switch (id)
    {
    case kIDConnectionRequestAccepted:
        if (!fromMaster)
            return false;
        master->HandlePacket(packet);
        return true;
    case kIDConnectionAttemptFailed:
        if (!fromMaster || !IsServer())
            return false;
        ReportError("The connection request to master server at %s failed. Are you sure it can be connected to?",
                    packet.sender.ToString().c_str());
        master->ResetPendingFlags();
        SendNetworkMessage(kFailedToConnectToMasterServer, id);
        return true;
    case kIDDisconnectionNotification:
    case kIDConnectionLost:
        if (fromMaster)
        {
            LogInfo("Lost connection to master server, reconnecting and resending host info");
            master->ResetPendingFlags();
            master->ForgetHostCells();
            master->SendHostUpdate();
            return true;
        }
        // A notice from the master server before a redirect (the previous facilitator's
        // packets are ignored with the facilitator's).
        return IsServer() && !packet.sender.IsUnassigned() && packet.sender == m_PreviousMasterServerAddress;
    case kIDDatabaseQueryReply:
    case kIDDatabaseUnknownTable:
    case kIDDatabaseIncorrectPassword:
    case kIDMasterServerIdentifier:
    case kIDMasterServerText:
        // Only the current master server speaks these; anyone else's is unhandled.
        if (!fromMaster)
            return false;
        master->HandlePacket(packet);
        return true;
    case kIDMasterServerRedirect:
        if (!fromMaster)
            return false;
        RedirectMasterServer(packet);
        return true;
    default:
        return false;
    }
}

// Moves both the master server and the facilitator to addresses named by the current master
// server. DispatchMasterServerPacket calls it only for a packet from that server, so the master
// client exists.
void NetworkManager::RedirectMasterServer(const NetworkPacket& packet)
{
    MasterServerInterface& master = *GetMasterServerInterface();
    BitStream stream(packet.data.data(), packet.data.size());
    SystemAddress newMaster, facilitator;
    // The message takes 13 bytes: the identifier, then four address bytes and a two-byte port for
    // each of the two servers. All are read into locals first, so a short packet changes nothing.
    if (!stream.IgnoreBits(8) || !stream.ReadBytes(reinterpret_cast<uint8_t*>(&newMaster.binaryAddress), 4) ||
        !stream.ReadUInt16(newMaster.port) ||
        !stream.ReadBytes(reinterpret_cast<uint8_t*>(&facilitator.binaryAddress), 4) ||
        !stream.ReadUInt16(facilitator.port))
    {
        ReportError("Unhandled message %d from %s", int(kIDMasterServerRedirect), packet.sender.ToString().c_str());
        return;
    }
    SetFacilitatorAddress(facilitator);
    // Noted before SetAddress replaces it; the close below and the later check for a stale
    // disconnect notice both need the old address.
    m_PreviousMasterServerAddress = master.GetAddress();
    master.SetAddress(newMaster);
    m_Peer->CloseConnection(m_PreviousMasterServerAddress, true);
    master.ResetPendingFlags();
    master.ForgetHostCells();
    LogInfo("Redirecting master server host updates to %s", newMaster.ToString().c_str());
    LogInfo("Changing facilitator location to %s", facilitator.ToString().c_str());
    // Comes last so that the update is sent with the new address set and the pending flags reset.
    master.SendHostUpdate();
}
