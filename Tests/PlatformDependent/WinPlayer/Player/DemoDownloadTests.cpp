// The demo's download level, reached through its start switch, in batch mode: it downloads
// its picture and its sound by file:// URLs from its data folder, or from a paced server
// named in its environment variable, and logs each download's progress up to 1 before the
// finale ends the game. Beside them it builds a tower from a bundle fetched through the
// download cache (a scratch one: the first run misses it) and a beacon from its resources. In a real window on an X server (Xvfb, started here) its screenshot
// of the frame with both downloads done shows the picture at the quad's centre, the camera's
// background beside it, and both progress bars full in their colours.
#include "Tests/PlatformDependent/WinPlayer/Player/DemoCopies.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PngPicture.h"
#include "Tests/PlatformDependent/WinPlayer/XvfbServer.h"
#include "Tests/Runtime/Export/WWW/DownloadServer.h"

#include <gtest/gtest.h>

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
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

// Runs the demo at its download level with the extra environment, in batch mode unless
// told otherwise; the player's output. The downloads, the sound and the pacing go by the
// real clock; the game's clock steps its longest a frame, so the finale that ends the game
// after seconds of game time takes few frames.
std::string RunDownloadLevel(PlayerTestGame& game, std::vector<std::string> environment,
                             const std::vector<std::string>& arguments = {"-batchmode", "-nolog"})
{
    const std::string preferences = game.Folder() + "/config";
    EXPECT_TRUE(StoreDemoCaptureFrameRate(preferences, kDemoSlowestFrameRate));
    environment.insert(environment.end(), {"QUARN_DEMO_LEVEL=Downloads", "ALSOFT_DRIVERS=null", "ALSOFT_CONF=/dev/null",
                                           "XDG_CONFIG_HOME=" + preferences,
                                           "XDG_CACHE_HOME=" + game.Folder() + "/cache"});
    PlayerProcess player(game.ExecutablePath(), arguments, environment);
    EXPECT_TRUE(player.Started());
    const bool ended = player.WaitForExit(kRunLimit);
    const std::string output = player.Output();
    EXPECT_TRUE(ended) << output << player.Errors();
    EXPECT_TRUE(player.Exited()) << "signal " << player.TerminatingSignal() << "\n" << output;
    EXPECT_EQ(player.ExitCode(), 0) << output << player.Errors();
    return output;
}

// What both runs log: the URLs, each file's progress rising to 1, the sound played, the
// picture on the screen, the tower downloaded into the empty cache and built, the beacon,
// then the finale.
void ExpectDownloadLevelLog(const std::string& output, const std::string& pictureUrl, const std::string& soundUrl,
                            const std::string& bundleUrl)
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
    EXPECT_NE(output.find("starting www download: " + bundleUrl + "\n"), std::string::npos) << output;
    EXPECT_NE(output.find("loading from cache: " + bundleUrl + "\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Downloader: Crates.quarn3d built: 3 crates\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Downloader: prop Beacon from the resources\n"), std::string::npos) << output;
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
    ExpectDownloadLevelLog(output, folder + "Sunset.jpg", folder + "Tone.ogg", folder + "Crates.quarn3d");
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
    for (const char* file : {"Sunset.jpg", "Tone.ogg", "Crates.quarn3d"})
        WriteFile(served + "/" + file, ReadWhole(std::string(DEMO_DATA_FOLDER) + "/Downloads/" + file));
    DownloadServer server(served);
    ASSERT_TRUE(server.IsRunning());

    const std::string output = RunDownloadLevel(game, {"QUARN_DEMO_DOWNLOADS=" + server.Url("")});
    const std::string pace = "?chunk=256&delay=0.05";
    ExpectDownloadLevelLog(output, server.Url("/paced/Sunset.jpg" + pace), server.Url("/paced/Tone.ogg" + pace),
                           server.Url("/files/Crates.quarn3d"));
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
    // The picture, the sound and the tower's bundle, each once.
    EXPECT_EQ(requests, 3);
}

// The picture's pixels, RGB rows from the top, decoded by libjpeg itself; empty when it cannot.
struct JpegPicture
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;

    const unsigned char* At(int x, int yFromTop) const
    {
        return &pixels[(std::size_t(yFromTop) * std::size_t(width) + std::size_t(x)) * 3];
    }
};

JpegPicture DecodeJpeg(const std::string& bytes)
{
    JpegPicture picture;
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK)
    {
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        picture.width = int(info.output_width);
        picture.height = int(info.output_height);
        picture.pixels.resize(std::size_t(picture.width) * std::size_t(picture.height) * 3);
        while (info.output_scanline < info.output_height)
        {
            JSAMPROW row = &picture.pixels[std::size_t(info.output_scanline) * std::size_t(picture.width) * 3];
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return picture;
}

// A screen pixel of the expected colour, within the tolerance per channel.
void ExpectPixel(const PngPicture& screen, int x, int yFromTop, const std::array<double, 3>& expected,
                 double tolerance, const char* what)
{
    const auto* pixel = screen.At(x, yFromTop);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(pixel[channel], expected[std::size_t(channel)], tolerance)
            << what << " at (" << x << ", " << yFromTop << "), channel " << channel;
}

TEST(DemoDownloads, WindowedUnderXvfbTheScreenshotShowsThePictureAndFullBars)
{
    XvfbServer server;
    std::string error;
    ASSERT_TRUE(server.Start(1024, 768, std::chrono::seconds(20), error)) << error;
    PlayerTestGame game("DemoDownloadsWindowed");
    ASSERT_TRUE(game.LinkDataEntries(DEMO_DATA_FOLDER, error)) << error;
    const std::string output = RunDownloadLevel(
        game, {"DISPLAY=" + server.Display(), "LIBGL_ALWAYS_SOFTWARE=1", "LP_NUM_THREADS=2", "NO_AT_BRIDGE=1"},
        {"-nolog"});
    const std::string folder = "file://" + game.DataFolder() + "/Downloads/";
    ExpectDownloadLevelLog(output, folder + "Sunset.jpg", folder + "Tone.ogg", folder + "Crates.quarn3d");
    ASSERT_NE(output.find("Downloader: screenshot Downloads.png requested\n"), std::string::npos) << output;
    PngPicture screen;
    ASSERT_TRUE(ReadPngPicture(game.DataFolder() + "/Downloads.png", screen)) << output;
    const int width = screen.width, height = screen.height;
    ASSERT_GE(height, 100);

    // The level's camera stands 3 units before the quad (two units wide, at the origin) with a
    // vertical field of view of 60 degrees; its background is (0.12, 0.12, 0.16).
    const double focal = height * 0.5 / std::tan(30.0 * 3.14159265358979 / 180.0);
    const int centreX = width / 2, centreY = height / 2;
    // The quad's centre samples the picture's middle: between its four centre texels,
    // whichever filter the downloaded texture has.
    const JpegPicture picture = DecodeJpeg(ReadWhole(std::string(DEMO_DATA_FOLDER) + "/Downloads/Sunset.jpg"));
    ASSERT_EQ(picture.width, 64);
    ASSERT_EQ(picture.height, 64);
    const auto* pixel = screen.At(centreX, centreY);
    for (int channel = 0; channel < 3; ++channel)
    {
        int lowest = 255, highest = 0;
        for (const int y : {31, 32})
            for (const int x : {31, 32})
            {
                lowest = std::min<int>(lowest, picture.At(x, y)[channel]);
                highest = std::max<int>(highest, picture.At(x, y)[channel]);
            }
        EXPECT_GE(pixel[channel] + 3, lowest) << "the quad's centre, channel " << channel;
        EXPECT_LE(pixel[channel], highest + 3) << "the quad's centre, channel " << channel;
    }
    // Half a unit beside the quad's right edge: the background.
    ExpectPixel(screen, centreX + int(std::lround(focal * 1.5 / 3.0)), centreY, {0.12 * 255, 0.12 * 255, 0.16 * 255},
                3, "beside the quad");
    // The bars run over the middle 80% of the width, 3% of the height tall, from 4% above the
    // bottom with a gap of 2%: the picture's bar (orange) first, then the sound's (green).
    const std::array<double, 3> barColours[] = {{0.9 * 255, 0.6 * 255, 0.2 * 255}, {0.3 * 255, 0.8 * 255, 0.5 * 255}};
    for (int bar = 0; bar < 2; ++bar)
    {
        const double middle = (0.04 + bar * 0.05 + 0.015) * height;
        const int yFromTop = height - 1 - int(middle);
        for (const double share : {0.12, 0.5, 0.88})
            ExpectPixel(screen, int(share * width), yFromTop, barColours[bar], 3,
                        bar == 0 ? "the picture's bar" : "the sound's bar");
    }
}
} // namespace demo_downloads
