// The demo hosting a visit on a free loopback port, as its run command starts it: a second
// copy of the player, in batch mode, with its own data folder of links to the demo's (so each
// keeps its own log), joins, instantiates a ball that circles the tower, greets the host by
// RPC, is answered and leaves; the host removes what the visitor left and goes on to its
// finale. Once with the host in a window under Xvfb, once in batch mode; both logs are read.
#include "Tests/PlatformDependent/WinPlayer/Player/DemoCopies.h"
#include "Tests/PlatformDependent/WinPlayer/Player/FreeLoopbackPort.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace demo_visitor
{
// Mono's start under the sanitizers takes seconds; these only bound a hang.
constexpr std::chrono::seconds kStartLimit(90);
constexpr std::chrono::seconds kRunLimit(240);
// The game clocks' steps a frame. The host's step is the longest a frame may take on a slow
// machine's real clock, so its tour and its finale are few frames; the visit goes at the
// visitor's pace meanwhile, the host drawing frames while it waits. The visitor flies its
// lap at the demo's own 50 frames a second (paced by the batch-mode player's frame rate), so
// the host sees the ball at several places on the way.
const std::uint32_t kHostFramesPerSecond = kDemoSlowestFrameRate;
constexpr std::uint32_t kVisitorFramesPerSecond = 50;
// What the demo logs at the end of its first frame.
const char* const kFirstFrameDrawn = "QuadPainter: painting 5 quads after every frame\n";

struct DemoCopy
{
    explicit DemoCopy(const std::string& name) : game(name) {}

    PlayerTestGame game;
    std::unique_ptr<PlayerProcess> process;

    std::string Log() const { return ReadFileText(game.LogPath()); }
};

// Starts a copy of the built demo with its own preferences (its game clock stepping
// 1/framesPerSecond a frame) and its log in its own data folder: windowed on the server when
// one is given, else in batch mode.
void StartDemoCopy(DemoCopy& copy, const XvfbServer* server, const std::string& setting, std::uint32_t framesPerSecond)
{
    std::string error;
    ASSERT_TRUE(copy.game.LinkDataEntries(DEMO_DATA_FOLDER, error)) << error;
    const std::string preferences = copy.game.Folder() + "/config";
    ASSERT_TRUE(StoreDemoCaptureFrameRate(preferences, framesPerSecond));
    std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + preferences, "ALSOFT_DRIVERS=null",
                                            "ALSOFT_CONF=/dev/null", setting};
    std::vector<std::string> arguments;
    if (server != nullptr)
        environment.insert(environment.end(), {"DISPLAY=" + server->Display(), "LIBGL_ALWAYS_SOFTWARE=1",
                                               "LP_NUM_THREADS=2", "NO_AT_BRIDGE=1"});
    else
        arguments.push_back("-batchmode");
    copy.process = std::make_unique<PlayerProcess>(copy.game.ExecutablePath(), arguments, environment);
    ASSERT_TRUE(copy.process->Started());
}

// The log's lines in order, each present and after the one before.
void ExpectLinesInOrder(const std::string& log, const std::vector<std::string>& lines)
{
    std::size_t at = 0;
    for (const std::string& line : lines)
    {
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
        at = found + line.size();
    }
}

void RunVisit(const XvfbServer* server)
{
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    DemoCopy host("DemoHost");
    DemoCopy visitor("DemoVisitor");
    const std::string hosting = "Host: hosting on port " + std::to_string(port) + ": NoError\n";
    // The host tours the tower for five seconds of its game clock before it waits for the
    // visit to end, drawing every frame of them: 15 frames at its step, where the demo's own
    // 50 frames a second would draw 250, most of them after the visitor has left.
    ASSERT_NO_FATAL_FAILURE(StartDemoCopy(host, server, "QUARN_DEMO_PORT=" + std::to_string(port), kHostFramesPerSecond));
    ASSERT_TRUE(host.process->WaitForFileText(host.game.LogPath(), hosting, kStartLimit))
        << host.Log() << host.process->Errors();
    // The host answers a visitor between its frames, and a windowed host's first frame is
    // long (the software rasteriser compiles the scene's shaders in it): the visitor starts
    // once the demo's painter has drawn after that frame, rather than run its own frames
    // meanwhile waiting for an answer.
    ASSERT_TRUE(host.process->WaitForFileText(host.game.LogPath(), kFirstFrameDrawn, kStartLimit))
        << host.Log() << host.process->Errors();
    ASSERT_NO_FATAL_FAILURE(
        StartDemoCopy(visitor, nullptr, "QUARN_DEMO_VISIT=127.0.0.1:" + std::to_string(port), kVisitorFramesPerSecond));
    ASSERT_TRUE(visitor.process->WaitForExit(kRunLimit)) << visitor.Log() << visitor.process->Errors();
    ASSERT_TRUE(host.process->WaitForExit(kRunLimit)) << host.Log() << host.process->Errors();
    for (const DemoCopy* copy : {&host, &visitor})
    {
        EXPECT_TRUE(copy->process->Exited()) << "signal " << copy->process->TerminatingSignal() << "\n" << copy->Log();
        EXPECT_EQ(copy->process->ExitCode(), 0) << copy->Log() << copy->process->Errors();
        EXPECT_EQ(copy->Log().find("Exception"), std::string::npos) << copy->Log();
    }

    const std::string hostLog = host.Log(), visitorLog = visitor.Log();
    // The visitor's ball has the same view ID on both sides.
    std::smatch own;
    ASSERT_TRUE(std::regex_search(visitorLog, own, std::regex(R"(Ball: instantiated by player -1 with view (AllocatedID: \d+)\n)")))
        << visitorLog;
    ExpectLinesInOrder(visitorLog, {"Director: this copy visits a hosted demo\n",
                                    "Visitor: visiting 127.0.0.1:" + std::to_string(port) + ": NoError\n",
                                    "Visitor: arrived as player 1\n", own[0].str(),
                                    "Ball: answered \"Welcome to the tower\" by player 0\n",
                                    "Visitor: leaving after a lap\n"});
    // The visitor neither tours, nor counts runs, nor ends in the finale.
    for (const char* absent : {"Director: first run", "Director: time is up", "Finale:"})
        EXPECT_EQ(visitorLog.find(absent), std::string::npos) << absent << "\n" << visitorLog;
    ExpectLinesInOrder(hostLog, {hosting, "Host: visitor 1 arrived\n",
                                 "Ball: instantiated by player 1 with view " + own[1].str() + "\n",
                                 "Ball: greeted \"Hello from the visitor\" by player 1\n", "Host: visitor 1 left\n",
                                 "Director: the visit is over\n", "Director: time is up at frame ",
                                 "Finale: level 1 (Finale) of 3; the director is gone: True\n"});

    // The host's copy flew round the tower at the owner's radius and height: several
    // places, every one on the circle.
    const std::regex seen(R"(Ball: seen at radius ([0-9.]+) height ([0-9.]+) angle (-?\d+)\n)");
    std::set<std::string> angles;
    for (auto it = std::sregex_iterator(hostLog.begin(), hostLog.end(), seen); it != std::sregex_iterator(); ++it)
    {
        EXPECT_EQ((*it)[1].str(), "4.00") << (*it)[0].str();
        EXPECT_EQ((*it)[2].str(), "3.00") << (*it)[0].str();
        angles.insert((*it)[3].str());
    }
    EXPECT_GE(angles.size(), 3u) << hostLog;
}

TEST(DemoVisitor, ABatchModeVisitorCirclesTheTowerOfAWindowedHost)
{
    XvfbServer server;
    std::string error;
    ASSERT_TRUE(server.Start(1024, 768, std::chrono::seconds(20), error)) << error;
    RunVisit(&server);
}

TEST(DemoVisitor, ABatchModeVisitorCirclesTheTowerOfABatchModeHost)
{
    RunVisit(nullptr);
}
} // namespace demo_visitor
