/*
 * Runs the tests' web server as a child process and provides the helpers around it for scratch
 * folders, certificates, shell commands and ports. The constructor starts the script with pipes on
 * its standard input and output and reads the port from its first line; until that succeeds the
 * port stays 0 and the server counts as not running. Requests come back through a record file with
 * one JSON object per line, which is read afresh on every call. The destructor closes the input
 * pipe, gives the child time to end, and kills it otherwise.
 */
#include "Tests/Runtime/Export/WWW/DownloadServer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable. The server is started with the test
// process's own environment.
extern char** environ;

namespace
{
constexpr const char* kPackagedPython = "/usr/bin/python3";
} // namespace

// The record path uses m_Scheme, which works because m_Scheme is declared before it in the class.
// The record lies beside the root, not in it, so it isn't one of the served files. Process ID and
// scheme keep parallel test processes, and an http and an https server of one process, from
// sharing a record.
DownloadServer::DownloadServer(const std::string& root, const std::string& certificate, const std::string& key)
    : m_Scheme(certificate.empty() ? "http" : "https"), m_RecordPath(root + "/../requests-" +
                                                                      std::to_string(getpid()) + "-" +
                                                                      m_Scheme + ".jsonl")
{
    // Process IDs are reused, and records left by an earlier run would be counted as requests of
    // this one.
    std::remove(m_RecordPath.c_str());
    const char* source = std::getenv("QUARN_TEST_SOURCE_DIR");
    const std::string script = std::string(source != nullptr ? source : ".") + "/Tools/download-server.py";
    // The packaged interpreter (Tools/install-packages.sh installs it) before the one the
    // PATH names: a version manager's shim there runs a shell and the manager before Python,
    // which costs more processor time than most of the tests that use the server.
    const std::string interpreter = access(kPackagedPython, X_OK) == 0 ? kPackagedPython : "python3";
    std::vector<std::string> arguments = {interpreter, script, "--root", root, "--record", m_RecordPath};
    if (!certificate.empty())
    {
        arguments.insert(arguments.end(), {"--cert", certificate, "--key", key});
    }
    // The pointers lead into the strings of `arguments`, which must not change or go away before
    // the spawn. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int input[2];
    int output[2];
    if (pipe(input) != 0 || pipe(output) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    // The child must not keep the write end of its own input: it would then never see the end of
    // input when the destructor closes m_Input.
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    // A plain "python3" is searched for on the PATH, while a name with a slash is used as it
    // stands. Failure comes back as the return value, not through errno.
    const int spawned = posix_spawnp(&m_Pid, interpreter.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    // While this process held the write end too, reading would never report the end of output if
    // the server died early.
    close(output[1]);
    m_Input = input[1];
    if (spawned != 0)
    {
        // After a failed spawn the ID isn't meaningful, and -1 keeps the destructor from waiting
        // for it or killing it.
        m_Pid = -1;
        close(output[0]);
        return;
    }
    // The port comes as the server's first line.
    std::string line;
    ChildProgress progress(m_Pid, std::chrono::seconds(30));
    while (line.find('\n') == std::string::npos && progress.Continues())
    {
        // Waits at most 10 ms at a time, so the loop soon asks again whether the child still makes
        // progress. A timeout and an interrupted call both just try again.
        pollfd descriptor = {output[0], POLLIN, 0};
        if (poll(&descriptor, 1, 10) <= 0)
            continue;
        char buffer[64];
        const ssize_t got = read(output[0], buffer, sizeof(buffer));
        // The server closed its output, or reading failed, before the line was complete.
        if (got <= 0)
            break;
        // The line may arrive in pieces, so it is gathered until a line end is seen.
        line.append(buffer, std::size_t(got));
    }
    close(output[0]);
    int port = 0;
    // "PORT 40123" gives 40123. Anything else leaves m_Port at 0, which IsRunning() reports as not
    // running.
    if (std::sscanf(line.c_str(), "PORT %d", &port) == 1)
        m_Port = port;
}

DownloadServer::~DownloadServer()
{
    if (m_Input >= 0)
        close(m_Input);
    // The check also keeps -1 away from kill(), which would take it to mean every process it may
    // signal.
    if (m_Pid > 0)
    {
        int status = 0;
        if (!WaitForChildEnd(m_Pid, std::chrono::seconds(10), status))
        {
            kill(m_Pid, SIGKILL);
            // A killed child still has to be waited for, or it would stay behind as a zombie.
            waitpid(m_Pid, &status, 0);
        }
    }
    // Removed only after the server has ended, so that it can't write the file anew.
    std::remove(m_RecordPath.c_str());
}

// The path has to begin with a slash, since it follows the port directly.
std::string DownloadServer::Url(const std::string& path) const
{
    return m_Scheme + "://127.0.0.1:" + std::to_string(m_Port) + path;
}

std::vector<nlohmann::json> DownloadServer::Records() const
{
    std::vector<nlohmann::json> records;
    std::ifstream in(m_RecordPath);
    std::string line;
    while (std::getline(in, line))
    {
        // A line still being written is read on the next call.
        nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        // Parsing without exceptions marks a bad line as discarded, so a half-written one is
        // skipped here.
        if (!record.is_discarded())
            records.push_back(record);
    }
    return records;
}

// This changes the environment of the whole process, and children started later inherit the
// change.
void ClearProxyEnvironment()
{
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy",
                             "no_proxy", "NO_PROXY"})
        unsetenv(name);
}

std::string MakeScratchFolder()
{
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quarn-www-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made != nullptr ? std::string(made) : std::string();
}

void RemoveTree(const std::string& path)
{
    // Only folders with MakeScratchFolder's prefix are deleted, so an empty string from a failed
    // creation does nothing. The prefix and the pattern there have to change together.
    if (!path.empty() && path.rfind("/tmp/quarn-www-", 0) == 0)
        RunCommand("rm -rf '" + path + "'");
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

bool RunCommand(const std::string& command)
{
    const int status = std::system(command.c_str());
    // The value is a wait status, not an exit code: a command ended by a signal counts as failed,
    // as does one that couldn't be started.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool MakeTestCertificates(const std::string& folder)
{
    // "-nodes" leaves the keys unencrypted, so that nothing asks for a passphrase.
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 ";
    const std::string in = "cd '" + folder + "' && ";
    // The steps build on each other and stop at the first failure. One request is signed twice
    // with different extension files, so "server.pem" and "wrong.pem" differ in the name they are
    // valid for but share key and authority.
    return RunCommand(in + "openssl req -x509" + key +
                      "-keyout ca.key -out ca.pem -subj /CN=QuarnTestAuthority "
                      "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign 2>/dev/null") &&
           RunCommand(in + "openssl req" + key + "-keyout server.key -out server.csr -subj /CN=127.0.0.1 2>/dev/null") &&
           RunCommand(in + "printf 'subjectAltName=IP:127.0.0.1\\n' > ip.ext && "
                           "printf 'subjectAltName=DNS:wrong.invalid\\n' > wrong.ext") &&
           RunCommand(in + "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
                           "-extfile ip.ext -out server.pem 2>/dev/null") &&
           RunCommand(in + "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
                           "-extfile wrong.ext -out wrong.pem 2>/dev/null") &&
           RunCommand(in + "openssl req -x509" + key +
                      "-keyout untrusted.key -out untrusted.pem -subj /CN=127.0.0.1 "
                      "-addext subjectAltName=IP:127.0.0.1 2>/dev/null");
}

int ClosedLocalPort()
{
    // The socket stays bound, without listening, until the test process ends: a connection
    // to its port is refused, and no other socket can take the port meanwhile (a port let go
    // at once could become another connection's own port, which then meets itself).
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, which lets the system pick a free one; getsockname then
    // tells which. Each call takes a new port and keeps one more descriptor open.
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}
