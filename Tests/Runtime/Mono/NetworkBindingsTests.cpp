// The multiplayer calls as scripts make them: a script view's state through the bit stream
// both ways, the managed value types' layouts, and the network manager's calls on loopback
// peers with the manager of the peer being asked in the manager slot.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ScriptBindingFamilies.h"
#include "Runtime/Export/Generated/ScriptBindingTable.h"
#include "Runtime/Network/NetworkScriptTypes.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkStatePacker.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/enet/ENetNetworkPeer.h"
#include "Tests/Runtime/Mono/BehaviourScriptsFixture.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/NetworkScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/TestSupport/ChildProgress.h"
#include "Tests/TestSupport/ReportRecorder.h"

#include <unistd.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// Checks the engine's side of the script network calls against what compiled test scripts see.
// Most tests put a manager in the slot with Use, run a static script method through Call, and
// compare the joined text it returns with an exact string, often followed by a native read of the
// same state. The slot decides which peer answers, so it has to be set before each group of calls,
// and tests that fill it end by emptying it. The stream tests work on a BitStream and packer
// directly, and one test compares the registered binding names with a fixed list.
TEST_F(NetworkScriptsTest, TheValueTypesHaveTheLayoutsTheEngineFills)
{
    const ManagedClassCache& cache = s_Manager->GetManagedClassCache();
    std::string difference;
    // The engine fills these structs through native pointers, so a field at another offset or a
    // different total size would put values in the wrong managed fields. On a mismatch, difference
    // is printed with the failure.
    EXPECT_TRUE(CheckManagedStructLayout(cache.networkPlayer, kScriptNetworkPlayerFields, sizeof(ScriptNetworkPlayer),
                                         difference))
        << difference;
    EXPECT_TRUE(CheckManagedStructLayout(cache.networkViewID, kScriptNetworkViewIDFields, sizeof(NetworkViewID),
                                         difference))
        << difference;
    EXPECT_TRUE(CheckManagedStructLayout(cache.networkMessageInfo, kScriptNetworkMessageInfoFields,
                                         sizeof(ScriptNetworkMessageInfo), difference))
        << difference;
}

// Works in two passes over one set of bits: first a native packer reads what the script wrote and
// checks each value, then a view hands the same bits to a script, whose record must show the same
// values.
TEST_F(NetworkScriptsTest, AScriptPacksEveryKindAndAViewReadsItBackIntoItsScript)
{
    BitStream stream;
    // The second argument is the direction: false makes the packer write into the stream, true, as
    // for the reader below, makes it read from it.
    NetworkStatePacker writer(stream, false);
    MonoObject* handle = StreamOver(&writer);
    CallStaticExpectingSuccess(ScriptsImage(), "", "PackedState", "PackSample", {handle});
    // Writing leaves the character whole; only its low 8 bits go.
    EXPECT_EQ(TakeRecord(), "True|False|4673");

    NetworkStatePacker reader(stream, true);
    bool flag = false;
    uint8_t letter = 0;
    int16_t small = 0;
    int32_t count = 0, player = 0;
    float value = 0.0f;
    Quaternionf rotation;
    Vector3f position;
    NetworkViewID id;
    std::string text;
    // The reads have to follow the order in which PackSample wrote. A call moved, added or left
    // out would take its bits from a neighbouring value, and everything after it would be wrong
    // too.
    reader.Serialize(flag);
    reader.Serialize(letter);
    reader.Serialize(small);
    reader.Serialize(count);
    reader.Serialize(value, 0.001f);
    reader.Serialize(rotation, 0.001f);
    reader.Serialize(position, 0.001f);
    reader.Serialize(id);
    reader.Serialize(player);
    reader.Serialize(text);
    ASSERT_TRUE(reader.IsOk());
    EXPECT_TRUE(flag);
    // The script's character was 4673, which is 0x1241; its low byte 0x41, or 65, is what travels.
    // The script that reads the state below therefore records 65, not 4673.
    EXPECT_EQ(letter, 0x41);
    EXPECT_EQ(small, -12345);
    EXPECT_EQ(count, -7654321);
    // Exact comparison works here because 1.25, like the rotation and position values below, has
    // an exact binary representation.
    EXPECT_EQ(value, 1.25f);
    EXPECT_EQ(rotation, Quaternionf(0.5f, -0.5f, 0.5f, -0.5f));
    EXPECT_EQ(position, Vector3f(1.5f, -2.0f, 3.25f));
    EXPECT_EQ(id.levelPrefix, 3);
    EXPECT_EQ(id.id, 77u);
    EXPECT_EQ(id.type, uint32_t(NetworkViewID::kScene));
    EXPECT_EQ(player, 5);
    // The two escaped bytes are the UTF-8 form of one accented letter, so the text has 5
    // characters in 6 bytes.
    EXPECT_EQ(text, "h\xC3\xA9llo");
    // With no bits left over, the reader took exactly as much as the script wrote.
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);

    // The same bits arriving for a script view: the script reads them and is told the
    // sender's time stamp and player.
    GameObject& gameObject = MakeGameObject("Script view");
    std::string error;
    auto* view = static_cast<NetworkView*>(AddComponent(gameObject, NetworkView::kClassID, nullptr, &error));
    ASSERT_NE(view, nullptr) << error;
    MonoBehaviour* script = AddScript(gameObject, MakeScript("StateScript"));
    ASSERT_NE(script, nullptr);
    // The view passes arriving state to the component it observes, so the script has to be set
    // before the update is received.
    view->SetObserved(script);
    view->SetStateSynchronization(NetworkView::kUnreliable);
    // The reader above has consumed the whole stream. Without the rewind the view would start at
    // its end and find nothing to read.
    stream.ResetReadPointer();
    view->ReceiveStateUpdate(stream, 2.5, 3, 71);
    // The values after "read|True" stand in packing order, with the view ID as 3,77,1 (prefix, ID,
    // type). The 2.5 and 3 after the text are the time stamp and player passed to
    // ReceiveStateUpdate.
    EXPECT_EQ(TakeRecord(), "read|True|65|-12345|-7654321|1.25|0.5,-0.5,0.5,-0.5|1.5,-2,3.25|3,77,1|5|h\xC3\xA9llo|"
                            "2.5|3|0,0,0");
}

// Calls the binding directly with a raw value, since a managed bool would normally hold only 0 or
// 1.
TEST_F(NetworkScriptsTest, ABoolHolding2GoesAsASetBitAndComesBackAs1)
{
    BitStream stream;
    NetworkStatePacker writer(stream, false);
    MonoObject* handle = StreamOver(&writer);
    ScriptBool value = 2;
    script_bindings::BitStream_Serializeb(handle, &value);
    // The call stores the value back even when writing, so the caller's 2 is normalised to 1.
    EXPECT_EQ(value, 1);
    bool sent = false;
    // Reads the stream without a packer: one set bit comes out and none remain, so the 2 was not
    // sent as a number.
    ASSERT_TRUE(stream.ReadBool(sent));
    EXPECT_TRUE(sent);
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);

    // A stream without a packer (one a script made, or kept after its call) raises.
    EXPECT_EQ(Call("Net", "StrayStream"), "NullReferenceException:");
}

TEST_F(NetworkScriptsTest, ConnectionsResultsAndPeerTypesAsScriptsSeeThem)
{
    NetworkManager& idle = MakeManager();
    Use(&idle);
    EXPECT_EQ(Call("Net", "Connections"), "0");
    EXPECT_EQ(Call("Net", "ConnectToNone"), "EmptyConnectTarget");
    // Value arguments go to the script method by address, so port numbers need a variable to point
    // at.
    int remotePort = 1;
    EXPECT_EQ(Call("Net", "ConnectTo", {mono_string_new_wrapper("not an address"), &remotePort}),
              "IncorrectParameters");

    NetworkManager& server = MakeManager();
    Use(&server);
    // Port 0 lets the system choose a free port, which keeps the test independent of what else is
    // running. The real number is read back afterwards for the other managers to use.
    int port = 0;
    EXPECT_EQ(Call("Net", "StartServer", {&port}), "NoError|Server");
    port = server.GetPort();
    // This manager asks for the port the first server still holds, so its start has to fail and
    // leave it Disconnected.
    NetworkManager& taken = MakeManager();
    Use(&taken);
    EXPECT_EQ(Call("Net", "StartServer", {&port}), "CreateSocketOrThreadFailure|Disconnected");

    NetworkManager& client = MakeManager();
    Use(&client);
    EXPECT_EQ(Call("Net", "ConnectTo", {mono_string_new_wrapper("127.0.0.1"), &port}), "NoError");
    // NoError from the connect call only means that the attempt began. Both ends have to see the
    // connection before the scripts ask about it, because the server's count and the client's
    // state can change at different times.
    ASSERT_TRUE(PollUntil([&] { return client.IsClient() && server.GetConnectionCount() == 1; }));

    Use(&client);
    // The client's one connection is player 0, the server, shown with the server's port. Asked on
    // the server further down, the one connection is player 1, with the client's port.
    EXPECT_EQ(Call("Net", "Connections"), "1|0|127.0.0.1|" + std::to_string(port) + "|True");
    EXPECT_EQ(Call("Net", "Describe"), "1|Client|True|False|True");
    // The clock moves between calls, so the script's time cannot be compared for equality. Native
    // readings taken just before and just after it give the bounds it must lie within.
    const double before = client.GetNetworkTimeSeconds();
    MonoObject* boxed = CallStaticExpectingSuccess(ScriptsImage(), "", "Net", "Time", {});
    const double after = client.GetNetworkTimeSeconds();
    // Unboxing yields a pointer into the returned object, so a null result has to stop the test
    // here.
    ASSERT_NE(boxed, nullptr);
    const double time = *static_cast<double*>(mono_object_unbox(boxed));
    EXPECT_GE(time, before);
    EXPECT_LE(time, after);

    Use(&server);
    EXPECT_EQ(Call("Net", "Connections"), "1|1|127.0.0.1|" + std::to_string(client.GetPort()) + "|True");
    EXPECT_EQ(Call("Net", "Describe"), "0|Server|False|True|True");
    EXPECT_EQ(Call("Net", "Settings"), "20|True|120|secret|4");
    Use(nullptr);
}

// The facilitator's IP reads back without its port; nothing is contacted while the tester's
// address is unset (the test fails and holds its error), and a new address ends the hold.
TEST_F(NetworkScriptsTest, NatAndTesterSettingsAsScriptsSeeThem)
{
    NetworkManager& manager = MakeManager();
    Use(&manager);
    // Has to exist before the script call, because the messages searched for below are reported
    // during that call.
    ReportRecorder reports;
    EXPECT_EQ(Call("Net", "NatSettings"), "0.0.0.0|True|127.0.0.1|50005|Error|Error|127.0.0.1|10800");
    // Looks for the fragment anywhere in a message, so text around it does not matter. The
    // recorder is captured by reference, so each use searches what has been recorded by then.
    const auto logged = [&reports](const std::string& fragment) {
        for (const std::string& message : reports.Messages())
            if (message.find(fragment) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(logged("Cannot resolve facilitator address"));
    EXPECT_TRUE(logged("Cannot resolve connection tester address"));
    // By now the script has set a new tester address, so the result is back at -1 instead of the
    // held error.
    EXPECT_EQ(manager.GetConnectionTestResult(), -1);
    EXPECT_EQ(manager.GetPeer()->GetPluginCount(), 1u);
    Use(nullptr);
}

TEST_F(NetworkScriptsTest, ProxySettingsAsScriptsSeeThem)
{
    NetworkManager& manager = MakeManager();
    Use(&manager);
    // Two groups of address, port, use flag and password: the first holds the values before the
    // script changes them, with an empty password, and the second the values it set.
    EXPECT_EQ(Call("Net", "ProxySettings"), "0.0.0.0:10736:False:|127.0.0.1:10999:True:relay");
    // Built natively to compare with the manager's own address, so the setters are checked by more
    // than the script's getters.
    SystemAddress proxy;
    proxy.SetAddress("127.0.0.1");
    proxy.port = 10999;
    EXPECT_EQ(manager.GetProxyAddress(), proxy);
    EXPECT_EQ(manager.GetProxyPassword(), "relay");
    Use(nullptr);
}

// The multiplayer family registers its 107 calls, in this order, each once and with the
// managed declaration's signature (the frame's test checks every entry's binding).
TEST(NetworkingBindings, TheFamilyRegistersItsCallsInOrder)
{
    // Names are listed without their namespace, which is added in the comparison. A call added to
    // the family needs its entry at the same position here.
    const char* const expected[] = {
        "NetworkPlayer::Internal_GetIPAddress", "NetworkPlayer::Internal_GetPort",
        "NetworkPlayer::Internal_GetExternalIP", "NetworkPlayer::Internal_GetExternalPort",
        "NetworkPlayer::Internal_GetLocalIP", "NetworkPlayer::Internal_GetLocalPort",
        "NetworkPlayer::Internal_GetPlayerIndex", "NetworkViewID::get_unassigned", "NetworkViewID::Internal_IsMine",
        "NetworkViewID::Internal_GetOwner", "NetworkViewID::Internal_GetString", "NetworkViewID::Internal_Compare",
        "Ping::.ctor", "Ping::DestroyPing", "Ping::get_isDone", "Ping::get_time", "Ping::get_ip",
        "NetworkView::Internal_RPC", "NetworkView::Internal_RPC_Target", "NetworkView::get_observed",
        "NetworkView::set_observed", "NetworkView::get_stateSynchronization", "NetworkView::set_stateSynchronization",
        "NetworkView::Internal_GetViewID", "NetworkView::Internal_SetViewID", "NetworkView::get_group",
        "NetworkView::set_group", "NetworkView::SetScope", "NetworkView::Find", "Network::InitializeServer",
        "Network::get_incomingPassword", "Network::set_incomingPassword", "Network::InitializeSecurity",
        "Network::Internal_ConnectToSingleIP", "Network::Internal_ConnectToIPs", "Network::Disconnect",
        "Network::CloseConnection", "Network::get_connections", "Network::Internal_GetPlayer",
        "Network::Internal_AllocateViewID", "Network::Instantiate", "Network::Destroy", "Network::DestroyPlayerObjects",
        "Network::Internal_RemoveRPCs", "Network::get_isClient", "Network::get_isServer", "Network::get_peerType",
        "Network::SetLevelPrefix", "Network::GetLastPing", "Network::GetAveragePing", "Network::get_sendRate",
        "Network::set_sendRate", "Network::get_isMessageQueueRunning", "Network::set_isMessageQueueRunning",
        "Network::SetReceivingEnabled", "Network::Internal_SetSendingGlobal", "Network::Internal_SetSendingSpecific",
        "Network::Internal_GetTime", "Network::get_minimumAllocatableViewIDs", "Network::set_minimumAllocatableViewIDs",
        "Network::get_useNat", "Network::set_useNat", "Network::get_natFacilitatorIP", "Network::set_natFacilitatorIP",
        "Network::get_natFacilitatorPort", "Network::set_natFacilitatorPort", "Network::TestConnection",
        "Network::TestConnectionNAT", "Network::get_connectionTesterIP", "Network::set_connectionTesterIP",
        "Network::get_connectionTesterPort", "Network::set_connectionTesterPort", "Network::HavePublicAddress",
        "Network::get_maxConnections", "Network::set_maxConnections", "Network::get_proxyIP", "Network::set_proxyIP",
        "Network::get_proxyPort", "Network::set_proxyPort", "Network::get_useProxy", "Network::set_useProxy",
        "Network::get_proxyPassword", "Network::set_proxyPassword", "BitStream::Serializeb", "BitStream::Serializec",
        "BitStream::Serializes", "BitStream::Serializei", "BitStream::Serializef", "BitStream::Serializeq",
        "BitStream::Serializev", "BitStream::Serializen", "BitStream::get_isReading", "BitStream::get_isWriting",
        "BitStream::Serialize", "MasterServer::get_ipAddress", "MasterServer::set_ipAddress", "MasterServer::get_port",
        "MasterServer::set_port", "MasterServer::RequestHostList", "MasterServer::PollHostList",
        "MasterServer::RegisterHost", "MasterServer::UnregisterHost", "MasterServer::ClearHostList",
        "MasterServer::get_updateRate", "MasterServer::set_updateRate", "MasterServer::get_dedicatedServer",
        "MasterServer::set_dedicatedServer"};
    std::vector<std::string> names;
    // Filtering keeps the table's order, so comparing by index also checks the order of
    // registration.
    for (const ScriptBindingTableEntry& entry : GetScriptBindingTable())
        if (entry.family == kNetworkingBindings)
            names.push_back(entry.fullName);
    // Must stop the test on a mismatch: the loop below indexes expected by the number of names
    // found, and a longer table would run past the array's end.
    ASSERT_EQ(names.size(), std::size(expected));
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], std::string("QuarnEngine.") + expected[i]) << i;
    EXPECT_EQ(GetInternalCallCount(kNetworkingBindings), int(std::size(expected)));
}

TEST_F(NetworkScriptsTest, AViewTakesAnAllocatedIDAndIsFoundByIt)
{
    NetworkManager& server = MakeManager();
    Use(&server);
    // Room for 4 players on a port the system picks; 0 is the result for success.
    ASSERT_EQ(server.InitializeServer(4, 0), 0);
    GameObject& gameObject = MakeGameObject("Allocated view");
    std::string error;
    auto* view = static_cast<NetworkView*>(AddComponent(gameObject, NetworkView::kClassID, nullptr, &error));
    ASSERT_NE(view, nullptr) << error;
    MonoObject* wrapper = GetScriptWrapper(view);
    // The server's first allocated ID is number 1 with prefix 0 and type 0, hence "0,1,0" and
    // "AllocatedID: 1". Group 3 and Unreliable were set by the script and are checked on the
    // native view next.
    EXPECT_EQ(Call("Net", "AllocateFor", {wrapper}), "0,1,0|True|0|True|True|True|3|Unreliable|AllocatedID: 1");
    EXPECT_EQ(view->GetGroup(), 3);
    EXPECT_EQ(view->GetStateSynchronization(), int(NetworkView::kUnreliable));

    MonoBehaviour* script = AddScript(gameObject, MakeScript("StateScript"));
    Call("Net", "SetObserved", {wrapper, GetScriptWrapper(script)});
    EXPECT_EQ(view->GetObserved(), script);
    EXPECT_EQ(Call("Net", "Observed", {wrapper}), "StateScript");
    // A null managed reference clears the observed component, which the script then reads back as
    // null.
    Call("Net", "SetObserved", {wrapper, nullptr});
    EXPECT_EQ(Call("Net", "Observed", {wrapper}), "null");
    Use(nullptr);
}

// The managed Ping object outlives its destroyed native part, so its getters still have to answer,
// and without raising.
TEST_F(NetworkScriptsTest, ADestroyedPingIsNotDoneAndHasNoTimeOrAddress)
{
    MonoObject* ping = CallStaticExpectingSuccess(ScriptsImage(), "", "Net", "MakePing",
                                                  {mono_string_new_wrapper("127.0.0.1")});
    ASSERT_NE(ping, nullptr);
    EXPECT_EQ(script_bindings::Ping_get_time(ping), -1);
    // Read before the script destroys the ping, to show that the address was there. Afterwards the
    // last field of "False|-1|" is empty.
    EXPECT_EQ(ToStdString(script_bindings::Ping_get_ip(ping)), "127.0.0.1");
    EXPECT_EQ(Call("Net", "Destroyed", {ping}), "False|-1|");
}
