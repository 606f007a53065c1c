/*
 * Exercises the ENet peer with real sockets on loopback: joining, limits, passwords, sealing,
 * disconnects, pings, clock conversion and RPCs. A typical test starts a server that accepts
 * incoming peers and a client that does not, joins them, sends a packet and waits for its first
 * byte to turn up at the other end. Refusals and failures are awaited in the same way, as packets
 * with their own ids. Datagram observers run beside the test's thread, so what they share with it
 * is locked or atomic.
 */
#include "Runtime/Network/BitStream.h"
#include "Tests/Runtime/Network/enet/LoopbackPeers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace
{
SystemAddress Loopback(uint16_t port)
{
    SystemAddress address;
    address.SetAddress("127.0.0.1");
    address.port = port;
    return address;
}

// Whether the text appears in any of the datagrams.
bool AnyHolds(const std::vector<std::vector<uint8_t>>& datagrams, const std::string& text)
{
    for (const std::vector<uint8_t>& datagram : datagrams)
        if (std::search(datagram.begin(), datagram.end(), text.begin(), text.end()) != datagram.end())
            return true;
    return false;
}

// Collects the datagrams of one or more peers. Observers add to it while the test reads, so both
// sides take the mutex and the test works on a copy.
struct DatagramLog
{
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> datagrams;

    // The returned function holds a pointer to this log, so the log must outlive the peers that
    // use it. The tests declare it before them, which destroys it after them.
    DatagramObserver Observer()
    {
        return [this](uint8_t* data, size_t length) {
            std::lock_guard<std::mutex> lock(mutex);
            datagrams.emplace_back(data, data + length);
        };
    }
    std::vector<std::vector<uint8_t>> Copy()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return datagrams;
    }
};
} // namespace

TEST(ENetNetworkPeer, JoinsSendsEachReliabilityAndTellsTheExternalAddress)
{
    auto server = StartedPeer(4, 4);
    auto client = StartedPeer(2);
    Join(*server, *client);
    EXPECT_EQ(server->NumberOfConnections(), 1);
    // There is no address translation on loopback, so the address seen from outside must equal the
    // client's own.
    EXPECT_EQ(client->GetExternalID(SystemAddress::Unassigned()).port, PortOf(*client));
    EXPECT_EQ(client->GetExternalID(SystemAddress::Unassigned()).ToString(false), "127.0.0.1");

    const PacketReliability reliabilities[] = {kReliableOrdered, kUnreliableSequenced, kReliable, kUnreliable};
    for (PacketReliability reliability : reliabilities)
    {
        // The first byte is the id WaitForID looks for. The second differs in each round, so a
        // packet left from an earlier round would fail the comparison.
        const uint8_t payload[3] = {200, uint8_t(reliability), 7};
        ASSERT_TRUE(client->Send(payload, sizeof(payload), kHighPriority, reliability, 0, Loopback(PortOf(*server)), false));
        auto packet = WaitForID(*server, 200);
        ASSERT_NE(packet, nullptr);
        EXPECT_EQ(packet->data, std::vector<uint8_t>(payload, payload + 3));
        EXPECT_EQ(packet->sender.port, PortOf(*client));
    }
    // Broadcast reaches every connection but the one named.
    const uint8_t hello[1] = {201};
    // With the last argument true the address names the one to leave out; the unassigned address
    // leaves out nobody.
    EXPECT_TRUE(server->Send(hello, 1, kHighPriority, kReliableOrdered, 0, SystemAddress::Unassigned(), true));
    EXPECT_NE(WaitForID(*client, 201), nullptr);
}

TEST(ENetNetworkPeer, AFullServerAnswersNoFreeIncomingConnections)
{
    // There is room for three connections but only one incoming, so it is the incoming limit that
    // turns the second client away.
    auto server = StartedPeer(3, 1);
    auto first = StartedPeer(2);
    auto second = StartedPeer(2);
    Join(*server, *first);
    ASSERT_TRUE(second->Connect("127.0.0.1", PortOf(*server), ""));
    EXPECT_NE(WaitForID(*second, kIDNoFreeIncomingConnections), nullptr);
    EXPECT_EQ(server->NumberOfConnections(), 1);
}

TEST(ENetNetworkPeer, PasswordsAreCheckedByChallengeAndNeverCrossTheWire)
{
    const std::string password = "secret-Pa55word";
    DatagramLog log;
    auto server = StartedPeer(4, 4);
    server->SetIncomingPassword(password);
    // Set before the first Connect, so the log covers the whole handshake, and the wrong guess is
    // looked for as well as the right password.
    server->SetDatagramObserver(log.Observer());
    auto wrong = StartedPeer(2);
    wrong->SetDatagramObserver(log.Observer());
    ASSERT_TRUE(wrong->Connect("127.0.0.1", PortOf(*server), "guess"));
    EXPECT_NE(WaitForID(*wrong, kIDInvalidPassword), nullptr);

    auto right = StartedPeer(2);
    right->SetDatagramObserver(log.Observer());
    Join(*server, *right, password);
    EXPECT_FALSE(AnyHolds(log.Copy(), password));
    EXPECT_FALSE(AnyHolds(log.Copy(), "guess"));
    // 255 bytes are kept.
    server->SetIncomingPassword(std::string(300, 'p'));
    EXPECT_EQ(server->GetIncomingPassword(), std::string(255, 'p'));
}

TEST(ENetNetworkPeer, SecureConnectionsAreSealedAndTamperingIsReported)
{
    // Longer than any datagram of ENet's or of our control traffic, so the tampering below
    // finds the marker's own datagram.
    const std::string marker = "PLAINTEXT-MARKER" + std::string(200, '#');
    DatagramLog log;
    // Written by the test while the observer may be reading it during a datagram.
    std::atomic<bool> tamper{false};
    auto server = StartedPeer(4, 4);
    server->InitializeSecurity();
    server->SetDatagramObserver([&](uint8_t* data, size_t length) {
        // Logged before any change, so the log shows the datagram as it came. The marker has 16 +
        // 200 = 216 bytes, which puts its datagram over the 200 limit below.
        log.Observer()(data, length);
        // The last byte of a datagram is the tag of its last packet (ENet puts
        // acknowledgements first). Every long datagram is altered once tampering starts:
        // on a loaded machine the first marker's reliable datagram may come again, and a
        // repeat is dropped as such before it is opened, so altering only the next one
        // could miss the marker sent for it.
        if (length > 200 && tamper.load())
            data[length - 1] ^= 0x01;
    });
    auto client = StartedPeer(2);
    Join(*server, *client);
    const SystemAddress serverAddress = Loopback(PortOf(*server));
    ASSERT_TRUE(client->Send(reinterpret_cast<const uint8_t*>(marker.data()), marker.size(), kHighPriority,
                             kReliableOrdered, 0, serverAddress, false));
    // The marker carries no separate id: its first letter stands in that place.
    auto packet = WaitForID(*server, uint8_t(marker[0]));
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(std::string(packet->data.begin(), packet->data.end()), marker);
    EXPECT_FALSE(AnyHolds(log.Copy(), marker));

    tamper = true;
    ASSERT_TRUE(client->Send(reinterpret_cast<const uint8_t*>(marker.data()), marker.size(), kHighPriority,
                             kUnreliable, 0, serverAddress, false));
    EXPECT_NE(WaitForID(*server, kIDModifiedPacket), nullptr);
}

TEST(ENetNetworkPeer, DisconnectNoticeAndLostConnectionAreToldApart)
{
    auto server = StartedPeer(4, 4);
    server->SetTimeoutMs(600);
    auto leaving = StartedPeer(2);
    Join(*server, *leaving);
    // Read while the peer still runs, because it is needed after the shutdown.
    const uint16_t leavingPort = PortOf(*leaving);
    leaving->Shutdown(500);
    auto notice = WaitForID(*server, kIDDisconnectionNotification);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->sender.port, leavingPort);

    auto vanishing = StartedPeer(2);
    vanishing->SetTimeoutMs(600);
    Join(*server, *vanishing);
    const SystemAddress serverAddress = Loopback(PortOf(*server));
    // Dropped without a word, as a killed process would.
    vanishing->CloseConnection(serverAddress, false);
    // No notice was sent, so the server can learn of the loss only when its 600 ms time-out runs
    // out.
    EXPECT_NE(WaitForID(*server, kIDConnectionLost), nullptr);
}

TEST(ENetNetworkPeer, ConnectingToNobodyFailsAndBadTargetsAreRefused)
{
    auto lonely = StartedPeer(2);
    lonely->SetTimeoutMs(300);
    // Started and shut down just to obtain a port number that nobody listens on any more.
    auto unused = StartedPeer(2);
    const uint16_t closedPort = PortOf(*unused);
    unused->Shutdown(0);
    // True means only that the attempt has begun; the failure follows later as a packet. The calls
    // below are refused at once: a bad address, port 0, a peer that was not started, and 5000
    // connections, more than the 4095 peers an ENet host can have.
    ASSERT_TRUE(lonely->Connect("127.0.0.1", closedPort, ""));
    EXPECT_NE(WaitForID(*lonely, kIDConnectionAttemptFailed), nullptr);
    EXPECT_FALSE(lonely->Connect("not an address", 1234, ""));
    EXPECT_FALSE(lonely->Connect("127.0.0.1", 0, ""));
    ENetNetworkPeer idle;
    EXPECT_FALSE(idle.Connect("127.0.0.1", 1234, ""));
    EXPECT_FALSE(idle.Startup(5000, 1, 0));
}

TEST(ENetNetworkPeer, UnconnectedPingsGetPongsWhileAccepting)
{
    auto server = StartedPeer(4, 4);
    auto pinger = StartedPeer(2);
    // The two peers are not joined: the ping and its answer travel without a connection.
    pinger->Ping("127.0.0.1", PortOf(*server), true);
    auto pong = WaitForID(*pinger, kIDPong);
    ASSERT_NE(pong, nullptr);
    EXPECT_EQ(pong->sender.port, PortOf(*server));
    EXPECT_EQ(pong->data.size(), 5u);
}

TEST(ENetNetworkPeer, TimestampsArriveInTheReceiversClock)
{
    auto server = StartedPeer(4, 4);
    server->SetOccasionalPing(true);
    auto client = StartedPeer(2);
    client->SetOccasionalPing(true);
    // The client's clock started 2 s before the server's.
    client->AdvanceClockOrigin(2000);
    // The clock is moved before joining, so that the clock pings all measure the same offset.
    Join(*server, *client);
    // The server's offset for the client rests on a few clock pings.
    const SystemAddress clientAddress = Loopback(PortOf(*client));
    ChildProgress progress(getpid(), std::chrono::seconds(30));
    while (server->GetClockSamples(clientAddress) < 5 && progress.Continues())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(server->GetClockSamples(clientAddress), 5) << progress.Why();
    BitStream stream;
    // The layout is one id byte, four bytes of time and the id of the message proper, six bytes in
    // all. Only the time is converted on the way.
    stream.WriteUInt8(kIDTimestamp);
    stream.WriteUInt32(client->GetTime());
    stream.WriteUInt8(kIDStateUpdateInitial);
    const uint32_t before = server->GetTime();
    ASSERT_TRUE(client->Send(stream, kHighPriority, kReliableOrdered, 0, Loopback(PortOf(*server)), false));
    auto packet = WaitForID(*server, kIDTimestamp);
    const uint32_t after = server->GetTime();
    ASSERT_NE(packet, nullptr);
    ASSERT_EQ(packet->data.size(), 6u);
    BitStream read(packet->data.data(), packet->data.size());
    uint8_t id = 0;
    uint32_t time = 0;
    read.ReadUInt8(id);
    read.ReadUInt32(time);
    // Unconverted, the time would lie about 2000 ms above this window. The signed 64-bit values
    // keep the lower bound right for a young clock: 3 - 5 gives -2, where 32 unsigned bits would
    // wrap to a huge number.
    EXPECT_GE(int64_t(time), int64_t(before) - 5);
    EXPECT_LE(int64_t(time), int64_t(after) + 5);
}

namespace
{
// Filled in by RecordRPC through the user data pointer given at registration, so it must stay
// alive as long as calls can be dispatched.
struct RPCCall
{
    std::vector<uint8_t> payload;
    size_t bits = 0;
    SystemAddress sender;
    int calls = 0;
};

void RecordRPC(RPCParameters* parameters)
{
    RPCCall* call = static_cast<RPCCall*>(parameters->userData);
    // The length is in bits and is rounded up to whole bytes: 10 bits give (10 + 7) / 8 = 2 bytes.
    call->payload.assign(parameters->input, parameters->input + (parameters->numberOfBitsOfData + 7) / 8);
    call->bits = parameters->numberOfBitsOfData;
    call->sender = parameters->sender;
    ++call->calls;
}
} // namespace

TEST(ENetNetworkPeer, RPCPacketsAreTakenWithoutDispatchAndDispatchedOnDemand)
{
    auto server = StartedPeer(4, 4);
    auto client = StartedPeer(2);
    RPCCall call;
    server->RegisterAsRemoteProcedureCall("__RPCRequestViewIDBatch", &RecordRPC, &call);
    Join(*server, *client);
    const uint8_t payload[2] = {0xAB, 0xC0};
    ASSERT_TRUE(client->RPC("__RPCRequestViewIDBatch", payload, 10, kHighPriority, kReliableOrdered, 0,
                            Loopback(PortOf(*server)), false, false));
    // Both calls are ordered on channel 0, so the registered one is the first to arrive and this
    // one the second.
    ASSERT_TRUE(client->RPC("Unregistered", payload, 10, kHighPriority, kReliableOrdered, 0,
                            Loopback(PortOf(*server)), false, false));
    auto packet = WaitForID(*server, kIDRPC);
    ASSERT_NE(packet, nullptr);
    // Receiving hands the RPC over as an ordinary packet; the function runs only when
    // HandleRPCPacket is called. That returns null after a dispatch and something else for an
    // unknown name.
    EXPECT_EQ(call.calls, 0);
    EXPECT_EQ(server->HandleRPCPacket(packet->data.data(), packet->data.size(), packet->sender), nullptr);
    EXPECT_EQ(call.calls, 1);
    EXPECT_EQ(call.bits, 10u);
    EXPECT_EQ(call.payload, std::vector<uint8_t>({0xAB, 0xC0}));
    auto unregistered = WaitForID(*server, kIDRPC);
    ASSERT_NE(unregistered, nullptr);
    EXPECT_NE(server->HandleRPCPacket(unregistered->data.data(), unregistered->data.size(), unregistered->sender),
              nullptr);
}
