/*
 * Lists the running game with the master server and fetches the hosts of a game type. Two peers
 * share the work: the interface's own peer carries queries, while the game's peer carries
 * registrations, updates and removals. A request that finds no connection starts one and sets a
 * pending flag; HandlePacket repeats it when the connection is accepted. PollNetwork has to be
 * called regularly, since it sends the periodic updates, closes the idle query peer and reads the
 * own peer's packets. Results reach the game as messages to all game objects.
 */
#include "Runtime/Network/MasterServerInterface.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>

IMPLEMENT_OBJECT_CLASS(MasterServerInterface)

namespace
{
// The order has to match HostColumn, which indexes this array and the host cells. The texts are
// also the column names in the stream, and ReadHostList finds the columns by them.
const char* const kHostColumns[MasterServerInterface::kHostCellCount] = {
    "NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port", "Comment"};
enum HostColumn
{
    kColumnNat,
    kColumnGameName,
    kColumnConnectedPlayers,
    kColumnPlayerLimit,
    kColumnPasswordProtected,
    kColumnAddresses,
    kColumnPort,
    kColumnComment,
};

const char* const kMasterServerLogSource = "..\\..\\Runtime\\Network\\MasterServerInterface";

// The game's peer while it runs, else null.
NetworkPeer* GamePeer()
{
    NetworkManager* manager = GetNetworkManager();
    return manager ? manager->GetPeer() : nullptr;
}
} // namespace

MasterServerInterface* GetMasterServerInterface()
{
    Object* manager = GetManagerFromContext(ManagerContext::kMasterServerInterface);
    // The class is checked before the cast, so a manager of another class gives null.
    if (manager == nullptr || !manager->IsDerivedFrom(MasterServerInterface::kClassID))
        return nullptr;
    return static_cast<MasterServerInterface*>(manager);
}

MasterServerInterface::MasterServerInterface(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode), m_Peer(CreateNetworkPeer())
{
    // A zero address means that none has been chosen yet; ResolveMasterServerAddress tests for it.
    m_Address.binaryAddress = 0;
    m_Address.port = kDefaultPort;
    // The column names are set once here. Later code replaces only the cell values, so each update
    // can send the array as it stands.
    for (int i = 0; i < kHostCellCount; ++i)
        m_HostCells[i].column = kHostColumns[i];
}

MasterServerInterface::~MasterServerInterface()
{
    if (m_Peer)
        m_Peer->Shutdown(0);
}

void MasterServerInterface::Log(NetworkLogLevel level, const char* format, ...) const
{
    // Tested before the arguments are touched, so a hidden message costs no formatting.
    if (!IsNetworkLogShown(GetNetworkDebugLevel(), level))
        return;
    va_list arguments;
    va_start(arguments, format);
    LogNetworkLine(level, kMasterServerLogSource, format, arguments);
    va_end(arguments);
}

void MasterServerInterface::SendNetworkMessage(const MessageIdentifier& message, int value)
{
    MessageData data = MessageData::Of(value, "int");
    SendMessageToAllGameObjects(message, data);
}

std::time_t MasterServerInterface::Now() const
{
    // A clock can be put in place of the system time; all the interval checks go through here.
    return m_Seconds ? m_Seconds() : std::time(nullptr);
}

bool MasterServerInterface::SetIPAddress(const std::string& ip)
{
    return m_Address.SetAddress(ip);
}

bool MasterServerInterface::ResolveMasterServerAddress()
{
    // An address that was set, resolved or received by a redirect is kept, so the default host is
    // looked up only while the address is zero.
    if (m_Address.binaryAddress != 0)
        return true;
    // The lookup works on a copy that starts with the current port, so a failure leaves m_Address
    // unchanged.
    SystemAddress resolved = m_Address;
    if (m_DefaultHost.empty() || !resolved.SetAddress(m_DefaultHost) || resolved.binaryAddress == 0)
    {
        Log(kNetworkLogError, "Cannot resolve master server address, you must be connected to the internet before using it or "
                    "set the address to something accessible to you.");
        return false;
    }
    m_Address = resolved;
    return true;
}

bool MasterServerInterface::IsOwnPeerConnected() const
{
    return m_Peer && m_Peer->IsActive() && m_Peer->IsConnected(m_Address);
}

bool MasterServerInterface::IsGamePeerConnected() const
{
    NetworkPeer* peer = GamePeer();
    return peer && peer->IsActive() && peer->IsConnected(m_Address);
}

void MasterServerInterface::QueryHostList(const std::string& gameType)
{
    // Taken before the early returns, so a repeated or refused query also postpones the closing of
    // the idle peer in PollNetwork.
    m_LastQueryTime = Now();
    // While a query waits for its connection, further ones are dropped and the game type of the
    // first is kept.
    if (m_PendingQuery)
        return;
    if (gameType.empty())
    {
        Log(kNetworkLogError, "Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    // Kept for two later uses: the repeat after the connection is accepted, and the type given to
    // the hosts in the reply, which does not name its table.
    m_GameType = gameType;
    if (!ResolveMasterServerAddress())
        return;
    if (IsOwnPeerConnected())
    {
        DatabaseQuery query;
        query.table = gameType;
        BitStream stream;
        WriteDatabaseQuery(query, stream);
        m_Peer->Send(stream, kHighPriority, kReliableOrdered, 0, m_Address, false);
        m_Peer->Flush();
        return;
    }
    ConnectToMasterServer();
    m_PendingQuery = true;
}

void MasterServerInterface::ConnectToMasterServer()
{
    if (!ResolveMasterServerAddress())
        return;
    // A peer that is already active is reused; startup runs only for an inactive one.
    if (!m_Peer || (!m_Peer->IsActive() && !m_Peer->Startup(1, 30, 0)))
    {
        // The negative values tell the failed steps apart: -2 for the start of the own peer, -3
        // for its connection attempt and -5 for an attempt by the game's peer.
        SendNetworkMessage(kFailedToConnectToMasterServer, -2);
        return;
    }
    m_QueryClientAttached = true;
    if (!m_Peer->Connect(m_Address.ToString(false), m_Address.port, std::string()))
    {
        // With a connection already present the refusal is only logged; the failure message goes
        // out when there is none.
        if (m_Peer->NumberOfConnections() >= 1)
            Log(kNetworkLogError, "Internal error while connecting to master server. Too many connected peers.");
        else
        {
            Log(kNetworkLogError, "Internal error while attempting to connect to master server.");
            SendNetworkMessage(kFailedToConnectToMasterServer, -3);
        }
    }
}

// Starts a connection from the game's peer and returns true once the attempt is under way, not
// when it is accepted. The caller then sets its own pending flag. The activity is passed in so
// that the log can tell an inactive peer from a refused attempt.
bool MasterServerInterface::ConnectGamePeer(bool peerActive)
{
    NetworkPeer* peer = GamePeer();
    if (!peer || !peerActive || !peer->Connect(m_Address.ToString(false), m_Address.port, std::string()))
    {
        if (!peerActive)
            Log(kNetworkLogError, "Internal error while attempting to connect to master server (interface inactive)\n");
        else
            Log(kNetworkLogError, "Internal error while attempting to connect to master server\n");
        SendNetworkMessage(kFailedToConnectToMasterServer, -5);
        return false;
    }
    Log(kNetworkLogInfo, "Attempting to connect to master server at %s:%d", m_Address.ToString(false).c_str(), int(m_Address.port));
    return true;
}

void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName,
                                         const std::string& comment)
{
    // While a registration waits for its connection, another call is ignored and the first one's
    // names stay in force.
    if (m_PendingRegister)
        return;
    if (gameType.empty())
    {
        Log(kNetworkLogError, "Empty game type given during host registration, aborting");
        SendNetworkMessage(kMasterServerEvent, kRegistrationFailedGameType);
        return;
    }
    if (gameName.empty())
    {
        Log(kNetworkLogError, "Empty game name given during host registration, aborting");
        SendNetworkMessage(kMasterServerEvent, kRegistrationFailedGameName);
        return;
    }
    m_RegistrationClientAttached = true;
    // Stored for the repeat after connecting and for later updates. On that repeat HandlePacket
    // passes these same members, so each is assigned to itself, which std::string permits.
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    NetworkManager* manager = GetNetworkManager();
    NetworkPeer* peer = GamePeer();
    // A host counts as running only with an active game peer and a port above 0.
    if (manager == nullptr || peer == nullptr || !peer->IsActive() || manager->GetPort() <= 0)
    {
        Log(kNetworkLogError, "It's not possible to register a host until it is running.");
        SendNetworkMessage(kMasterServerEvent, kRegistrationFailedNoServer);
        return;
    }
    if (!ResolveMasterServerAddress())
        return;
    if (IsGamePeerConnected())
    {
        // The result is ignored on purpose here: a registration is sent even when no cell has
        // changed, unlike a periodic update.
        UpdateHostCells(m_GameName, m_Comment);
        SendRegistration();
        return;
    }
    if (!peer->Connect(m_Address.ToString(false), m_Address.port, std::string()))
    {
        Log(kNetworkLogError, "Internal error while attempting to connect to master server\n");
        SendNetworkMessage(kFailedToConnectToMasterServer, -5);
        return;
    }
    Log(kNetworkLogInfo, "Attempting to connect to master server at %s:%d", m_Address.ToString(false).c_str(), int(m_Address.port));
    // Set only after the attempt has started, so a refused attempt does not block the next call.
    m_PendingRegister = true;
}

void MasterServerInterface::SendGameRequest(const BitStream& stream)
{
    if (NetworkPeer* peer = GamePeer())
    {
        peer->Send(stream, kHighPriority, kReliableOrdered, 0, m_Address, false);
        peer->Flush();
    }
}

void MasterServerInterface::SendRegistration()
{
    DatabaseUpdate update;
    update.table = m_GameType;
    update.mode = kDatabaseUpdateModeAdd;
    // All eight cells go out without a row identifier. The server answers with one, which
    // HandlePacket stores for later updates.
    update.cells.assign(std::begin(m_HostCells), std::end(m_HostCells));
    BitStream stream;
    WriteDatabaseUpdate(update, stream);
    SendGameRequest(stream);
    Log(kNetworkLogDebug, "Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, %s, \"%s\"",
             m_HostCells[kColumnNat].cell.number ? "" : "non-", m_GameName.c_str(),
             int(m_HostCells[kColumnConnectedPlayers].cell.number), int(m_HostCells[kColumnPlayerLimit].cell.number),
             m_HostCells[kColumnPasswordProtected].cell.number ? "password protected" : "not password protected",
             m_Comment.c_str());
    // Set on sending, without waiting for the answer. It enables the periodic updates and keeps
    // PollNetwork from closing the query peer.
    m_Registered = true;
}

// Builds the eight values afresh and compares them with the stored ones. It returns true and
// stores them only if at least one differs, so the caller learns whether there is something new to
// send.
bool MasterServerInterface::UpdateHostCells(const std::string& gameName, const std::string& comment)
{
    NetworkManager* manager = GetNetworkManager();
    // The host itself plays unless the server is dedicated, so it is added to both counts: 3
    // connections of at most 7 are shown as 4 players of 8.
    const int own = m_DedicatedServer ? 0 : 1;
    char addresses[kMaxHostAddresses][kHostAddressLength];
    int addressCount = GetHostAddresses(addresses);
    if (addressCount <= 0)
    {
        Log(kNetworkLogError, "Could not retreive internal IP address. Host registration failed.");
        addressCount = 0;
    }
    // A server behind the proxy is reached at the proxy's address and its relay port.
    const bool behindProxy = manager != nullptr && manager->IsServerBehindProxy();
    if (behindProxy)
    {
        // Clears the machine's own addresses, so that the proxy's is the only one announced.
        std::memset(addresses, 0, sizeof(addresses));
        const std::string proxy = manager->GetProxyAddress().ToString(false);
        // At most 15 characters are copied, so the slot keeps a closing zero from the clearing
        // above.
        std::memcpy(addresses[0], proxy.c_str(), std::min(proxy.size(), size_t(kHostAddressLength - 1)));
        addressCount = 1;
    }
    // The relay port goes with the proxy's address, the game's own port with the machine's
    // addresses, and 0 stands in when there is no manager.
    const int port = behindProxy ? manager->GetRelayPort() : manager ? manager->GetPort() : 0;
    NetworkPeer* peer = manager ? manager->GetPeer() : nullptr;
    // The values follow the order of HostColumn. Only the used address slots are included: two
    // addresses make a binary cell of 32 bytes.
    DatabaseCell values[kHostCellCount] = {
        DatabaseCell::Numeric(manager && manager->GetUseNat() ? 1 : 0),
        DatabaseCell::String(gameName),
        DatabaseCell::Numeric((manager ? manager->GetConnectionCount() : 0) + own),
        DatabaseCell::Numeric((manager ? manager->GetMaxConnections() : 0) + own),
        DatabaseCell::Numeric(peer && !peer->GetIncomingPassword().empty() ? 1 : 0),
        DatabaseCell::Binary(reinterpret_cast<const uint8_t*>(addresses), size_t(addressCount) * kHostAddressLength),
        DatabaseCell::Numeric(port),
        DatabaseCell::String(comment),
    };
    bool changed = false;
    for (int i = 0; i < kHostCellCount; ++i)
        changed = changed || !(values[i] == m_HostCells[i].cell);
    if (!changed)
        return false;
    for (int i = 0; i < kHostCellCount; ++i)
        m_HostCells[i].cell = values[i];
    return true;
}

void MasterServerInterface::SendHostUpdate()
{
    // An update already waits for its connection and will read the current values when it is sent,
    // so a second one would add nothing.
    if (m_PendingHostUpdate)
    {
        Log(kNetworkLogInfo, "Still waiting for a master server reponse to another host update, ignoring this update.");
        return;
    }
    NetworkPeer* peer = GamePeer();
    // Worked out once, for the connection test and for the wording of the log in ConnectGamePeer.
    const bool active = peer && peer->IsActive();
    if (!active || !peer->IsConnected(m_Address))
    {
        if (ConnectGamePeer(active))
            m_PendingHostUpdate = true;
        return;
    }
    // Nothing is sent while the values equal the stored ones, so an idle game causes no traffic at
    // each interval.
    if (!UpdateHostCells(m_GameName, m_Comment))
        return;
    DatabaseUpdate update;
    update.table = m_GameType;
    update.mode = kDatabaseUpdateModeAdd;
    update.cells.assign(std::begin(m_HostCells), std::end(m_HostCells));
    // -1 means that the server has given no identifier yet. It must not be sent, because as an
    // unsigned number it would name row 4294967295.
    if (m_RowIdentifier != -1)
    {
        update.hasRowID = true;
        update.rowID = uint32_t(m_RowIdentifier);
    }
    BitStream stream;
    WriteDatabaseUpdate(update, stream);
    SendGameRequest(stream);
    if (m_RowIdentifier == -1)
        Log(kNetworkLogInfo, "Sent new host update to master server");
    else
        Log(kNetworkLogInfo, "Sent host update to master server with identifier %d", m_RowIdentifier);
    m_Registered = true;
}

void MasterServerInterface::UnregisterHost()
{
    NetworkManager* manager = GetNetworkManager();
    // The removal needs the game type and the row identifier, so it is sent before they are
    // cleared. The local state is cleared even when nothing could be sent.
    if (manager && manager->IsServer() && IsGamePeerConnected())
    {
        DatabaseRemove remove;
        remove.table = m_GameType;
        remove.rowID = uint32_t(m_RowIdentifier);
        BitStream stream;
        WriteDatabaseRemove(remove, stream);
        SendGameRequest(stream);
        m_RegistrationClientAttached = false;
    }
    m_RowIdentifier = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
}

// Clears the state tied to the game's peer. The pending query is left alone, because it waits for
// the own peer, and the names and row identifier are kept.
void MasterServerInterface::ResetPendingFlags()
{
    m_PendingRegister = false;
    m_PendingHostUpdate = false;
    m_Registered = false;
}

// An empty cell equals no freshly built value, so the next UpdateHostCells reports a change and
// SendHostUpdate sends the whole row again.
void MasterServerInterface::ForgetHostCells()
{
    for (DatabaseUpdateCell& cell : m_HostCells)
        cell.cell = DatabaseCell();
}

void MasterServerInterface::Disconnect()
{
    // Closes the own peer only; the game's peer and its players are not affected.
    if (m_Peer)
        m_Peer->Shutdown(200);
    m_QueryClientAttached = false;
}

void MasterServerInterface::PollNetwork()
{
    if (!m_Peer)
        return;
    const std::time_t now = Now();
    // Comes before the activity check below, because updates travel over the game's peer and must
    // go on while the own one is closed. A rate of 0 or less turns them off. The comparison is
    // strict: with a rate of 60 the update is due at 61 seconds.
    if (m_UpdateRate > 0 && m_Registered && now - m_LastUpdateTime > m_UpdateRate && m_GameName.size() > 1 &&
        !m_PendingRegister)
    {
        SendHostUpdate();
        // Restarts the interval even when nothing was sent, so unchanged cells are next compared
        // after another full interval.
        m_LastUpdateTime = now;
    }
    if (!m_Peer->IsActive())
        return;
    // The own peer is closed when there is no registration and no recent query. The next
    // QueryHostList starts it again.
    if (!m_Registered && !m_PendingRegister && now - m_LastQueryTime > kQueryPeerLifetimeSeconds)
    {
        m_Peer->Shutdown(50);
        m_QueryClientAttached = false;
        return;
    }
    // Takes all the waiting packets in one call.
    while (std::unique_ptr<NetworkPacket> packet = m_Peer->ReceiveIgnoreRPC())
    {
        // The first byte is read as the identifier, below and in HandlePacket, so an empty packet
        // has to be skipped here.
        if (packet->data.empty())
            continue;
        // Only the current master server is listened to.
        if (packet->sender != m_Address)
            Log(kNetworkLogError, "Unknown message from master server (%s) %d", packet->sender.ToString().c_str(),
                        int(packet->data[0]));
        else
            HandlePacket(*packet, true);
    }
}

void MasterServerInterface::ReadHostList(BitStream& stream)
{
    DatabaseTable table;
    // Cleared before parsing, so a malformed reply leaves an empty list, not the hosts of an
    // earlier query.
    m_HostList.clear();
    if (!ReadDatabaseTable(stream, table))
    {
        Log(kNetworkLogError, "Received malformed data in the host list from the master server\n");
        return;
    }
    int columns[kHostCellCount];
    // The columns are looked up by name, so the server may send them in another order or add its
    // own. A missing one gives -1.
    for (int i = 0; i < kHostCellCount; ++i)
        columns[i] = table.ColumnIndex(kHostColumns[i]);
    // Gives null for a missing column, a short row or an empty cell, so the code below has a
    // single case to test.
    const auto cell = [&columns](const DatabaseRow& row, int column) -> const DatabaseCell* {
        if (columns[column] < 0 || size_t(columns[column]) >= row.cells.size())
            return nullptr;
        const DatabaseCell& found = row.cells[size_t(columns[column])];
        return found.isEmpty ? nullptr : &found;
    };
    // For the optional numbers: a missing cell or one of another type counts as 0.
    const auto number = [&cell](const DatabaseRow& row, int column) {
        const DatabaseCell* found = cell(row, column);
        return found && found->type == kCellNumeric ? int(found->number) : 0;
    };
    for (const DatabaseRow& row : table.rows)
    {
        const DatabaseCell* name = cell(row, kColumnGameName);
        const DatabaseCell* addresses = cell(row, kColumnAddresses);
        const DatabaseCell* port = cell(row, kColumnPort);
        // Name, addresses and port are required. A row without them is logged and skipped, and the
        // remaining rows are still read.
        if (!name || name->type != kCellString || name->text.empty() || !addresses ||
            addresses->type != kCellBinary || addresses->bytes.empty() || !port || port->type != kCellNumeric)
        {
            Log(kNetworkLogError, "Received malformed data in the host list from the master server\n");
            continue;
        }
        HostDataRecord host;
        host.useNat = number(row, kColumnNat);
        host.gameType = m_GameType;
        host.gameName = name->text;
        host.connectedPlayers = number(row, kColumnConnectedPlayers);
        host.playerLimit = number(row, kColumnPlayerLimit);
        const std::vector<uint8_t>& block = addresses->bytes;
        // The block must consist of whole slots: 32 bytes hold two, while 40 bytes are refused.
        // The host is then listed without addresses.
        if (block.size() % kHostAddressLength != 0)
            Log(kNetworkLogError, "Malformed data inside IP information packet. Size was %d", int(block.size()));
        else
        {
            // Each 16-byte slot holds a text; an unterminated slot is read to its end only.
            for (size_t offset = 0; offset < block.size(); offset += kHostAddressLength)
            {
                const char* slot = reinterpret_cast<const char*>(block.data() + offset);
                const std::string address(slot, strnlen(slot, kHostAddressLength));
                // The sender fills the slots from the front, so the first empty one ends the list.
                if (address.empty())
                    break;
                host.IP.push_back(address);
            }
        }
        host.port = port->number;
        host.passwordProtected = number(row, kColumnPasswordProtected) != 0;
        if (const DatabaseCell* comment = cell(row, kColumnComment); comment && comment->type == kCellString)
            host.comment = comment->text;
        m_HostList.push_back(std::move(host));
        // Sent for each accepted row, after its host has been added to the list.
        SendNetworkMessage(kMasterServerEvent, kHostListReceived);
    }
}

// Handles a packet from the master server on either peer; `ownPeer` tells which one received it
// and so which pending requests may go on. The packet must hold at least one byte, since the first
// is read as the identifier.
void MasterServerInterface::HandlePacket(const NetworkPacket& packet, bool ownPeer)
{
    const uint8_t id = packet.data[0];
    const std::string sender = packet.sender.ToString();
    BitStream stream(packet.data.data(), packet.data.size());
    // Skips the identifier, because the readers start at the field after it.
    stream.IgnoreBits(8);
    switch (id)
    {
    case kIDConnectionRequestAccepted:
        Log(kNetworkLogInfo, "Connected to master server at %s", sender.c_str());
        // Registrations and updates wait for the game's peer, queries for the own one.
        if (!ownPeer && m_PendingRegister)
        {
            // Cleared before the call, since RegisterHost returns at once while the flag is set.
            // The two flags below are cleared first for the same reason.
            m_PendingRegister = false;
            RegisterHost(m_GameType, m_GameName, m_Comment);
            // The registration has just sent the current values, so the update interval starts
            // anew.
            m_LastUpdateTime = Now();
        }
        if (ownPeer && m_PendingQuery)
        {
            m_PendingQuery = false;
            QueryHostList(m_GameType);
        }
        if (!ownPeer && m_PendingHostUpdate)
        {
            m_PendingHostUpdate = false;
            SendHostUpdate();
        }
        break;
    case kIDConnectionAttemptFailed:
        Log(kNetworkLogError, "Failed to connect to master server at %s", sender.c_str());
        SendNetworkMessage(kFailedToConnectToMasterServer, kIDConnectionAttemptFailed);
        // Dropped so that the next QueryHostList starts a new attempt; with the flag set it would
        // return at once. The disconnection cases do the same.
        m_PendingQuery = false;
        break;
    case kIDDisconnectionNotification:
        Log(kNetworkLogInfo, "Disconnected from master server");
        SendNetworkMessage(kDisconnectedFromMasterServer, kIDDisconnectionNotification);
        m_PendingQuery = false;
        break;
    case kIDConnectionLost:
        Log(kNetworkLogError, "Connection with master server lost");
        SendNetworkMessage(kDisconnectedFromMasterServer, kIDConnectionLost);
        m_PendingQuery = false;
        break;
    case kIDConnectionBanned:
        Log(kNetworkLogError, "Temporarily banned from the master server");
        SendNetworkMessage(kFailedToConnectToMasterServer, kIDConnectionBanned);
        break;
    case kIDDatabaseQueryReply:
        Log(kNetworkLogPlain, "Incoming host list query response from master server.");
        ReadHostList(stream);
        break;
    case kIDDatabaseUnknownTable:
        Log(kNetworkLogError, "Unkown game type");
        break;
    case kIDDatabaseIncorrectPassword:
        Log(kNetworkLogError, "Incorrect master server password");
        break;
    case kIDMasterServerIdentifier:
    {
        uint32_t identifier = 0;
        if (!stream.ReadUInt32(identifier))
        {
            Log(kNetworkLogError, "Unknown message from master server (%s) %d", sender.c_str(), int(id));
            break;
        }
        Log(kNetworkLogInfo, "Received identifier %u from master server", identifier);
        SendNetworkMessage(kMasterServerEvent, kRegistrationSucceeded);
        // Later updates and the removal name their row by this value.
        m_RowIdentifier = int(identifier);
        break;
    }
    case kIDMasterServerRedirect:
    {
        SystemAddress master, facilitator;
        // Both addresses are read into locals first, so a message that is too short changes
        // nothing. The four address bytes are copied as they come, in the order SystemAddress
        // keeps them in memory.
        if (!stream.ReadBytes(reinterpret_cast<uint8_t*>(&master.binaryAddress), 4) ||
            !stream.ReadUInt16(master.port) ||
            !stream.ReadBytes(reinterpret_cast<uint8_t*>(&facilitator.binaryAddress), 4) ||
            !stream.ReadUInt16(facilitator.port))
        {
            Log(kNetworkLogError, "Unknown message from master server (%s) %d", sender.c_str(), int(id));
            break;
        }
        if (NetworkManager* manager = GetNetworkManager())
            manager->SetFacilitatorAddress(facilitator);
        // From here on PollNetwork accepts packets from the new server only.
        m_Address = master;
        m_PendingRegister = false;
        m_PendingHostUpdate = false;
        // The registration belonged to the former server, so the periodic updates stop until the
        // host is registered or updated again.
        m_Registered = false;
        Log(kNetworkLogInfo, "Redirecting master server host list queries to %s", master.ToString().c_str());
        Log(kNetworkLogInfo, "Changing facilitator location to %s", facilitator.ToString().c_str());
        // The address has to be replaced first: after the disconnect the query finds no connection
        // and opens one to the new server.
        Disconnect();
        QueryHostList(m_GameType);
        break;
    }
    case kIDMasterServerText:
    {
        uint32_t length = 0;
        // The length is checked against the bytes left before the text is allocated.
        if (!stream.ReadUInt32(length) || length > stream.GetNumberOfUnreadBits() / 8)
        {
            Log(kNetworkLogError, "Unknown message from master server (%s) %d", sender.c_str(), int(id));
            break;
        }
        if (length > 0)
        {
            std::string text(length, '\0');
            stream.ReadBytes(reinterpret_cast<uint8_t*>(text.data()), length);
            // Cuts the text at its first zero byte: a length of 4 with two letters and two zeros
            // leaves 2 characters. The limit covers text without a zero.
            text.resize(strnlen(text.c_str(), length));
            Log(kNetworkLogPlain, "Message from master server: %s", text.c_str());
        }
        break;
    }
    default:
        Log(kNetworkLogError, "Unknown message from master server (%s) %d", sender.c_str(), int(id));
        break;
    }
}

// Closes the own peer and puts the addresses, names, flags and update rate back to their starting
// values, so nothing of them carries over into the next run. The zero address makes the next
// request look up the default host again.
void MasterServerInterface::ShutdownOnQuit()
{
    if (m_Peer)
        m_Peer->Shutdown(100);
    m_QueryClientAttached = false;
    m_HostList.clear();
    m_Address.binaryAddress = 0;
    m_Address.port = kDefaultPort;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_PendingRegister = false;
    m_PendingQuery = false;
    m_PendingHostUpdate = false;
    m_Registered = false;
    m_DedicatedServer = false;
    m_RowIdentifier = -1;
    m_UpdateRate = kDefaultUpdateRate;
}
