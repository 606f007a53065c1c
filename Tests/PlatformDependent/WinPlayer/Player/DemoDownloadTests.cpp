// The demo's download level, reached through its start switch, in batch mode: it downloads
// its picture and its sound by file:// URLs from its data folder, or from a paced server
// named in its environment variable, and logs each download's progress up to 1 before the
// finale ends the game.
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/Runtime/Export/WWW/DownloadServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace demo_downloads
{
constexpr std::chrono::seconds kRunLimit(90);
const char* const kFiles[] = {"Sunset.jpg", "Tone.ogg"};

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The progress values the log gives for the file, in order.
std::vector<double> LoggedProgress(const std::string& output, const std::string& file)
{
    const std::regex line("Downloader: " + std::regex_replace(file, std::regex(R"(\.)"), R"(\.)") +
                          R"( progress ([0-9.eE+-]+)\n)");
    std::vector<double> values;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
        values.push_back(std::stod((*it)[1].str()));
    return values;
}

// Runs the demo at its download level with the extra environment; the player's output.
std::string RunDownloadLevel(PlayerTestGame& game, std::vector<std::string> environment)
{
    environment.insert(environment.end(), {"QUARN_DEMO_LEVEL=Downloads", "ALSOFT_DRIVERS=null", "ALSOFT_CONF=/dev/null",
                                           "XDG_CONFIG_HOME=" + game.Folder() + "/config"});
    PlayerProcess player(game.ExecutablePath(), {"-batchmode", "-nolog"}, environment);
    EXPECT_TRUE(player.Started());
    const bool ended = player.WaitForExit(kRunLimit);
    const std::string output = player.Output();
    EXPECT_TRUE(ended) << output << player.Errors();
    EXPECT_TRUE(player.Exited()) << "signal " << player.TerminatingSignal() << "\n" << output;
    EXPECT_EQ(player.ExitCode(), 0) << output << player.Errors();
    return output;
}

// What both runs log: the URLs, each file's progress rising to 1, the sound played, the
// picture on the screen, then the finale.
void ExpectDownloadLevelLog(const std::string& output, const std::string& pictureUrl, const std::string& soundUrl)
{
    EXPECT_EQ(output.find("Exception"), std::string::npos) << output;
    EXPECT_NE(output.find("Director: going to the download level\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Downloader: downloading " + pictureUrl + " and " + soundUrl + "\n"), std::string::npos)
        << output;
    for (const char* file : kFiles)
    {
        const std::vector<double> progress = LoggedProgress(output, file);
        ASSERT_FALSE(progress.empty()) << file << "\n" << output;
        EXPECT_EQ(progress.back(), 1.0) << file;
        for (std::size_t i = 1; i < progress.size(); ++i)
            EXPECT_GT(progress[i], progress[i - 1]) << file << " line " << i;
        EXPECT_EQ(output.find(std::string("Downloader: ") + file + " failed"), std::string::npos) << output;
    }
    EXPECT_NE(output.find("Downloader: Tone.ogg playing at progress "), std::string::npos) << output;
    EXPECT_NE(output.find("Downloader: Sunset.jpg on the screen, 64x64\n"), std::string::npos) << output;
    const std::size_t done = output.find("Downloader: done; on to the finale\n");
    const std::size_t finale = output.find("Finale: level 1 (Finale) of 3; the director is gone: True\n");
    ASSERT_NE(done, std::string::npos) << output;
    ASSERT_NE(finale, std::string::npos) << output;
    EXPECT_LT(done, finale);
}

TEST(DemoDownloads, WithoutAServerTheDownloadLevelReadsItsFilesByFileUrls)
{
    PlayerTestGame game("DemoDownloadsLocal");
    std::string error;
    ASSERT_TRUE(game.LinkDataEntries(DEMO_DATA_FOLDER, error)) << error;
    const std::string output = RunDownloadLevel(game, {});
    const std::string folder = "file://" + game.DataFolder() + "/Downloads/";
    ExpectDownloadLevelLog(output, folder + "Sunset.jpg", folder + "Tone.ogg");
}

TEST(DemoDownloads, WithAServerTheDownloadLevelFollowsPacedProgressToOne)
{
    ClearProxyEnvironment();
    PlayerTestGame game("DemoDownloadsServed");
    std::string error;
    ASSERT_TRUE(game.LinkDataEntries(DEMO_DATA_FOLDER, error)) << error;
    // The server's own copy of the files, so that its request records stay in this run's folder.
    const std::string served = game.Folder() + "/served";
    ASSERT_TRUE(RunCommand("mkdir -p '" + served + "'"));
    for (const char* file : kFiles)
        WriteFile(served + "/" + file, ReadWhole(std::string(DEMO_DATA_FOLDER) + "/Downloads/" + file));
    DownloadServer server(served);
    ASSERT_TRUE(server.IsRunning());

    const std::string output = RunDownloadLevel(game, {"QUARN_DEMO_DOWNLOADS=" + server.Url("")});
    const std::string pace = "?chunk=256&delay=0.05";
    ExpectDownloadLevelLog(output, server.Url("/paced/Sunset.jpg" + pace), server.Url("/paced/Tone.ogg" + pace));
    // The sound arrives in some 45 pieces over two seconds: the log follows it on the way,
    // and the sound plays before its last piece has come.
    const std::vector<double> progress = LoggedProgress(output, "Tone.ogg");
    EXPECT_GE(progress.size(), 3u) << output;
    std::smatch playing;
    ASSERT_TRUE(std::regex_search(output, playing, std::regex(R"(Downloader: Tone\.ogg playing at progress ([0-9.eE+-]+)\n)")))
        << output;
    EXPECT_LT(std::stod(playing[1].str()), 1.0) << output;
    int requests = 0;
    for (const nlohmann::json& record : server.Records())
        requests += record.value("method", "") == "GET" ? 1 : 0;
    EXPECT_EQ(requests, 2);
}
} // namespace demo_downloads
