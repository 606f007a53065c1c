// One end of the RPC bench (Tools/bench/rpc-vs-godot.sh): the player started in this
// process in batch mode on a game whose first level holds one game object "RPC" with a
// network view and the RpcBench script (Tools/bench/network/RpcBench.cs). There are no
// frames: the program calls the network manager's poll back to back, and the script's
// methods send and answer every call through the view's RPC, so each call takes the path a
// script's RPC takes in a game (argument packing, the peer, the receipt, the method's
// invocation).
//
//   RPCRoundTrip --data=FOLDER --role=server|client --port=N [--host=ADDRESS]
//              [--round-trips=N] [--warm-up=N] [--one-way=N]
//
// The server listens on the port for one client, prints "ready" and polls until that
// client has come and gone. The client connects, runs the warm-up round trips (not timed),
// then times each round trip (its Send, then polls until the answer arrived), then sends
// --one-way calls with at most two acknowledgement windows in flight and times them until
// the last acknowledgement; it prints "p50_us", "p99_us", "mean_us", "round_trips" and
// "rpcs_per_s" lines. Every wait is bounded; the exit status is 0, or 1 with the reason.

#include "Benchmarks/BenchmarkSupport/BatchPlayerStart.h"
#include "Benchmarks/Runtime/Network/PingPongRun.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/enet/ENetNetworkPeer.h"

#include <algorithm>
#include <chrono>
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

struct Options : pingpong::Options
{
    std::string data;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--data="))
            options.data = std::string(argument.substr(7));
        else if (!pingpong::ReadArgument(argument, options))
        {
            std::fprintf(stderr, "unknown argument '%s'\n", argv[i]);
            return false;
        }
    }
    if (options.data.empty() || !pingpong::Valid(options))
    {
        std::fprintf(stderr, "usage: %s --data=FOLDER --role=server|client --port=N [--host=ADDRESS] "
                             "[--round-trips=N] [--warm-up=N] [--one-way=N (a multiple of %d)]\n",
                     argv[0], kAckEvery);
        return false;
    }
    return true;
}

// The bench script on the level's "RPC" object, with the fields and methods the program uses.
struct BenchScript
{
    MonoObject* instance = nullptr;
    MonoClassField* answered = nullptr;
    MonoClassField* echoed = nullptr;
    MonoClassField* acknowledged = nullptr;
    MonoMethod* send = nullptr;
    MonoMethod* sendBurst = nullptr;

    bool Find()
    {
        std::vector<std::int32_t> objects;
        Object::FindAllDerivedObjects(GameObject::kClassID, &objects);
        for (std::int32_t instanceID : objects)
        {
            auto* object = static_cast<GameObject*>(FindLoadedObjectByInstanceID(instanceID));
            if (object == nullptr || std::strcmp(object->GetName(), "RPC") != 0)
                continue;
            for (int i = 0; i < object->GetComponentCount(); ++i)
            {
                Component* component = object->GetComponentAtIndex(i);
                if (component != nullptr && component->IsDerivedFrom(MonoBehaviour::kClassID))
                    return Bind(*static_cast<MonoBehaviour*>(component));
            }
        }
        return false;
    }

    bool Bind(MonoBehaviour& behaviour)
    {
        instance = behaviour.GetInstance();
        MonoClass* type = behaviour.GetClass();
        if (instance == nullptr || type == nullptr)
            return false;
        answered = mono_class_get_field_from_name(type, "answered");
        echoed = mono_class_get_field_from_name(type, "echoed");
        acknowledged = mono_class_get_field_from_name(type, "acknowledged");
        send = mono_class_get_method_from_name(type, "Send", 1);
        sendBurst = mono_class_get_method_from_name(type, "SendBurst", 1);
        return answered != nullptr && echoed != nullptr && acknowledged != nullptr && send != nullptr &&
               sendBurst != nullptr;
    }

    int Int(MonoClassField* field) const
    {
        std::int32_t value = 0;
        mono_field_get_value(instance, field, &value);
        return value;
    }

    float Float(MonoClassField* field) const
    {
        float value = 0.0f;
        mono_field_get_value(instance, field, &value);
        return value;
    }

    bool Call(MonoMethod* method, std::int32_t value) const
    {
        void* arguments[] = {&value};
        MonoObject* exception = nullptr;
        mono_runtime_invoke(method, instance, arguments, &exception);
        return exception == nullptr;
    }
};

// Polls back to back until the condition holds; false when the limit passed first.
bool PollUntil(NetworkManager& network, Clock::duration limit, const std::function<bool()>& condition)
{
    const Clock::time_point end = Clock::now() + limit;
    while (!condition())
    {
        if (Clock::now() > end)
            return false;
        network.PollNetwork();
    }
    return true;
}

int RunServer(NetworkManager& network, const Options& options)
{
    if (network.InitializeServer(1, options.port) != 0)
    {
        std::fprintf(stderr, "the server did not start on port %d\n", options.port);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const bool came = PollUntil(network, kServerLimit, [&] { return network.GetConnectionCount() > 0; });
    const bool went = came && PollUntil(network, kServerLimit, [&] { return network.GetConnectionCount() == 0; });
    network.Disconnect(200, true);
    if (!went)
    {
        std::fprintf(stderr, "the client %s within the limit\n", came ? "did not leave" : "did not come");
        return 1;
    }
    return 0;
}

// One round trip: false when it failed or its answer did not come back in time.
bool RoundTrip(NetworkManager& network, const BenchScript& script, int value)
{
    return script.Call(script.send, value) &&
           PollUntil(network, kAnswerLimit, [&] { return script.Int(script.answered) == value; });
}

int RunClient(NetworkManager& network, const BenchScript& script, const Options& options)
{
    if (network.Connect(options.host, options.port, 0, "") != 0 ||
        !PollUntil(network, kConnectLimit, [&] { return network.IsClient() && network.GetConnectionCount() > 0; }))
    {
        std::fprintf(stderr, "the client did not connect to %s:%d\n", options.host.c_str(), options.port);
        return 1;
    }
    int value = 0;
    std::vector<double> micros;
    if (!pingpong::TimeRoundTrips(options, value, [&](int number) { return RoundTrip(network, script, number); }, micros))
        return 1;
    // The answer carries the sent Vector3 (value, 1, 2) back.
    if (script.Float(script.echoed) != float(value - 1) + 3.0f)
    {
        std::fprintf(stderr, "the last answer carried %g, not the sent vector's sum\n", double(script.Float(script.echoed)));
        return 1;
    }

    // One way: bursts while fewer than two acknowledgement windows are unacknowledged.
    const Clock::time_point start = Clock::now();
    int sent = 0;
    while (sent < options.oneWay)
    {
        if (sent - script.Int(script.acknowledged) < 2 * kAckEvery)
        {
            const int burst = std::min(kBurst, options.oneWay - sent);
            if (!script.Call(script.sendBurst, burst))
            {
                std::fprintf(stderr, "a one-way burst failed\n");
                return 1;
            }
            sent += burst;
        }
        network.PollNetwork();
        if (Clock::now() - start > kServerLimit)
            break;
    }
    if (!PollUntil(network, kAnswerLimit, [&] { return script.Int(script.acknowledged) == options.oneWay; }))
    {
        std::fprintf(stderr, "the one-way calls were acknowledged up to %d of %d\n", script.Int(script.acknowledged),
                     options.oneWay);
        return 1;
    }
    const double oneWaySeconds = std::chrono::duration<double>(Clock::now() - start).count();
    network.Disconnect(200, true);

    pingpong::PrintFigures(options, micros, oneWaySeconds);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
        return 2;
    RegisterENetNetworkPeer();
    if (!StartBatchPlayer(options.data, argc, argv))
    {
        std::fprintf(stderr, "the player did not start on %s\n", options.data.c_str());
        return 1;
    }
    int status = 1;
    BenchScript script;
    NetworkManager* network = GetNetworkManager();
    if (network == nullptr || !script.Find())
        std::fprintf(stderr, "the level has no network manager or no RPC object with the bench script\n");
    else
        status = options.role == "server" ? RunServer(*network, options) : RunClient(*network, script, options);
    StopBatchPlayer();
    return status;
}
