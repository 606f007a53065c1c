/*
 * Runs a network peer on an ENet host that a background thread and the calling threads share under
 * one mutex. ServiceEvents hands ENet's events to OnConnect, OnReceive and OnDisconnect; these
 * drive a handshake of hello, answer and accepted, and only then let game packets through. Events
 * and data wait in one queue until ReceiveIgnoreRPC takes them. Sends stay in ENet's queues until
 * a flush by a caller or by the service thread. Startup must succeed before Connect, Send or Ping
 * can do anything, and Shutdown stops the thread before it destroys the host.
 */
#include "Runtime/Network/enet/ENetNetworkPeer.h"

#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/RPCPacket.h"
#include "Runtime/Network/enet/ConnectionSeal.h"

#include <enet/enet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace
{
// ENet keeps order within a channel, so a resend on one does not hold up the others. Control
// traffic has its own, which lets OnReceive tell it from game packets without looking inside.
enum Channel : enet_uint8
{
    kChannelOrdered = 0,
    kChannelUnordered = 1,
    kChannelControl = 2,
    kChannelCount = 3,
};

// First byte of a control packet. The values travel between peers, so both ends must agree on
// them.
enum ControlKind : uint8_t
{
    kControlHello = 1,
    kControlAnswer = 2,
    kControlAccepted = 3,
    kControlClockPing = 4,
    kControlClockPong = 5,
};

// What a disconnect's data says, so the other side can tell a notice (18) from a lost
// connection (19, ENet's time-out gives 0) and a refusal from a failed attempt.
enum DisconnectReason : enet_uint32
{
    kReasonLost = 0,
    kReasonNotice = 1,
    kReasonFull = 2,
    kReasonWrongPassword = 3,
    kReasonProtocol = 4,
};

// A client goes from awaiting the hello to awaiting acceptance to established; a server's side
// goes from awaiting the answer straight to established. OnControl takes a handshake step only in
// the stage that expects it.
enum Stage
{
    kClientAwaitingHello,
    kClientAwaitingAccept,
    kServerAwaitingAnswer,
    kEstablished,
};

// Unconnected ping and pong: a marker no ENet datagram starts with in practice, a flag (ping
// only: answer only while accepting connections) and the pinger's time.
const uint8_t kPingMarker[8] = {0xFF, 0xFE, 'Q', 'P', 'I', 'N', 'G', 1};
const uint8_t kPongMarker[8] = {0xFF, 0xFE, 'Q', 'P', 'O', 'N', 'G', 1};
// Marker in bytes 0 to 7, flag in 8, time in 9 to 12. The pong has no flag, so its time starts at
// 8.
constexpr size_t kPingLength = 8 + 1 + 4;
constexpr size_t kPongLength = 8 + 4;
// Clock pings go often while a connection is young, so its offset is good from the start.
constexpr uint32_t kClockPingIntervalMs = 1000;
// The first ten pings go out about 50 ms apart, so they are done in roughly half a second; later
// ones follow each second.
constexpr uint32_t kEarlyClockPingIntervalMs = 50;
constexpr int kEarlyClockPings = 10;
constexpr int kServiceWakeMs = 10;
// While a caller took packets this recently, the service thread leaves the socket to it and
// wakes only this often (for ENet's resends and pings), so an arriving datagram wakes no
// second thread in the process.
constexpr int kCallerPollingMs = 1;
// Applied both to the password a client connects with and to the one a server expects, so an
// overlong password is cut alike on both sides and still matches.
constexpr size_t kMaxPasswordBytes = 255;

// Owned by State::connections, while the ENet peer's data field points back at it. Whoever removes
// the entry must clear that field too.
struct Connection
{
    ENetPeer* peer = nullptr;
    bool incoming = false;
    Stage stage = kClientAwaitingHello;
    // Set once this side ended the connection: its disconnect event tells nobody.
    bool closing = false;
    SystemAddress address;
    // This side's address as the server sees it, taken from the hello. It stays unassigned on
    // incoming connections.
    SystemAddress external;
    // The server's challenge for this connection, kept to check the client's answer against.
    Bytes32 nonce{};
    std::string password;
    std::unique_ptr<KeyAgreement> keys;
    SealState seal;
    // The other side's clock minus ours, in milliseconds, from the clock ping with the
    // shortest round trip so far (the least room for an uneven split of the trip).
    int64_t clockOffset = 0;
    // Starts at the maximum so that the first sample is taken whatever its round trip.
    uint32_t bestRoundTrip = UINT32_MAX;
    int clockSamples = 0;
    int clockPingsSent = 0;
    uint32_t lastClockPing = 0;
};

// ENet keeps the host's bytes in network order and the port as a plain number, just as
// SystemAddress does, so both are copied unchanged.
SystemAddress ToSystemAddress(const ENetAddress& address)
{
    SystemAddress result;
    result.binaryAddress = address.host;
    result.port = address.port;
    return result;
}

uint32_t ReadLE32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void WriteLE32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
}
} // namespace

// What the service thread and the callers share. The mutex guards the host, the connections, the
// queue and the settings; the atomics are there for the values read without it.
struct ENetNetworkPeer::State
{
    mutable std::mutex mutex;
    ENetHost* host = nullptr;
    std::map<ENetPeer*, std::unique_ptr<Connection>> connections;
    std::deque<std::unique_ptr<NetworkPacket>> incoming;
    // At 0, the starting value, incoming connections are refused until
    // SetMaximumIncomingConnections raises it.
    int maxIncoming = 0;
    std::string password;
    bool secure = false;
    bool occasionalPing = false;
    // 0 leaves ENet's own time-outs in force.
    uint32_t timeoutMs = 0;
    DatagramObserver observer;
    const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    // Milliseconds the clock is ahead of its origin (tests start a peer's clock earlier).
    std::atomic<int64_t> clockShiftMs{0};
    RPCRegistry rpcs;
    std::thread thread;
    std::atomic<bool> stop{false};
    // An eventfd that Wake writes to cut the service thread's poll short; -1 while the peer is not
    // running.
    int wakeFd = -1;
    // Sends wait in ENet's queues until Flush sends them.
    bool sendsQueued = false;
    // When a caller last read the socket itself (steady clock, nanoseconds).
    std::atomic<int64_t> callerServicedNs{0};

    // Takes no lock, so code that already holds the mutex can call it. The 32-bit value wraps
    // after about 49.7 days.
    uint32_t Now() const
    {
        const auto elapsed = std::chrono::steady_clock::now() - origin;
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() + clockShiftMs.load());
    }

    // The caller must hold the mutex, as the handlers do.
    void Push(const SystemAddress& sender, std::vector<uint8_t> data)
    {
        auto packet = std::make_unique<NetworkPacket>();
        packet->sender = sender;
        packet->data = std::move(data);
        incoming.push_back(std::move(packet));
    }
    void PushEvent(const SystemAddress& sender, uint8_t id) { Push(sender, {id}); }

    // Counts unfinished handshakes too, so a client takes up a place from the moment ENet connects
    // it.
    int IncomingCount() const
    {
        int count = 0;
        for (const auto& entry : connections)
            count += entry.second->incoming && !entry.second->closing;
        return count;
    }

    // Connections on their way out are skipped, so a new one from the same address is found
    // instead of the old.
    Connection* Find(const SystemAddress& address) const
    {
        for (const auto& entry : connections)
            if (entry.second->address == address && !entry.second->closing)
                return entry.second.get();
        return nullptr;
    }

    // Equal minimum and maximum make the elapsed time alone decide when ENet gives up on an
    // unacknowledged packet; the 0 keeps its default retry limit.
    void ApplyTimeout(ENetPeer* peer) const
    {
        if (timeoutMs > 0)
            enet_peer_timeout(peer, 0, timeoutMs, timeoutMs);
    }

    // The entry stays in the map until ENet reports the disconnect and OnDisconnect erases it.
    // Until then `closing` hides it from lookups and drops what it receives.
    void Close(Connection& connection, DisconnectReason reason)
    {
        connection.closing = true;
        enet_peer_disconnect(connection.peer, reason);
    }

    // The one way out for control and game packets, so sealing applies to both. Success means
    // queued in ENet, not delivered.
    bool SendRaw(Connection& connection, const uint8_t* data, size_t length, enet_uint8 channel, enet_uint32 flags)
    {
        ENetPacket* packet = nullptr;
        if (connection.seal.enabled)
        {
            const std::vector<uint8_t> sealed = Seal(connection.seal, data, length);
            if (sealed.empty())
                return false;
            packet = enet_packet_create(sealed.data(), sealed.size(), flags);
        }
        else
            packet = enet_packet_create(data, length, flags);
        if (!packet)
            return false;
        // ENet takes over the packet when the send succeeds; on failure it is still ours to
        // destroy.
        if (enet_peer_send(connection.peer, channel, packet) != 0)
        {
            enet_packet_destroy(packet);
            return false;
        }
        return true;
    }

    bool SendControl(Connection& connection, const BitStream& stream)
    {
        return SendRaw(connection, stream.GetData(), stream.GetNumberOfBytesUsed(), kChannelControl,
                       ENET_PACKET_FLAG_RELIABLE);
    }

    // The remote time was read about half a round trip ago. With remote time 5000, round trip 40
    // and our clock at 3000, the offset is 5000 + 20 - 3000 = 2020. The signed 64-bit sum lets it
    // go negative when the other clock is behind.
    void EstimateOffset(Connection& connection, uint32_t remoteTime, uint32_t roundTrip)
    {
        connection.clockOffset = int64_t(remoteTime) + roundTrip / 2 - int64_t(Now());
    }

    // Slower samples are counted but not used; an equal one replaces the old, so the newest of the
    // best wins. Round trips of 40, 60 and 40 set the offset at the first and the third.
    void SampleOffset(Connection& connection, uint32_t remoteTime, uint32_t roundTrip)
    {
        ++connection.clockSamples;
        if (roundTrip > connection.bestRoundTrip)
            return;
        connection.bestRoundTrip = roundTrip;
        EstimateOffset(connection, remoteTime, roundTrip);
    }

    void OnConnect(ENetPeer* peer);
    void OnReceive(ENetPeer* peer, enet_uint8 channel, const uint8_t* data, size_t length);
    void OnDisconnect(ENetPeer* peer, enet_uint32 reason);
    void OnControl(Connection& connection, const uint8_t* data, size_t length);
    void SendClockPings();
    int Intercept(ENetHost* host);
};

namespace
{
// The peer whose host the calling thread services: ENet's intercept callback has no
// context of its own.
thread_local ENetNetworkPeer::State* tServicing = nullptr;

// Returning 0 lets ENet process the datagram as usual.
int ENET_CALLBACK InterceptDatagram(ENetHost* host, ENetEvent*)
{
    return tServicing ? tServicing->Intercept(host) : 0;
}

// Must surround any servicing of the host. The destructor clears the pointer on each way out, so
// the thread does not keep one to a peer that is gone.
struct ServicingScope
{
    explicit ServicingScope(ENetNetworkPeer::State* state) { tServicing = state; }
    ~ServicingScope() { tServicing = nullptr; }
};
} // namespace

// Runs on each datagram before ENet parses it, with the mutex held by the servicing thread.
// Returning 1 means the datagram is used up, so pings and pongs work without a connection.
int ENetNetworkPeer::State::Intercept(ENetHost* servicedHost)
{
    const size_t length = servicedHost->receivedDataLength;
    // Called under the mutex, which is not recursive: an observer that calls a locking method of
    // this peer would deadlock.
    if (observer)
        observer(servicedHost->receivedData, length);
    const uint8_t* data = servicedHost->receivedData;
    const SystemAddress sender = ToSystemAddress(servicedHost->receivedAddress);
    if (length == kPingLength && std::memcmp(data, kPingMarker, 8) == 0)
    {
        const bool onlyWhenAccepting = data[8] != 0;
        if (!onlyWhenAccepting || IncomingCount() < maxIncoming)
        {
            uint8_t pong[kPongLength];
            std::memcpy(pong, kPongMarker, 8);
            // The pinger's time goes back untouched, so the pinger can subtract it from its own
            // clock.
            std::memcpy(pong + 8, data + 9, 4);
            ENetBuffer buffer = {pong, sizeof(pong)};
            enet_socket_send(servicedHost->socket, &servicedHost->receivedAddress, &buffer, 1);
        }
        return 1;
    }
    if (length == kPongLength && std::memcmp(data, kPongMarker, 8) == 0)
    {
        // Queued like a received packet: the id, then the four time bytes that our own ping
        // carried.
        std::vector<uint8_t> packet(5);
        packet[0] = kIDPong;
        std::memcpy(packet.data() + 1, data + 8, 4);
        Push(sender, std::move(packet));
        return 1;
    }
    return 0;
}

// Tells the two directions apart by the peer's data field: Connect fills it in for our own
// attempts, so null means that somebody is connecting to us. For those it sets up the connection
// and opens the handshake.
void ENetNetworkPeer::State::OnConnect(ENetPeer* peer)
{
    ApplyTimeout(peer);
    if (peer->data != nullptr)
        return; // our own connection attempt: the server's hello comes next
    auto connection = std::make_unique<Connection>();
    connection->peer = peer;
    connection->incoming = true;
    connection->stage = kServerAwaitingAnswer;
    connection->address = ToSystemAddress(peer->address);
    peer->data = connection.get();
    // Moving the unique_ptr into the map does not move the object, so this reference and the
    // peer's data pointer stay valid.
    Connection& added = *connection;
    connections[peer] = std::move(connection);
    // The host has a spare slot for this: a full server refuses with 17, not silence.
    if (IncomingCount() > maxIncoming || !RandomBytes32(added.nonce))
    {
        // The newcomer is already counted: with a maximum of 1, a second one makes the count 2 and
        // is turned away. Without a fresh nonce there is no challenge to send, so that ends here
        // as well.
        Close(added, kReasonFull);
        return;
    }
    if (secure)
        added.keys = std::make_unique<KeyAgreement>();
    // The client reads these fields back in exactly this order; the public key follows only when
    // the flag says so. The address tells the client how it looks from outside.
    BitStream hello;
    hello.WriteUInt8(kControlHello);
    hello.WriteBytes(added.nonce.data(), added.nonce.size());
    hello.WriteBool(secure);
    hello.WriteUInt32(added.address.binaryAddress);
    hello.WriteUInt16(added.address.port);
    hello.WriteUInt32(Now());
    if (secure)
        hello.WriteBytes(added.keys->PublicKey().data(), 32);
    if (secure && !added.keys->IsValid())
        Close(added, kReasonProtocol);
    else
        SendControl(added, hello);
}

// Takes a step of the handshake or a clock message. Each handshake branch checks both the kind and
// the stage, so a repeated or early step changes nothing.
void ENetNetworkPeer::State::OnControl(Connection& connection, const uint8_t* data, size_t length)
{
    BitStream stream(data, length);
    uint8_t kind = 0;
    stream.ReadUInt8(kind);
    if (kind == kControlHello && connection.stage == kClientAwaitingHello)
    {
        Bytes32 nonce{}, serverPublic{};
        bool serverSecure = false;
        uint32_t address = 0, serverTime = 0;
        uint16_t port = 0;
        bool ok = stream.ReadBytes(nonce.data(), 32) && stream.ReadBool(serverSecure) && stream.ReadUInt32(address) &&
                  stream.ReadUInt16(port) && stream.ReadUInt32(serverTime);
        if (ok && serverSecure)
            ok = stream.ReadBytes(serverPublic.data(), 32);
        // Built before the hello is known to be complete, but sent only after the test of `ok`
        // below.
        BitStream answer;
        answer.WriteUInt8(kControlAnswer);
        const Bytes32 mac = PasswordAnswer(connection.password, nonce);
        answer.WriteBytes(mac.data(), 32);
        answer.WriteUInt32(Now());
        if (ok && serverSecure)
        {
            connection.keys = std::make_unique<KeyAgreement>();
            ok = connection.keys->DeriveKeys(serverPublic, false, connection.seal.sendKey, connection.seal.receiveKey);
            answer.WriteBytes(connection.keys->PublicKey().data(), 32);
        }
        if (!ok)
        {
            // The event is queued here because Close marks the connection as closing, and
            // OnDisconnect then stays silent: the game hears of the failure once.
            PushEvent(connection.address, kIDConnectionAttemptFailed);
            Close(connection, kReasonProtocol);
            return;
        }
        connection.external.binaryAddress = address;
        connection.external.port = port;
        // A first estimate from ENet's own round trip; clock pongs replace it later.
        EstimateOffset(connection, serverTime, connection.peer->roundTripTime);
        // Has to go out before sealing is switched on: the server cannot derive its keys until it
        // has the public key inside.
        SendControl(connection, answer);
        // Everything after the answer is sealed, both ways.
        connection.seal.enabled = serverSecure;
        connection.stage = kClientAwaitingAccept;
        return;
    }
    if (kind == kControlAnswer && connection.stage == kServerAwaitingAnswer)
    {
        Bytes32 mac{}, clientPublic{};
        uint32_t clientTime = 0;
        bool ok = stream.ReadBytes(mac.data(), 32) && stream.ReadUInt32(clientTime);
        // The keys are null when security was switched on after this connection's hello; the
        // handshake then fails.
        if (ok && secure)
            ok = stream.ReadBytes(clientPublic.data(), 32) && connection.keys &&
                 connection.keys->DeriveKeys(clientPublic, true, connection.seal.sendKey, connection.seal.receiveKey);
        if (!ok)
        {
            Close(connection, kReasonProtocol);
            return;
        }
        // With no password set, the client's answer is not compared.
        if (!password.empty() && !AnswersEqual(mac, PasswordAnswer(password, connection.nonce)))
        {
            Close(connection, kReasonWrongPassword);
            return;
        }
        EstimateOffset(connection, clientTime, connection.peer->roundTripTime);
        // Switched on before the acceptance is sent, because the client expects sealed packets as
        // soon as it has answered.
        connection.seal.enabled = secure;
        connection.stage = kEstablished;
        BitStream accepted;
        accepted.WriteUInt8(kControlAccepted);
        SendControl(connection, accepted);
        // Queued only now, so the game learns of a client once it can send to it.
        PushEvent(connection.address, kIDNewIncomingConnection);
        return;
    }
    if (kind == kControlAccepted && connection.stage == kClientAwaitingAccept)
    {
        connection.stage = kEstablished;
        PushEvent(connection.address, kIDConnectionRequestAccepted);
        return;
    }
    if (connection.stage != kEstablished)
        return;
    uint32_t first = 0, second = 0;
    if (kind == kControlClockPing && stream.ReadUInt32(first))
    {
        // Echoes the pinger's time and adds ours: from the first the pinger gets the round trip,
        // from the second the offset.
        BitStream pong;
        pong.WriteUInt8(kControlClockPong);
        pong.WriteUInt32(first);
        pong.WriteUInt32(Now());
        SendControl(connection, pong);
    }
    else if (kind == kControlClockPong && stream.ReadUInt32(first) && stream.ReadUInt32(second))
    {
        const uint32_t now = Now();
        // If the clock wrapped in between, the unsigned difference would not be a round trip, so
        // the sample is skipped.
        if (now >= first)
            SampleOffset(connection, second, now - first);
    }
    // Anything else (a replayed or malformed handshake step) is dropped.
}

// Opens the seal first, since even control packets are sealed once it is on, then sends control
// traffic to OnControl and queues game packets.
void ENetNetworkPeer::State::OnReceive(ENetPeer* peer, enet_uint8 channel, const uint8_t* data, size_t length)
{
    Connection* connection = static_cast<Connection*>(peer->data);
    if (connection == nullptr || connection->closing)
        return;
    // Declared out here because `data` points into it for the rest of the method.
    std::vector<uint8_t> opened;
    if (connection->seal.enabled)
    {
        // The game is told, and the connection stays up.
        if (!Open(connection->seal, data, length, opened))
        {
            PushEvent(connection->address, kIDModifiedPacket);
            return;
        }
        data = opened.data();
        length = opened.size();
    }
    if (length == 0)
        return;
    if (channel == kChannelControl)
    {
        OnControl(*connection, data, length);
        return;
    }
    // Game packets that arrive before the handshake is done are dropped.
    if (connection->stage != kEstablished)
        return;
    // The opened buffer is handed over as it is; plain data has to be copied because ServiceEvents
    // destroys the ENet packet on return.
    std::vector<uint8_t> bytes = connection->seal.enabled ? std::move(opened) : std::vector<uint8_t>(data, data + length);
    // A timestamp goes into this peer's clock, so the receiver can compare it with its own;
    // behind a proxy header (77 alone; 78 and 79 with an address) the relayed packet's one
    // does, so each hop through the proxy turns it into the next clock.
    size_t stampAt = 0;
    if (!bytes.empty() && bytes[0] == kIDProxyClientMessage)
        stampAt = 1;
    else if (!bytes.empty() && (bytes[0] == kIDProxyServerMessage || bytes[0] == kIDProxyRelayedMessage))
        stampAt = 7;
    // Needs the id and four time bytes. With an offset of 2020, a sender's stamp of 5000 becomes
    // 2980 on our clock.
    if (bytes.size() >= stampAt + 5 && bytes[stampAt] == kIDTimestamp)
        WriteLE32(bytes.data() + stampAt + 1,
                  uint32_t(int64_t(ReadLE32(bytes.data() + stampAt + 1)) - connection->clockOffset));
    Push(connection->address, std::move(bytes));
}

// Turns the end of a connection into at most one event: none if this side closed it, a notice or a
// loss if it was established, and the reason for refusal if our own attempt failed. An incoming
// client that never finished its handshake leaves silently, as the game was never told of it.
void ENetNetworkPeer::State::OnDisconnect(ENetPeer* peer, enet_uint32 reason)
{
    auto found = connections.find(peer);
    if (found == connections.end())
        return;
    Connection& connection = *found->second;
    if (!connection.closing)
    {
        if (connection.stage == kEstablished)
            PushEvent(connection.address, reason == kReasonNotice ? kIDDisconnectionNotification : kIDConnectionLost);
        else if (!connection.incoming)
        {
            const uint8_t id = reason == kReasonFull            ? kIDNoFreeIncomingConnections
                               : reason == kReasonWrongPassword ? kIDInvalidPassword
                                                                : kIDConnectionAttemptFailed;
            PushEvent(connection.address, id);
        }
    }
    // ENet reuses its peers: a pointer left here would make OnConnect take the next client for our
    // own attempt.
    peer->data = nullptr;
    connections.erase(found);
}

void ENetNetworkPeer::State::SendClockPings()
{
    if (!occasionalPing)
        return;
    const uint32_t now = Now();
    for (auto& entry : connections)
    {
        Connection& connection = *entry.second;
        const uint32_t interval =
            connection.clockPingsSent < kEarlyClockPings ? kEarlyClockPingIntervalMs : kClockPingIntervalMs;
        // The first ping goes at once. Unsigned subtraction keeps the interval right across a
        // clock wrap: last ping at 4294967290 and now at 44 gives 50.
        if (connection.stage != kEstablished || connection.closing ||
            (connection.clockPingsSent > 0 && now - connection.lastClockPing < interval))
            continue;
        connection.lastClockPing = now;
        ++connection.clockPingsSent;
        BitStream ping;
        ping.WriteUInt8(kControlClockPing);
        ping.WriteUInt32(now);
        SendControl(connection, ping);
    }
}

ENetNetworkPeer::ENetNetworkPeer() : m_State(std::make_unique<State>())
{
    enet_initialize();
}

ENetNetworkPeer::~ENetNetworkPeer()
{
    // Joins the service thread and destroys the host while ENet is still initialised.
    Shutdown(0);
    enet_deinitialize();
}

namespace
{
// The caller must hold the mutex and have a ServicingScope open, or pings and pongs go
// unrecognised.
void ServiceEvents(ENetNetworkPeer::State& state, enet_uint32 waitMs)
{
    ENetEvent event;
    while (state.host && enet_host_service(state.host, &event, waitMs) > 0)
    {
        // Only the first wait may block; after an event the loop just drains what is ready.
        waitMs = 0;
        if (event.type == ENET_EVENT_TYPE_CONNECT)
            state.OnConnect(event.peer);
        else if (event.type == ENET_EVENT_TYPE_RECEIVE)
        {
            state.OnReceive(event.peer, event.channelID, event.packet->data, event.packet->dataLength);
            // A received packet belongs to the receiver, and OnReceive has taken its own copy by
            // now.
            enet_packet_destroy(event.packet);
        }
        else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            state.OnDisconnect(event.peer, event.data);
    }
}

int64_t SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Works under the lock, then sleeps without it, so callers are not held up while nothing arrives.
void ServiceThread(ENetNetworkPeer::State* state)
{
    ServicingScope scope(state);
    while (!state->stop.load())
    {
        ENetSocket socket;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            ServiceEvents(*state, 0);
            state->SendClockPings();
            // Also sends what callers queued without calling Flush.
            enet_host_flush(state->host);
            socket = state->host->socket;
        }
        // Woken by a datagram, unless a caller is reading the socket itself, or to stop;
        // otherwise ENet's resends and pings run from here.
        const bool callerPolling = SteadyNanoseconds() - state->callerServicedNs.load() < kCallerPollingMs * 1000000LL;
        // poll ignores a negative descriptor, so while a caller is reading the socket only the
        // wake descriptor and the 1 ms limit end the wait.
        pollfd waits[2] = {{callerPolling ? -1 : socket, POLLIN, 0}, {state->wakeFd, POLLIN, 0}};
        poll(waits, 2, callerPolling ? kCallerPollingMs : kServiceWakeMs);
        if (waits[1].revents & POLLIN)
        {
            // Reading resets the eventfd; left set, it would end each later poll at once.
            uint64_t count;
            (void)!read(state->wakeFd, &count, sizeof(count));
        }
    }
}

// The eventfd keeps its count until it is read, so a wake that comes just before the poll is not
// lost.
void Wake(ENetNetworkPeer::State& state)
{
    const uint64_t one = 1;
    if (state.wakeFd >= 0)
        (void)!write(state.wakeFd, &one, sizeof(one));
}
} // namespace

bool ENetNetworkPeer::Startup(int maxConnections, int, uint16_t port)
{
    State& state = *m_State;
    // Checked before the lock is taken, because IsActive locks the same mutex.
    if (IsActive())
        return false;
    if (maxConnections < 1 || maxConnections + 1 > ENET_PROTOCOL_MAXIMUM_PEER_ID)
        return false;
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = port;
    std::lock_guard<std::mutex> lock(state.mutex);
    // One slot more than asked for, so that a client over the limit can still connect and be told
    // why it is refused.
    state.host = enet_host_create(&address, size_t(maxConnections) + 1, kChannelCount, 0, 0);
    if (!state.host)
        return false;
    state.host->intercept = &InterceptDatagram;
    state.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Reset so that a peer can be started again after a Shutdown. The new thread's first pass
    // waits for the mutex held here.
    state.stop = false;
    state.thread = std::thread(&ServiceThread, &state);
    return true;
}

void ENetNetworkPeer::Shutdown(unsigned timeoutMs)
{
    State& state = *m_State;
    // Done without the mutex, which the thread needs to finish its pass; joining with it held
    // could wait forever. The stop flag is set before the wake so the woken thread sees it.
    if (state.thread.joinable())
    {
        state.stop = true;
        Wake(state);
        state.thread.join();
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.host)
    {
        ServicingScope scope(&state);
        // What was sent since the last flush leaves before the connections close.
        enet_host_flush(state.host);
        for (auto& entry : state.connections)
        {
            Connection& connection = *entry.second;
            connection.closing = true;
            // With no time-out the notice is sent at once and not waited for; otherwise ENet
            // delivers it reliably during the loop below.
            if (timeoutMs == 0)
                enet_peer_disconnect_now(connection.peer, kReasonNotice);
            else
                enet_peer_disconnect(connection.peer, kReasonNotice);
        }
        // Waits for the notices to be acknowledged, at most the time-out.
        const uint32_t deadline = state.Now() + timeoutMs;
        // OnDisconnect erases each acknowledged connection, so the loop ends early once the map is
        // empty.
        while (timeoutMs > 0 && !state.connections.empty() && state.Now() < deadline)
            ServiceEvents(state, 1);
        for (auto& entry : state.connections)
            entry.first->data = nullptr;
        enet_host_destroy(state.host);
        state.host = nullptr;
    }
    // Packets not yet taken by the caller are dropped with the connections.
    state.connections.clear();
    state.incoming.clear();
    if (state.wakeFd >= 0)
        close(state.wakeFd);
    state.wakeFd = -1;
}

bool ENetNetworkPeer::IsActive() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->host != nullptr;
}

// True only means that the attempt has started; its outcome arrives later as a queued event. The
// host must be a numeric address, since enet_address_set_host_ip does not look names up.
bool ENetNetworkPeer::Connect(const std::string& host, uint16_t port, const std::string& password)
{
    State& state = *m_State;
    std::lock_guard<std::mutex> lock(state.mutex);
    ENetAddress address;
    if (!state.host || port == 0 || enet_address_set_host_ip(&address, host.c_str()) != 0)
        return false;
    address.port = port;
    ENetPeer* peer = enet_host_connect(state.host, &address, kChannelCount, 0);
    if (!peer)
        return false;
    auto connection = std::make_unique<Connection>();
    connection->peer = peer;
    connection->address = ToSystemAddress(address);
    connection->password = password.substr(0, kMaxPasswordBytes);
    // Marks the attempt as our own for OnConnect.
    peer->data = connection.get();
    state.connections[peer] = std::move(connection);
    state.ApplyTimeout(peer);
    enet_host_flush(state.host);
    return true;
}

// With a notice, the entry lives on until ENet finishes the disconnect. Without one it is gone on
// return, and the other side finds out by its time-out. Neither way queues an event here.
void ENetNetworkPeer::CloseConnection(const SystemAddress& target, bool sendNotification)
{
    State& state = *m_State;
    std::lock_guard<std::mutex> lock(state.mutex);
    Connection* connection = state.Find(target);
    if (!connection)
        return;
    if (sendNotification)
    {
        state.Close(*connection, kReasonNotice);
        enet_host_flush(state.host);
    }
    else
    {
        // Kept separately because erasing the map entry frees `connection`.
        ENetPeer* peer = connection->peer;
        // Sends queued for the peer leave before it is dropped without notice.
        enet_host_flush(state.host);
        peer->data = nullptr;
        state.connections.erase(peer);
        enet_peer_reset(peer);
    }
}

bool ENetNetworkPeer::IsConnected(const SystemAddress& target) const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    const Connection* connection = m_State->Find(target);
    return connection && connection->stage == kEstablished;
}

void ENetNetworkPeer::SetMaximumIncomingConnections(int count)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    // Lowering the limit does not close connections that are already there.
    m_State->maxIncoming = count < 0 ? 0 : count;
}

int ENetNetworkPeer::GetMaximumIncomingConnections() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->maxIncoming;
}

// Counts both directions but only finished handshakes, unlike IncomingCount.
int ENetNetworkPeer::NumberOfConnections() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    int count = 0;
    for (const auto& entry : m_State->connections)
        count += entry.second->stage == kEstablished && !entry.second->closing;
    return count;
}

// Maps the reliability to an ENet channel and flags; the priority and the channel number are not
// used. For a broadcast, `target` is the one peer left out.
bool ENetNetworkPeer::Send(const uint8_t* data, size_t length, PacketPriority, PacketReliability reliability, int,
                           const SystemAddress& target, bool broadcast)
{
    State& state = *m_State;
    if (length == 0)
        return false;
    enet_uint8 channel = kChannelOrdered;
    enet_uint32 flags = 0;
    switch (reliability)
    {
    case kReliableOrdered:
        flags = ENET_PACKET_FLAG_RELIABLE;
        break;
    // No flag on the ordered channel: ENet may lose such a packet, and drops it if a newer one has
    // already arrived.
    case kUnreliableSequenced:
        break;
    case kReliable:
        channel = kChannelUnordered;
        flags = ENET_PACKET_FLAG_RELIABLE;
        break;
    default:
        channel = kChannelUnordered;
        flags = ENET_PACKET_FLAG_UNSEQUENCED;
        break;
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.host)
        return false;
    bool sent = false;
    for (auto& entry : state.connections)
    {
        Connection& connection = *entry.second;
        if (connection.stage != kEstablished || connection.closing)
            continue;
        // A broadcast skips the target; a normal send skips everyone else.
        if (broadcast ? connection.address == target : connection.address != target)
            continue;
        sent = state.SendRaw(connection, data, length, channel, flags) || sent;
    }
    state.sendsQueued = state.sendsQueued || sent;
    // A broadcast counts as done even when nobody is connected.
    return sent || broadcast;
}

void ENetNetworkPeer::Flush()
{
    State& state = *m_State;
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.host || !state.sendsQueued)
        return;
    state.sendsQueued = false;
    // The calling thread sends them itself: a wake of the service thread would put a thread
    // hand-off on every send's way out.
    enet_host_flush(state.host);
}

// Returns the oldest packet that no plugin took, or null when nothing is left. A packet taken by a
// plugin sends the loop round again.
std::unique_ptr<NetworkPacket> ENetNetworkPeer::ReceiveIgnoreRPC()
{
    for (;;)
    {
        std::unique_ptr<NetworkPacket> packet;
        {
            std::lock_guard<std::mutex> lock(m_State->mutex);
            // With nothing waiting, the calling thread reads the socket itself rather than
            // leaving what arrived to the service thread's next wake (a thread hand-off).
            if (m_State->incoming.empty() && m_State->host)
            {
                ServicingScope scope(m_State.get());
                ServiceEvents(*m_State, 0);
                // Tells the service thread that a caller is reading the socket, so it stays off it
                // for the next millisecond.
                m_State->callerServicedNs = SteadyNanoseconds();
            }
            if (m_State->incoming.empty())
                return nullptr;
            packet = std::move(m_State->incoming.front());
            m_State->incoming.pop_front();
        }
        // Plugins run without the lock: they send through this peer.
        if (!OfferToPlugins(*packet))
            return packet;
    }
}

// Goes straight out on the socket, so no connection is needed. The reply comes back through
// Intercept and is queued as a pong.
void ENetNetworkPeer::Ping(const std::string& host, uint16_t port, bool onlyReplyOnAcceptingConnections)
{
    State& state = *m_State;
    std::lock_guard<std::mutex> lock(state.mutex);
    ENetAddress address;
    if (!state.host || enet_address_set_host_ip(&address, host.c_str()) != 0)
        return;
    address.port = port;
    uint8_t ping[kPingLength];
    std::memcpy(ping, kPingMarker, 8);
    ping[8] = onlyReplyOnAcceptingConnections ? 1 : 0;
    WriteLE32(ping + 9, state.Now());
    ENetBuffer buffer = {ping, sizeof(ping)};
    enet_socket_send(state.host->socket, &address, &buffer, 1);
}

// ENet's averaged round trip in milliseconds, or -1 without an established connection.
int ENetNetworkPeer::GetLastPing(const SystemAddress& target) const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    const Connection* connection = m_State->Find(target);
    if (!connection || connection->stage != kEstablished)
        return -1;
    return int(connection->peer->roundTripTime);
}

void ENetNetworkPeer::SetOccasionalPing(bool enabled)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->occasionalPing = enabled;
}

SystemAddress ENetNetworkPeer::GetInternalID() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    if (!m_State->host)
        return SystemAddress::Unassigned();
    return ToSystemAddress(m_State->host->address);
}

// An unassigned target takes the first established connection in the map, whichever that is.
SystemAddress ENetNetworkPeer::GetExternalID(const SystemAddress& target) const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    for (const auto& entry : m_State->connections)
    {
        const Connection& connection = *entry.second;
        if (connection.stage == kEstablished && (target.IsUnassigned() || connection.address == target))
            return connection.external;
    }
    return SystemAddress::Unassigned();
}

void ENetNetworkPeer::SetIncomingPassword(const std::string& password)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->password = password.substr(0, kMaxPasswordBytes);
}

std::string ENetNetworkPeer::GetIncomingPassword() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->password;
}

void ENetNetworkPeer::InitializeSecurity()
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    // Decides what later handshakes do; connections already established keep the sealing they
    // agreed on.
    m_State->secure = true;
}

void ENetNetworkPeer::DisableSecurity()
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->secure = false;
}

uint32_t ENetNetworkPeer::GetTime() const
{
    return m_State->Now();
}

void ENetNetworkPeer::RegisterAsRemoteProcedureCall(const char* name, RPCHandler handler, void* userData)
{
    m_State->rpcs.Register(name, handler, userData);
}

// Packs the call, stamped with our clock if asked, and sends it like any other packet. The
// receiver turns the stamp into its own clock in OnReceive.
bool ENetNetworkPeer::RPC(const char* name, const uint8_t* payload, size_t bitCount, PacketPriority priority,
                          PacketReliability reliability, int channel, const SystemAddress& target, bool broadcast,
                          bool includeTimestamp)
{
    BitStream stream;
    if (!WriteRPCPacket(stream, name, payload, bitCount, includeTimestamp, GetTime()))
        return false;
    return Send(stream, priority, reliability, channel, target, broadcast);
}

const char* ENetNetworkPeer::HandleRPCPacket(const uint8_t* data, size_t length, const SystemAddress& sender)
{
    return m_State->rpcs.Dispatch(data, length, sender);
}

void ENetNetworkPeer::AdvanceClockOrigin(uint32_t milliseconds)
{
    m_State->clockShiftMs += milliseconds;
}

// Takes effect for connections made afterwards, because the value is applied when a connection
// starts.
void ENetNetworkPeer::SetTimeoutMs(uint32_t milliseconds)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->timeoutMs = milliseconds;
}

// Counts the pongs received, including those too slow to change the offset; 0 for an unknown
// address.
int ENetNetworkPeer::GetClockSamples(const SystemAddress& target) const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    const Connection* connection = m_State->Find(target);
    return connection ? connection->clockSamples : 0;
}

void ENetNetworkPeer::SetDatagramObserver(DatagramObserver observer)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->observer = std::move(observer);
}

namespace
{
NetworkPeer* CreateENetNetworkPeer()
{
    return new ENetNetworkPeer();
}
} // namespace

// Hands over the factory function, so that a peer can be created without naming this class.
void RegisterENetNetworkPeer()
{
    RegisterNetworkPeerCreator(&CreateENetNetworkPeer);
}
