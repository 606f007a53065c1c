// Script RPCs between a server and clients on loopback peers in one process: who calls the
// method and who relays it for each mode, the buffer of calls for players who join later and
// its removal, every parameter kind round-tripping, and the calls refused before sending.
// Each peer has its own copy of a view (same view ID) with the RPC test script, whose calls
// record the player ID of the peer they ran on.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Runtime/Network/NetworkStatePacker.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/RPCPacket.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Mono/NetworkScriptsFixture.h"
#include "Tests/Runtime/Network/TestProxy.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/ReportRecorder.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
class NetworkRPCTest : public NetworkScriptsTest
{
protected:
    // A view of the ID on a game object with the RPC script (and a second script), in the
    // manager's world.
    NetworkView& RPCView(NetworkManager& manager, uint32_t sceneID = 1, const char* second = nullptr)
    {
        Use(&manager);
        GameObject& object = MakeGameObject("RPC view");
        std::string error;
        auto* view = static_cast<NetworkView*>(AddComponent(object, NetworkView::kClassID, nullptr, &error));
        EXPECT_NE(view, nullptr) << error;
        view->SetStateSynchronization(NetworkView::kStateSynchronizationOff);
        view->SetEnabled(false);
        view->SetEnabled(true);
        NetworkViewID id;
        id.SetScene(sceneID);
        view->SetViewID(id);
        AddScript(object, MakeScript("RpcScript"));
        if (second != nullptr)
            AddScript(object, MakeScript(second));
        Use(nullptr);
        return *view;
    }

    NetworkManager& Server()
    {
        // The script's RPC names are known before any manager's peer starts.
        MakeScript("RpcScript");
        NetworkManager& server = MakeManager();
        Use(&server);
        EXPECT_EQ(server.InitializeServer(8, 0), 0);
        Use(nullptr);
        return server;
    }

    NetworkManager& Client(NetworkManager& server)
    {
        NetworkManager& client = MakeManager();
        Use(&client);
        EXPECT_EQ(client.Connect("127.0.0.1", server.GetPort(), 0, ""), 0);
        Use(nullptr);
        const int players = server.GetConnectionCount() + 1;
        EXPECT_TRUE(PollUntil([&] { return client.IsClient() && server.GetConnectionCount() == players; }));
        return client;
    }

    void Run(NetworkManager& from, const char* method, std::initializer_list<void*> arguments)
    {
        Use(&from);
        CallStaticExpectingSuccess(ScriptsImage(), "", "RpcCalls", method, arguments);
        Use(nullptr);
    }

    void Collect()
    {
        std::istringstream words(TakeRecord());
        std::string word;
        while (words >> word)
            m_Calls.push_back(word);
    }

    // Polls until `count` calls were recorded, then takes them.
    std::vector<std::string> Calls(size_t count)
    {
        Collect();
        EXPECT_TRUE(PollUntil([&] {
            Collect();
            return m_Calls.size() >= count;
        }));
        std::vector<std::string> calls;
        calls.swap(m_Calls);
        return calls;
    }

    static std::vector<std::string> Sorted(std::vector<std::string> calls)
    {
        std::sort(calls.begin(), calls.end());
        return calls;
    }

    bool Logged(const std::string& fragment) const
    {
        for (const std::string& message : m_Reports->Messages())
            if (message.find(fragment) != std::string::npos)
                return true;
        return false;
    }

    void ClearReports()
    {
        m_Reports.reset();
        m_Reports = std::make_unique<ReportRecorder>();
    }

    void ClearCalls()
    {
        Collect();
        m_Calls.clear();
    }

    std::vector<std::string> m_Calls;
    std::unique_ptr<ReportRecorder> m_Reports = std::make_unique<ReportRecorder>();
};

struct ModeCase
{
    int from; // 0 the server, 1 client A
    int mode;
    int value;
    std::vector<std::string> calls;
};

TEST_F(NetworkRPCTest, EachModeReachesItsTargetsThroughTheServersRelay)
{
    NetworkManager& server = Server();
    NetworkManager& a = Client(server);
    NetworkManager& b = Client(server);
    NetworkManager* peers[] = {&server, &a, &b};
    NetworkView* views[] = {&RPCView(server), &RPCView(a), &RPCView(b)};
    // "Ping:<peer that ran it>:<value>:<sender's player ID as that peer sees it>"; the local
    // call of mode 2 has no sender (-1), and relayed calls come from the server (0).
    const ModeCase cases[] = {
        {1, 0, 10, {"Ping:0:10:1"}},
        {1, 1, 11, {"Ping:0:11:1", "Ping:2:11:0"}},
        {1, 2, 12, {"Ping:0:12:1", "Ping:1:12:-1", "Ping:2:12:0"}},
        {1, 5, 15, {"Ping:0:15:1", "Ping:2:15:0"}},
        {0, 0, 20, {"Ping:1:20:0", "Ping:2:20:0"}},
        {0, 1, 21, {"Ping:1:21:0", "Ping:2:21:0"}},
        {0, 2, 22, {"Ping:0:22:-1", "Ping:1:22:0", "Ping:2:22:0"}},
        {0, 6, 26, {"Ping:0:26:-1", "Ping:1:26:0", "Ping:2:26:0"}},
    };
    for (const ModeCase& call : cases)
    {
        int mode = call.mode, value = call.value;
        Run(*peers[call.from], "Ping", {GetScriptWrapper(views[call.from]), &mode, &value});
        // The server's call to everybody afterwards shows that nothing else arrived first.
        int fenceMode = 0, fence = 99;
        std::vector<std::string> expected = call.calls;
        const size_t count = expected.size() + 2;
        Run(server, "Ping", {GetScriptWrapper(views[0]), &fenceMode, &fence});
        expected.push_back("Ping:1:99:0");
        expected.push_back("Ping:2:99:0");
        EXPECT_EQ(Sorted(Calls(count)), Sorted(expected)) << "from " << call.from << ", mode " << call.mode;
    }
    // Buffered: A's mode 5 under its player ID, the server's mode 6 under its own.
    ASSERT_EQ(server.GetRPCBuffer().size(), 2u);
    EXPECT_EQ(server.GetRPCBuffer()[0].senderID, 1);
    EXPECT_EQ(server.GetRPCBuffer()[1].senderID, 0);
    EXPECT_TRUE(a.GetRPCBuffer().empty());

    // One player: A does not know B, so the call goes through the server, which does not run it.
    int target = 2, value = 30;
    Run(a, "PingPlayer", {GetScriptWrapper(views[1]), &target, &value});
    EXPECT_EQ(Calls(1), std::vector<std::string>{"Ping:2:30:0"});
    target = 1;
    value = 31;
    Run(server, "PingPlayer", {GetScriptWrapper(views[0]), &target, &value});
    EXPECT_EQ(Calls(1), std::vector<std::string>{"Ping:1:31:0"});

    // A player joining later gets the buffered calls right after its player ID, in order.
    NetworkManager& late = MakeManager();
    RPCView(late);
    Use(&late);
    ASSERT_EQ(late.Connect("127.0.0.1", server.GetPort(), 0, ""), 0);
    Use(nullptr);
    EXPECT_EQ(Calls(2), (std::vector<std::string>{"Ping:3:15:0", "Ping:3:26:0"}));

    // Removing: a client's request (74) for its own calls, then the filters on the server.
    Run(a, "RemovePlayer", {&(target = 1), &(value = -1)});
    ASSERT_TRUE(PollUntil([&] { return server.GetRPCBuffer().size() == 1; }));
    EXPECT_EQ(server.GetRPCBuffer()[0].senderID, 0);
    Run(server, "RemovePlayer", {&(target = 0), &(value = 5)});
    EXPECT_EQ(server.GetRPCBuffer().size(), 1u) << "the call is in group 0, not 5";
    Run(server, "RemoveView", {GetScriptWrapper(views[0])});
    EXPECT_TRUE(server.GetRPCBuffer().empty());
    Run(server, "Ping", {GetScriptWrapper(views[0]), &(target = 6), &(value = 40)});
    Calls(4);
    ASSERT_EQ(server.GetRPCBuffer().size(), 1u);
    Run(server, "RemoveAll", {});
    EXPECT_TRUE(server.GetRPCBuffer().empty());
}

TEST_F(NetworkRPCTest, CallsForMissingViewsOrClosedGroupsGoNowhere)
{
    NetworkManager& server = Server();
    NetworkManager& a = Client(server);
    NetworkManager& b = Client(server);
    NetworkView& serverView = RPCView(server);
    NetworkView& viewA = RPCView(a);
    RPCView(b);
    NetworkView& onlyOnA = RPCView(a, 2);
    int mode = 1, value = 1, fence = 99, toAll = 0;
    const std::vector<std::string> fenceCalls = {"Ping:1:99:0", "Ping:2:99:0"};

    Run(a, "Ping", {GetScriptWrapper(&onlyOnA), &mode, &value});
    Run(a, "Ping", {GetScriptWrapper(&viewA), &(toAll = 0), &fence});
    EXPECT_EQ(Calls(1), std::vector<std::string>{"Ping:0:99:1"});
    EXPECT_TRUE(Logged("Could't invoke RPC function 'Ping' because the networkView"));

    // The server does not take A's calls in group 0: neither runs nor relays them.
    Use(&server);
    server.SetReceivingEnabled(1, 0, false);
    Use(nullptr);
    Run(a, "Ping", {GetScriptWrapper(&viewA), &mode, &(value = 2)});
    Run(server, "Ping", {GetScriptWrapper(&serverView), &(toAll = 0), &fence});
    EXPECT_EQ(Sorted(Calls(2)), fenceCalls);

    // A whose group 0 may not send sends nothing.
    Use(&a);
    a.SetSendingGlobal(0, false);
    Use(nullptr);
    Run(a, "Ping", {GetScriptWrapper(&viewA), &(mode = 2), &(value = 3)});
    Run(server, "Ping", {GetScriptWrapper(&serverView), &(toAll = 0), &fence});
    EXPECT_EQ(Sorted(Calls(2)), fenceCalls);
}

TEST_F(NetworkRPCTest, EveryParameterKindArrivesExactly)
{
    NetworkManager& server = Server();
    NetworkManager& client = Client(server);
    NetworkView& serverView = RPCView(server);
    RPCView(client);
    MonoObject* sender = GetScriptWrapper(&serverView);
    const std::string fixed = "Every:True|-123456|1.5|h\xC3\xA9llo_w\xC3\xB6rld_\xE2\x98\x83|7|";
    const std::string tail = "|1.25,-2,3.5|0.5,-0.5,0.5,-0.5|3:0,255,7";
    // The view IDs of every packed form: scene IDs within and beyond 16 bits (prefix or ID),
    // allocated IDs within and beyond 16 bits.
    const int ids[][3] = {{15, 1023, 1}, {16, 1023, 1}, {15, 1024, 1}, {0, 16383, 0}, {0, 16384, 0}};
    for (const auto& id : ids)
    {
        int a = id[0], b = id[1], c = id[2];
        Run(server, "Every", {sender, &a, &b, &c});
        EXPECT_EQ(Calls(1), std::vector<std::string>{fixed + std::to_string(a) + "," + std::to_string(b) + "," +
                                                     std::to_string(c) + tail});
    }
    Run(server, "EveryWithEmptyBytes", {sender});
    EXPECT_EQ(Calls(1), std::vector<std::string>{"Every:False|0|0||-1|0,0,0|0,0,0|0,0,0,1|0:"});

    // 5000 characters: logged as too long, arriving cut to 4096.
    Run(server, "LongText", {sender});
    EXPECT_EQ(Calls(1), std::vector<std::string>{"Text:4096:xxx"});
    EXPECT_TRUE(Logged("Strings sent via RPC calls may not be larger than 4096 UTF8 characters"));

    // A returned enumerator runs on as a coroutine of the script.
    int value = 3;
    Run(server, "Later", {sender, &value});
    EXPECT_EQ(Calls(1), std::vector<std::string>{"Later:3:started"});
    RunFrame();
    EXPECT_EQ(Calls(1), std::vector<std::string>{"Later:3:resumed"});
}

TEST_F(NetworkRPCTest, ArgumentsThatDoNotFitTheDeclarationAreRefusedBeforeSending)
{
    NetworkManager& server = Server();
    NetworkManager& client = Client(server);
    NetworkView& serverView = RPCView(server);
    NetworkView& mismatched = RPCView(server, 3, "MismatchedRpcScript");
    RPCView(client);
    struct Refusal
    {
        int which;
        NetworkView* view;
        const char* text;
    };
    const Refusal refusals[] = {
        {0, &serverView,
         "Sending RPC failed because 'Ping' parameter 1 didn't match the RPC declaration. Expected "
         "'NetworkMessageInfo' but got 'Int32'"},
        {1, &serverView, "Sending RPC failed because 'Ping' parameter 0 was null"},
        {2, &serverView, "Sending RPC failed because 'Unsupported' parameter 0 (Double) is not supported."},
        {3, &serverView,
         "Sending RPC 'Ping' failed because the number of supplied parameters doesn't match the rpc declaration. "
         "Expected 2 but got 0 parameters."},
        {4, &serverView,
         "RPC call failed because the function 'NotAttributed' in 'RpcScript' does not have the RPC attribute."},
        {5, &serverView, "RPC call failed because the function 'Missing' does not exist in the any script attached "
                         "to'RPC view'"},
        {6, &mismatched,
         "Sending RPC failed because 'Shared' parameter 0 didn't match the RPC declaration. Expected 'String' but "
         "got 'Int32'"},
    };
    for (const Refusal& refusal : refusals)
    {
        int which = refusal.which;
        Run(server, "Refused", {GetScriptWrapper(refusal.view), &which});
        EXPECT_TRUE(Logged(refusal.text)) << refusal.text;
    }
    // Nothing went out: the next call is the first to arrive.
    int mode = 1, value = 7;
    Run(server, "Ping", {GetScriptWrapper(&serverView), &mode, &value});
    EXPECT_EQ(Calls(1), std::vector<std::string>{"Ping:1:7:0"});
}

TEST_F(NetworkRPCTest, ArrivingCallsCutShortOrWithLengthsBeyondThePayloadAreRefused)
{
    NetworkManager& server = Server();
    NetworkManager& client = Client(server);
    RPCView(server);
    RPCView(client);
    // "Every" as far as its byte array, whose length is `length` with `present` bytes after it.
    const auto every = [](int32_t length, size_t present) {
        BitStream stream;
        NetworkViewID view;
        view.SetScene(1);
        view.Write(stream);
        stream.WriteNumber(kRPCToOthers, kRPCModeBitCount);
        NetworkStatePacker packer(stream, false);
        bool flag = true;
        int32_t count = 1, player = 0;
        float value = 1.0f;
        std::string text = "t";
        NetworkViewID id;
        Vector3f position(0, 0, 0);
        Quaternionf rotation;
        packer.Serialize(flag);
        packer.Serialize(count);
        packer.Serialize(value, 0.0f);
        packer.Serialize(text);
        packer.Serialize(player);
        packer.Serialize(id);
        packer.Serialize(position, 0.0f);
        packer.Serialize(rotation, 0.0f);
        packer.Serialize(length);
        for (size_t i = 0; i < present; ++i)
            stream.WriteUInt8(uint8_t(i));
        return stream;
    };
    const SystemAddress clientAddress = server.GetPlayerAddress(1);
    for (const BitStream& payload : {every(1000000, 2), every(-1, 0), every(3, 1)})
    {
        ClearReports();
        server.GetPeer()->RPC("Every", payload.GetData(), payload.GetNumberOfBitsUsed(), kHighPriority,
                              kReliableOrdered, 0, clientAddress, false, true);
        server.GetPeer()->Flush();
        EXPECT_TRUE(PollUntil([&] {
            return Logged("Failed to invoke arriving RPC method because the parameters didn't match the function "
                          "declaration. 'Every' of 'RpcScript'.");
        }));
    }
    // Cut inside the view ID: nothing is read past it.
    BitStream cut;
    cut.WriteUInt8(0x80);
    server.GetPeer()->RPC("Ping", cut.GetData(), 4, kHighPriority, kReliableOrdered, 0, clientAddress, false, true);
    server.GetPeer()->Flush();
    EXPECT_TRUE(PollUntil([&] { return Logged("RPC 'Ping' from"); }));
    TakeRecord();
    Collect();
    EXPECT_TRUE(m_Calls.empty());
}

TEST_F(NetworkRPCTest, TheSecondScriptRunsACallOnlyWhenTheFirstFails)
{
    NetworkManager& server = Server();
    NetworkManager& client = Client(server);
    NetworkView& serverView = RPCView(server, 4, "SecondRpcScript");
    RPCView(client, 4, "SecondRpcScript");
    int value = 5;
    Run(server, "Shared", {GetScriptWrapper(&serverView), &value});
    EXPECT_EQ(Calls(1), std::vector<std::string>{"First:5"});
    value = -1;
    CapturedOutput output;
    Run(server, "Shared", {GetScriptWrapper(&serverView), &value});
    EXPECT_EQ(Calls(2), (std::vector<std::string>{"First:-1", "Second:-1"}));
    EXPECT_NE(output.Text().find("InvalidOperationException: refused"), std::string::npos) << output.Text();
}

// Network instantiation of a prefab with three views (one on the root, two on a child) and
// the instantiate script on the root.
class NetworkInstantiateTest : public NetworkRPCTest
{
protected:
    void SetUp() override
    {
        NetworkRPCTest::SetUp();
        m_WasPlaying = IsWorldPlaying();
        SetWorldPlaying(true);
        m_Guid.data[0] = 0x1234;
        m_Guid.data[3] = 0x42;
    }
    void TearDown() override
    {
        SetWorldPlaying(m_WasPlaying);
        NetworkRPCTest::TearDown();
    }

    GameObject& WithTransform(GameObject& object)
    {
        std::string error;
        if (object.QueryComponent<Transform>() == nullptr)
        {
            EXPECT_NE(AddComponent(object, Transform::kClassID, nullptr, &error), nullptr) << error;
        }
        return object;
    }

    void AddView(GameObject& object)
    {
        std::string error;
        auto* view = static_cast<NetworkView*>(AddComponent(object, NetworkView::kClassID, nullptr, &error));
        ASSERT_NE(view, nullptr) << error;
        view->SetStateSynchronization(NetworkView::kStateSynchronizationOff);
    }

    // The prefab, inactive as an asset is; every manager maps the GUID to it.
    GameObject& Prefab()
    {
        Use(nullptr);
        GameObject& root = WithTransform(MakeGameObject("Ball", false));
        AddView(root);
        AddScript(root, MakeScript("InstantiatedScript"));
        GameObject& child = WithTransform(MakeGameObject("Part", false));
        AddView(child);
        AddView(child);
        child.QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>());
        m_Prefab = &root;
        return root;
    }

    void Map(NetworkManager& manager)
    {
        NetworkManager::AssetToPrefab map;
        map[m_Guid] = PPtr<GameObject>(m_Prefab);
        manager.SetAssetToPrefab(map);
    }

    // Whether every view ID names an enabled view of the manager.
    static bool HasViews(const NetworkManager& manager, const std::vector<NetworkViewID>& ids)
    {
        for (const NetworkViewID& id : ids)
            if (manager.FindEnabledView(id) == nullptr)
                return false;
        return true;
    }

    static std::vector<NetworkViewID> ViewIDsOf(GameObject& root)
    {
        std::vector<NetworkViewID> ids;
        std::vector<GameObject*> objects = {&root};
        Transform* transform = root.QueryComponent<Transform>();
        for (int i = 0; transform != nullptr && i < transform->GetChildCount(); ++i)
            objects.push_back(transform->GetChild(i)->GetGameObject());
        for (GameObject* object : objects)
            for (int i = 0; i < object->GetComponentCount(); ++i)
                if (auto* view = dynamic_cast<NetworkView*>(object->GetComponentAtIndex(i)))
                    ids.push_back(view->GetViewID());
        return ids;
    }

    // Polls the one manager and runs a frame with it in the slot until the condition holds.
    bool PollAloneUntil(NetworkManager& manager, const std::function<bool()>& condition)
    {
        ChildProgress progress(getpid(), std::chrono::seconds(30));
        while (progress.Continues())
        {
            Use(&manager);
            manager.PollNetwork();
            RunFrame();
            Use(nullptr);
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the condition never held: " << progress.Why();
        return false;
    }

    GUID m_Guid;
    GameObject* m_Prefab = nullptr;
    bool m_WasPlaying = false;
};

TEST_F(NetworkInstantiateTest, EveryPeerMakesTheCopyWithTheSameViewIDsAndALateJoinerToo)
{
    GameObject& prefab = Prefab();
    NetworkManager& server = Server();
    NetworkManager& a = Client(server);
    NetworkManager& b = Client(server);
    for (NetworkManager* manager : {&server, &a, &b})
        Map(*manager);

    Use(&a);
    Object* clone = a.NetworkInstantiate(prefab, Vector3f(4, 0, 0), Quaternionf(), 0);
    Use(nullptr);
    ASSERT_NE(clone, nullptr);
    auto& root = static_cast<GameObject&>(*clone);
    const std::vector<NetworkViewID> ids = ViewIDsOf(root);
    // A's first three allocated IDs, in walk order.
    ASSERT_EQ(ids.size(), 3u);
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i].id, 50 + i);
    EXPECT_EQ(root.QueryComponent<Transform>()->GetPosition(), Vector3f(4, 0, 0));
    // "OnNetworkInstantiate": here without a sender, on the server from A, on B from the server.
    EXPECT_EQ(Sorted(Calls(3)), Sorted({"Instantiated:1:-1:4", "Instantiated:0:1:4", "Instantiated:2:0:4"}));
    EXPECT_TRUE(HasViews(server, ids) && HasViews(b, ids));
    ASSERT_EQ(server.GetRPCBuffer().size(), 1u);
    EXPECT_EQ(server.GetRPCBuffer()[0].senderID, 1);

    // Naming the root's view clones the prefab at the pose given.
    Use(&server);
    Object* fromComponent = server.NetworkInstantiate(*prefab.GetComponentAtIndex(1), Vector3f(7, 0, 0), Quaternionf(), 0);
    Use(nullptr);
    ASSERT_NE(fromComponent, nullptr);
    EXPECT_TRUE(fromComponent->IsDerivedFrom(NetworkView::kClassID));
    EXPECT_EQ(Sorted(Calls(3)), Sorted({"Instantiated:0:-1:7", "Instantiated:1:0:7", "Instantiated:2:0:7"}));

    // A late joiner makes both copies from the buffer, with the same IDs.
    NetworkManager& late = MakeManager();
    Map(late);
    Use(&late);
    ASSERT_EQ(late.Connect("127.0.0.1", server.GetPort(), 0, ""), 0);
    Use(nullptr);
    EXPECT_EQ(Calls(2), (std::vector<std::string>{"Instantiated:3:0:4", "Instantiated:3:0:7"}));
    EXPECT_TRUE(HasViews(late, ids));

    // A destroys its copy: gone everywhere once each peer's frame ran its destroys. Each peer
    // polls and runs its frame alone, so its objects leave its own manager.
    Use(&a);
    a.NetworkDestroy(ids[0]);
    RunFrame();
    Use(nullptr);
    EXPECT_EQ(a.FindEnabledView(ids[0]), nullptr);
    for (NetworkManager* manager : {&server, &b, &late})
        EXPECT_TRUE(PollAloneUntil(*manager, [&] { return manager->FindEnabledView(ids[0]) == nullptr; }));
}

// A bare peer joined as a player sees what the server sends: instantiations keep a
// timestamp (the server's own and the one a relay keeps), destroys carry none, whether the
// server destroys its own object or relays a client's destroy.
TEST_F(NetworkInstantiateTest, DestroyCallsCarryNoTimestampAndInstantiationsDo)
{
    GameObject& prefab = Prefab();
    NetworkManager& server = Server();
    NetworkManager& a = Client(server);
    Map(server);
    Map(a);
    ENetNetworkPeer bare;
    ASSERT_TRUE(bare.Startup(1, 1, 0));
    ASSERT_TRUE(bare.Connect("127.0.0.1", uint16_t(server.GetPort()), ""));
    std::vector<std::unique_ptr<NetworkPacket>> received;
    size_t looked = 0;
    // Polls until the bare peer received a packet, after those already looked at, that the
    // predicate takes.
    const auto await = [&](const std::function<bool(const NetworkPacket&)>& wanted) -> const NetworkPacket* {
        const NetworkPacket* found = nullptr;
        EXPECT_TRUE(PollUntil([&] {
            while (std::unique_ptr<NetworkPacket> packet = bare.ReceiveIgnoreRPC())
                received.push_back(std::move(packet));
            for (; looked < received.size(); ++looked)
                if (wanted(*received[looked]))
                {
                    found = received[looked++].get();
                    return true;
                }
            return false;
        }));
        return found;
    };
    const auto firstByte = [](uint8_t id) {
        return [id](const NetworkPacket& packet) { return !packet.data.empty() && packet.data[0] == id; };
    };
    const NetworkPacket* accepted = await(firstByte(kIDConnectionRequestAccepted));
    ASSERT_NE(accepted, nullptr);
    const uint8_t init[5] = {kIDClientInit, 1, 0, 0, 0};
    ASSERT_TRUE(bare.Send(init, sizeof(init), kHighPriority, kReliableOrdered, 0, accepted->sender, false));
    ASSERT_NE(await(firstByte(kIDPlayerID)), nullptr);

    // The next RPC packet of the name, decoded; whether it carries a timestamp.
    const auto stamped = [&](const char* name) {
        RPCPacketContent content;
        const NetworkPacket* packet = await([&](const NetworkPacket& candidate) {
            return ReadRPCPacket(candidate.data.data(), candidate.data.size(), content) == nullptr &&
                   content.name == name;
        });
        EXPECT_NE(packet, nullptr) << name;
        return packet != nullptr && content.hasTimestamp && packet->data[0] == kIDTimestamp;
    };

    // A client's instantiation and destroy, as the server relays them.
    Use(&a);
    Object* clone = a.NetworkInstantiate(prefab, Vector3f(1, 0, 0), Quaternionf(), 0);
    Use(nullptr);
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(stamped(kRPCNetworkInstantiate));
    const NetworkViewID clientID = ViewIDsOf(static_cast<GameObject&>(*clone))[0];
    ASSERT_TRUE(PollUntil([&] { return server.FindEnabledView(clientID) != nullptr; }));
    Use(&a);
    a.NetworkDestroy(clientID);
    RunFrame();
    Use(nullptr);
    EXPECT_FALSE(stamped(kRPCNetworkDestroy));

    // The server's own.
    Use(&server);
    Object* own = server.NetworkInstantiate(prefab, Vector3f(2, 0, 0), Quaternionf(), 0);
    Use(nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(stamped(kRPCNetworkInstantiate));
    Use(&server);
    server.NetworkDestroy(ViewIDsOf(static_cast<GameObject&>(*own))[0]);
    RunFrame();
    Use(nullptr);
    EXPECT_FALSE(stamped(kRPCNetworkDestroy));
    bare.Shutdown(0);
}

TEST_F(NetworkInstantiateTest, RefusalsAndFailuresAreLogged)
{
    GameObject& prefab = Prefab();
    NetworkManager& server = Server();
    NetworkManager& a = Client(server);
    Map(server);

    // Not a prefab, a null prefab through the binding, an unknown asset on the receiver.
    Use(&a);
    GameObject& plain = WithTransform(MakeGameObject("Plain", false));
    EXPECT_EQ(a.NetworkInstantiate(plain, Vector3f(0, 0, 0), Quaternionf(), 0), nullptr);
    EXPECT_TRUE(Logged("The object Plain must be a prefab in the project view."));
    float x = 1;
    EXPECT_EQ(ToStdString(reinterpret_cast<MonoString*>(CallStaticExpectingSuccess(
                  ScriptsImage(), "", "InstantiateCalls", "Spawn", {nullptr, &x}))),
              "NullReferenceException");
    Use(nullptr);
    Use(&server);
    ASSERT_NE(server.NetworkInstantiate(prefab, Vector3f(2, 0, 0), Quaternionf(), 0), nullptr);
    Use(nullptr);
    EXPECT_TRUE(PollUntil([&] {
        return Logged("Network.Instantiate on the receiving client failed because the asset couldn't be found");
    }));

    // A client may not use another player's view IDs, nor claim more views than the payload holds.
    Map(a);
    // An instantiate payload of the prefab claiming `count` views and holding `ids`.
    const auto payloadOf = [this](int32_t count, std::vector<NetworkViewID> ids) {
        BitStream stream;
        NetworkStatePacker writer(stream, false);
        int32_t group = 0;
        writer.Serialize(group);
        for (uint32_t word : m_Guid.data)
        {
            int32_t value = int32_t(word);
            writer.Serialize(value);
        }
        uint8_t index = 255;
        writer.Serialize(index);
        Vector3f position(0, 0, 0);
        Quaternionf rotation;
        writer.Serialize(position, 0.0f);
        writer.Serialize(rotation, 0.0f);
        writer.Serialize(count);
        for (NetworkViewID& id : ids)
            writer.Serialize(id);
        return stream;
    };
    NetworkViewID foreign;
    foreign.SetAllocated(1);
    const BitStream stolen = payloadOf(1, {foreign});
    a.GetPeer()->RPC(kRPCNetworkInstantiate, stolen.GetData(), stolen.GetNumberOfBitsUsed(), kHighPriority,
                     kReliableOrdered, 0, a.GetServerAddress(), false, true);
    EXPECT_TRUE(PollUntil([&] { return Logged("Network.Instantiate from player 1 refused: view ID"); }));
    const BitStream oversized = payloadOf(1000, {});
    a.GetPeer()->RPC(kRPCNetworkInstantiate, oversized.GetData(), oversized.GetNumberOfBitsUsed(), kHighPriority,
                     kReliableOrdered, 0, a.GetServerAddress(), false, true);
    EXPECT_TRUE(PollUntil([&] { return Logged("its view count does not fit"); }));
    EXPECT_EQ(server.GetRPCBuffer().size(), 1u) << "only the server's own instantiation is buffered";

    // Destroying a view that does not exist, and another player's objects from a client.
    ClearCalls();
    Use(&a);
    NetworkViewID missing;
    missing.SetAllocated(4000);
    a.NetworkDestroy(missing);
    EXPECT_TRUE(Logged("Couldn't destroy object because the associate network view was not found"));
    int other = 0;
    CallStaticExpectingSuccess(ScriptsImage(), "", "InstantiateCalls", "DestroyPlayerObjects", {&other});
    EXPECT_TRUE(Logged("A client can only destroy his own player objects, 0 is a remote player"));
    Use(nullptr);
}
} // namespace

// The server and client A meet only through the test proxy; client B joins the server
// directly. Calls and instantiations cross the proxy both ways as they go between direct
// peers, and a player joining through the proxy later gets the buffered ones.
class ProxiedNetworkTest : public NetworkInstantiateTest
{
protected:
    void SetUp() override
    {
        NetworkInstantiateTest::SetUp();
        ASSERT_TRUE(m_Proxy.Start());
    }
    void TearDown() override
    {
        m_Proxy.Stop();
        NetworkInstantiateTest::TearDown();
    }
    void PollOthers() override { m_Proxy.Poll(); }

    NetworkManager& ProxyManager()
    {
        NetworkManager& manager = MakeManager();
        manager.SetUseProxy(true);
        EXPECT_TRUE(manager.SetProxyIP("127.0.0.1"));
        manager.SetProxyPort(m_Proxy.GetPort());
        Map(manager);
        return manager;
    }

    NetworkManager& ProxiedClient(NetworkManager& server)
    {
        NetworkManager& client = ProxyManager();
        const int players = server.GetConnectionCount() + 1;
        Use(&client);
        EXPECT_EQ(client.Connect(server.GetPlayerIP(-2), server.GetPlayerPort(-2), 0, ""), 0);
        Use(nullptr);
        EXPECT_TRUE(PollUntil([&] { return client.IsClient() && server.GetConnectionCount() == players; }));
        return client;
    }

    TestProxy m_Proxy;
};

TEST_F(ProxiedNetworkTest, CallsAndInstantiationsCrossTheProxyBothWays)
{
    GameObject& prefab = Prefab();
    MakeScript("RpcScript");
    NetworkManager& server = ProxyManager();
    Use(&server);
    ASSERT_EQ(server.InitializeServer(8, 0), 0);
    Use(nullptr);
    ASSERT_TRUE(PollUntil([&] { return server.GetRelayPort() != 0; }));
    NetworkManager& a = ProxiedClient(server);
    NetworkManager& b = Client(server);
    Map(b);
    ASSERT_TRUE(server.GetPlayers().at(0).proxied);
    ASSERT_FALSE(server.GetPlayers().at(1).proxied);
    NetworkManager* peers[] = {&server, &a, &b};
    NetworkView* views[] = {&RPCView(server), &RPCView(a), &RPCView(b)};
    const ModeCase cases[] = {
        {1, 0, 10, {"Ping:0:10:1"}},
        {1, 1, 11, {"Ping:0:11:1", "Ping:2:11:0"}},
        {1, 2, 12, {"Ping:0:12:1", "Ping:1:12:-1", "Ping:2:12:0"}},
        {1, 5, 15, {"Ping:0:15:1", "Ping:2:15:0"}},
        {0, 0, 20, {"Ping:1:20:0", "Ping:2:20:0"}},
        {0, 6, 26, {"Ping:0:26:-1", "Ping:1:26:0", "Ping:2:26:0"}},
    };
    for (const ModeCase& call : cases)
    {
        int mode = call.mode, value = call.value;
        Run(*peers[call.from], "Ping", {GetScriptWrapper(views[call.from]), &mode, &value});
        EXPECT_EQ(Sorted(Calls(call.calls.size())), Sorted(call.calls)) << "from " << call.from << ", mode " << call.mode;
    }
    // One player: A reaches B through the server's relay, and the server reaches A.
    int target = 2, value = 30;
    Run(a, "PingPlayer", {GetScriptWrapper(views[1]), &target, &value});
    EXPECT_EQ(Calls(1), std::vector<std::string>{"Ping:2:30:0"});
    target = 1;
    value = 31;
    Run(server, "PingPlayer", {GetScriptWrapper(views[0]), &target, &value});
    EXPECT_EQ(Calls(1), std::vector<std::string>{"Ping:1:31:0"});

    // A's instantiation reaches the server and B with A's view IDs; the server's reaches A.
    Use(&a);
    Object* clone = a.NetworkInstantiate(prefab, Vector3f(4, 0, 0), Quaternionf(), 0);
    Use(nullptr);
    ASSERT_NE(clone, nullptr);
    const std::vector<NetworkViewID> ids = ViewIDsOf(static_cast<GameObject&>(*clone));
    EXPECT_EQ(Sorted(Calls(3)), Sorted({"Instantiated:1:-1:4", "Instantiated:0:1:4", "Instantiated:2:0:4"}));
    EXPECT_TRUE(HasViews(server, ids) && HasViews(b, ids));
    Use(&server);
    ASSERT_NE(server.NetworkInstantiate(prefab, Vector3f(7, 0, 0), Quaternionf(), 0), nullptr);
    Use(nullptr);
    EXPECT_EQ(Sorted(Calls(3)), Sorted({"Instantiated:0:-1:7", "Instantiated:1:0:7", "Instantiated:2:0:7"}));

    // A late joiner through the proxy gets the buffered calls and copies, in order.
    NetworkManager& late = ProxyManager();
    RPCView(late);
    Use(&late);
    ASSERT_EQ(late.Connect(server.GetPlayerIP(-2), server.GetPlayerPort(-2), 0, ""), 0);
    Use(nullptr);
    EXPECT_EQ(Calls(4), (std::vector<std::string>{"Ping:3:15:0", "Ping:3:26:0", "Instantiated:3:0:4",
                                                  "Instantiated:3:0:7"}));
    EXPECT_TRUE(HasViews(late, ids));
    // Every packet the proxied clients sent went behind 77.
    for (const TestProxy::Packet& packet : m_Proxy.ClientPackets())
        EXPECT_EQ(packet.data.at(0), kIDProxyClientMessage);
}
