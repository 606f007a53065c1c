#include "Runtime/Export/WWW/WWWCurl.h"
#include "Runtime/WebStream/MemoryWebStreamDecoder.h"
#include "Runtime/WebStream/WebStream.h"

#include "Tests/Runtime/Export/WWW/DownloadServer.h"
#include "Tests/TestSupport/ChildProgress.h"
#include "Tests/TestSupport/LoadedLibraries.h"
#include "Tests/TestSupport/ReportRecorder.h"
#include "Tools/WebStreamWriter/WebStreamWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

namespace
{
// The files the servers offer, and the certificates the tests make for them.
struct DownloadEnvironment
{
    std::string folder;
    std::string root;
    std::string bigFile;
    // Past several huge pages: a body of this size is kept in a mapping that grows.
    std::string largeFile;
    std::vector<WebStreamFileSource> streamFiles;
    std::unique_ptr<DownloadServer> http;
    std::unique_ptr<DownloadServer> https;
    std::unique_ptr<DownloadServer> untrusted;
    std::unique_ptr<DownloadServer> wrongName;
};

DownloadEnvironment* gEnvironment = nullptr;

// Read before main, when only the libraries the program was linked with are mapped.
const bool gTransportLoadedAtStart = IsLibraryLoaded("libcurl.so");

std::string PatternBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

// A download the test holds one reference to.
struct DownloadDeleter
{
    void operator()(WWW* download) const { download->Release(); }
};
typedef std::unique_ptr<WWW, DownloadDeleter> Download;

Download Start(const std::string& url, const void* post = nullptr, int length = 0, const WWWHeaders& headers = {})
{
    WWW* download = WWW::Create(url.c_str(), post, length, headers);
    download->Retain();
    return Download(download);
}

std::string Received(WWW& download)
{
    const std::uint8_t* data = download.GetData();
    return std::string(reinterpret_cast<const char*>(data), std::size_t(download.GetSize()));
}

WWWCurl& Curl(WWW& download)
{
    return static_cast<WWWCurl&>(download);
}

// Waits while the process's downloads end; false when one is still alive when the
// server's own progress budget runs out.
bool WaitForDownloadsToEnd(pid_t server)
{
    ChildProgress progress(server, std::chrono::seconds(30));
    while (WWWCurl::GetLiveCount() != 0 && progress.Continues())
        usleep(5000);
    return WWWCurl::GetLiveCount() == 0;
}

class WWWCurlTests : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ClearProxyEnvironment();
        gEnvironment = new DownloadEnvironment;
        DownloadEnvironment& environment = *gEnvironment;
        environment.folder = MakeScratchFolder();
        environment.root = environment.folder + "/files";
        RunCommand("mkdir -p '" + environment.root + "'");
        WriteFile(environment.root + "/hello.txt", "Hello, downloads!\n");
        WriteFile(environment.root + "/ten.bin", "0123456789");
        WriteFile(environment.root + "/empty.bin", "");
        WriteFile(environment.root + "/thousand.bin", PatternBytes(1000));
        environment.bigFile = PatternBytes(300000);
        WriteFile(environment.root + "/big.bin", environment.bigFile);
        environment.largeFile = PatternBytes(9 << 20);
        WriteFile(environment.root + "/large.bin", environment.largeFile);
        environment.streamFiles = {{"CAB-main", PatternBytes(200000)}, {"BuildPlayer-a", "small file"}};
        const std::string stream = WriteWebStream(environment.streamFiles, {}, {0, 0});
        WriteFile(environment.root + "/stream.quarnweb", stream);
        WriteFile(environment.root + "/cut.quarnweb", stream.substr(0, stream.size() - 100));
        const bool certificates = MakeTestCertificates(environment.folder);
        setenv("SSL_CERT_FILE", (environment.folder + "/ca.pem").c_str(), 1);
        unsetenv("SSL_CERT_DIR");
        environment.http = std::make_unique<DownloadServer>(environment.root);
        if (certificates)
        {
            const std::string& f = environment.folder;
            environment.https = std::make_unique<DownloadServer>(environment.root, f + "/server.pem", f + "/server.key");
            environment.untrusted =
                std::make_unique<DownloadServer>(environment.root, f + "/untrusted.pem", f + "/untrusted.key");
            environment.wrongName = std::make_unique<DownloadServer>(environment.root, f + "/wrong.pem", f + "/server.key");
        }
    }
    static void TearDownTestSuite()
    {
        const std::string folder = gEnvironment->folder;
        delete gEnvironment;
        gEnvironment = nullptr;
        RemoveTree(folder);
    }
    void SetUp() override
    {
        ASSERT_TRUE(gEnvironment->http->IsRunning());
        ASSERT_TRUE(gEnvironment->https && gEnvironment->https->IsRunning()) << "the test certificates were not made";
    }
    void TearDown() override { EXPECT_TRUE(WaitForDownloadsToEnd(Http().Pid())) << "a download was never deleted"; }

    DownloadServer& Http() { return *gEnvironment->http; }
    DownloadServer& Https() { return *gEnvironment->https; }

    // The echoed request of a download to /echo.
    nlohmann::json Echo(WWW& download) { return nlohmann::json::parse(Received(download)); }
};

TEST_F(WWWCurlTests, RefusedRequestsAreDoneAtOnceWithTheirText)
{
    const char body[] = "hello";
    const WWWHeaders header = {{"X-Test", "1"}};
    struct Row
    {
        const char* name;
        const void* post;
        int length;
        WWWHeaders headers;
        const char* error;
    };
    const char* kBadHeader = "Error when creating request. A header name must not be empty or hold \":\", and no "
                             "header name or value may hold a line break or a zero byte.";
    const Row rows[] = {
        {"null body with a length", nullptr, 5, {},
         "Internal error when creating request. Post data is NULL but length is larger than 0"},
        {"no body with headers", nullptr, -1, header,
         "Error when creating request. GET request with custom headers is not supported."},
        {"empty body", body, 0, {},
         "Error when creating request. POST request with a zero-sized post buffer is not supported."},
        {"line feed in a value", nullptr, 0, {{"X-Test", "a\r\nInjected: yes"}}, kBadHeader},
        {"zero byte in a value", nullptr, 0, {{"X-Test", std::string("a\0b", 3)}}, kBadHeader},
        {"colon in a name", nullptr, 0, {{"X:Test", "1"}}, kBadHeader},
        {"empty name", nullptr, 0, {{"", "1"}}, kBadHeader},
    };
    for (const Row& row : rows)
    {
        Download download = Start(Http().Url("/echo"), row.post, row.length, row.headers);
        EXPECT_TRUE(download->IsDone()) << row.name;
        EXPECT_EQ(1.0f, download->GetProgress()) << row.name;
        EXPECT_EQ(row.error, download->GetError()) << row.name;
        EXPECT_EQ(-1, Curl(*download).GetTransferResult()) << row.name;
        EXPECT_EQ(0, download->GetSize()) << row.name;
    }
    EXPECT_TRUE(Http().Records().empty()) << "a refused request reached the server";
}

TEST_F(WWWCurlTests, RequestsCarryTheirHeadersInNameOrderAndTheUserAgent)
{
    const char body[] = "posted body";
    struct Row
    {
        const char* name;
        const void* post;
        int length;
        const char* method;
        const char* sentBody;
        const char* contentLength;
    };
    const Row rows[] = {
        {"GET with a length of 0", nullptr, 0, "GET", "", nullptr},
        {"POST", body, 11, "POST", "posted body", "11"},
    };
    // The script's own lengths, in either case, give way to the body's.
    const WWWHeaders headers = {{"Zeta", "last"}, {"Alpha", "first"}, {"Content-Length", "99"},
                                {"content-length", "7"}, {"Middle", "m"}};
    for (const Row& row : rows)
    {
        Download download = Start(Http().Url("/echo"), row.post, row.length, headers);
        nlohmann::json echo = Echo(*download);
        EXPECT_EQ(row.method, echo["method"]) << row.name;
        EXPECT_EQ(row.sentBody, echo["body"]) << row.name;
        std::vector<std::string> ours;
        std::vector<std::string> lengths;
        std::string userAgent;
        for (const auto& line : echo["headers"])
        {
            const std::string name = line[0];
            if (name == "Alpha" || name == "Middle" || name == "Zeta")
                ours.push_back(name + ": " + std::string(line[1]));
            if (name == "Content-Length" || name == "content-length")
                lengths.push_back(line[1]);
            if (name == "User-Agent")
                userAgent = line[1];
        }
        EXPECT_EQ((std::vector<std::string>{"Alpha: first", "Middle: m", "Zeta: last"}), ours) << row.name;
        if (row.contentLength != nullptr)
        {
            EXPECT_EQ(std::vector<std::string>{row.contentLength}, lengths) << row.name;
        }
        EXPECT_EQ("QuarnPlayer/2.6.0f1 (https://quarn.example)", userAgent) << row.name;
        EXPECT_EQ(GetDefaultUserAgent(), userAgent) << row.name;
    }
}

TEST_F(WWWCurlTests, EveryWayOfServingGivesTheFileAndEndsAtFullProgress)
{
    const std::string big = gEnvironment->bigFile;
    struct Row
    {
        std::string url;
        std::string expected;
    };
    const Row rows[] = {
        {Http().Url("/files/big.bin"), big},
        {Http().Url("/nolength/big.bin"), big},
        {Http().Url("/files/large.bin"), gEnvironment->largeFile},
        {Http().Url("/nolength/large.bin"), gEnvironment->largeFile},
        // Pages are backed ahead of a large body's writes while they arrive, over either
        // transport, with a length and without one (a window ahead that follows the writes).
        {Http().Url("/paced/large.bin?chunk=262144&delay=0.002"), gEnvironment->largeFile},
        {Http().Url("/paced/large.bin?chunk=262144&delay=0.002&nolength=1"), gEnvironment->largeFile},
        {Https().Url("/files/large.bin"), gEnvironment->largeFile},
        {Https().Url("/nolength/large.bin"), gEnvironment->largeFile},
        {Http().Url("/files/empty.bin"), ""},
        {Http().Url("/nolength/empty.bin"), ""},
        {Http().Url("/redirect/2/large.bin"), gEnvironment->largeFile},
        {Http().Url("/paced/big.bin?chunk=20000&delay=0.005"), big},
        {Http().Url("/paced/big.bin?chunk=20000&delay=0.005&nolength=1"), big},
        {Http().Url("/redirect/3/hello.txt"), "Hello, downloads!\n"},
        {Http().Url("/redirect/30/hello.txt"), "Hello, downloads!\n"},
        {Https().Url("/files/big.bin"), big},
        {Https().Url("/nolength/hello.txt"), "Hello, downloads!\n"},
        {"file://" + gEnvironment->root + "/big.bin", big},
    };
    for (const Row& row : rows)
    {
        Download download = Start(row.url);
        const std::string received = Received(*download);
        EXPECT_TRUE(download->IsDone()) << row.url;
        EXPECT_EQ("", download->GetError()) << row.url;
        EXPECT_TRUE(received == row.expected) << row.url << ": " << received.size() << " bytes";
        EXPECT_EQ(1.0f, download->GetProgress()) << row.url;
        EXPECT_EQ(0.0, download->GetTimeRemaining()) << row.url;
    }
}

TEST_F(WWWCurlTests, TheBufferGrowsOnceToAnAnnouncedLengthElseByDoubling)
{
    Download announced = Start(Http().Url("/files/thousand.bin"));
    announced->WaitUntilDone();
    EXPECT_EQ(1000u, Curl(*announced).GetCapacity());
    EXPECT_EQ(1000, announced->GetSize());

    // Capacity 2 takes 10 bytes by growing to 10 + 2 * 2.
    Download unannounced = Start(Http().Url("/nolength/ten.bin"));
    unannounced->WaitUntilDone();
    EXPECT_EQ(14u, Curl(*unannounced).GetCapacity());
    EXPECT_EQ("0123456789", Received(*unannounced));
}

// A program that never downloads never maps the transport and the libraries it needs.
TEST_F(WWWCurlTests, TheTransportLibraryIsLoadedByTheFirstDownloadNotAtStart)
{
    EXPECT_FALSE(gTransportLoadedAtStart);
    Download download = Start(Http().Url("/files/ten.bin"));
    EXPECT_EQ(Received(*download), "0123456789");
    EXPECT_EQ("", download->GetError());
    EXPECT_TRUE(IsLibraryLoaded("libcurl.so"));
}

TEST(WWWEstimateTests, TimeRemainingFollowsTheSpeedSoFar)
{
    struct Row
    {
        std::uint32_t downloaded;
        std::uint32_t total;
        double start;
        double now;
        double expected;
    };
    const Row rows[] = {
        {1000000, 4000000, 10.0, 12.0, 6.0},
        // Elapsed time counts as at least 0.1 s: 100 bytes in 0.1 s leave 0.1 s for 100 more.
        {100, 200, 5.0, 5.01, 0.1},
        {100, 200, 5.0, 4.0, 0.1},
        {300, 200, 0.0, 1.0, 0.0},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(row.expected, EstimateTimeRemaining(row.downloaded, row.total, row.start, row.now), 1e-6)
            << row.downloaded << " of " << row.total;
}

TEST_F(WWWCurlTests, FailedTransfersAreDoneWithTheTransportsTextAndNoData)
{
    std::vector<std::string> urls = {
        "http://127.0.0.1:" + std::to_string(ClosedLocalPort()) + "/files/hello.txt",
        Http().Url("/redirect/31/hello.txt"),
        Http().Url("/loop"),
        Http().Url("/to?url=file://" + gEnvironment->root + "/hello.txt"),
        Http().Url("/to?url=ftp://127.0.0.1/hello.txt"),
        "ftp://127.0.0.1:" + std::to_string(ClosedLocalPort()) + "/hello.txt",
        gEnvironment->untrusted->Url("/files/hello.txt"),
        gEnvironment->wrongName->Url("/files/hello.txt"),
    };
    for (const std::string& url : urls)
    {
        Download download = Start(url);
        download->WaitUntilDone();
        EXPECT_TRUE(download->IsDone()) << url;
        EXPECT_NE("", download->GetError()) << url;
        EXPECT_NE(0, Curl(*download).GetTransferResult()) << url;
        EXPECT_EQ(0, download->PeekSize()) << url;
        EXPECT_EQ(1.0f, download->GetProgress()) << url;
    }
}

TEST_F(WWWCurlTests, ALargeBodyWithALengthThatEndsEarlyKeepsTheBytesThatCame)
{
    const std::string& large = gEnvironment->largeFile;
    // The server announces the whole file and closes the connection after half of it.
    Download cut = Start(Http().Url("/cut/large.bin"));
    cut->WaitUntilDone();
    EXPECT_NE("", cut->GetError());
    EXPECT_NE(0, Curl(*cut).GetTransferResult());
    const std::size_t kept = std::size_t(cut->PeekSize());
    EXPECT_EQ(large.size() / 2, kept);
    EXPECT_TRUE(std::memcmp(cut->PeekData(), large.data(), std::min(kept, large.size())) == 0);

    // Released mid-body while pages are backed ahead of it, with a length and while a body
    // without one grows: the transfer stops and the download is deleted (checked on tear-down).
    for (const char* url : {"/paced/large.bin?chunk=65536&delay=0.05", "/paced/large.bin?chunk=65536&delay=0.01&nolength=1"})
    {
        Download released = Start(Http().Url(url));
        ChildProgress progress(Http().Pid(), std::chrono::seconds(30));
        // Without a length, past 2 MiB: the buffer is then a mapping backed ahead of the writes.
        const int past = std::strstr(url, "nolength") != nullptr ? (2 << 20) + 65536 : 1;
        while (released->PeekSize() < past && progress.Continues())
            usleep(2000);
        EXPECT_LE(past, released->PeekSize()) << url;
        released.reset();
    }
}

// Updates the live streams, as the player loop does each frame, until the download is done.
bool UpdateUntilDone(WWW& download, const DownloadServer& server)
{
    ChildProgress progress(server.Pid(), std::chrono::seconds(30));
    while (!download.IsDone() && progress.Continues())
    {
        WebStream::UpdateAll();
        usleep(2000);
    }
    return download.IsDone();
}

TEST_F(WWWCurlTests, AStreamDownloadIsDoneWhenItsStreamIsReadyOrFailed)
{
    struct Row
    {
        std::string url;
        bool complete;
    };
    const Row rows[] = {
        {Http().Url("/files/stream.quarnweb"), true},
        // Its first pieces hold an incomplete header: decided only when more bytes come.
        {Http().Url("/paced/stream.quarnweb?chunk=20&delay=0.001&nolength=1"), true},
        {Https().Url("/paced/stream.quarnweb?chunk=50000&delay=0.002"), true},
        {Http().Url("/nolength/cut.quarnweb"), false},
    };
    for (const Row& row : rows)
    {
        Download download = Start(row.url);
        ASSERT_TRUE(UpdateUntilDone(*download, Http())) << row.url;
        ASSERT_NE(nullptr, download->GetStream()) << row.url;
        WebStream& stream = *download->GetStream();
        if (!row.complete)
        {
            download->WaitUntilDone();
            EXPECT_EQ("Bad file length. URL: " + row.url, download->GetError());
            continue;
        }
        EXPECT_EQ("", download->GetError()) << row.url;
        EXPECT_TRUE(stream.IsReady()) << row.url;
        for (const WebStreamFileSource& file : gEnvironment->streamFiles)
        {
            std::string bytes;
            EXPECT_TRUE(static_cast<MemoryWebStreamDecoder&>(stream.GetDecoder()).CopyFile(file.name, bytes));
            EXPECT_TRUE(bytes == file.bytes) << file.name << " of " << row.url;
        }
    }
    // Plain data, and data whose first bytes stay undecided up to the limit, have no stream.
    Download plain = Start(Http().Url("/files/big.bin"));
    plain->WaitUntilDone();
    EXPECT_EQ(nullptr, plain->GetStream());
    WriteFile(gEnvironment->root + "/almost.bin", std::string("Quarn") + std::string(0x30000, 'x'));
    Download almost = Start(Http().Url("/paced/almost.bin?chunk=4096&delay=0"));
    almost->WaitUntilDone();
    EXPECT_EQ(nullptr, almost->GetStream());
    EXPECT_EQ(0x30005, almost->GetSize());
}

TEST(WWWErrorTextTests, CredentialsInAUrlAreMasked)
{
    const std::pair<const char*, const char*> rows[] = {
        {"http://user:secret@127.0.0.1:80/a@b", "http://***@127.0.0.1:80/a@b"},
        {"https://token@127.0.0.1/x?y=@", "https://***@127.0.0.1/x?y=@"},
        {"http://127.0.0.1/a@b", "http://127.0.0.1/a@b"},
        {"file:///tmp/x", "file:///tmp/x"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.second, MaskUrlCredentials(row.first)) << row.first;
}

TEST_F(WWWCurlTests, AnErrorStatusIsNotAFailure)
{
    Download download = Start(Http().Url("/missing"));
    EXPECT_EQ("no such file here", Received(*download));
    EXPECT_EQ("", download->GetError());
}

TEST_F(WWWCurlTests, DataAccessWaitsForTheDownloadExceptForLocalFiles)
{
    ReportRecorder recorder;
    Download slow = Start(Http().Url("/stall"));
    EXPECT_FALSE(slow->CheckDataAccess());
    ASSERT_EQ(1u, recorder.Get().size());
    EXPECT_EQ("You are trying to load data from a www stream which has not completed the download yet.\nYou need to "
              "yield the download or wait until isDone returns true.",
              recorder.Get()[0].message);
    EXPECT_EQ(kLogModeError, recorder.Get()[0].mode);

    Download local = Start("file://" + gEnvironment->root + "/big.bin");
    EXPECT_TRUE(local->CheckDataAccess());
    EXPECT_TRUE(Received(*local) == gEnvironment->bigFile);

    Download failed = Start("http://127.0.0.1:" + std::to_string(ClosedLocalPort()) + "/x");
    failed->WaitUntilDone();
    EXPECT_FALSE(failed->CheckDataAccess());
    ASSERT_EQ(2u, recorder.Get().size());
    EXPECT_EQ("You are trying to load data from a www stream which had the following error when downloading.\n" +
                  failed->GetError(),
              recorder.Get()[1].message);
}

// The server's records of stalled connections that the client closed, with the seconds each stalled.
std::vector<double> StallCloses(const DownloadServer& server)
{
    std::vector<double> closes;
    for (const nlohmann::json& record : server.Records())
    {
        if (record.contains("closed"))
            closes.push_back(record["after"]);
    }
    return closes;
}

TEST_F(WWWCurlTests, ReleasingOrCancellingMidBodyClosesTheConnection)
{
    for (const bool cancel : {false, true})
    {
        const std::size_t closesBefore = StallCloses(Http()).size();
        Download download = Start(Http().Url("/stall"));
        // The stall's first byte has arrived: the transfer is in its body.
        ChildProgress progress(Http().Pid(), std::chrono::seconds(30));
        while (download->PeekSize() == 0 && progress.Continues())
            usleep(2000);
        ASSERT_EQ(1, download->PeekSize());
        if (cancel)
        {
            download->Cancel();
            download->Cancel();
            download->WaitUntilDone();
            EXPECT_TRUE(download->IsDone());
            EXPECT_EQ("WWW request was cancelled", download->GetError());
        }
        download.reset();
        ASSERT_TRUE(Http().WaitForRecord([&](const nlohmann::json&) {
            return StallCloses(Http()).size() > closesBefore;
        })) << "the server never saw the connection close";
        const std::vector<double> closes = StallCloses(Http());
        EXPECT_EQ(closesBefore + 1, closes.size());
        // The stall lasts a minute unless the client leaves; an abort leaves at once.
        EXPECT_LT(closes.back(), 30.0) << "cancel " << cancel;
        EXPECT_TRUE(WaitForDownloadsToEnd(Http().Pid()));
    }
}

TEST_F(WWWCurlTests, QuittingEndsEveryDownloadAndStreamWhateverTheServerDoes)
{
    // Held by the test (as a script would), stalled, paced, and one that only its worker holds.
    Download stalled = Start(Http().Url("/stall"));
    Download paced = Start(Http().Url("/paced/stream.quarnweb?chunk=100&delay=0.2"));
    WWW* orphan = Start(Http().Url("/paced/big.bin?chunk=100&delay=0.05")).release();
    orphan->Release();
    // The stream's header has arrived: its decoding thread waits for bytes.
    ChildProgress progress(Http().Pid(), std::chrono::seconds(30));
    while (paced->GetStream() == nullptr && progress.Continues())
        usleep(2000);
    ASSERT_NE(paced->GetStream(), nullptr);

    ShutdownDownloads();
    EXPECT_TRUE(stalled->IsDone());
    EXPECT_TRUE(paced->IsDone());
    EXPECT_TRUE(paced->GetStream()->HasError());
    EXPECT_EQ(WebStream::GetPooledChunkCount(), 0u);
    // Only the downloads something still holds remain.
    EXPECT_EQ(WWWCurl::GetLiveCount(), 2);
}

TEST_F(WWWCurlTests, DownloadsReleasedAtRandomMomentsAreEachDeletedOnce)
{
    std::mt19937 random(62);
    std::uniform_int_distribution<int> pause(0, 3000);
    for (int i = 0; i < 200; ++i)
    {
        Download download = Start(Http().Url(i % 2 == 0 ? "/paced/big.bin?chunk=30000&delay=0.001" : "/files/hello.txt"));
        if (i % 3 == 0)
            download->Retain(), download->Release();
        usleep(useconds_t(pause(random)));
        if (i % 5 == 0)
            download->Cancel();
    }
    EXPECT_TRUE(WaitForDownloadsToEnd(Http().Pid()));
}
} // namespace
