#pragma once
// The download tests' own web server (Tools/download-server.py) on 127.0.0.1, started and stopped
// by the test, with every wait bounded by the server's own progress. It records each
// request it receives; the tests read those records back.

#include <nlohmann/json.hpp>

#include <string>
#include <sys/types.h>
#include <vector>

class DownloadServer
{
public:
    // Serves the files of `root`; over TLS when a certificate and key are given.
    DownloadServer(const std::string& root, const std::string& certificate = "", const std::string& key = "");
    ~DownloadServer();
    DownloadServer(const DownloadServer&) = delete;
    DownloadServer& operator=(const DownloadServer&) = delete;

    bool IsRunning() const { return m_Port != 0; }
    int Port() const { return m_Port; }
    // "http://127.0.0.1:<port>" + path (https with a certificate).
    std::string Url(const std::string& path) const;
    // Every record written so far, oldest first.
    std::vector<nlohmann::json> Records() const;
    // Waits, while the server runs, until a record passes `match`; false when it never came.
    template <typename Match>
    bool WaitForRecord(Match match) const;

    pid_t Pid() const { return m_Pid; }

private:
    std::string m_Scheme;
    std::string m_RecordPath;
    pid_t m_Pid = -1;
    int m_Input = -1;
    int m_Port = 0;
};

// Removes the proxy variables, which libcurl honours, so that tests reach their own servers.
void ClearProxyEnvironment();
// A fresh folder under the system's temporary folder; removed by RemoveTree.
std::string MakeScratchFolder();
void RemoveTree(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// Runs a shell command; true when it exited with 0.
bool RunCommand(const std::string& command);
// Makes, in the folder, a test authority "ca.pem" and from it "server.pem" (for IP
// 127.0.0.1) and "wrong.pem" (for another name), both over "server.key", and a self-signed
// "untrusted.pem" with "untrusted.key"; false when openssl failed.
bool MakeTestCertificates(const std::string& folder);
// A port on 127.0.0.1 that nothing listens on, kept bound by the test process until it ends.
int ClosedLocalPort();

#include "Tests/TestSupport/ChildProgress.h"

#include <unistd.h>

template <typename Match>
bool DownloadServer::WaitForRecord(Match match) const
{
    ChildProgress progress(m_Pid, std::chrono::seconds(30));
    do
    {
        for (const nlohmann::json& record : Records())
        {
            if (match(record))
                return true;
        }
    } while (progress.Continues() && (usleep(10000), true));
    return false;
}
