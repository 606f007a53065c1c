// Three batch-mode players of one game on loopback: a server with a password that owns
// scene views of a ball (rigidbody, delta-compressed), a spinning transform (unreliable), an
// animation and a script packing every bit-stream kind; client A joins and leaves, client
// B fails with a wrong password, joins, watches the views and is told when the server ends
// the game. The players' logs tell the rest.
#include "Tests/PlatformDependent/WinPlayer/Player/FreeLoopbackPort.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/ScriptedMainData.h"
#include "Runtime/Network/enet/ENetNetworkPeer.h"
#include "Tests/Runtime/Network/TestFacilitator.h"
#include "Tests/Runtime/Network/TestMasterServer.h"
#include "Tests/Runtime/Network/TestProxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <thread>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Named, not anonymous: the unity build joins this file with the other player tests.
namespace network_game
{
using namespace scripted_game;

// Mono's start under the sanitizers takes seconds; these only bound a hang.
constexpr std::chrono::seconds kStartLimit(90);
constexpr std::chrono::seconds kRunLimit(180);

constexpr int kRigidbodyClassID = 54;
constexpr int kAnimationClassID = 111;
constexpr int kNetworkViewClassID = 148;
constexpr const char* kPassword = "kept-secret-7431";


Json SceneView(int mode, int observed, int sceneID)
{
    return Json{{"m_Enabled", 1},
                {"m_StateSynchronization", mode},
                {"m_Observed", Pointer(observed)},
                {"m_ViewID", {{"m_ID", sceneID}, {"m_Type", 1}}}};
}

Json SwayClip()
{
    const Json zero = {{"x", 0}, {"y", 0}, {"z", 0}};
    Json keys = Json::array();
    for (int i = 0; i < 3; ++i)
        keys.push_back({{"time", float(i)}, {"value", {{"x", i == 1 ? 0.5 : 0.0}, {"y", 0}, {"z", 0}}},
                        {"inSlope", zero}, {"outSlope", zero}});
    return Json{{"m_Name", "Sway"},
                {"m_SampleRate", 30},
                {"m_WrapMode", 2},
                {"m_PositionCurves",
                 {{"Array",
                   {{{"path", ""},
                     {"curve", {{"m_PreInfinity", 2}, {"m_PostInfinity", 2}, {"m_Curve", {{"Array", keys}}}}}}}}}}};
}

// The one description of the game; only the session's role differs between the players.
Json NetworkGameMainData(const std::string& role, int port)
{
    ScriptedMainData mainData;
    mainData.AddScript("NetworkSession");
    mainData.AddScript("CounterView");
    const int ball = mainData.AddGameObject("Ball", {}, 0, Position(2, 1, 0));
    const int body = mainData.AddComponent(ball, kRigidbodyClassID, "Rigidbody", {{"m_UseGravity", 0}});
    mainData.AddComponent(ball, kNetworkViewClassID, "NetworkView", SceneView(1, body, 1));
    const int spinner = mainData.AddGameObject("Spinner", {});
    mainData.AddComponent(spinner, kNetworkViewClassID, "NetworkView", SceneView(2, spinner, 2));
    const int dancer = mainData.AddGameObject("Dancer", {});
    const int clip = mainData.AddObject("AnimationClip", SwayClip());
    const int animation = mainData.AddComponent(
        dancer, kAnimationClassID, "Animation",
        {{"m_Enabled", 1}, {"m_Animation", Pointer(clip)}, {"m_Animations", {{"Array", {Pointer(clip)}}}},
         {"m_WrapMode", 0}, {"m_PlayAutomatically", 1}, {"m_AnimatePhysics", 0}, {"m_AnimateOnlyIfVisible", 0}});
    mainData.AddComponent(dancer, kNetworkViewClassID, "NetworkView", SceneView(1, animation, 3));
    // The counter's script component follows its transform.
    const int counter = mainData.AddGameObject("Counter", {"CounterView"});
    mainData.AddComponent(counter, kNetworkViewClassID, "NetworkView", SceneView(1, counter + 1, 4));
    mainData.AddGameObject("Session", {"NetworkSession"}, 0, Position(0, 0, 0),
                           {Json{{"role", role},
                                 {"port", port},
                                 {"password", kPassword},
                                 {"ball", Pointer(body)},
                                 {"spinner", Pointer(spinner)}}});
    return mainData.ToJson();
}

std::vector<std::string> LinesStartingWith(const std::string& log, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream stream(log);
    std::string line;
    while (std::getline(stream, line))
    {
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line.substr(prefix.size()));
    }
    return lines;
}

// The log's lines in order, each present and after the one before.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines)
{
    std::size_t at = 0;
    for (const std::string& line : lines)
    {
        const std::size_t found = log.find(line + "\n", at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
        at = found + line.size();
    }
}

struct Player
{
    std::unique_ptr<PlayerTestGame> game;
    std::unique_ptr<PlayerProcess> process;

    std::string Log() const { return ReadFileText(game->LogPath()); }
};

struct PlayerGame
{
    std::string name;
    Json mainData;
    // The files of the levels after the first ("level0" ...).
    Json levels = Json::object();
};

// The players' games, written in one run of the writer: it starts the script runtime once
// for all of them.
std::vector<Player> MakePlayers(const std::vector<PlayerGame>& descriptions)
{
    std::vector<Player> players(descriptions.size());
    std::vector<std::pair<PlayerTestGame*, Json>> games;
    for (std::size_t i = 0; i < descriptions.size(); ++i)
    {
        players[i].game = std::make_unique<PlayerTestGame>(descriptions[i].name);
        InstallTestScripts(*players[i].game);
        Json files = descriptions[i].levels;
        files["mainData"] = descriptions[i].mainData;
        games.emplace_back(players[i].game.get(), Json{{"files", files}});
    }
    std::string errors;
    EXPECT_TRUE(WriteDataWithScripts(games, errors)) << errors;
    return players;
}

void Start(Player& player)
{
    player.process = std::make_unique<PlayerProcess>(player.game->ExecutablePath(),
                                                     std::vector<std::string>{"-batchmode"});
    ASSERT_TRUE(player.process->Started());
}

void ExpectCleanExit(const Player& player)
{
    EXPECT_TRUE(player.process->Exited()) << "signal " << player.process->TerminatingSignal() << "\n" << player.Log();
    EXPECT_EQ(player.process->ExitCode(), 0) << player.Log() << player.process->Errors();
}

TEST(NetworkGame, AServerAndTwoClientsJoinSynchronizeAndPart)
{
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    std::vector<Player> players = MakePlayers({{"Server", NetworkGameMainData("server", port)},
                                               {"ClientA", NetworkGameMainData("clientA", port)},
                                               {"ClientB", NetworkGameMainData("clientB", port)}});
    ASSERT_FALSE(HasFailure());
    Player& server = players[0];
    Player& clientA = players[1];
    Player& clientB = players[2];

    Start(server);
    ASSERT_TRUE(server.process->WaitForFileText(server.game->LogPath(), "Session: OnServerInitialized 0", kStartLimit))
        << server.Log() << server.process->Errors();
    Start(clientA);
    ASSERT_TRUE(clientA.process->WaitForExit(kRunLimit)) << clientA.Log() << clientA.process->Errors();
    ASSERT_TRUE(server.process->WaitForFileText(server.game->LogPath(), "Session: OnPlayerDisconnected 1", kStartLimit))
        << server.Log();
    Start(clientB);
    ASSERT_TRUE(clientB.process->WaitForExit(kRunLimit)) << clientB.Log() << clientB.process->Errors();
    ASSERT_TRUE(server.process->WaitForExit(kRunLimit)) << server.Log() << server.process->Errors();
    ExpectCleanExit(server);
    ExpectCleanExit(clientA);
    ExpectCleanExit(clientB);

    const std::string serverLog = server.Log(), logA = clientA.Log(), logB = clientB.Log();
    ExpectInOrder(serverLog, {"Session: OnServerInitialized 0", "Session: server started NoError",
                              "Session: OnPlayerConnected 1", "Session: OnPlayerDisconnected 1",
                              "Session: OnPlayerConnected 2"});
    ExpectInOrder(logA, {"Session: clientA connects NoError", "Session: OnConnectedToServer player 1 Client",
                         "Session: AllocatedID: 50", "Session: clientA left"});
    ExpectInOrder(logB, {"Session: clientB connects NoError", "Session: OnFailedToConnect InvalidPassword 22",
                         "Session: clientB connects again NoError", "Session: OnConnectedToServer player 2 Client",
                         "Session: OnDisconnectedFromServer Disconnected 18"});

    // The ball at rest on the server is where client B last saw it.
    const std::vector<std::string> rest = LinesStartingWith(serverLog, "Session: rest pose ");
    const std::vector<std::string> seen = LinesStartingWith(logB, "Session: ball pose ");
    ASSERT_EQ(rest.size(), 1u) << serverLog;
    ASSERT_EQ(seen.size(), 1u) << logB;
    EXPECT_EQ(seen[0], rest[0]);

    // Every state client B unpacked is one the server packed for the same counter, stamped
    // in B's own clock although B's clock started well after the server's.
    std::map<std::string, std::string> written;
    for (const std::string& line : LinesStartingWith(serverLog, "Counter: wrote "))
        written[line.substr(0, line.find(' '))] = line.substr(0, line.find(';'));
    const std::vector<std::string> read = LinesStartingWith(logB, "Counter: read ");
    EXPECT_GE(read.size(), 5u) << logB;
    for (const std::string& line : read)
    {
        const std::string values = line.substr(0, line.find(';'));
        const auto packed = written.find(values.substr(0, values.find(' ')));
        ASSERT_NE(packed, written.end()) << line;
        EXPECT_EQ(values, packed->second);
        double lag = 0.0;
        int sender = -1;
        ASSERT_EQ(std::sscanf(line.c_str() + line.find("; lag ") + 6, "%lf sender %d", &lag, &sender), 2) << line;
        // Unconverted, a stamp of the server's clock would lie a second or more ahead.
        EXPECT_GE(lag, -0.1) << line;
        EXPECT_LT(lag, 5.0) << line;
        EXPECT_EQ(sender, 0) << line;
    }

    for (const Player* player : {&server, &clientA, &clientB})
    {
        const std::string log = player->Log();
        for (const char* fault : {"Exception", "cannot be synchronized", "no initial state", "not finite",
                                  "synchronization error", "Unhandled message"})
            EXPECT_EQ(log.find(fault), std::string::npos) << fault << "\n" << log;
        for (const std::string& text : {log, player->process->Output(), player->process->Errors()})
            EXPECT_EQ(text.find(kPassword), std::string::npos);
    }
}
// The game found at the master server: one session object with a view for its calls.
Json MatchmadeGameMainData(const std::string& role, const std::string& road, int masterPort, int proxyPort,
                           int facilitatorPort)
{
    ScriptedMainData mainData;
    mainData.SetLevels({"Assets/Matchmade.scene", "Assets/Second.scene"});
    mainData.AddScript("MatchmadeSession");
    mainData.AddScript("MatchmadeBox");
    // The prefab each side instantiates: a box with a rigidbody and two views.
    const int box = mainData.AddGameObject("Box", {"MatchmadeBox"});
    const int body = mainData.AddComponent(box, kRigidbodyClassID, "Rigidbody", {{"m_UseGravity", 0}});
    mainData.AddComponent(box, kNetworkViewClassID, "NetworkView", SceneView(2, body, 0));
    mainData.AddComponent(box, kNetworkViewClassID, "NetworkView", SceneView(0, box, 0));
    mainData.SetInactive(box);
    mainData.SetNetworkPrefabs({{{0x1234u, 0u, 0u, 0x42u}, box}});
    const int session = mainData.AddGameObject("Session", {"MatchmadeSession"}, 0, Position(0, 0, 0),
                                               {Json{{"role", role},
                                                     {"road", road},
                                                     {"masterPort", masterPort},
                                                     {"proxyPort", proxyPort},
                                                     {"facilitatorPort", facilitatorPort},
                                                     {"box", Pointer(box - 1)}}});
    mainData.AddComponent(session, kNetworkViewClassID, "NetworkView", SceneView(0, 0, 1));
    return mainData.ToJson();
}

// The second level: a beacon whose scene view (scene ID 2) synchronises its transform.
Json MatchmadeSecondLevel()
{
    Json view = SceneView(1, 101, 2);
    view["m_GameObject"] = Pointer(100);
    const Json components = Json::array(
        {{{"first", 4}, {"second", Pointer(101)}}, {{"first", kNetworkViewClassID}, {"second", Pointer(102)}}});
    return Json{
        {"objects",
         {{{"pathID", 100},
           {"class", "GameObject"},
           {"values", {{"m_Name", "Beacon"}, {"m_IsActive", 1}, {"m_Component", {{"Array", components}}}}}},
          {{"pathID", 101}, {"class", "Transform"}, {"values", {{"m_GameObject", Pointer(100)}}}},
          {{"pathID", 102}, {"class", "NetworkView"}, {"values", view}}}}};
}

// Polls the test servers on a thread of their own while the test waits for the players;
// the thread ends with the object.
class ServerPolling
{
public:
    explicit ServerPolling(std::function<void()> poll)
        : m_Thread([this, poll] {
              while (!m_Stop)
              {
                  poll();
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
    }
    ~ServerPolling()
    {
        m_Stop = true;
        m_Thread.join();
    }

private:
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

// The x of a logged float, after the prefix in the log's only line that has it.
float LoggedX(const std::string& log, const std::string& prefix)
{
    const std::vector<std::string> lines = LinesStartingWith(log, prefix);
    EXPECT_EQ(lines.size(), 1u) << prefix << "\n" << log;
    return lines.empty() ? -1.0f : std::stof(lines[0]);
}

// The view IDs of a logged box, "<x> views <id>;<id>; from <sender>".
std::vector<std::string> BoxViews(const std::string& line)
{
    std::vector<std::string> ids;
    const std::size_t begin = line.find(" views ") + 7, end = line.find(" from ");
    std::istringstream list(line.substr(begin, end - begin));
    std::string id;
    while (std::getline(list, id, ';'))
        ids.push_back(id);
    return ids;
}

// The line of a call with a value of every parameter kind, as its method logs it.
std::string KindsLine(const std::string& tag, const std::string& values, const std::string& view,
                      const std::string& vectors, int sender)
{
    return "Session: Kinds " + tag + " " + values + " view " + view + " " + vectors + " from " +
           std::to_string(sender) + " on SceneID: 1 Level Prefix: 0";
}

// A server and clients that find each other at the test master server and meet directly,
// through the test proxy, or through the test facilitator's punch-through. The first client
// and the server exchange calls of every parameter kind and boxes; the server's copy of the
// first client's pushed box follows it to rest, and the first client destroys it. A
// buffered call takes every player to the second level, holding messages while it loads;
// there the level's scene view synchronises and new boxes arrive. The first client leaves,
// the server removes its calls and objects, and a client joining later replays only the
// server's buffer, through the level change. The test players list only 127.0.0.1 as their
// addresses, so the registered row and every connect stay on loopback.
TEST(NetworkGame, PlayersFoundAtTheMasterServerMeetByThePlainTheProxyAndTheNatRoads)
{
    RegisterENetNetworkPeer();
    const std::string roads[] = {"plain", "proxy", "nat"};
    // Every road's servers listen from the start, so that the games, which hold their
    // ports, are written in one run of the writer; each road polls only its own.
    struct RoadServers
    {
        TestMasterServer master;
        TestProxy proxy;
        TestFacilitator facilitator;
    };
    RoadServers servers[std::size(roads)];
    std::vector<PlayerGame> games;
    for (std::size_t i = 0; i < std::size(roads); ++i)
    {
        RoadServers& road = servers[i];
        ASSERT_TRUE(road.master.Start());
        ASSERT_TRUE(road.proxy.Start());
        ASSERT_TRUE(road.facilitator.Start());
        const std::pair<const char*, const char*> roles[] = {
            {"server", "MatchmadeServer"}, {"client", "MatchmadeClient"}, {"late", "MatchmadeLate"}};
        for (const auto& [role, name] : roles)
        {
            games.push_back({name + ("-" + roads[i]),
                             MatchmadeGameMainData(role, roads[i], road.master.GetPort(), road.proxy.GetPort(),
                                                   road.facilitator.GetPort()),
                             Json{{"level0", MatchmadeSecondLevel()}}});
        }
    }
    std::vector<Player> players = MakePlayers(games);
    ASSERT_FALSE(HasFailure());
    for (std::size_t i = 0; i < std::size(roads); ++i)
    {
        const std::string& road = roads[i];
        SCOPED_TRACE(road);
        TestMasterServer& master = servers[i].master;
        TestProxy& proxy = servers[i].proxy;
        TestFacilitator& facilitator = servers[i].facilitator;
        Player& server = players[3 * i];
        Player& client = players[3 * i + 1];
        Player& late = players[3 * i + 2];
        {
            ServerPolling polling([&] {
                master.Poll();
                proxy.Poll();
                facilitator.Poll();
            });
            Start(server);
            ASSERT_TRUE(
                server.process->WaitForFileText(server.game->LogPath(), "Session: OnMasterServerEvent", kStartLimit))
                << server.Log() << server.process->Errors();
            Start(client);
            ASSERT_TRUE(client.process->WaitForExit(kRunLimit)) << client.Log() << client.process->Errors();
            ASSERT_TRUE(server.process->WaitForFileText(server.game->LogPath(), "Session: OnPlayerDisconnected 1",
                                                        kStartLimit))
                << server.Log();
            Start(late);
            ASSERT_TRUE(late.process->WaitForExit(kRunLimit)) << late.Log() << late.process->Errors();
            ASSERT_TRUE(server.process->WaitForExit(kRunLimit)) << server.Log() << server.process->Errors();
        }
        ExpectCleanExit(server);
        ExpectCleanExit(client);
        ExpectCleanExit(late);

        const std::string serverLog = server.Log(), clientLog = client.Log(), lateLog = late.Log();
        const bool proxied = road == "proxy";
        // Each side's boxes, "at <x> views <ids> from <sender>", in instantiation order: the
        // client's first, the server's first, then in the second level the server's and the
        // client's.
        const std::vector<std::string> serverBoxes = LinesStartingWith(serverLog, "Box: at ");
        const std::vector<std::string> clientBoxes = LinesStartingWith(clientLog, "Box: at ");
        const std::vector<std::string> lateBoxes = LinesStartingWith(lateLog, "Box: at ");
        ASSERT_EQ(serverBoxes.size(), 4u) << serverLog;
        ASSERT_EQ(clientBoxes.size(), 4u) << clientLog;
        ASSERT_EQ(lateBoxes.size(), 2u) << lateLog;
        const auto views = [](const std::string& line) { return line.substr(0, line.find(" from ")); };
        EXPECT_EQ(clientBoxes[0], views(serverBoxes[0]) + " from -1");
        EXPECT_EQ(serverBoxes[0].substr(0, 2), "3 ") << serverBoxes[0];
        EXPECT_EQ(serverBoxes[0].substr(serverBoxes[0].find(" from ")), " from 1");
        EXPECT_EQ(serverBoxes[1].substr(0, 2), "5 ") << serverBoxes[1];
        EXPECT_EQ(serverBoxes[1].substr(serverBoxes[1].find(" from ")), " from -1");
        EXPECT_EQ(clientBoxes[1], views(serverBoxes[1]) + " from 0");
        const std::vector<std::string> firstClientViews = BoxViews(serverBoxes[0]);
        const std::vector<std::string> firstServerViews = BoxViews(serverBoxes[1]);
        ASSERT_EQ(firstClientViews.size(), 2u) << serverBoxes[0];
        ASSERT_EQ(firstServerViews.size(), 2u) << serverBoxes[1];
        EXPECT_NE(firstClientViews, firstServerViews);
        // In the second level the server instantiates at x 11 and the client at x 13; each
        // side logs its own box before the other's.
        EXPECT_EQ(serverBoxes[2].substr(0, 3), "11 ") << serverBoxes[2];
        EXPECT_EQ(serverBoxes[2].substr(serverBoxes[2].find(" from ")), " from -1");
        EXPECT_EQ(clientBoxes[2].substr(0, 3), "13 ") << clientBoxes[2];
        EXPECT_EQ(clientBoxes[2].substr(clientBoxes[2].find(" from ")), " from -1");
        EXPECT_EQ(serverBoxes[3], views(clientBoxes[2]) + " from 1");
        EXPECT_EQ(clientBoxes[3], views(serverBoxes[2]) + " from 0");

        // Without the proxy the server is initialized before InitializeServer returns.
        const std::string relay = std::to_string(TestProxy::kFirstRelayPort);
        std::vector<std::string> serverLines = {"Session: OnServerInitialized 0", "Session: server started NoError"};
        if (proxied)
            serverLines = {"Session: server started NoError", "Session: OnServerInitialized -2",
                           "Session: relayed at 127.0.0.1:" + relay};
        const std::string toAll = KindsLine("toAll", "True -2147483648 1024.5 [\u00fcn\u00efcode \u2713] player 0",
                                            firstServerViews[0], "at -1,0.25,8 turned 0,0.75,0,-0.5 bytes [090807]", -1);
        const std::string toAllReceived = toAll.substr(0, toAll.find(" from ")) + " from 0 on SceneID: 1 Level Prefix: 0";
        for (const std::string& line :
             {std::string("Session: OnMasterServerEvent RegistrationSucceeded"), std::string("Session: OnPlayerConnected 1"),
              KindsLine("toServer", "True -7 1.5 [h\u00e9llo] player 1", firstClientViews[0],
                        "at 1.5,-2,3.25 turned 0.5,-0.5,0.5,0.5 bytes [0001ff]", 1),
              "Box: at " + serverBoxes[1], toAll,
              KindsLine("toOthers", "False 2147483647 -0.125 [] player 1", firstClientViews[1],
                        "at 0,0,0 turned 0,0,0,1 bytes []", 1),
              "Session: box followed to " + LinesStartingWith(serverLog, "Session: box followed to ").at(0),
              std::string("Session: first client's box gone True"),
              std::string("Session: loading level 1 with prefix 1 from -1"),
              std::string("Session: level 1 loaded, boxes left 0"), "Box: at " + serverBoxes[3],
              std::string("Session: OnPlayerDisconnected 1"),
              // Of the second level's boxes only the server's own is left.
              std::string("Session: boxes after the first client left 1"), std::string("Session: OnPlayerConnected 2"),
              std::string("Session: OnPlayerDisconnected 2")})
            serverLines.push_back(line);
        ExpectInOrder(serverLog, serverLines);

        const std::vector<std::string> listed = LinesStartingWith(clientLog, "Session: listed Matchmade game at ");
        ASSERT_EQ(listed.size(), 1u) << clientLog;
        if (proxied)
            EXPECT_EQ(listed[0], "127.0.0.1:" + relay + " NAT False");
        else
            EXPECT_EQ(listed[0].rfind("127.0.0.1:", 0), 0u) << listed[0];
        const std::string rests = "Session: box rests at ";
        // The answer to the client alone turns each value it sent.
        ExpectInOrder(clientLog,
                      {"Session: client connects NoError", "Session: OnConnectedToServer player 1",
                       "Box: at " + clientBoxes[0], "Box: at " + clientBoxes[1], toAllReceived,
                       KindsLine("toFirst", "False -6 -2.5 [h\u00e9llo!] player 1", firstClientViews[0],
                                 "at 3,-4,6.5 turned 0.5,0.5,-0.5,0.5 bytes [ff0100]", 0),
                       rests + LinesStartingWith(clientLog, rests).at(0), "Session: loading level 1 with prefix 1 from 0",
                       "Session: level 1 loaded, boxes left 0", "Session: Held after the level loaded True",
                       "Box: at " + clientBoxes[3], "Session: client left"});
        // The pushed box moved from x 3 at 2 units a second, and the server's copy followed
        // it to where it stopped, within the state's float precision.
        const float restX = LoggedX(clientLog, rests);
        const float followedX = LoggedX(serverLog, "Session: box followed to ");
        EXPECT_GT(restX, 3.0f) << clientLog;
        EXPECT_LT(restX, 3.0f + 2.0f * float(kRunLimit.count())) << clientLog;
        EXPECT_NEAR(followedX, restX, 1e-4f) << serverLog;

        // The late client gets the server's first box with its view IDs, the call to all, the
        // level change and the server's second box from the server's buffer, right after its
        // player ID and in the order they were buffered; nothing of the first client's, who
        // left, nor the call that was not buffered.
        ExpectInOrder(lateLog, {"Session: OnConnectedToServer player 2", "Box: at " + clientBoxes[1], toAllReceived,
                                "Session: loading level 1 with prefix 1 from 0", "Session: level 1 loaded, boxes left 0",
                                "Box: at " + clientBoxes[3], "Session: late left"});
        for (const char* absent : {"Session: Kinds toOthers", "Session: Kinds toServer", "Session: Kinds toFirst",
                                   "Session: Held"})
            EXPECT_EQ(lateLog.find(absent), std::string::npos) << absent << "\n" << lateLog;
        // Both clients saw the second level's scene view under its new level prefix take the
        // place the server gave it.
        for (const std::string* log : {&clientLog, &lateLog})
            ExpectInOrder(*log, {"Session: level 1 loaded, boxes left 0",
                                 "Session: beacon synchronised at 7.25,1.5,-3 view SceneID: 2 Level Prefix: 1"});
        for (const Player* player : {&server, &client, &late})
        {
            const std::string log = player->Log();
            for (const char* fault : {"Exception", "Unhandled", "Error receiving proxy RPC", "is ignored",
                                      "Could't invoke RPC", "failed"})
                EXPECT_EQ(log.find(fault), std::string::npos) << fault << "\n" << log;
        }
        // Each road was the one taken.
        EXPECT_EQ(proxy.ClientPackets().empty(), !proxied);
        // Both clients asked the facilitator on the NAT road.
        EXPECT_EQ(facilitator.Requests().size(), road == "nat" ? 2u : 0u);
        master.Stop();
        proxy.Stop();
        facilitator.Stop();
    }
}
} // namespace network_game
