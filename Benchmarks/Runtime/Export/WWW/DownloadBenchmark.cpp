// Downloading a large body from a server of the program's own on 127.0.0.1 that sends from
// memory as fast as the socket takes it (its rate alone is reported too), over HTTP and over
// HTTPS, with and without a "Content-Length": a download to done, against a plain libcurl
// easy transfer with the same options into a buffer that grows the same way, and against
// `curl -s -o /dev/null`, which drops the body, and `curl -s -o <file on tmpfs>`, which
// keeps it in memory as a download does (the equal work). The compared runs alternate: each
// round runs the four once per case, the order turning from round to round, and the ratios
// are given from the best runs and from the medians. Processor seconds per MB count the
// client alone: the whole process's (the download works on a thread of its own) less the
// server thread's, or, for curl, its child's. The peak memory a download with a length adds
// to the process is measured against the body's size. The body is 256 MiB (--megabytes=<n>
// for another size); the ratios are throughputs, processor costs and memory.

#include "Runtime/Export/WWW/WWW.h"

#include "Benchmarks/BenchmarkSupport/AlternatingRounds.h"
#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/LocalBodyServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
std::vector<char> gBody;
// The servers over HTTP and over HTTPS, by transport.
LocalBodyServer* gServers[2] = {nullptr, nullptr};
// Each run's processor seconds per MB, by side and case ("download HttpsWithLength").
std::map<std::string, std::vector<double>> gProcessorSecondsPerMB;
// Rounds of the compared runs: enough for a best and a median that hold from run to run.
constexpr int kRounds = 9;

double ProcessorSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

enum Transport
{
    kHttp,
    kHttps
};

std::string Url(Transport transport, bool withLength)
{
    return gServers[transport]->Url(withLength);
}

// The processor seconds of the clients in this process so far: the process's less the servers'.
double ClientProcessorSeconds()
{
    double servers = 0.0;
    for (LocalBodyServer* server : gServers)
        servers += server->ProcessorSeconds();
    return ProcessorSeconds(RUSAGE_SELF) - servers;
}

void Account(benchmark::State& state, const std::string& name, double processorSeconds)
{
    const double megabytes = double(state.iterations()) * double(gBody.size()) / 1e6;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(gBody.size()));
    state.counters["cpu_s_per_MB"] = processorSeconds / megabytes;
    gProcessorSecondsPerMB[name].push_back(processorSeconds / megabytes);
}

double BestProcessorSecondsPerMB(const std::string& name)
{
    const std::vector<double>& all = gProcessorSecondsPerMB[name];
    return all.empty() ? 0.0 : *std::min_element(all.begin(), all.end());
}

void BM_Download(benchmark::State& state, Transport transport, bool withLength, std::string name)
{
    const double before = ClientProcessorSeconds();
    for (auto _ : state)
    {
        WWW* download = WWW::Create(Url(transport, withLength).c_str(), nullptr, -1, WWWHeaders());
        download->Retain();
        download->WaitUntilDone();
        if (std::size_t(download->GetSize()) != gBody.size() || !download->GetError().empty())
            state.SkipWithError(("the download failed: " + download->GetError()).c_str());
        download->Release();
    }
    Account(state, name, ClientProcessorSeconds() - before);
}

// What the download keeps: a buffer grown to the announced length, else doubled.
struct GrowingBuffer
{
    char* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
};

std::size_t Append(char* bytes, std::size_t size, std::size_t count, void* user)
{
    auto& buffer = *static_cast<GrowingBuffer*>(user);
    const std::size_t total = size * count;
    if (buffer.size + total > buffer.capacity)
    {
        buffer.capacity = total + 2 * buffer.capacity;
        buffer.data = static_cast<char*>(std::realloc(buffer.data, buffer.capacity));
    }
    std::memcpy(buffer.data + buffer.size, bytes, total);
    buffer.size += total;
    return total;
}

std::size_t ReadLength(char* line, std::size_t size, std::size_t count, void* user)
{
    auto& buffer = *static_cast<GrowingBuffer*>(user);
    const std::size_t total = size * count;
    if (total > 16 && strncasecmp(line, "Content-Length:", 15) == 0)
    {
        const std::size_t length = std::strtoull(line + 15, nullptr, 10);
        if (length > buffer.capacity)
        {
            buffer.capacity = length;
            buffer.data = static_cast<char*>(std::realloc(buffer.data, buffer.capacity));
        }
    }
    return total;
}

void BM_PlainLibcurl(benchmark::State& state, Transport transport, bool withLength, std::string name)
{
    const double before = ClientProcessorSeconds();
    for (auto _ : state)
    {
        GrowingBuffer buffer;
        buffer.capacity = 2;
        buffer.data = static_cast<char*>(std::malloc(2));
        CURL* easy = curl_easy_init();
        const std::string url = Url(transport, withLength);
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &buffer);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Append);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 30L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &buffer);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &ReadLength);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 512L * 1024);
        if (transport == kHttps)
            curl_easy_setopt(easy, CURLOPT_CAINFO, gServers[kHttps]->AuthorityFile().c_str());
        if (curl_easy_perform(easy) != CURLE_OK || buffer.size != gBody.size())
            state.SkipWithError("the transfer failed");
        curl_easy_cleanup(easy);
        std::free(buffer.data);
    }
    Account(state, name, ClientProcessorSeconds() - before);
}

// The curl tool writing the body to `output`: /dev/null drops it; a file on tmpfs keeps it
// in memory, removed untimed after each transfer so that the next one starts on no pages.
// The tool is started directly, without a shell, so its time and processor seconds are its
// own.
void RunCurlCommand(benchmark::State& state, Transport transport, bool withLength, const std::string& name,
                    const std::string& output)
{
    const double before = ProcessorSeconds(RUSAGE_CHILDREN);
    std::vector<std::string> words = {"curl", "-s", "-o", output, Url(transport, withLength)};
    if (transport == kHttps)
        words.insert(words.end(), {"--cacert", gServers[kHttps]->AuthorityFile()});
    std::vector<char*> arguments;
    for (std::string& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    for (auto _ : state)
    {
        pid_t child = 0;
        int status = 0;
        if (posix_spawnp(&child, "curl", nullptr, nullptr, arguments.data(), environ) != 0 ||
            waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("curl failed");
        state.PauseTiming();
        if (output != "/dev/null")
            unlink(output.c_str());
        state.ResumeTiming();
    }
    Account(state, name, ProcessorSeconds(RUSAGE_CHILDREN) - before);
}

void BM_CurlCommand(benchmark::State& state, Transport transport, bool withLength, std::string name)
{
    RunCurlCommand(state, transport, withLength, name, "/dev/null");
}

void BM_CurlCommandKeeping(benchmark::State& state, Transport transport, bool withLength, std::string name)
{
    RunCurlCommand(state, transport, withLength, name, "/dev/shm/quarn-download-benchmark-" + std::to_string(getpid()));
}

// The server alone: its body read and dropped by a plain socket loop, or over TLS by
// OpenSSL's reads into one buffer.
void BM_ServerRate(benchmark::State& state, Transport transport)
{
    std::vector<char> buffer(1 << 20);
    SSL_CTX* tls = nullptr;
    if (transport == kHttps)
    {
        tls = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(tls, gServers[kHttps]->AuthorityFile().c_str(), nullptr);
        SSL_CTX_set_verify(tls, SSL_VERIFY_PEER, nullptr);
    }
    for (auto _ : state)
    {
        const int socketHandle = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(std::uint16_t(gServers[transport]->Port()));
        if (connect(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            state.SkipWithError("no connection");
        const char request[] = "GET /plain HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        std::size_t received = 0;
        if (tls != nullptr)
        {
            SSL* connection = SSL_new(tls);
            SSL_set_fd(connection, socketHandle);
            if (SSL_connect(connection) != 1)
                state.SkipWithError("no TLS connection");
            SSL_write(connection, request, sizeof(request) - 1);
            for (int got; (got = SSL_read(connection, buffer.data(), int(buffer.size()))) > 0;)
                received += std::size_t(got);
            SSL_free(connection);
        }
        else
        {
            send(socketHandle, request, sizeof(request) - 1, MSG_NOSIGNAL);
            for (ssize_t got; (got = recv(socketHandle, buffer.data(), buffer.size(), 0)) > 0;)
                received += std::size_t(got);
        }
        close(socketHandle);
        if (received < gBody.size())
            state.SkipWithError("the body came short");
    }
    if (tls != nullptr)
        SSL_CTX_free(tls);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(gBody.size()));
}

// Reads one "<name>: <n> kB" line of /proc/self/status, in bytes.
std::size_t StatusBytes(const char* name)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    std::size_t kilobytes = 0;
    while (status != nullptr && std::fgets(line, sizeof(line), status) != nullptr)
        if (std::strncmp(line, name, std::strlen(name)) == 0)
            kilobytes = std::strtoull(line + std::strlen(name) + 1, nullptr, 10);
    if (status != nullptr)
        std::fclose(status);
    return kilobytes * 1024;
}

// The peak resident memory a download with a length adds, over the body's size: the
// process's peak is reset (clear_refs 5) before each download and read when it is done.
double gPeakOverBody = 0.0;

void BM_DownloadPeakMemory(benchmark::State& state)
{
    for (auto _ : state)
    {
        if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w"))
        {
            std::fputs("5", clear);
            std::fclose(clear);
        }
        const std::size_t before = StatusBytes("VmRSS:");
        WWW* download = WWW::Create(Url(kHttp, true).c_str(), nullptr, -1, WWWHeaders());
        download->Retain();
        download->WaitUntilDone();
        const std::size_t peak = StatusBytes("VmHWM:");
        if (std::size_t(download->GetSize()) != gBody.size())
            state.SkipWithError("the download failed");
        download->Release();
        const double ratio = double(peak - before) / double(gBody.size());
        if (gPeakOverBody == 0.0 || ratio < gPeakOverBody)
            gPeakOverBody = ratio;
        state.counters["peak_over_body"] = ratio;
    }
}

const char* kTransportNames[] = {"Http", "Https"};

// The case's name: "HttpsWithLength".
std::string CaseName(Transport transport, bool withLength)
{
    return std::string(kTransportNames[transport]) + (withLength ? "WithLength" : "WithoutLength");
}

// Each case's four sides alternate in rounds with the server rates and the peak memory, so a
// spell of load on the machine falls on all of them alike.
void RegisterAll()
{
    std::vector<AlternatingGroup> groups;
    for (Transport transport : {kHttp, kHttps})
    {
        for (bool withLength : {true, false})
        {
            const std::string kind = CaseName(transport, withLength);
            const auto side = [&](const std::string& benchmark, auto function, const std::string& account) {
                return AlternatingRun{benchmark + "/" + kind, [=](benchmark::State& state) {
                                          function(state, transport, withLength, account + " " + kind);
                                      }};
            };
            groups.push_back({side("BM_Download", BM_Download, "download"),
                              side("BM_PlainLibcurl", BM_PlainLibcurl, "libcurl"),
                              side("BM_CurlCommand", BM_CurlCommand, "curl"),
                              side("BM_CurlCommandKeeping", BM_CurlCommandKeeping, "curl keeping")});
        }
        groups.push_back({{std::string("BM_ServerRate/") + kTransportNames[transport],
                           [transport](benchmark::State& state) { BM_ServerRate(state, transport); }}});
    }
    groups.push_back({{"BM_DownloadPeakMemory", BM_DownloadPeakMemory}});
    RegisterAlternatingRounds(groups, kRounds);
}
} // namespace

int main(int argc, char** argv)
{
    FigureFile figures(argc, argv, DOWNLOAD_BENCHMARK_FIGURES);
    const std::size_t megabytes = TakeMegabytesArgument(argc, argv, 256);
    ClearProxyVariables();
    InitializeRoundBenchmarks(argc, argv);
    gBody.resize(megabytes << 20);
    for (std::size_t i = 0; i < gBody.size(); ++i)
        gBody[i] = char(i * 2654435761u >> 24);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    BestTimeReporter reporter;
    {
        LocalBodyServer http(gBody);
        LocalBodyServer https(gBody, LocalBodyServer::kTls);
        gServers[kHttp] = &http;
        gServers[kHttps] = &https;
        // Our downloads trust the authority through the variable OpenSSL's tools read.
        setenv("SSL_CERT_FILE", https.AuthorityFile().c_str(), 1);
        RegisterAll();
        benchmark::RunSpecifiedBenchmarks(&reporter);
        gServers[kHttp] = gServers[kHttps] = nullptr;
    }
    ShutdownDownloads();
    const auto ratio = [](double other, double ours) { return ours > 0.0 ? other / ours : 0.0; };
    std::fprintf(figures.File(), "figure,value\n");
    for (Transport transport : {kHttp, kHttps})
    {
        const std::string over = kTransportNames[transport];
        const double serverTime = reporter.Milliseconds("BM_ServerRate/" + over);
        std::fprintf(figures.File(), "%s server rate alone (MB/s),%.1f\n", over.c_str(),
                     serverTime > 0.0 ? double(gBody.size()) / 1e3 / serverTime : 0.0);
        for (bool withLength : {true, false})
        {
            const std::string kind = CaseName(transport, withLength);
            // Each side's best and median, then the ratios from the best runs, then from the medians.
            const std::string sides[] = {"BM_Download", "BM_PlainLibcurl", "BM_CurlCommand", "BM_CurlCommandKeeping"};
            double best[4] = {};
            double median[4] = {};
            std::printf("%s:", kind.c_str());
            for (int side = 0; side < 4; ++side)
            {
                best[side] = reporter.Milliseconds(sides[side] + "/" + kind);
                median[side] = reporter.MedianMilliseconds(sides[side] + "/" + kind);
                std::printf(" %s best %.0f ms, median %.0f ms;", sides[side].c_str() + 3, best[side], median[side]);
            }
            std::printf("\n");
            std::fprintf(figures.File(), "download throughput over libcurl's, %s (%zu MiB),%.3f\n", kind.c_str(),
                         megabytes, ratio(best[1], best[0]));
            std::fprintf(figures.File(), "download throughput over curl's, %s (%zu MiB),%.3f\n", kind.c_str(),
                         megabytes, ratio(best[2], best[0]));
            std::fprintf(figures.File(), "download throughput over curl's into a tmpfs file, %s (%zu MiB),%.3f\n",
                         kind.c_str(), megabytes, ratio(best[3], best[0]));
            std::fprintf(figures.File(), "download processor seconds per MB over libcurl's, %s,%.3f\n", kind.c_str(),
                         ratio(BestProcessorSecondsPerMB("download " + kind),
                               BestProcessorSecondsPerMB("libcurl " + kind)));
            std::fprintf(figures.File(), "the same from the medians: throughput over libcurl's, %s (%zu MiB),%.3f\n",
                         kind.c_str(), megabytes, ratio(median[1], median[0]));
            std::fprintf(figures.File(), "the same from the medians: throughput over curl's, %s (%zu MiB),%.3f\n",
                         kind.c_str(), megabytes, ratio(median[2], median[0]));
            std::fprintf(figures.File(),
                         "the same from the medians: throughput over curl's into a tmpfs file, %s (%zu MiB),%.3f\n",
                         kind.c_str(), megabytes, ratio(median[3], median[0]));
            std::fprintf(figures.File(), "the same from the medians: processor seconds per MB over libcurl's, %s,%.3f\n",
                         kind.c_str(),
                         ratio(BestTimeReporter::Median(gProcessorSecondsPerMB["download " + kind]),
                               BestTimeReporter::Median(gProcessorSecondsPerMB["libcurl " + kind])));
            std::fprintf(figures.File(), "download processor seconds per MB over curl's, %s,%.3f\n", kind.c_str(),
                         ratio(BestProcessorSecondsPerMB("download " + kind),
                               BestProcessorSecondsPerMB("curl " + kind)));
        }
    }
    std::fprintf(figures.File(), "download peak memory over the body, HttpWithLength (%zu MiB),%.3f\n", megabytes,
                 gPeakOverBody);
    figures.Finish();
    return 0;
}
