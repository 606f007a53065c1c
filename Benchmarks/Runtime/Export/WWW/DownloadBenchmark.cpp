// Downloading a large body over HTTP from a server of the program's own on 127.0.0.1 that
// sends from memory as fast as the socket takes it (its rate alone is reported too), with
// and without a "Content-Length": a download to done, against a plain libcurl easy
// transfer with the same options into a buffer that grows the same way, and against
// `curl -s -o /dev/null`. Processor seconds per MB are counted over the whole process (the
// download works on a thread of its own) or, for curl, over its child. The body is 256 MiB
// (--megabytes=<n> for another size); the ratios are throughputs and processor costs.

#include "Runtime/Export/WWW/WWW.h"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
std::size_t gMegabytes = 256;
std::vector<char> gBody;
int gPort = 0;
std::map<std::string, double> gProcessorSecondsPerMB;

double ProcessorSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Serves the body to every connection: "/length" announces its size, "/plain" ends it by
// closing the connection.
class BodyServer
{
public:
    BodyServer()
    {
        m_Listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(m_Listener, 16) != 0 ||
            getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        gPort = ntohs(address.sin_port);
        m_Thread = std::thread([this] { Serve(); });
    }
    ~BodyServer()
    {
        m_Stopping.store(true);
        shutdown(m_Listener, SHUT_RDWR);
        close(m_Listener);
        m_Thread.join();
    }

private:
    void Serve()
    {
        while (!m_Stopping.load())
        {
            const int client = accept(m_Listener, nullptr, nullptr);
            if (client < 0)
                return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos)
            {
                const ssize_t got = recv(client, buffer, sizeof(buffer), 0);
                if (got <= 0)
                    break;
                request.append(buffer, std::size_t(got));
            }
            std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
            if (request.compare(0, 12, "GET /length ") == 0)
                head += "Content-Length: " + std::to_string(gBody.size()) + "\r\n";
            head += "\r\n";
            bool sent = send(client, head.data(), head.size(), MSG_NOSIGNAL) == ssize_t(head.size());
            for (std::size_t at = 0; sent && at < gBody.size();)
            {
                const ssize_t wrote = send(client, gBody.data() + at, gBody.size() - at, MSG_NOSIGNAL);
                sent = wrote > 0;
                at += sent ? std::size_t(wrote) : 0;
            }
            close(client);
        }
    }

    int m_Listener = -1;
    std::atomic<bool> m_Stopping{false};
    std::thread m_Thread;
};

std::string Url(bool withLength)
{
    return "http://127.0.0.1:" + std::to_string(gPort) + (withLength ? "/length" : "/plain");
}

void Account(benchmark::State& state, const char* name, double processorSeconds)
{
    const double megabytes = double(state.iterations()) * double(gBody.size()) / 1e6;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(gBody.size()));
    state.counters["cpu_s_per_MB"] = processorSeconds / megabytes;
    double& best = gProcessorSecondsPerMB[name];
    if (best == 0.0 || processorSeconds / megabytes < best)
        best = processorSeconds / megabytes;
}

void BM_Download(benchmark::State& state, bool withLength, const char* name)
{
    const double before = ProcessorSeconds(RUSAGE_SELF);
    for (auto _ : state)
    {
        WWW* download = WWW::Create(Url(withLength).c_str(), nullptr, -1, WWWHeaders());
        download->Retain();
        download->WaitUntilDone();
        if (std::size_t(download->GetSize()) != gBody.size() || !download->GetError().empty())
            state.SkipWithError(("the download failed: " + download->GetError()).c_str());
        download->Release();
    }
    Account(state, name, ProcessorSeconds(RUSAGE_SELF) - before);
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

void BM_PlainLibcurl(benchmark::State& state, bool withLength, const char* name)
{
    const double before = ProcessorSeconds(RUSAGE_SELF);
    for (auto _ : state)
    {
        GrowingBuffer buffer;
        buffer.capacity = 2;
        buffer.data = static_cast<char*>(std::malloc(2));
        CURL* easy = curl_easy_init();
        const std::string url = Url(withLength);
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
        if (curl_easy_perform(easy) != CURLE_OK || buffer.size != gBody.size())
            state.SkipWithError("the transfer failed");
        curl_easy_cleanup(easy);
        std::free(buffer.data);
    }
    Account(state, name, ProcessorSeconds(RUSAGE_SELF) - before);
}

void BM_CurlCommand(benchmark::State& state, bool withLength, const char* name)
{
    const double before = ProcessorSeconds(RUSAGE_CHILDREN);
    const std::string command = "curl -s -o /dev/null '" + Url(withLength) + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("curl failed");
    Account(state, name, ProcessorSeconds(RUSAGE_CHILDREN) - before);
}

// The server alone: its body read and dropped by a plain socket loop.
void BM_ServerRate(benchmark::State& state)
{
    std::vector<char> buffer(1 << 20);
    for (auto _ : state)
    {
        const int socketHandle = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(std::uint16_t(gPort));
        if (connect(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            state.SkipWithError("no connection");
        const char request[] = "GET /plain HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        send(socketHandle, request, sizeof(request) - 1, MSG_NOSIGNAL);
        while (recv(socketHandle, buffer.data(), buffer.size(), 0) > 0)
        {
        }
        close(socketHandle);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(gBody.size()));
}

BENCHMARK_CAPTURE(BM_Download, WithLength, true, "download with length")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK_CAPTURE(BM_Download, WithoutLength, false, "download without length")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK_CAPTURE(BM_PlainLibcurl, WithLength, true, "libcurl with length")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK_CAPTURE(BM_PlainLibcurl, WithoutLength, false, "libcurl without length")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK_CAPTURE(BM_CurlCommand, WithLength, true, "curl with length")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK_CAPTURE(BM_CurlCommand, WithoutLength, false, "curl without length")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_ServerRate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
} // namespace

int main(int argc, char** argv)
{
    FigureFile figures(argc, argv, DOWNLOAD_BENCHMARK_FIGURES);
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--megabytes=", 12) == 0)
            gMegabytes = std::strtoul(argv[i] + 12, nullptr, 10);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    // The tests' own server only: no proxy between.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
    InitializeInterleavedBenchmarks(argc, argv);
    gBody.resize(gMegabytes << 20);
    for (std::size_t i = 0; i < gBody.size(); ++i)
        gBody[i] = char(i * 2654435761u >> 24);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    BestTimeReporter reporter;
    {
        BodyServer server;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    ShutdownDownloads();
    const auto time = [&](const char* function, const char* kind) {
        return reporter.Milliseconds(std::string(function) + "/" + kind);
    };
    const auto ratio = [](double other, double ours) { return ours > 0.0 ? other / ours : 0.0; };
    std::fprintf(figures.File(), "figure,value\n");
    std::fprintf(figures.File(), "server rate alone (MB/s),%.1f\n",
                 reporter.Milliseconds("BM_ServerRate") > 0.0
                     ? double(gBody.size()) / 1e3 / reporter.Milliseconds("BM_ServerRate")
                     : 0.0);
    for (const char* kind : {"WithLength", "WithoutLength"})
    {
        const std::string with = std::strcmp(kind, "WithLength") == 0 ? "with length" : "without length";
        std::fprintf(figures.File(), "download throughput over libcurl's, %s (%zu MiB),%.3f\n", with.c_str(),
                     gMegabytes, ratio(time("BM_PlainLibcurl", kind), time("BM_Download", kind)));
        std::fprintf(figures.File(), "download throughput over curl's, %s (%zu MiB),%.3f\n", with.c_str(),
                     gMegabytes, ratio(time("BM_CurlCommand", kind), time("BM_Download", kind)));
        std::fprintf(figures.File(), "download processor seconds per MB over libcurl's, %s,%.3f\n", with.c_str(),
                     ratio(gProcessorSecondsPerMB["download " + with], gProcessorSecondsPerMB["libcurl " + with]));
    }
    figures.Finish();
    return 0;
}
