#pragma once
// A master server for tests, on our peer layer: it keeps one table a game type, adds and
// updates rows from row updates (answering new rows with their identifier), removes rows
// and answers queries with the whole table. Tests start it on a free port, poll it from
// their bounded waits and can make it misbehave: redirect, send a text, answer a query with
// "unknown table" or "incorrect password", send an address cell of a wrong size, or send
// any bytes they like.

#include "Runtime/Network/LightweightDatabase.h"
#include "Runtime/Network/NetworkPeer.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class TestMasterServer
{
public:
    TestMasterServer();
    ~TestMasterServer();

    // Listens on a free port; false when the peer cannot start.
    bool Start();
    void Stop();
    // 127.0.0.1 and the listening port.
    SystemAddress GetAddress() const;
    uint16_t GetPort() const { return m_Port; }
    // Takes and answers every packet received.
    void Poll();

    // Misbehaviour. The query answer: 68 (the table), 69 or 70.
    void SetQueryAnswer(uint8_t id) { m_QueryAnswer = id; }
    // Replies carry an address cell of this many bytes (negative: the real cell).
    void SetAddressCellSize(int bytes) { m_AddressCellSize = bytes; }
    // The next request of any kind is answered with a redirect to these addresses.
    void RedirectNextRequest(const SystemAddress& master, const SystemAddress& facilitator);
    void SendText(const SystemAddress& target, const std::string& text);
    void SendRaw(const SystemAddress& target, const std::vector<uint8_t>& bytes);
    // Closes the connection to the target with a notice (the target loses the server).
    void Drop(const SystemAddress& target);
    // Connects from the listening port to the target, as a former master server might.
    bool ConnectTo(const SystemAddress& target);

    // What it received, in order.
    const std::vector<DatabaseQuery>& Queries() const { return m_Queries; }
    const std::vector<DatabaseUpdate>& Updates() const { return m_Updates; }
    const std::vector<DatabaseRemove>& Removes() const { return m_Removes; }
    // Who sent the updates, in the same order.
    const std::vector<SystemAddress>& UpdateSenders() const { return m_UpdateSenders; }
    // Requests it could not read.
    int MalformedRequests() const { return m_Malformed; }
    bool IsConnected(const SystemAddress& address) const;
    int ConnectionCount() const;
    // The table of a game type, or null.
    const DatabaseTable* FindTable(const std::string& name) const;

private:
    void HandleQuery(const NetworkPacket& packet, BitStream& stream);
    void HandleUpdate(const NetworkPacket& packet, BitStream& stream);
    void HandleRemove(BitStream& stream);
    bool SendPendingRedirect(const SystemAddress& target);
    void Send(const BitStream& stream, const SystemAddress& target);

    std::unique_ptr<NetworkPeer> m_Peer;
    uint16_t m_Port = 0;
    uint32_t m_NextRowID = 1;
    uint8_t m_QueryAnswer = kIDDatabaseQueryReply;
    int m_AddressCellSize = -1;
    bool m_RedirectPending = false;
    SystemAddress m_RedirectMaster;
    SystemAddress m_RedirectFacilitator;
    std::map<std::string, DatabaseTable> m_Tables;
    std::vector<DatabaseQuery> m_Queries;
    std::vector<DatabaseUpdate> m_Updates;
    std::vector<SystemAddress> m_UpdateSenders;
    std::vector<DatabaseRemove> m_Removes;
    int m_Malformed = 0;
};
