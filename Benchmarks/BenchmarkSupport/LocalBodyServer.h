#pragma once
// A web server of the benchmark's own on 127.0.0.1 that sends one body from memory as fast
// as the socket takes it, one connection at a time: "/length" announces the body's size,
// any other path ends it by closing the connection. Over TLS (OpenSSL) when made with
// `LocalBodyServer::kTls`: it then makes a test authority and a certificate for IP
// 127.0.0.1 with the openssl tool in a scratch folder, whose "ca.pem" clients trust.
//
// Also the "--megabytes=<n>" argument the download and stream benchmarks share.

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <pthread.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

// Takes "--megabytes=<n>" out of the command line; `fallback` without it.
inline std::size_t TakeMegabytesArgument(int& argc, char** argv, std::size_t fallback)
{
    std::size_t megabytes = fallback;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::string_view(argv[i]).starts_with("--megabytes="))
            megabytes = std::strtoul(argv[i] + 12, nullptr, 10);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return megabytes;
}

// Removes the proxy variables, which libcurl honours: the benchmark's own server only.
inline void ClearProxyVariables()
{
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
}

class LocalBodyServer
{
public:
    enum Transport
    {
        kPlain,
        kTls
    };

    // Serves `body`, which must outlive the server; aborts when it cannot listen or make
    // its certificate.
    LocalBodyServer(const std::vector<char>& body, Transport transport = kPlain) : m_Body(body)
    {
        if (transport == kTls)
            StartTls();
        m_Listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(m_Listener, 16) != 0 ||
            getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        m_Port = ntohs(address.sin_port);
        m_Thread = std::thread([this] { Serve(); });
    }

    ~LocalBodyServer()
    {
        m_Stopping.store(true);
        shutdown(m_Listener, SHUT_RDWR);
        close(m_Listener);
        m_Thread.join();
        if (m_Tls != nullptr)
            SSL_CTX_free(m_Tls);
        if (!m_Folder.empty())
            std::system(("rm -rf '" + m_Folder + "'").c_str());
    }

    LocalBodyServer(const LocalBodyServer&) = delete;
    LocalBodyServer& operator=(const LocalBodyServer&) = delete;

    int Port() const { return m_Port; }
    // The processor seconds the server's thread has used so far: a client in the same process
    // takes them away from the process's own to count only its side of a transfer.
    double ProcessorSeconds()
    {
        clockid_t clock{};
        timespec used{};
        if (pthread_getcpuclockid(m_Thread.native_handle(), &clock) != 0 || clock_gettime(clock, &used) != 0)
            return 0.0;
        return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
    }
    std::string Url(bool withLength) const
    {
        return std::string(m_Tls != nullptr ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_Port) +
               (withLength ? "/length" : "/plain");
    }
    // The authority's certificate for clients to trust; empty without TLS.
    std::string AuthorityFile() const { return m_Folder.empty() ? std::string() : m_Folder + "/ca.pem"; }

private:
    void StartTls()
    {
        char pattern[] = "/tmp/quarn-body-server-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        m_Folder = pattern;
        const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 ";
        const std::string in = "cd '" + m_Folder + "' && ";
        const std::string commands[] = {
            in + "openssl req -x509" + key + "-keyout ca.key -out ca.pem -subj /CN=QuarnBenchmarkAuthority " +
                "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign 2>/dev/null",
            in + "openssl req" + key + "-keyout server.key -out server.csr -subj /CN=127.0.0.1 2>/dev/null",
            in + "printf 'subjectAltName=IP:127.0.0.1\\n' > ip.ext && openssl x509 -req -in server.csr -CA ca.pem " +
                "-CAkey ca.key -CAcreateserial -days 2 -extfile ip.ext -out server.pem 2>/dev/null"};
        for (const std::string& command : commands)
            if (std::system(command.c_str()) != 0)
                std::abort();
        m_Tls = SSL_CTX_new(TLS_server_method());
        if (m_Tls == nullptr ||
            SSL_CTX_use_certificate_file(m_Tls, (m_Folder + "/server.pem").c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(m_Tls, (m_Folder + "/server.key").c_str(), SSL_FILETYPE_PEM) != 1)
            std::abort();
    }

    // One connection: the request's head read, the head and body sent, the connection closed.
    struct Connection
    {
        int socket = -1;
        SSL* tls = nullptr;

        long Receive(char* buffer, std::size_t size)
        {
            return tls != nullptr ? SSL_read(tls, buffer, int(size)) : long(recv(socket, buffer, size, 0));
        }
        long Send(const char* bytes, std::size_t size)
        {
            // TLS records carry at most 16 KiB; a larger write is split by OpenSSL itself.
            constexpr std::size_t kLargestWrite = std::size_t(1) << 30;
            size = size < kLargestWrite ? size : kLargestWrite;
            return tls != nullptr ? SSL_write(tls, bytes, int(size)) : long(send(socket, bytes, size, MSG_NOSIGNAL));
        }
    };

    void Serve()
    {
        while (!m_Stopping.load())
        {
            Connection connection;
            connection.socket = accept(m_Listener, nullptr, nullptr);
            if (connection.socket < 0)
                return;
            if (m_Tls != nullptr)
            {
                connection.tls = SSL_new(m_Tls);
                SSL_set_fd(connection.tls, connection.socket);
                if (SSL_accept(connection.tls) != 1)
                {
                    SSL_free(connection.tls);
                    close(connection.socket);
                    continue;
                }
            }
            Answer(connection);
            if (connection.tls != nullptr)
            {
                SSL_shutdown(connection.tls);
                SSL_free(connection.tls);
            }
            close(connection.socket);
        }
    }

    void Answer(Connection& connection)
    {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos)
        {
            const long got = connection.Receive(buffer, sizeof(buffer));
            if (got <= 0)
                return;
            request.append(buffer, std::size_t(got));
        }
        std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
        if (request.compare(0, 12, "GET /length ") == 0)
            head += "Content-Length: " + std::to_string(m_Body.size()) + "\r\n";
        head += "\r\n";
        bool sent = connection.Send(head.data(), head.size()) == long(head.size());
        for (std::size_t at = 0; sent && at < m_Body.size();)
        {
            const long wrote = connection.Send(m_Body.data() + at, m_Body.size() - at);
            sent = wrote > 0;
            at += sent ? std::size_t(wrote) : 0;
        }
    }

    const std::vector<char>& m_Body;
    SSL_CTX* m_Tls = nullptr;
    std::string m_Folder;
    int m_Listener = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stopping{false};
    std::thread m_Thread;
};
