#pragma once
// The client of a master server: a directory where game servers register under a game type
// and where clients ask for the hosts of a game type. Host list queries go over this
// manager's own peer; registration, updates and removal go over the game's peer so that the
// master server sees the game server's real address and port. Nothing is contacted until a
// game sets the master server's address (the default host is an empty setting).

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Network/HostAddresses.h"
#include "Runtime/Network/LightweightDatabase.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkPeer.h"
#include "Runtime/Network/SystemAddress.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One host of a query reply, as scripts see it.
struct HostDataRecord
{
    int useNat = 0;
    std::string gameType;
    std::string gameName;
    int connectedPlayers = 0;
    int playerLimit = 0;
    std::vector<std::string> IP;
    int port = 0;
    bool passwordProtected = false;
    std::string comment;
};

enum MasterServerEvent
{
    kRegistrationFailedGameType = 0,
    kRegistrationFailedGameName = 1,
    kRegistrationFailedNoServer = 2,
    kRegistrationSucceeded = 3,
    kHostListReceived = 4,
};

class MasterServerInterface : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(MasterServerInterface, GlobalGameManager, 155)

public:
    static constexpr uint16_t kDefaultPort = 23456;
    static constexpr int kDefaultUpdateRate = 10;
    static constexpr int kHostCellCount = 8;
    // Seconds after the last query that the own peer stays up without a registration.
    static constexpr int kQueryPeerLifetimeSeconds = 20;

    MasterServerInterface(BaseAllocator* allocator, ObjectCreationMode mode);
    ~MasterServerInterface() override;

    void QueryHostList(const std::string& gameType);
    std::vector<HostDataRecord> PollHostList() const { return m_HostList; }
    void ClearHostList() { m_HostList.clear(); }
    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    void UnregisterHost();
    void SendHostUpdate();
    // Rereads the eight values; true (and the cells rewritten) when any changed.
    bool UpdateHostCells(const std::string& gameName, const std::string& comment);
    void PollNetwork();
    // A packet from the master server on the game's peer.
    void HandlePacket(const NetworkPacket& packet) { HandlePacket(packet, false); }
    void ResetPendingFlags();
    // Forgets the cells last sent, so the next host update sends them all again (a master
    // server that lost or never had the row gets it whole).
    void ForgetHostCells();
    // Shuts the own peer down and detaches the query client.
    void Disconnect();
    void ShutdownOnQuit();

    // Dotted text; anything else is refused (the address is kept).
    bool SetIPAddress(const std::string& ip);
    std::string GetIPAddress() const { return m_Address.ToString(false); }
    void SetPort(int port) { m_Address.port = uint16_t(port); }
    int GetPort() const { return m_Address.port; }
    // Where the game's peer sends registrations and updates, and where packets count as
    // the master server's.
    const SystemAddress& GetAddress() const { return m_Address; }
    // A redirect: the new address (the caller closes the old connection).
    void SetAddress(const SystemAddress& address) { m_Address = address; }
    int GetUpdateRate() const { return m_UpdateRate; }
    void SetUpdateRate(int rate) { m_UpdateRate = rate; }
    bool GetDedicatedServer() const { return m_DedicatedServer; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }
    // The host used while no address was set; empty by default, so nothing is contacted.
    void SetDefaultHost(const std::string& host) { m_DefaultHost = host; }

    bool IsRegistered() const { return m_Registered; }
    int GetRowIdentifier() const { return m_RowIdentifier; }
    const std::string& GetGameType() const { return m_GameType; }
    // The own peer (null without a registered backend), for tests.
    NetworkPeer* GetPeer() const { return m_Peer.get(); }
    // The whole-second clock (C `time` by default).
    void SetClock(std::function<std::time_t()> seconds) { m_Seconds = std::move(seconds); }

private:
    // A packet from the master server on the own peer or the game's: a connection accepted
    // on one peer resumes only the requests that wait for that peer.
    void HandlePacket(const NetworkPacket& packet, bool ownPeer);
    bool ResolveMasterServerAddress();
    void ConnectToMasterServer();
    bool IsOwnPeerConnected() const;
    bool IsGamePeerConnected() const;
    // The game's peer connects to the master server; false (reported) on failure.
    bool ConnectGamePeer(bool peerActive);
    void SendRegistration();
    void SendGameRequest(const BitStream& stream);
    void ReadHostList(BitStream& stream);
    std::time_t Now() const;
    void SendNetworkMessage(const MessageIdentifier& message, int value);
    // A line at the level, shown by the network manager's debug level.
    void Log(NetworkLogLevel level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    std::unique_ptr<NetworkPeer> m_Peer;
    bool m_QueryClientAttached = false;
    bool m_RegistrationClientAttached = false;
    bool m_PendingRegister = false;
    bool m_PendingQuery = false;
    bool m_PendingHostUpdate = false;
    std::string m_GameType;
    std::string m_GameName;
    std::string m_Comment;
    std::vector<HostDataRecord> m_HostList;
    int m_RowIdentifier = -1;
    bool m_Registered = false;
    std::time_t m_LastUpdateTime = 0;
    SystemAddress m_Address;
    int m_UpdateRate = kDefaultUpdateRate;
    DatabaseUpdateCell m_HostCells[kHostCellCount];
    bool m_DedicatedServer = false;
    std::time_t m_LastQueryTime = 0;
    std::string m_DefaultHost;
    std::function<std::time_t()> m_Seconds;
};

// The manager in its slot, null when there is none.
MasterServerInterface* GetMasterServerInterface();
