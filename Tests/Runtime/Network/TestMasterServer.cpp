/*
 * Keeps tables in memory and changes or reads them as requests arrive in Poll, which passes each
 * packet to a handler by its first byte. A handler parses the request, counts it as malformed if
 * that fails, and otherwise records it before acting, so tests can compare what was sent with what
 * was stored. A pending redirect takes the place of handling for one query or update. Stop only
 * shuts the peer down: tables, records and row numbering remain for a later Start.
 */
#include "Tests/Runtime/Network/TestMasterServer.h"
#include "Tests/Runtime/Network/TestServerPeer.h"

#include <algorithm>

namespace
{
constexpr int kMaxConnections = 16;

// The four address bytes are copied as they lie in memory, then the port goes through the stream's
// own 16-bit write. A redirect carries two of these after its identifier: 1 + 6 + 6 = 13 bytes.
void WriteAddress(const SystemAddress& address, BitStream& stream)
{
    stream.WriteBytes(reinterpret_cast<const uint8_t*>(&address.binaryAddress), 4);
    stream.WriteUInt16(address.port);
}
} // namespace

TestMasterServer::TestMasterServer() = default;

TestMasterServer::~TestMasterServer()
{
    Stop();
}

bool TestMasterServer::Start()
{
    // Made here: the peer backend is registered by the test's set-up.
    if (!m_Peer)
        m_Peer = CreateNetworkPeer();
    return m_Peer && StartTestServerPeer(*m_Peer, kMaxConnections, m_Port);
}

void TestMasterServer::Stop()
{
    if (m_Peer)
        m_Peer->Shutdown(0);
}

SystemAddress TestMasterServer::GetAddress() const
{
    return LoopbackAddress(m_Port);
}

void TestMasterServer::RedirectNextRequest(const SystemAddress& master, const SystemAddress& facilitator)
{
    // There is one slot, not a queue: a second call before a request arrives replaces the first
    // pair of addresses.
    m_RedirectPending = true;
    m_RedirectMaster = master;
    m_RedirectFacilitator = facilitator;
}

void TestMasterServer::Send(const BitStream& stream, const SystemAddress& target)
{
    m_Peer->Send(stream, kHighPriority, kReliableOrdered, 0, target, false);
    m_Peer->Flush();
}

void TestMasterServer::SendText(const SystemAddress& target, const std::string& text)
{
    BitStream stream;
    stream.WriteUInt8(kIDMasterServerText);
    // The length counts the terminating zero, which is sent too: "abc" gives a length of 4
    // followed by four bytes.
    stream.WriteUInt32(uint32_t(text.size() + 1));
    stream.WriteBytes(reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1);
    Send(stream, target);
}

void TestMasterServer::SendRaw(const SystemAddress& target, const std::vector<uint8_t>& bytes)
{
    m_Peer->Send(bytes.data(), bytes.size(), kHighPriority, kReliableOrdered, 0, target, false);
    m_Peer->Flush();
}

void TestMasterServer::Drop(const SystemAddress& target)
{
    m_Peer->CloseConnection(target, true);
    m_Peer->Flush();
}

bool TestMasterServer::ConnectTo(const SystemAddress& target)
{
    return m_Peer->Connect(target.ToString(false), target.port, std::string());
}

bool TestMasterServer::IsConnected(const SystemAddress& address) const
{
    return m_Peer->IsConnected(address);
}

int TestMasterServer::ConnectionCount() const
{
    return m_Peer->NumberOfConnections();
}

const DatabaseTable* TestMasterServer::FindTable(const std::string& name) const
{
    // The pointer leads into the map, where adding other tables does not move it. The table behind
    // it still changes as later updates and removals are polled.
    const auto found = m_Tables.find(name);
    return found == m_Tables.end() ? nullptr : &found->second;
}

void TestMasterServer::Poll()
{
    if (!m_Peer || !m_Peer->IsActive())
        return;
    while (std::unique_ptr<NetworkPacket> packet = m_Peer->ReceiveIgnoreRPC())
    {
        if (packet->data.empty())
            continue;
        BitStream stream(packet->data.data(), packet->data.size());
        // Skips the identifier, so the handlers start reading at the request's content.
        stream.IgnoreBits(8);
        switch (packet->data[0])
        {
        case kIDDatabaseQueryRequest:
            // A request answered by a redirect goes no further: it is neither recorded nor
            // applied.
            if (!SendPendingRedirect(packet->sender))
                HandleQuery(*packet, stream);
            break;
        case kIDDatabaseUpdateRow:
            if (!SendPendingRedirect(packet->sender))
                HandleUpdate(*packet, stream);
            break;
        case kIDDatabaseRemoveRow:
            // Removals do not use up a pending redirect; it waits for the next query or update.
            HandleRemove(stream);
            break;
        default:
            break; // connection events
        }
    }
}

bool TestMasterServer::SendPendingRedirect(const SystemAddress& target)
{
    if (!m_RedirectPending)
        return false;
    // Cleared before sending, so one call to RedirectNextRequest answers one request. The true
    // returned below tells Poll to skip the handler.
    m_RedirectPending = false;
    BitStream stream;
    stream.WriteUInt8(kIDMasterServerRedirect);
    WriteAddress(m_RedirectMaster, stream);
    WriteAddress(m_RedirectFacilitator, stream);
    Send(stream, target);
    return true;
}

void TestMasterServer::HandleQuery(const NetworkPacket& packet, BitStream& stream)
{
    DatabaseQuery query;
    if (!ReadDatabaseQuery(stream, query))
    {
        ++m_Malformed;
        return;
    }
    m_Queries.push_back(query);
    // Any answer other than the normal reply is sent as its identifier alone, without looking at
    // the tables.
    if (m_QueryAnswer != kIDDatabaseQueryReply)
    {
        BitStream answer;
        answer.WriteUInt8(m_QueryAnswer);
        Send(answer, packet.sender);
        return;
    }
    // Works on a copy, so replacing address cells below leaves the stored table as it was. A game
    // type with no table gets an empty one in reply.
    DatabaseTable table;
    if (const DatabaseTable* found = FindTable(query.table))
        table = *found;
    const int addressColumn = table.ColumnIndex("IP address");
    if (m_AddressCellSize >= 0 && addressColumn >= 0)
    {
        // A size of 3 puts the bytes "111" in the address cell of every row in the reply.
        const std::vector<uint8_t> bytes(size_t(m_AddressCellSize), uint8_t('1'));
        for (DatabaseRow& row : table.rows)
            row.cells[size_t(addressColumn)] = DatabaseCell::Binary(bytes.data(), bytes.size());
    }
    BitStream reply;
    WriteDatabaseTable(table, reply);
    Send(reply, packet.sender);
}

void TestMasterServer::HandleUpdate(const NetworkPacket& packet, BitStream& stream)
{
    DatabaseUpdate update;
    if (!ReadDatabaseUpdate(stream, update))
    {
        ++m_Malformed;
        return;
    }
    m_Updates.push_back(update);
    m_UpdateSenders.push_back(packet.sender);
    // The first update for a game type creates its table here.
    DatabaseTable& table = m_Tables[update.table];
    for (const DatabaseUpdateCell& cell : update.cells)
        if (table.ColumnIndex(cell.column) < 0)
        {
            // Every row must hold one cell per column, because cells are found by column index.
            // When a table of two columns gains a third, its existing rows grow to three cells,
            // the new one default-made.
            table.columns.push_back({cell.column, cell.cell.type});
            for (DatabaseRow& row : table.rows)
                row.cells.resize(table.columns.size());
        }
    // An update without a row identifier matches nothing and so always adds a row.
    auto row = std::find_if(table.rows.begin(), table.rows.end(),
                            [&update](const DatabaseRow& r) { return update.hasRowID && r.rowID == update.rowID; });
    if (row == table.rows.end())
    {
        // A new row, or one this server does not know (it restarted): a new identifier.
        table.rows.push_back(DatabaseRow{m_NextRowID++, std::vector<DatabaseCell>(table.columns.size())});
        // Adding a row may move the vector's storage, so the iterator is taken again. Only new
        // rows are answered; the number comes from one counter shared by all tables, not from the
        // identifier the sender gave.
        row = table.rows.end() - 1;
        BitStream answer;
        answer.WriteUInt8(kIDMasterServerIdentifier);
        answer.WriteUInt32(row->rowID);
        Send(answer, packet.sender);
    }
    // Columns the update does not mention keep their values. If it names a column twice, the later
    // cell wins.
    for (const DatabaseUpdateCell& cell : update.cells)
        row->cells[size_t(table.ColumnIndex(cell.column))] = cell.cell;
}

void TestMasterServer::HandleRemove(BitStream& stream)
{
    DatabaseRemove remove;
    if (!ReadDatabaseRemove(stream, remove))
    {
        ++m_Malformed;
        return;
    }
    // Recorded even when the table or row turns out not to exist; the sender gets no reply either
    // way.
    m_Removes.push_back(remove);
    auto table = m_Tables.find(remove.table);
    if (table == m_Tables.end())
        return;
    auto& rows = table->second.rows;
    // Removing the last row leaves the table and its columns in place, so FindTable still finds
    // it.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&remove](const DatabaseRow& r) { return r.rowID == remove.rowID; }),
               rows.end());
}
