// The master-server calls as scripts make them: its settings, and the host list as HostData
// objects with every field of each host.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Network/LightweightDatabase.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Tests/Runtime/Mono/NetworkScriptsFixture.h"

#include <cstring>

namespace
{
// Puts a master-server object into the manager context before each test, which is where the script
// calls find it, and keeps a pointer so that tests can check the native side.
class MasterServerBindingsTest : public NetworkScriptsTest
{
protected:
    void SetUp() override
    {
        NetworkScriptsTest::SetUp();
        m_Master = static_cast<MasterServerInterface*>(CreateObjectOfClass(MasterServerInterface::kClassID, 0, nullptr,
                                                                           ObjectCreationMode::Registered));
        SetManagerInContext(ManagerContext::kMasterServerInterface, m_Master);
    }

    void TearDown() override
    {
        // The context lets go of the object before it is destroyed, so it does not keep a dangling
        // pointer. The base fixture is torn down last, in reverse of SetUp.
        SetManagerInContext(ManagerContext::kMasterServerInterface, nullptr);
        DestroySingleObject(m_Master);
        NetworkScriptsTest::TearDown();
    }

    MasterServerInterface* m_Master = nullptr;
};

// Packs the addresses into slots of 16 bytes filled up with zeros. Two addresses give 32 bytes,
// the second starting at byte 16. An address needs to be shorter than its slot to keep a closing
// zero; a dotted IPv4 address has at most 15 characters.
DatabaseCell AddressCell(const std::vector<std::string>& addresses)
{
    std::vector<uint8_t> bytes(addresses.size() * 16, 0);
    for (size_t i = 0; i < addresses.size(); ++i)
        std::memcpy(bytes.data() + i * 16, addresses[i].c_str(), addresses[i].size());
    return DatabaseCell::Binary(bytes.data(), bytes.size());
}
} // namespace

TEST_F(MasterServerBindingsTest, SettingsReadBackAndTheHostListBecomesHostData)
{
    EXPECT_EQ(Call("MasterCalls", "Settings"), "127.0.0.1|23466|0|True");
    // The script reads its own settings back, and the native getters show that they reached this
    // object.
    EXPECT_EQ(m_Master->GetPort(), 23466);
    EXPECT_TRUE(m_Master->GetDedicatedServer());

    // A query names the game type (its connect waits on a port nobody holds); the reply is
    // handed in as the master server's.
    m_Master->QueryHostList("Quarn Test");
    DatabaseTable table;
    const char* const columns[] = {"NAT", "Game name", "Connected players", "Player limit", "Password protected",
                                   "IP address", "Port", "Comment"};
    const DatabaseCellType types[] = {kCellNumeric, kCellString, kCellNumeric, kCellNumeric,
                                      kCellNumeric, kCellBinary, kCellNumeric, kCellString};
    // Pairs names and types by position, so both arrays must keep eight entries in the same order,
    // and the cells of each row follow it.
    for (int i = 0; i < 8; ++i)
        table.columns.push_back({columns[i], types[i]});
    table.rows.push_back({1,
                          {DatabaseCell::Numeric(1), DatabaseCell::String("Höhle"), DatabaseCell::Numeric(3),
                           DatabaseCell::Numeric(9), DatabaseCell::Numeric(1), AddressCell({"127.0.0.1", "10.1.2.3"}),
                           DatabaseCell::Numeric(25001), DatabaseCell::String("with, comma")}});
    // The last cell is left empty and must come out as an empty comment.
    table.rows.push_back({2,
                          {DatabaseCell::Numeric(0), DatabaseCell::String("Plain"), DatabaseCell::Numeric(1),
                           DatabaseCell::Numeric(2), DatabaseCell::Numeric(0), AddressCell({"127.0.0.1"}),
                           DatabaseCell::Numeric(7), DatabaseCell()}});
    BitStream stream;
    WriteDatabaseTable(table, stream);
    NetworkPacket packet;
    // The packet carries the master server's own address as its sender, so that it is taken for
    // the answer to the query.
    packet.sender = m_Master->GetAddress();
    packet.data.assign(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    m_Master->HandlePacket(packet);

    // The game type is not in the table: it comes from the query. The addresses of a host are
    // joined with a space, and the comma within the comment survives.
    EXPECT_EQ(Call("MasterCalls", "Hosts"), "2|True,Quarn Test,Höhle,3,9,127.0.0.1 10.1.2.3,25001,True,with, comma|"
                                            "False,Quarn Test,Plain,1,2,127.0.0.1,7,False,|0");
}

TEST_F(MasterServerBindingsTest, AScriptConnectsToAListedHost)
{
    NetworkManager& server = MakeManager();
    Use(&server);
    ASSERT_EQ(server.InitializeServer(4, 0), 0);
    NetworkManager& client = MakeManager();
    Use(&client);
    // The server was started on port 0, which lets the system choose a free port, so the real
    // number is read back.
    std::int32_t port = server.GetPort();
    EXPECT_EQ(Call("MasterCalls", "ConnectToHost", {&port}), "NoError");
    Use(nullptr);
    // NoError says just that the attempt has started. The connection is made while polling, and
    // both ends have to report it.
    EXPECT_TRUE(PollUntil([&] { return client.IsClient() && server.GetConnectionCount() == 1; }));
}
