#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/NetworkStatePacker.h"
#include "Runtime/Network/NetworkView.h"
#include "Tests/Runtime/Network/NetworkManagerFixture.h"
#include "Tests/Runtime/Network/ViewIDValues.h"
#include "Tests/Runtime/Network/enet/LoopbackPeers.h"

#include <gtest/gtest.h>

namespace
{
SystemAddress Loopback(uint16_t port)
{
    SystemAddress address;
    address.SetAddress("127.0.0.1");
    address.port = port;
    return address;
}

class StateSynchronizationTest : public NetworkManagerTest
{
protected:
    void TearDown() override
    {
        for (GameObject* object : m_Objects)
            DestroyGameObjectHierarchyImmediate(*object);
        NetworkManagerTest::TearDown();
    }

    // A game object with a view of a scene ID observing its transform, made for `manager`.
    NetworkView& MakeView(NetworkManager& manager, uint32_t sceneID, int mode)
    {
        SetManagerInContext(ManagerContext::kNetworkManager, &manager);
        GameObject& object = CreateGameObject("Networked", "Transform", "NetworkView", nullptr);
        m_Objects.push_back(&object);
        NetworkView& view = *object.QueryComponent<NetworkView>();
        view.SetObserved(object.QueryComponent<Transform>());
        view.SetStateSynchronization(mode);
        view.SetViewID(SceneViewID(sceneID));
        // The list of synchronized views changes when the view is enabled again.
        view.SetEnabled(false);
        view.SetEnabled(true);
        SetManagerInContext(ManagerContext::kNetworkManager, nullptr);
        return view;
    }

    Transform& TransformOf(NetworkView& view) { return *view.GetGameObject()->QueryComponent<Transform>(); }

    // A scripted client of the server: joined, with its player ID taken.
    std::unique_ptr<ENetNetworkPeer> ScriptedClient(NetworkManager& server)
    {
        auto peer = StartedPeer(2);
        EXPECT_TRUE(peer->Connect("127.0.0.1", PortOf(server), ""));
        EXPECT_NE(WaitForID(*peer, kIDConnectionRequestAccepted), nullptr);
        const uint8_t init[5] = {kIDClientInit, 1, 0, 0, 0};
        peer->Send(init, sizeof(init), kHighPriority, kReliableOrdered, 0, Loopback(PortOf(server)), false);
        PollUntil([&] { return server.GetConnectionCount() == 1; });
        EXPECT_NE(WaitForID(*peer, kIDPlayerID), nullptr);
        return peer;
    }

    // Polls the server for one send period.
    void SendPeriod(NetworkManager& server)
    {
        m_Realtime += 0.1;
        Poll(server);
    }

    // Every state packet the peer received so far, as (identifier, bytes).
    std::vector<std::unique_ptr<NetworkPacket>> StatePackets(ENetNetworkPeer& peer, size_t expected)
    {
        std::vector<std::unique_ptr<NetworkPacket>> packets;
        while (packets.size() < expected)
        {
            auto packet = WaitForID(peer, kIDTimestamp);
            if (!packet)
                break;
            packets.push_back(std::move(packet));
        }
        return packets;
    }

    std::vector<GameObject*> m_Objects;
};
} // namespace

TEST_F(StateSynchronizationTest, ModeOneSendsAnIdleTransformOnceAndModeTwoEveryTime)
{
    NetworkManager& server = StartServer();
    NetworkView& reliable = MakeView(server, 1, NetworkView::kReliableDeltaCompressed);
    NetworkView& unreliable = MakeView(server, 2, NetworkView::kUnreliable);
    auto client = ScriptedClient(server);
    for (int i = 0; i < 3; ++i)
        SendPeriod(server);
    // Both views' initial states (sent as the client joined), then a full update of the
    // unreliable one each period, and nothing of the idle reliable one.
    auto packets = StatePackets(*client, 5);
    ASSERT_EQ(packets.size(), 5u);
    int initial = 0, updatesOfReliable = 0;
    for (const auto& packet : packets)
    {
        BitStream stream(packet->data.data(), packet->data.size());
        stream.IgnoreBits(40);
        uint8_t id = 0;
        NetworkViewID viewID;
        stream.ReadUInt8(id);
        viewID.Read(stream);
        initial += id == kIDStateUpdateInitial;
        updatesOfReliable += id == kIDStateUpdate && viewID == reliable.GetViewID();
        if (id == kIDStateUpdate)
        {
            // A full Transform: 10 floats.
            EXPECT_EQ(stream.GetNumberOfUnreadBits() / 32, 10u);
        }
    }
    EXPECT_EQ(initial, 2);
    EXPECT_EQ(updatesOfReliable, 0);
    EXPECT_EQ(unreliable.GetStateSynchronization(), NetworkView::kUnreliable);

    // Moving the reliable view's transform sends one delta update: changed bits and values
    // for the position only.
    TransformOf(reliable).SetLocalTRS(Vector3f{1, 2, 3}, Quaternionf::identity, Vector3f::one);
    SendPeriod(server);
    auto moved = WaitForPacket(*client, [&](const NetworkPacket& packet) {
        BitStream stream(packet.data.data(), packet.data.size());
        uint8_t id = 0;
        NetworkViewID viewID;
        return stream.IgnoreBits(40) && stream.ReadUInt8(id) && id == kIDStateUpdate && viewID.Read(stream) &&
               viewID == reliable.GetViewID();
    });
    ASSERT_NE(moved, nullptr);
    BitStream stream(moved->data.data(), moved->data.size());
    stream.IgnoreBits(40 + 8 + 16);
    // The position's three changed bits and values, then one unchanged bit for each of the
    // seven other values.
    EXPECT_EQ(moved->data.size(), (64 + 3 * 33 + 7 + 7) / 8);
    std::vector<uint8_t> received;
    NetworkStatePacker reader(stream, &received, nullptr, 0, true);
    Vector3f position;
    reader.Serialize(position, 0.00001f);
    EXPECT_EQ(position, (Vector3f{1, 2, 3}));
}

TEST_F(StateSynchronizationTest, StateGoesOutAtMostOncePerSendPeriod)
{
    NetworkManager& server = StartServer();
    NetworkView& view = MakeView(server, 1, NetworkView::kReliableDeltaCompressed);
    auto client = ScriptedClient(server);
    // The view moves every poll; 1/15 s is 0.0667 s, so polls 0.01 s apart send on every
    // seventh: after the initial state sent as the client joined (time 0), at 0.07 and 0.14.
    for (int poll = 1; poll <= 20; ++poll)
    {
        TransformOf(view).SetLocalTRS(Vector3f{float(poll), 0, 0}, Quaternionf::identity, Vector3f::one);
        m_Realtime += 0.01;
        Poll(server);
    }
    // A marker on the same ordered channel arrives after every state the server sent.
    const uint8_t marker[1] = {250};
    ASSERT_TRUE(server.GetPeer()->Send(marker, 1, kHighPriority, kReliableOrdered, 0, SystemAddress::Unassigned(), true));
    std::vector<std::unique_ptr<NetworkPacket>> states;
    ASSERT_NE(WaitForPacket(*client, [](const NetworkPacket& packet) { return packet.data[0] == 250; }, &states),
              nullptr);
    EXPECT_EQ(states.size(), 3u);
}

TEST_F(StateSynchronizationTest, AClientReceivesTheServersTransformExactly)
{
    NetworkManager& server = StartServer();
    NetworkView& source = MakeView(server, 1, NetworkView::kReliableDeltaCompressed);
    // The client's copy of the scene view exists before it joins, as a loaded level's would.
    NetworkManager& client = MakeManager();
    NetworkView& mirror = MakeView(client, 1, NetworkView::kReliableDeltaCompressed);
    ASSERT_EQ(client.Connect("127.0.0.1", PortOf(server), 0, ""), 0);
    const Vector3f position{0.1f, -2.5f, 1e6f};
    const Quaternionf rotation{0.0f, 0.70710677f, 0.0f, 0.70710677f};
    const Vector3f scale{2, 3, 4};
    TransformOf(source).SetLocalTRS(position, rotation, scale);
    ASSERT_TRUE(PollUntil([&] {
        m_Realtime += 0.1;
        return TransformOf(mirror).GetLocalPosition() == position;
    }));
    // Bit for bit what the server's transform holds (it normalises the rotation it is given).
    EXPECT_EQ(TransformOf(mirror).GetLocalRotation(), TransformOf(source).GetLocalRotation());
    EXPECT_EQ(TransformOf(mirror).GetLocalScale(), scale);
    // Then one delta: only the y coordinate changes.
    TransformOf(source).SetLocalTRS(Vector3f{0.1f, 7.0f, 1e6f}, rotation, scale);
    ASSERT_TRUE(PollUntil([&] {
        m_Realtime += 0.1;
        return TransformOf(mirror).GetLocalPosition().y == 7.0f;
    }));
    EXPECT_EQ(TransformOf(mirror).GetLocalPosition().x, 0.1f);
}

TEST_F(StateSynchronizationTest, UpdatesFromOthersThanTheOwnerAndForUnknownViewsAreDropped)
{
    NetworkManager& server = StartServer();
    NetworkView& view = MakeView(server, 1, NetworkView::kUnreliable);
    auto client = ScriptedClient(server);
    const SystemAddress serverAddress = Loopback(PortOf(server));
    struct Row
    {
        const char* name;
        NetworkViewID id;
        const char* logged;
    } rows[] = {
        {"a scene view is the server's", view.GetViewID(), "who does not own it"},
        {"no such view", SceneViewID(77), "but the NetworkView doesn't exist"},
    };
    for (const Row& row : rows)
    {
        ClearReports();
        BitStream stream;
        stream.WriteUInt8(kIDTimestamp);
        stream.WriteUInt32(0);
        stream.WriteUInt8(kIDStateUpdate);
        row.id.Write(stream);
        for (int i = 0; i < 10; ++i)
            stream.WriteFloat(5.0f);
        ASSERT_TRUE(client->Send(stream, kHighPriority, kReliableOrdered, 0, serverAddress, false));
        ASSERT_TRUE(PollUntil([&] { return Logged(row.logged); })) << row.name;
        EXPECT_EQ(TransformOf(view).GetLocalPosition(), Vector3f::zero) << row.name;
    }
}

TEST_F(StateSynchronizationTest, AnUnsupportedObservedComponentIsNamedInTheError)
{
    NetworkManager& server = StartServer();
    NetworkView& view = MakeView(server, 1, NetworkView::kUnreliable);
    view.SetObserved(view.GetGameObject()->QueryComponent<NetworkView>());
    auto client = ScriptedClient(server);
    SendPeriod(server);
    EXPECT_TRUE(Logged("The observed component NetworkView of network view SceneID: 1 Level Prefix: 0 cannot be "
                       "synchronized: pack its state from a script's OnSerializeNetworkView instead."));
}
