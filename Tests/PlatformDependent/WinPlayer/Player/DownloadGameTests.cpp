// A game whose watcher script downloads from the test's own servers on 127.0.0.1, one over
// HTTP and one over HTTPS whose certificate comes from an authority the test makes and the
// player trusts through SSL_CERT_FILE, run by the player in batch mode and in a window
// under Xvfb. The log must show the text and bytes of the served files, the 4 x 4 picture's
// pixels as GetPixel reads them with its progress rising to 1, the sound played while it
// downloads, the movie ready and playing, the web-data stream done and its cut copy failed,
// the POST echo, the 404's body, the refused connection's and the cancelled download's
// texts and the download cache's clamp, refused name and index; the recording holds the
// sine from the play call on, the windowed screenshot the picture's centre on the quad. The
// player quits with a download stalled, exits 0 and closes that connection.

#include "Tests/PlatformDependent/WinPlayer/Player/LoggedGameChecks.h"
#include "Tests/PlatformDependent/WinPlayer/Player/WaveRecording.h"
#include "Tests/Runtime/Export/WWW/DownloadServer.h"
#include "Tools/TestSounds/TestSoundWriter.h"
#include "Tools/TestVideos/TestVideoWriter.h"
#include "Tools/WebStreamWriter/WebStreamWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <png.h>
#include <csetjmp>

// Named, not anonymous: the unity build joins this file with the other player tests.
namespace download_game
{
using namespace scripted_game;
using namespace logged_game;

// Mono's start under the sanitizers takes seconds; this only bounds a hang.
constexpr std::chrono::seconds kRunLimit(180);
constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr float kFieldOfView = 60.0f;
// The quad of side 2 facing the camera, 4 units ahead.
constexpr float kQuadDistance = 4.0f;
constexpr float kToneHz = 660.0f;
constexpr float kToneSeconds = 1.5f;
constexpr int kWaveRate = 48000;
constexpr const char* kText = "Hello, downloads!";
constexpr const char* kUnlitShader = R"(Shader "Test/Unlit" {
  Properties { _MainTex ("Picture", 2D) = "white" {} }
  SubShader { Pass { Lighting Off SetTexture [_MainTex] { combine texture } } } })";

// The picture's rows top to bottom, RGB; its middle 2 x 2 texels share one colour, so the
// quad's centre is that colour whichever side of the middle the sample falls.
constexpr std::array<std::array<std::array<int, 3>, 4>, 4> kPicture = {{
    {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}},
    {{{0, 255, 255}, {40, 200, 120}, {40, 200, 120}, {255, 0, 255}}},
    {{{128, 128, 128}, {40, 200, 120}, {40, 200, 120}, {10, 20, 30}}},
    {{{255, 255, 255}, {0, 0, 0}, {200, 100, 50}, {50, 100, 200}}},
}};

// The picture as a plain 8-bit RGB PNG, without a gamma chunk (a decoder would correct a
// stored gamma towards the screen's, changing the values the test compares).
bool WritePicture(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool written = false;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, 4, 4, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (const auto& row : kPicture)
        {
            std::array<png_byte, 12> bytes;
            for (int x = 0; x < 4; ++x)
                for (int c = 0; c < 3; ++c)
                    bytes[x * 3 + c] = png_byte(row[x][c]);
            png_write_row(png, bytes.data());
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return written;
}

std::string PatternBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 37 + 11) & 0xff);
    return bytes;
}

std::string Hex(const std::string& bytes)
{
    std::string text;
    char digits[3];
    for (unsigned char b : bytes)
    {
        std::snprintf(digits, sizeof(digits), "%02x", b);
        text += digits;
    }
    return text;
}

// The served files: text, bytes, the picture, the sine, a movie and a web-data stream.
void WriteServedFiles(const std::string& root)
{
    WriteFile(root + "/hello.txt", kText);
    WriteFile(root + "/bytes.bin", PatternBytes(40));
    ASSERT_TRUE(WritePicture(root + "/picture.png"));
    TestTone tone;
    tone.sineHz = {kToneHz};
    tone.seconds = kToneSeconds;
    tone.amplitude = 0.5f;
    const std::vector<std::uint8_t> sound = WriteTestToneOgg({tone});
    WriteFile(root + "/tone.ogg", std::string(sound.begin(), sound.end()));
    TestVideo video;
    video.width = 24;
    video.height = 20;
    video.framesPerSecond = 5;
    video.frames = 5;
    const std::vector<std::uint8_t> movie = WriteTestVideo(video);
    WriteFile(root + "/film.ogv", std::string(movie.begin(), movie.end()));
    WriteFile(root + "/game.web", WriteWebStream({{"CAB-level", PatternBytes(20000)}, {"CAB-shared", PatternBytes(5000)}}));
}

Json DownloadGameDescription(const std::string& folder)
{
    ScriptedMainData mainData;
    mainData.SetPlayerSettings({{"defaultScreenWidth", kWidth},
                                {"defaultScreenHeight", kHeight},
                                {"defaultIsFullScreen", false},
                                {"displayResolutionDialog", 0}});
    mainData.AddScript("DownloadWatcher");
    mainData.AddGameObject("Watcher", {"DownloadWatcher"});
    const int eye = mainData.AddGameObject("Eye", {});
    mainData.AddComponent(eye, 20, "Camera",
                          {{"m_Enabled", 1},
                           {"m_ClearFlags", 2},
                           {"m_BackGroundColor", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 1}}},
                           {"field of view", kFieldOfView},
                           {"near clip plane", 0.3},
                           {"far clip plane", 100}});
    mainData.AddComponent(eye, 81, "AudioListener", {{"m_Enabled", 1}});
    const int speaker = mainData.AddGameObject("Speaker", {});
    mainData.AddComponent(speaker, 82, "AudioSource", {{"m_Enabled", 1}, {"m_PlayOnAwake", false}});
    const int screen = mainData.AddGameObject("Screen", {}, 0, Position(0, 0, kQuadDistance));
    const std::string shaderPath = folder + "/unlit.shader";
    std::ofstream(shaderPath) << kUnlitShader;
    const int shader = mainData.AddObject("Shader", {{"m_Name", "Test/Unlit"}});
    const int material = mainData.AddObject("Material", {{"m_Name", "Screen"}, {"m_Shader", Pointer(shader)}});
    const int mesh = mainData.AddObject("Mesh", Json::object());
    mainData.AddComponent(screen, 33, "MeshFilter", {{"m_Mesh", Pointer(mesh)}});
    mainData.AddComponent(screen, 23, "MeshRenderer", {{"m_Enabled", 1}, {"m_Materials", {{"Array", {Pointer(material)}}}}});
    Json file = mainData.ToJson();
    for (Json& object : file["objects"])
    {
        if (object["pathID"] == shader)
            object["shader"] = {{"file", shaderPath}};
        if (object["pathID"] == mesh)
        {
            object.erase("values");
            object["mesh"] = {{"name", "Quad"}, {"primitive", "quad"}, {"size", 2}};
        }
    }
    // The audio manager in its slot's path ID (slot 3).
    file["objects"].push_back({{"pathID", 4}, {"class", "AudioManager"}, {"values", Json::object()}});
    return Json{{"files", {{"mainData", file}}}};
}

// The words of the watcher's first line that starts with `what`; empty when it is missing.
std::vector<std::string> Line(const std::string& log, const std::string& what)
{
    return FirstPrefixedLine(log, "DownloadWatcher: " + what);
}

// The rest of the watcher's first line that starts with `what`, as written.
std::string Rest(const std::string& log, const std::string& what)
{
    return RestOfPrefixedLine(log, "DownloadWatcher: " + what);
}

void ExpectDownloadLog(const std::string& log, int refusedPort)
{
    EXPECT_EQ(Rest(log, "text "), std::string(kText) + " error null");
    EXPECT_EQ(Rest(log, "secure text "), std::string(kText) + " error null");
    EXPECT_EQ(Rest(log, "bytes "), Hex(PatternBytes(40)) + " size 40");

    // The picture's progress rises to 1 as it arrives in paced chunks.
    const auto progress = PrefixedLines(log, "DownloadWatcher: picture progress ");
    ASSERT_GE(progress.size(), 2u) << log;
    float last = 0.0f;
    for (const auto& words : progress)
    {
        EXPECT_GE(At(words, 0), last) << log;
        last = At(words, 0);
    }
    EXPECT_EQ(last, 1.0f);
    EXPECT_EQ(progress.back().back(), "done");
    // GetPixel's rows run bottom to top.
    const std::vector<std::string> pixels = Line(log, "picture 4 4");
    ASSERT_EQ(pixels.size(), 48u) << log;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(std::stoi(pixels[(y * 4 + x) * 3 + c]), kPicture[3 - y][x][c]) << x << "," << y;

    EXPECT_EQ(Rest(log, "movie done playing "), "True error null");
    EXPECT_NE(log.find("DownloadWatcher: movie ready progress "), std::string::npos);
    EXPECT_EQ(Rest(log, "web error "), "null");
    EXPECT_EQ(Line(log, "web progress ").size(), 1u);
    EXPECT_NE(log.find("Requested loading quarn web file "), std::string::npos) << log;
    // The body ends half-way: the transfer fails, and with it the stream.
    EXPECT_NE(Rest(log, "cut web error ").find("transfer closed with "), std::string::npos) << log;

    const std::string echo = Rest(log, "echo ");
    EXPECT_NE(echo.find("\"method\": \"POST\""), std::string::npos) << echo;
    EXPECT_NE(echo.find("\"body\": \"ping=1\""), std::string::npos) << echo;
    EXPECT_EQ(Rest(log, "missing "), "no such file here error null");
    const std::string refused = Rest(log, "refused error ");
    EXPECT_NE(refused.find("Couldn't connect to server"), std::string::npos) << refused;
    EXPECT_NE(refused.find("port " + std::to_string(refusedPort)), std::string::npos) << refused;
    EXPECT_NE(log.find("DownloadWatcher: cancelled"), std::string::npos);
    // The delay is clamped to 150 days; "../x" is no cache name; the index holds the game's
    // own named cache, made at start: its "__info" holds the expiry time and a line end.
    EXPECT_EQ(Rest(log, "cache expiration "), "12960000 named ../x cleaned False index quarn tests-Scripted Game 11");
}

// The recording: silence up to the frame before the play call, then the sine for the
// clip's length (gaps are allowed where the bytes had not yet come), then silence.
void ExpectSoundFromThePlayCall(const std::string& wavePath, const std::string& log)
{
    const std::vector<std::string> play = Line(log, "sound play at ");
    ASSERT_FALSE(play.empty());
    const double playTime = At(play, 0);
    StereoBlock block;
    std::vector<RecordedFrame> frames;
    std::string error;
    ASSERT_TRUE(ReadRecording(wavePath, kWaveRate, block, frames, error)) << error;
    ASSERT_FALSE(frames.empty());
    // The end of the last frame before the one that called Play.
    std::size_t before = 0;
    for (const RecordedFrame& frame : frames)
        if (frame.gameTime < playTime - 1e-6)
            before = frame.end;
    EXPECT_LT(Rms(block, 0, 0, before) + Rms(block, 1, 0, before), 1e-4) << "sound before the play call";

    constexpr std::size_t kWindow = kWaveRate / 20;
    int toneWindows = 0;
    std::size_t first = 0;
    for (std::size_t w = 0; (w + 1) * kWindow <= block.Frames(); ++w)
    {
        const double amplitude = GoertzelAmplitude(block, 0, kToneHz, kWaveRate, w * kWindow, (w + 1) * kWindow) +
                                 GoertzelAmplitude(block, 1, kToneHz, kWaveRate, w * kWindow, (w + 1) * kWindow);
        if (amplitude > 0.1)
        {
            if (toneWindows++ == 0)
                first = w;
        }
    }
    EXPECT_GE(first * kWindow + kWindow, before) << "the tone began before the play call";
    // 1.5 s is 30 windows; the two ends may each fall inside a window.
    EXPECT_GE(toneWindows, 28) << "the sine sounded in " << toneWindows << " windows";
    EXPECT_LE(toneWindows, 32) << "the sine sounded in " << toneWindows << " windows";
}

class DownloadGame : public LoggedGameTest
{
protected:
    DownloadGame() : LoggedGameTest("Download", "DownloadWatcher: done", kRunLimit) {}

    void SetUp() override
    {
        ClearProxyEnvironment();
        m_Files = m_Game.Folder() + "/served";
        ASSERT_TRUE(RunCommand("mkdir -p '" + m_Files + "/certificates'"));
        ASSERT_NO_FATAL_FAILURE(WriteServedFiles(m_Files));
        const std::string certificates = m_Files + "/certificates";
        ASSERT_TRUE(MakeTestCertificates(certificates));
        m_Http = std::make_unique<DownloadServer>(m_Files);
        m_Https = std::make_unique<DownloadServer>(m_Files, certificates + "/server.pem", certificates + "/server.key");
        ASSERT_TRUE(m_Http->IsRunning());
        ASSERT_TRUE(m_Https->IsRunning());
        m_RefusedPort = ClosedLocalPort();
        m_Environment = {"QUARN_TEST_DOWNLOADS=" + m_Http->Url(""), "QUARN_TEST_SECURE_DOWNLOADS=" + m_Https->Url(""),
                         "QUARN_TEST_REFUSED_URL=http://127.0.0.1:" + std::to_string(m_RefusedPort) + "/x",
                         "SSL_CERT_FILE=" + certificates + "/ca.pem", "XDG_CACHE_HOME=" + m_Game.Folder() + "/cache"};
        WriteGame(DownloadGameDescription(m_Game.Folder()));
    }

    // The player's last download stalled until it quit: the server saw it go.
    void ExpectStalledConnectionClosed()
    {
        EXPECT_TRUE(m_Http->WaitForRecord([](const nlohmann::json& record) {
            return record.contains("closed") && record["closed"] == "/stall" && record["after"].get<double>() < 50.0;
        }));
        int closed = 0;
        for (const nlohmann::json& record : m_Http->Records())
            closed += record.contains("closed") ? 1 : 0;
        // The cancelled download and the one stalled at quitting.
        EXPECT_EQ(closed, 2);
    }

    std::string m_Files;
    std::unique_ptr<DownloadServer> m_Http;
    std::unique_ptr<DownloadServer> m_Https;
    int m_RefusedPort = 0;
    std::vector<std::string> m_Environment;
};

TEST_F(DownloadGame, BatchModeLogsEveryDownloadAndRecordsTheStreamedSineFromThePlayCall)
{
    WaveRecording recording(m_Game.Folder(), "download.wav", kWaveRate);
    std::vector<std::string> environment = m_Environment;
    environment.push_back("XDG_CONFIG_HOME=" + m_Game.Folder() + "/config");
    const std::string log = RunToQuit(m_Game, {"-batchmode"}, environment, kRunLimit, "DownloadWatcher: done");
    ExpectDownloadLog(log, m_RefusedPort);
    ExpectSoundFromThePlayCall(recording.WavePath(), log);
    ExpectStalledConnectionClosed();
}

TEST_F(DownloadGame, WindowedUnderXvfbTheQuadShowsTheDownloadedPicturePointFiltered)
{
    XvfbServer server;
    std::string error;
    ASSERT_TRUE(server.Start(640, 480, std::chrono::seconds(20), error)) << error;
    std::vector<std::string> environment = m_Environment;
    environment.insert(environment.end(), {"DISPLAY=" + server.Display(), "XDG_CONFIG_HOME=" + m_Game.Folder() + "/config",
                                           "LIBGL_ALWAYS_SOFTWARE=1", "LP_NUM_THREADS=2", "NO_AT_BRIDGE=1"});
    const std::string log = RunToQuit(m_Game, {}, environment, kRunLimit, "DownloadWatcher: done");
    ExpectDownloadLog(log, m_RefusedPort);
    PngPicture picture;
    ASSERT_TRUE(WaitForPngPicture(m_Game.DataFolder() + "/download.png", picture)) << log;
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);
    ExpectPixel(picture, ProjectFromOrigin(0, 0, kQuadDistance, kWidth, kHeight, kFieldOfView), kPicture[1][1],
                "the quad's centre");
    // Off the quad: the clear colour.
    ExpectPixel(picture, ProjectFromOrigin(1.5f, 0, kQuadDistance, kWidth, kHeight, kFieldOfView), {0, 0, 0},
                "beside the quad");
    ExpectStalledConnectionClosed();
}
} // namespace download_game
