// The floor of the RPC bench (Tools/bench/rpc-vs-godot.sh): plain ENet in the RPC
// program's layout, one end a process, each servicing its host back to back without
// waiting. The client sends a 64-byte reliable packet holding a counter and the server
// sends the same 64 bytes back: the round trip. Then the client sends --one-way 64-byte
// reliable packets with at most two acknowledgement windows in flight; the server answers
// every 500th with its count.
//
//   ENetPingPong --role=server|client --port=N [--host=ADDRESS] [--round-trips=N]
//                [--warm-up=N] [--one-way=N]
//
// Output as RPCRoundTrip's: the server prints "ready" once it listens; the client
// prints "round_trips", "p50_us", "p99_us", "mean_us" and "rpcs_per_s" (packets a second).

#include "PingPongRun.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace
{
using pingpong::Clock;
using pingpong::kAckEvery;
using pingpong::kAnswerLimit;
using pingpong::kBurst;
using pingpong::kConnectLimit;
using pingpong::kServerLimit;
using Options = pingpong::Options;

constexpr size_t kPacketBytes = 64;

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        if (!pingpong::ReadArgument(argv[i], options))
        {
            std::fprintf(stderr, "unknown argument '%s'\n", argv[i]);
            return false;
        }
    }
    if (!pingpong::Valid(options))
    {
        std::fprintf(stderr, "usage: %s --role=server|client --port=N [--host=ADDRESS] [--round-trips=N] "
                             "[--warm-up=N] [--one-way=N (a multiple of %d)]\n",
                     argv[0], kAckEvery);
        return false;
    }
    return true;
}

void Send(ENetPeer* peer, std::uint32_t value)
{
    std::uint8_t bytes[kPacketBytes] = {};
    std::memcpy(bytes, &value, sizeof(value));
    enet_peer_send(peer, 0, enet_packet_create(bytes, sizeof(bytes), ENET_PACKET_FLAG_RELIABLE));
}

// One end: its host, its one connection, and what arrived last.
struct End
{
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool connected = false;
    std::uint32_t last = 0;
    int received = 0;
    std::function<void(std::uint32_t)> onReceive;

    // Services the host once without waiting, then sends what was queued.
    void Service()
    {
        ENetEvent event;
        while (enet_host_service(host, &event, 0) > 0)
        {
            if (event.type == ENET_EVENT_TYPE_CONNECT)
            {
                peer = event.peer;
                connected = true;
            }
            else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                connected = false;
            else if (event.type == ENET_EVENT_TYPE_RECEIVE)
            {
                if (event.packet->dataLength == kPacketBytes)
                {
                    std::memcpy(&last, event.packet->data, sizeof(last));
                    ++received;
                    if (onReceive)
                        onReceive(last);
                }
                enet_packet_destroy(event.packet);
            }
        }
        enet_host_flush(host);
    }

    bool ServiceUntil(Clock::duration limit, const std::function<bool()>& condition)
    {
        const Clock::time_point end = Clock::now() + limit;
        while (!condition())
        {
            if (Clock::now() > end)
                return false;
            Service();
        }
        return true;
    }
};

int RunServer(End& end, const Options& options)
{
    ENetAddress address = {};
    address.host = ENET_HOST_ANY;
    address.port = std::uint16_t(options.port);
    end.host = enet_host_create(&address, 1, 1, 0, 0);
    if (end.host == nullptr)
    {
        std::fprintf(stderr, "the server did not start on port %d\n", options.port);
        return 1;
    }
    // Round trips are answered at once; one-way packets (counters past the round trips) every
    // 500th, with the count.
    const std::uint32_t oneWayStart = std::uint32_t(options.warmUp + options.roundTrips);
    int counted = 0;
    end.onReceive = [&](std::uint32_t value) {
        if (value < oneWayStart)
            Send(end.peer, value);
        else if (++counted % kAckEvery == 0)
            Send(end.peer, std::uint32_t(counted));
    };
    std::printf("ready\n");
    std::fflush(stdout);
    const bool came = end.ServiceUntil(kServerLimit, [&] { return end.connected; });
    const bool went = came && end.ServiceUntil(kServerLimit, [&] { return !end.connected; });
    enet_host_destroy(end.host);
    if (!went)
    {
        std::fprintf(stderr, "the client %s within the limit\n", came ? "did not leave" : "did not come");
        return 1;
    }
    return 0;
}

int RunClient(End& end, const Options& options)
{
    end.host = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetAddress address = {};
    if (end.host == nullptr || enet_address_set_host_ip(&address, options.host.c_str()) != 0)
        return 1;
    address.port = std::uint16_t(options.port);
    if (enet_host_connect(end.host, &address, 1, 0) == nullptr ||
        !end.ServiceUntil(kConnectLimit, [&] { return end.connected; }))
    {
        std::fprintf(stderr, "the client did not connect to %s:%d\n", options.host.c_str(), options.port);
        return 1;
    }
    const auto roundTrip = [&](std::uint32_t value) {
        Send(end.peer, value);
        return end.ServiceUntil(kAnswerLimit, [&] { return end.received > 0 && end.last == value; });
    };
    int value = 0;
    std::vector<double> micros;
    if (!pingpong::TimeRoundTrips(options, value, [&](int number) { return roundTrip(std::uint32_t(number)); }, micros))
        return 1;

    const Clock::time_point start = Clock::now();
    std::uint32_t acknowledged = 0;
    end.onReceive = [&](std::uint32_t count) { acknowledged = count; };
    int sent = 0;
    while (sent < options.oneWay && Clock::now() - start < kServerLimit)
    {
        if (sent - int(acknowledged) < 2 * kAckEvery)
        {
            for (int i = 0; i < kBurst && sent < options.oneWay; ++i, ++sent)
                Send(end.peer, std::uint32_t(value + sent));
        }
        end.Service();
    }
    if (!end.ServiceUntil(kAnswerLimit, [&] { return int(acknowledged) == options.oneWay; }))
    {
        std::fprintf(stderr, "the one-way packets were acknowledged up to %u of %d\n", acknowledged, options.oneWay);
        return 1;
    }
    const double oneWaySeconds = std::chrono::duration<double>(Clock::now() - start).count();
    enet_peer_disconnect(end.peer, 0);
    end.ServiceUntil(std::chrono::milliseconds(500), [&] { return !end.connected; });
    enet_host_destroy(end.host);

    pingpong::PrintFigures(options, micros, oneWaySeconds);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
        return 2;
    if (enet_initialize() != 0)
        return 1;
    End end;
    const int status = options.role == "server" ? RunServer(end, options) : RunClient(end, options);
    enet_deinitialize();
    return status;
}
