// The network manager's proxy and NAT support: connecting through the proxy or the NAT
// facilitator, the connection test, the facilitator's and the proxy's packets, and the
// messages a proxy relays to its server.
#include "Runtime/Network/NetworkManager.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/NatPunchthrough.h"
#include "Runtime/Network/NetworkManagerInternal.h"
#include "Runtime/Network/ProxyMessages.h"

// Starts indirect connections, by way of a proxy or a NAT facilitator, and handles what those
// helpers send back. ConnectToProxy and ConnectToFacilitator only ask the helper for a connection
// and return 0 or -2; the server's address and password, which ConnectToAddress stores, are used
// later, when DispatchProxyPacket or DispatchFacilitatorPacket sees the acceptance. Those two
// return true for a packet they have dealt with and set endPoll to stop the frame's poll. On a
// server behind the proxy, ReceiveRelayedMessage unwraps the clients' messages and passes them to
// the handling that direct clients get.
int NetworkManager::ConnectToProxy()
{
    if (!ResolveProxyAddress("Cannot resolve proxy address, make sure you are connected to the internet before "
                             "connecting to a server."))
        return -2;
    const std::string proxy = m_ProxyAddress.ToString();
    if (!m_Peer->Connect(m_ProxyAddress.ToString(false), m_ProxyAddress.port, m_ProxyPassword))
    {
        ReportError("Failed to connect to proxy server at %s\n", proxy.c_str());
        return -2;
    }
    LogInfo("Sent connect request to proxy at %s\n", proxy.c_str());
    return 0;
}

// No password is given to the facilitator; the server's own goes with the punch-through request
// once the facilitator has accepted.
int NetworkManager::ConnectToFacilitator()
{
    if (!ResolveFacilitatorAddress("Cannot resolve facilitator address, make sure you are connected to the internet "
                                   "before connecting to a server with NAT punchthrough enabled"))
        return -2;
    const std::string facilitator = m_FacilitatorAddress.ToString();
    if (!m_Peer->Connect(m_FacilitatorAddress.ToString(false), m_FacilitatorAddress.port, std::string()))
    {
        ReportError("Failed to connect to NAT facilitator at %s\n", facilitator.c_str());
        return -2;
    }
    LogAlways("Sent connect request to facilitator at %s\n", facilitator.c_str());
    m_NatPunchthrough->SetFacilitator(m_FacilitatorAddress);
    return 0;
}

// An address of 0 counts as not set. The look-up works on a copy, so a failure leaves the caller's
// value unchanged, and a success goes to the caller without being stored in
// m_ConnectionTesterAddress.
bool NetworkManager::ResolveConnectionTesterAddress(SystemAddress& address) const
{
    if (address.binaryAddress != 0)
        return true;
    SystemAddress resolved = address;
    if (m_DefaultConnectionTesterHost.empty() || !resolved.SetAddress(m_DefaultConnectionTesterHost) ||
        resolved.binaryAddress == 0)
        return false;
    address = resolved;
    return true;
}

void NetworkManager::CreateConnectionTester()
{
    SystemAddress address = m_ConnectionTesterAddress;
    if (!ResolveConnectionTesterAddress(address))
        ReportError("Cannot resolve connection tester address, you must be connected to the internet before performing "
                    "this or set the address to something accessible to you.");
    // Made even when the address did not resolve, so the callers can use m_ConnectionTester
    // without a further check.
    m_ConnectionTester = std::make_unique<ConnectionTester>(*this, address);
}

int NetworkManager::TestConnection(bool forceNatTest, bool forceNewTest)
{
    // With -1 or -2 stored, a call runs the tester; any other value is returned straight away
    // unless forceNewTest is set. PollPacketsAndSendStates refreshes the stored value once a
    // tester exists.
    if (m_ConnectionTestResult != -1 && m_ConnectionTestResult != -2 && !forceNewTest)
        return m_ConnectionTestResult;
    if (!m_ConnectionTester)
        CreateConnectionTester();
    m_ConnectionTestResult = m_ConnectionTester->Run(forceNatTest);
    return m_ConnectionTestResult;
}

void NetworkManager::SetConnectionTesterAddress(const SystemAddress& address)
{
    // Stored first because CreateConnectionTester reads it.
    m_ConnectionTesterAddress = address;
    if (!m_ConnectionTester)
        CreateConnectionTester();
    m_ConnectionTester->SetAddress(address);
    // Makes the next TestConnection run the tester and not return a result obtained with the old
    // address.
    m_ConnectionTestResult = -1;
}

void NetworkManager::SetUseNat(bool useNat)
{
    // Keeps the plug-in from being attached or detached twice in a row.
    if (useNat == m_UseNat)
        return;
    m_UseNat = useNat;
    if (!m_Peer)
        return;
    if (useNat)
        m_Peer->AttachPlugin(*m_NatPunchthrough);
    else
        m_Peer->DetachPlugin(*m_NatPunchthrough);
}

bool NetworkManager::SetFacilitatorIP(const std::string& ip)
{
    return m_FacilitatorAddress.SetAddress(ip);
}

// Resolves on first need and stores the address, so later calls return at the first test. The copy
// keeps m_FacilitatorAddress unchanged when the look-up fails, so a later call tries again.
bool NetworkManager::ResolveFacilitatorAddress(const char* failureText)
{
    if (m_FacilitatorAddress.binaryAddress != 0)
        return true;
    SystemAddress resolved = m_FacilitatorAddress;
    if (m_DefaultFacilitatorHost.empty() || !resolved.SetAddress(m_DefaultFacilitatorHost) ||
        resolved.binaryAddress == 0)
    {
        ReportError("%s", failureText);
        return false;
    }
    m_FacilitatorAddress = resolved;
    return true;
}

void NetworkManager::SetFacilitatorAddress(const SystemAddress& address)
{
    // Asked before the close, which would change the answer. Only a facilitator that was connected
    // is replaced by a new connection at once; otherwise the new address just waits for its next
    // use.
    const bool wasConnected = m_Peer && m_Peer->IsConnected(m_FacilitatorAddress);
    if (m_Peer)
        m_Peer->CloseConnection(m_FacilitatorAddress, true);
    m_PreviousFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = address;
    m_NatPunchthrough->SetFacilitator(address);
    if (wasConnected && !m_Peer->Connect(address.ToString(false), address.port, std::string()))
        ReportError("Internal problem connecting to new facilitator address");
}

bool NetworkManager::DispatchFacilitatorPacket(const NetworkPacket& packet, uint8_t id, bool& endPoll)
{
    const bool fromFacilitator = packet.sender == m_FacilitatorAddress;
    // A server has left the previous facilitator: whatever still comes from it is stale.
    if (IsServer() && !fromFacilitator && !m_PreviousFacilitatorAddress.IsUnassigned() &&
        packet.sender == m_PreviousFacilitatorAddress)
    {
        LogDebug("Ignored message %d from the previous facilitator at %s", int(id), packet.sender.ToString().c_str());
        return true;
    }
    if (!fromFacilitator)
        return false;
    const std::string facilitator = packet.sender.ToString();
    switch (id)
    {
    case kIDConnectionRequestAccepted:
        if (!m_UseNat)
            return false;
        LogInfo("Connected to facilitator at %s\n", facilitator.c_str());
        // The server only has to be connected here; it is the client that asks for the
        // punch-through.
        if (IsServer())
            return true;
        LogInfo("Doing NAT punch through to %s using %s\n", m_ServerAddress.ToString().c_str(), facilitator.c_str());
        if (!m_NatPunchthrough->Connect(m_ServerAddress, m_ServerPassword, m_FacilitatorAddress))
        {
            ReportError("Failed to send the NAT punch through request to the facilitator at %s", facilitator.c_str());
            // Reported with the same number as a connection attempt that failed directly.
            SendNetworkMessage(kFailedToConnect, kIDConnectionAttemptFailed);
        }
        return true;
    case kIDDisconnectionNotification:
    case kIDConnectionLost:
        if (IsServer())
        {
            // A server asks for a new connection at once. If even the request cannot be made,
            // endPoll ends this frame's poll.
            if (!m_Peer->Connect(m_FacilitatorAddress.ToString(false), m_FacilitatorAddress.port, std::string()))
            {
                ReportError("Failed to reconnect to NAT facilitator at %s\n", facilitator.c_str());
                endPoll = true;
            }
            else
                LogAlways("Connection lost to NAT facilitator, reconnecting.\n");
            return true;
        }
        // A client that joined its server through the facilitator needs it no more; one
        // still joining has lost its way to the server and is handled as having lost it.
        if (!IsClient() || m_ServerAddress == m_FacilitatorAddress)
            return false;
        LogInfo("Lost connection to NAT facilitator at %s", facilitator.c_str());
        return true;
    case kIDNatTargetNotConnected:
    case kIDNatTargetConnectionLost:
        NatConnectFailed(packet, id);
        return true;
    // Other identifiers go on to the proxy handler and the general switch, which reports a full or
    // refusing facilitator like any other system.
    default:
        return false;
    }
}

bool NetworkManager::ResolveProxyAddress(const char* failureText)
{
    if (m_ProxyAddress.binaryAddress != 0)
        return true;
    SystemAddress resolved = m_ProxyAddress;
    if (m_DefaultProxyHost.empty() || !resolved.SetAddress(m_DefaultProxyHost) || resolved.binaryAddress == 0)
    {
        ReportError("%s", failureText);
        return false;
    }
    m_ProxyAddress = resolved;
    return true;
}

bool NetworkManager::DispatchProxyPacket(const NetworkPacket& packet, uint8_t id, bool& endPoll)
{
    // An address that is still 0 matches no sender, so without a known proxy every case below
    // returns false.
    const bool fromProxy = m_ProxyAddress.binaryAddress != 0 && packet.sender == m_ProxyAddress;
    switch (id)
    {
    case kIDConnectionRequestAccepted:
    {
        if (!fromProxy)
            return false;
        // The address can be known while proxy support is switched off; such an acceptance is used
        // up here and ends the poll.
        if (!m_UseProxy)
        {
            ReportError("Connected to proxy server but proxy support not enabled.");
            endPoll = true;
            return true;
        }
        const std::string proxy = packet.sender.ToString();
        BitStream init;
        if (IsServer())
        {
            init.WriteUInt8(kIDProxyServerInit);
            init.WriteUInt32(kProtocolVersion);
            if (!m_Peer->Send(init, kHighPriority, kReliableOrdered, 0, packet.sender, false))
                ReportError("Failed to send server init to proxy server.");
            else
                LogInfo("Sending init req. to proxy server at %s", proxy.c_str());
            return true;
        }
        // The proxy is told which server to reach and with what password. m_ServerAddress still
        // names the real server here; ReceivePlayerID replaces it with the proxy's address once
        // the join is complete.
        WriteProxyClientInit(init, m_ServerAddress, m_ServerPassword, m_UseNat);
        LogInfo("Sending init req. to %s, relayed through proxy", m_ServerAddress.ToString().c_str());
        if (!m_Peer->Send(init, kHighPriority, kReliableOrdered, 0, packet.sender, false))
            ReportError("Failed to send client init to server.");
        LogInfo("Connected to %s\n", proxy.c_str());
        return true;
    }
    case kIDDisconnectionNotification:
    case kIDConnectionLost:
        if (!fromProxy || !m_UseProxy)
            return false;
        LogDebug("Lost connection to proxy server at %s", packet.sender.ToString().c_str());
        // A client's way to its server is gone with the proxy.
        if (!IsServer())
            ServerLost(id);
        return true;
    case kIDInvalidPassword:
        if (!fromProxy || !m_UseProxy)
            return false;
        ReportError("The proxy server is using a password and has refused our connection because we did not set it "
                    "correctly.");
        SendNetworkMessage(kFailedToConnect, id);
        return true;
    case kIDProxyRelayedMessage:
    case kIDProxyServerInit:
        // Only the proxy this server registered with relays for it; anyone else's is unhandled.
        if (!fromProxy || !m_UseProxy || !IsServer())
            return false;
        if (id == kIDProxyRelayedMessage)
            ReceiveRelayedMessage(packet);
        else
            ReceiveRelaySetUp(packet);
        return true;
    default:
        return false;
    }
}

// Finishes the start of a server behind the proxy. InitializeServer sent no kServerInitialized in
// that case, so both outcomes send it here.
void NetworkManager::ReceiveRelaySetUp(const NetworkPacket& packet)
{
    uint32_t version = 0;
    uint16_t port = 0;
    if (!ReadProxyServerInitAnswer(packet.data.data(), packet.data.size(), version, port))
    {
        ReportError("Unhandled message %d from %s", int(kIDProxyServerInit), packet.sender.ToString().c_str());
        return;
    }
    LogDebug("Proxy version %d", int(version));
    if (port > 0)
    {
        // Stored before the message, whose -2 is the player number that GetPlayerIP and
        // GetPlayerPort translate to the proxy's address and this port. With port 12000,
        // GetPlayerPort(-2) returns 12000.
        m_RelayPort = port;
        LogDebug("Successfully initialized relay service from proxy server. Using port %u.", unsigned(port));
        SendNetworkMessage(kServerInitialized, -2);
    }
    else
    {
        // Port 0 means that no relay is available; -1 tells this outcome apart from -2, and the
        // server goes on without a relay.
        LogDebug("Failed to initialize relay service from proxy server. No available ports reported.");
        SendNetworkMessage(kServerInitialized, -1);
    }
}

void NetworkManager::ReceiveRelayedMessage(const NetworkPacket& packet)
{
    const uint8_t* data = packet.data.data();
    const size_t size = packet.data.size();
    SystemAddress client;
    uint8_t inner = 0;
    // Both reads have to succeed before the cases below step over the header by its fixed size.
    if (!ReadRelayedClientAddress(data, size, client) || !ReadRelayedIdentifier(data, size, inner))
    {
        ReportError("Unhandled message %d from %s", int(kIDProxyRelayedMessage), packet.sender.ToString().c_str());
        return;
    }
    m_ProxyAddress = packet.sender;
    const std::string clientText = client.ToString();
    // Handled before the look-up of the player, because a joining client has no entry yet.
    if (inner == kIDClientInit)
    {
        BitStream stream(data, size);
        uint32_t proxyVersion = 0, clientVersion = 0;
        // Skips the relay header and the inner identifier byte. Two versions follow, the proxy's
        // and then the client's, where a direct client init has only one.
        if (!stream.IgnoreBits((kProxyRelayedHeaderSize + 1) * 8) || !stream.ReadUInt32(proxyVersion) ||
            !stream.ReadUInt32(clientVersion))
        {
            ReportError("Relayed client init from %s is truncated.", clientText.c_str());
            return;
        }
        LogDebug("Proxy version %d", int(proxyVersion));
        // The reply goes to the proxy, and the client's address becomes the player's.
        SendClientInit(packet.sender, clientVersion, client);
        return;
    }
    // Besides the client init, these are the only inner messages let through, which leaves the
    // disconnection notice as the one kind that reaches the default case below.
    const bool known = inner == kIDRPC || inner == kIDStateUpdate || inner == kIDStateUpdateInitial ||
                       inner == kIDDisconnectionNotification;
    if (!known)
    {
        ReportError("Unhandled relayed message %d from %s", int(inner), clientText.c_str());
        return;
    }
    // The proxy speaks only for the clients that joined through it: a direct player's
    // address in a relayed packet is no proxied player's.
    const NetworkPlayer* player = FindPlayerByAddress(client);
    if (player == nullptr || !player->proxied)
    {
        ReportError("Relayed message %d from %s ignored: no proxied player has that address.", int(inner),
                    clientText.c_str());
        return;
    }
    switch (inner)
    {
    case kIDRPC:
        // The call is attributed to the client's address, not the proxy's, and the data starts at
        // the inner identifier as in a direct packet.
        if (const char* error = m_Peer->HandleRPCPacket(data + kProxyRelayedHeaderSize,
                                                        size - kProxyRelayedHeaderSize, client))
            ReportError("Error receiving proxy RPC: %s", error);
        break;
    case kIDStateUpdate:
    case kIDStateUpdateInitial:
    {
        LogDebug("State update from client %s, through proxy", clientText.c_str());
        BitStream stream(data, size);
        // Stops short of the inner identifier, so the stream starts as a direct state update does.
        stream.IgnoreBits(kProxyRelayedHeaderSize * 8);
        ReceiveStateUpdate(stream, client);
        break;
    }
    default:
        LogInfo("A proxied client has disconnected from this server. Player ID %d, IP %s",
                GetPlayerIDFromAddress(client), clientText.c_str());
        PlayerDisconnected(client);
        break;
    }
}

// Tells a client that the facilitator could not bring it to its target. The id passed on with
// kFailedToConnect keeps the two causes apart. A packet without a readable address is reported but
// sends no such message.
void NetworkManager::NatConnectFailed(const NetworkPacket& packet, uint8_t id)
{
    SystemAddress target;
    if (!ReadNatAddress(packet, target))
    {
        ReportError("Unhandled message %d from %s", int(id), packet.sender.ToString().c_str());
        return;
    }
    if (id == kIDNatTargetNotConnected)
        ReportError("NAT target %s not connected to NAT facilitator %s\n", target.ToString().c_str(),
                    packet.sender.ToString().c_str());
    else
        ReportError("Connection to target %s lost\n", target.ToString().c_str());
    SendNetworkMessage(kFailedToConnect, id);
}
