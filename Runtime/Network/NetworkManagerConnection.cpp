// The network manager's connection: starting a server, connecting to one (directly or
// through the proxy or the facilitator), disconnecting, the peer's security and addresses,
// and the per-frame poll that takes the received packets and sends the views' states.
#include "Runtime/Network/NetworkManager.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NatPunchthrough.h"
#include "Runtime/Network/NetworkView.h"

#include <thread>

namespace
{
// Opens and closes a session on the manager's peer and drives it once per frame. InitializeServer
// and Connect first call Disconnect, which puts the session fields back to their starting values,
// and then start the peer. A 0 from Connect means that the request went out, not that a connection
// exists: the answer arrives as a packet, which PollPacketsAndSendStates takes and hands to
// DispatchPacket. A client therefore stays kDisconnected until ReceivePlayerID accepts its ID, and
// PollNetwork has to keep running for a join to progress.
constexpr int kBatchSize = 50;
// Compared with a strict greater-than on whole seconds, so pings started at second 100 are given
// up at second 106.
constexpr int kNatConnectTimeoutSeconds = 5;
} // namespace

// Returns 0 once the server runs and -2 when it cannot start. The peer gets two slots more than
// the players may fill, 34 for 32 players; the same peer also makes the outgoing connections to
// the facilitator and the proxy.
int NetworkManager::InitializeServer(int connections, int listenPort)
{
    // InitializeSecurity refuses an active peer, so security is set up before this call; passing
    // true would wipe it, and the incoming password, here.
    Disconnect(200, false);
    m_MaxConnections = connections;
    if (!m_Peer || connections < 0 || listenPort < 0 || listenPort > 65535 ||
        !m_Peer->Startup(connections + 2, 1, uint16_t(listenPort)))
    {
        ReportError("Failed to initialize network interface. Is the listen port already in use?");
        return -2;
    }
    m_Peer->SetMaximumIncomingConnections(connections);
    m_PlayerID = 0;
    m_LastPlayerID = 0;
    m_SendingEnabled = 0xFFFFFFFFu;
    m_Allocator.Reset(kBatchSize, m_MinimumAllocatableViewIDs, 0, -1);
    m_Allocator.AddServerBatch(m_Allocator.AssignBatch(0));
    m_PeerType = kServer;
    LogInfo("Running as server. Player ID is 0.");
    // A server behind address translation stays reachable through the facilitator; failing
    // to reach it leaves the server running all the same.
    if (m_UseNat && !m_Peer->IsConnected(m_FacilitatorAddress) &&
        ResolveFacilitatorAddress("Cannot resolve facilitator address, make sure you are connected to the internet "
                                  "before initializing the server with NAT punchthrough enabled"))
    {
        m_NatPunchthrough->SetFacilitator(m_FacilitatorAddress);
        if (!m_Peer->Connect(m_FacilitatorAddress.ToString(false), m_FacilitatorAddress.port, std::string()))
            ReportError("Failed to connect to NAT facilitator\n");
    }
    if (!m_UseProxy)
    {
        // Without the proxy the server is ready at once and reports 0; with it, ReceiveRelaySetUp
        // sends this message later with -2 or -1.
        SendNetworkMessage(kServerInitialized, 0);
        return 0;
    }
    // Behind the proxy the server is initialized once the proxy has given it a relay port
    // (80); a failure to reach the proxy leaves the server running without one.
    if (ResolveProxyAddress("Cannot resolve proxy address, make sure you are connected to the internet before "
                            "initializing the server with proxy support enabled.") &&
        !m_Peer->Connect(m_ProxyAddress.ToString(false), m_ProxyAddress.port, m_ProxyPassword))
        ReportError("Failed to connect to proxy server at %s.", m_ProxyAddress.ToString().c_str());
    return 0;
}

void NetworkManager::SetMaxConnections(int connections)
{
    if (!m_Peer)
        return;
    // -1 stops new connections by making the present number the limit. Both branches keep the
    // peer's limit two above m_MaxConnections: six open connections store 4, and asking for 4 sets
    // a limit of 6.
    if (connections == -1)
    {
        const int current = m_Peer->NumberOfConnections();
        m_Peer->SetMaximumIncomingConnections(current);
        m_MaxConnections = current - 2;
    }
    else
    {
        m_Peer->SetMaximumIncomingConnections(connections + 2);
        m_MaxConnections = connections;
    }
}

int NetworkManager::Connect(const std::string& ip, int remotePort, int listenPort, const std::string& password)
{
    // Runs before ConnectToAddress because it clears m_ServerAddress and m_ServerPassword, which
    // that method can fill in.
    Disconnect(200, true);
    if (!m_Peer || listenPort < 0 || listenPort > 65535 || !m_Peer->Startup(2, 1, uint16_t(listenPort)))
    {
        ReportError("Failed to initialize network connection before connecting.");
        return -2;
    }
    return ConnectToAddress(ip, remotePort, password);
}

// Needs a started peer. Connect provides one, and the kIDPong case of DispatchPacket calls here
// with the peer that sent the pings. When both are switched on, the proxy takes precedence over
// the facilitator.
int NetworkManager::ConnectToAddress(const std::string& ip, int port, const std::string& password)
{
    if (!m_UseProxy && !m_UseNat)
    {
        // The range is checked before the cast, which would turn 65536 into port 0.
        // m_ServerAddress is not set on this route; DispatchPacket takes it from the sender of the
        // acceptance.
        if (port <= 0 || port > 65535 || !m_Peer->Connect(ip, uint16_t(port), password))
        {
            ReportError("Failed to connect. This is caused by an incorrect parameters, internal error or too many "
                        "existing connections.");
            return -3;
        }
        LogInfo("Running as client. No player ID set yet.");
        return 0;
    }
    // The proxy and the facilitator know the server by its address; the server's address and
    // password are kept for when they accept this peer.
    SystemAddress server;
    if (port <= 0 || port > 65535 || !server.SetAddress(ip))
    {
        ReportError("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing "
                    "connections.");
        return -3;
    }
    server.port = uint16_t(port);
    const int result = m_UseProxy ? ConnectToProxy() : ConnectToFacilitator();
    if (result != 0)
        return result;
    m_ServerAddress = server;
    if (!password.empty())
        m_ServerPassword = password;
    LogInfo("Running as client. No player ID set yet.");
    return 0;
}

// Finds out which of several addresses answers: each non-empty one is pinged, and the first pong
// makes DispatchPacket connect to its sender. A single address goes straight through Connect.
// Returns -4 for an empty list, -2 if the peer cannot start and 0 once the loop is done.
int NetworkManager::ConnectToHosts(const std::vector<std::string>& ips, int remotePort, int listenPort,
                                   const std::string& password)
{
    if (ips.size() == 1)
        return Connect(ips[0], remotePort, listenPort, password);
    if (ips.empty())
    {
        ReportError("Empty host IP list given in Connect\n");
        return -4;
    }
    if (!password.empty())
        m_ServerPassword = password;
    for (const std::string& ip : ips)
    {
        if (ip.empty())
            continue;
        if (!m_Peer || (!m_Peer->IsActive() && (listenPort < 0 || listenPort > 65535 ||
                                                !m_Peer->Startup(2, 1, uint16_t(listenPort)))))
        {
            ReportError("Failed to initialize network connection before connecting.");
            return -2;
        }
        m_Peer->Ping(ip, uint16_t(remotePort), true);
        m_NatConnectPending = true;
        m_NatConnectStart = NowSeconds();
    }
    return 0;
}

void NetworkManager::Disconnect(int timeoutMs, bool resetSecurity)
{
    // Sent while the type and the player list still describe the session. A call made when already
    // disconnected resets the fields without a message.
    if (m_PeerType == kServer || m_PeerType == kClient)
        SendNetworkMessage(kDisconnectedFromServer, kIDDisconnectionNotification);
    // The master-server client works with the manager in the slot; a second manager (a
    // test's other peers) leaves its registration alone.
    MasterServerInterface* master = GetMasterServerInterface();
    if (master != nullptr && GetNetworkManager() == this)
    {
        master->UnregisterHost();
        master->Disconnect();
    }
    if (m_Peer)
    {
        // A negative timeout becomes 0, as -1 cast to unsigned would be a wait of 4294967295.
        m_Peer->Shutdown(timeoutMs < 0 ? 0 : unsigned(timeoutMs));
        if (resetSecurity)
        {
            m_Peer->DisableSecurity();
            m_Peer->SetIncomingPassword(std::string());
        }
    }
    m_Players.clear();
    m_PeerType = kDisconnected;
    // A queue left paused would keep the next session from taking any packet, its connection
    // answer included.
    m_MessageQueueRunning = true;
    m_SendingEnabled = 0;
    m_LevelPrefix = 0;
    m_ServerAddress = SystemAddress::Unassigned();
    m_ServerPassword.clear();
    m_LastSendTime = -1.0;
    m_LastPlayerID = 0;
    m_PlayerID = -1;
    m_NatConnectPending = false;
    m_RelayPort = 0;
    // The indices start over from 0, so the views' initial state is reset along with them.
    m_UsedInitIndices.clear();
    m_RPCBuffer.clear();
    for (NetworkView* view : m_AllViews)
        view->ResetInitialState();
}

void NetworkManager::CloseConnection(int playerID, bool sendNotification)
{
    const NetworkPlayer* player = FindPlayerByID(playerID);
    if (player == nullptr || !m_Peer)
    {
        ReportError("Couldn't close connection because the player is not connected.");
        return;
    }
    m_Peer->CloseConnection(player->address, sendNotification);
}

void NetworkManager::InitializeSecurity()
{
    if (!m_Peer)
        return;
    if (m_Peer->IsActive())
    {
        ReportError("You may not be connected when initializing security layer.");
        return;
    }
    m_Peer->InitializeSecurity();
}

void NetworkManager::SetIncomingPassword(const std::string& password)
{
    if (m_Peer)
        m_Peer->SetIncomingPassword(password);
}

std::string NetworkManager::GetIncomingPassword() const
{
    return m_Peer ? m_Peer->GetIncomingPassword() : std::string();
}

std::string NetworkManager::GetExternalIP() const
{
    return m_Peer ? m_Peer->GetExternalID(SystemAddress::Unassigned()).ToString(false) : std::string();
}

int NetworkManager::GetExternalPort() const
{
    return m_Peer ? m_Peer->GetExternalID(SystemAddress::Unassigned()).port : 0;
}

int NetworkManager::GetPort() const
{
    if (!m_Peer || !m_Peer->IsActive())
        return 0;
    return m_Peer->GetInternalID().port;
}

int NetworkManager::GetPing(int playerID) const
{
    if (!m_Peer)
        return -1;
    return m_Peer->GetLastPing(GetPlayerAddress(playerID));
}

double NetworkManager::GetNetworkTimeSeconds() const
{
    return m_Peer ? m_Peer->GetTime() / 1000.0 : 0.0;
}

void NetworkManager::ShutdownOnQuit()
{
    Disconnect(100, true);
    SetMinimumAllocatableViewIDs(100);
    SetUseNat(false);
    // An address of 0 counts as not resolved, so the next use looks up the default host.
    m_FacilitatorAddress = SystemAddress{0, kDefaultFacilitatorPort};
    m_ConnectionTesterAddress = SystemAddress{0, kDefaultConnectionTesterPort};
    m_ConnectionTestResult = -1;
    m_MaxConnections = 0;
    m_ProxyAddress = SystemAddress{0, kDefaultProxyPort};
    m_UseProxy = false;
    m_ProxyPassword.clear();
    // The worker's echo ends within its 1-s limit: waiting for it leaves nothing running.
    m_PingWorker.Stop();
}

SystemAddress NetworkManager::GetInternalAddress() const
{
    return m_Peer ? m_Peer->GetInternalID() : SystemAddress::Unassigned();
}

// Flush stands here and not in PollPacketsAndSendStates, which has early returns; replies written
// before such a return still leave in this frame.
void NetworkManager::PollNetwork()
{
    RegisterScriptRPCs();
    PollPacketsAndSendStates();
    // What the frame sent (the dispatch's replies, scripts' calls, the views' states) leaves
    // the peer in one go.
    if (m_Peer)
        m_Peer->Flush();
}

void NetworkManager::PollPacketsAndSendStates()
{
    if (m_NatConnectPending)
    {
        const std::time_t now = NowSeconds();
        if (now - m_NatConnectStart > kNatConnectTimeoutSeconds)
        {
            ReportError("Unable to connect internally to NAT target(s), no response.");
            m_NatConnectPending = false;
            SendNetworkMessage(kFailedToConnect, -5);
        }
    }
    if (m_ConnectionTester)
        m_ConnectionTestResult = m_ConnectionTester->Poll();
    m_PingWorker.Poll();
    if (!m_Peer)
        return;
    // Tested before every packet, so a handler that pauses the queue leaves the rest waiting in
    // the peer.
    while (m_MessageQueueRunning)
    {
        std::unique_ptr<NetworkPacket> packet = m_Peer->ReceiveIgnoreRPC();
        if (!packet)
            break;
        if (packet->data.empty())
            continue;
        uint8_t id = packet->data[0];
        // A timestamped packet has its marker byte and four more bytes first, so the real
        // identifier is at index 5. One of five bytes or fewer keeps kIDTimestamp as its
        // identifier.
        if (id == kIDTimestamp && packet->data.size() > 5)
            id = packet->data[5];
        // False ends the whole poll: remaining packets and the state updates wait for the next
        // one.
        if (!DispatchPacket(*packet, id))
            return;
    }
    if (m_Peer->IsActive())
    {
        SendStateUpdates();
        std::this_thread::yield();
    }
}
