#include "PlatformDependent/WinPlayer/SingleInstanceGuard.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace
{
// Copy-data texts are short; anything larger is not a request of ours.
const std::uint32_t kMaxRequestBytes = 65536;
// Connections served per call, so that a stream of them cannot hold up the message loop.
const int kMaxRequestsPerServe = 16;

std::int64_t NowMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits until the descriptor is ready for `events` or the deadline passes.
bool WaitReady(int descriptor, short events, std::int64_t deadlineMs)
{
    while (true)
    {
        std::int64_t left = deadlineMs - NowMs();
        if (left <= 0)
            return false;
        pollfd entry = {descriptor, events, 0};
        int ready = poll(&entry, 1, int(left));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// Both descriptors are non-blocking; a peer that stalls past the deadline is given up.
bool SendAll(int descriptor, const void* data, std::size_t size, std::int64_t deadlineMs)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        // MSG_NOSIGNAL: a peer that went away must not raise SIGPIPE in the player.
        ssize_t sent = send(descriptor, bytes, size, MSG_NOSIGNAL);
        if (sent > 0)
        {
            bytes += sent;
            size -= std::size_t(sent);
        }
        else if (sent < 0 && errno == EINTR)
            continue;
        else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            if (!WaitReady(descriptor, POLLOUT, deadlineMs))
                return false;
        }
        else
            return false;
    }
    return true;
}

bool ReceiveAll(int descriptor, void* data, std::size_t size, std::int64_t deadlineMs)
{
    char* bytes = static_cast<char*>(data);
    while (size > 0)
    {
        ssize_t received = recv(descriptor, bytes, size, 0);
        if (received > 0)
        {
            bytes += received;
            size -= std::size_t(received);
        }
        else if (received < 0 && errno == EINTR)
            continue;
        else if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            if (!WaitReady(descriptor, POLLIN, deadlineMs))
                return false;
        }
        else
            return false;
    }
    return true;
}

// The local socket is reachable by whoever may write its file; only this user is trusted.
bool IsPeerThisUser(int descriptor, pid_t* peer)
{
    ucred credentials;
    socklen_t length = sizeof(credentials);
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof(credentials))
        return false;
    if (credentials.uid != geteuid())
        return false;
    if (peer != nullptr)
        *peer = credentials.pid;
    return true;
}

bool MakeSocketAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// Every file of the guard starts with this, so that it cannot take the name of another
// program's file in the shared folder.
constexpr const char* kFilePrefix = "quarn-single-instance-";

// A folder that is this user's alone: $XDG_RUNTIME_DIR, else "/tmp/quarn-<uid>", made 0700
// and accepted only as a real folder owned by the user with no access for others. Empty
// when there is none.
std::string RuntimeFolder()
{
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    if (folder != nullptr && folder[0] == '/')
        return folder;
    const std::string own = "/tmp/quarn-" + std::to_string(geteuid());
    if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    struct stat info;
    if (lstat(own.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 0077) != 0)
        return std::string();
    return own;
}

// One request from an accepted connection: the identity message and the copy-data message
// are the only two the protocol has; anything else is dropped unanswered.
void ServeConnection(int descriptor, std::uint32_t identityMessage, const SingleInstanceGuard::MessageHandler& handler)
{
    if (!IsPeerThisUser(descriptor, nullptr))
        return;
    std::int64_t deadline = NowMs() + SingleInstanceGuard::kAnswerTimeoutMs;
    SingleInstanceGuard::RequestHeader header;
    if (!ReceiveAll(descriptor, &header, sizeof(header), deadline))
        return;

    std::int64_t result;
    if (header.message == identityMessage && header.size == 0)
        result = handler(header.message, 0, 0);
    else if (header.message == SingleInstanceGuard::kCopyDataMessage && header.size <= kMaxRequestBytes)
    {
        std::vector<char> text(header.size);
        if (!ReceiveAll(descriptor, text.data(), text.size(), deadline))
            return;
        SingleInstanceGuard::CopyData copyData = {std::uintptr_t(header.tag), header.size, text.data()};
        result = handler(header.message, 0, reinterpret_cast<std::intptr_t>(&copyData));
    }
    else
        return;
    SendAll(descriptor, &result, sizeof(result), deadline);
}
} // namespace

std::uint32_t IdentityMessageNumber(const std::string& instanceName)
{
    // FNV-1a: every process derives the same number from the same name.
    std::uint32_t hash = 2166136261u;
    for (char c : instanceName + "IdentityMessage")
    {
        hash ^= std::uint8_t(c);
        hash *= 16777619u;
    }
    return 0xC000 + hash % 0x4000;
}

std::string EscapePathComponent(const std::string& name)
{
    const char kHexDigits[] = "0123456789ABCDEF";
    std::string escaped;
    for (char c : name)
    {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (plain)
            escaped += c;
        else
        {
            escaped += '%';
            escaped += kHexDigits[std::uint8_t(c) >> 4];
            escaped += kHexDigits[std::uint8_t(c) & 0xF];
        }
    }
    return escaped;
}

SingleInstanceGuard::SingleInstanceGuard(const std::string& instanceName)
    : m_InstanceName(instanceName), m_IdentityMessage(IdentityMessageNumber(instanceName))
{
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_ListenDescriptor >= 0)
    {
        close(m_ListenDescriptor);
        unlink(m_SocketPath.c_str());
    }
    // The lock file stays: removing it could let a start that already opened it lock an
    // unlinked file while a third start creates a new one.
    if (m_LockDescriptor >= 0)
        close(m_LockDescriptor);
}

bool SingleInstanceGuard::IsAnotherInstanceRunning()
{
    if (m_LockDescriptor >= 0 && !m_AnotherInstanceRunning)
        return false;

    // The user takes the place of the desktop in the name: one instance per user.
    m_MutexName = m_InstanceName + "-SingleInstanceMutex-" + std::to_string(geteuid());
    const std::string folder = RuntimeFolder();
    if (folder.empty())
    {
        // Without a folder of the user's own no lock can be trusted: the start goes on.
        m_AnotherInstanceRunning = false;
        return false;
    }
    std::string base = folder + "/" + kFilePrefix + EscapePathComponent(m_MutexName);
    m_LockPath = base + ".lock";
    m_SocketPath = base + ".socket";

    if (m_LockDescriptor < 0)
    {
        m_LockDescriptor = open(m_LockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_LockDescriptor < 0)
        {
            // A lock file that exists but may not be opened counts as another instance.
            m_AnotherInstanceRunning = errno == EACCES || errno == EPERM;
            return m_AnotherInstanceRunning;
        }
    }
    // The kernel drops a flock with its holder, so a lock file left by a crash blocks nothing.
    if (flock(m_LockDescriptor, LOCK_EX | LOCK_NB) == 0)
    {
        m_AnotherInstanceRunning = false;
        StartListening();
        return false;
    }
    m_AnotherInstanceRunning = errno == EWOULDBLOCK;
    if (!m_AnotherInstanceRunning)
    {
        close(m_LockDescriptor);
        m_LockDescriptor = -1;
    }
    return m_AnotherInstanceRunning;
}

void SingleInstanceGuard::StartListening()
{
    sockaddr_un address;
    if (!MakeSocketAddress(m_SocketPath, address))
        return;
    int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0)
        return;
    // A socket file left by an instance that died is in the way. Only the lock holder
    // binds, so removing it cannot take the socket of a live instance.
    unlink(m_SocketPath.c_str());
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(descriptor, 8) != 0)
    {
        close(descriptor);
        return;
    }
    m_ListenDescriptor = descriptor;
}

int SingleInstanceGuard::ConnectToRunningInstance(pid_t* peer) const
{
    sockaddr_un address;
    if (!MakeSocketAddress(m_SocketPath, address))
        return -1;
    int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0)
        return -1;
    // A local connect completes at once or fails (a full backlog gives EAGAIN): no wait here.
    if (connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        !IsPeerThisUser(descriptor, peer))
    {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

bool SingleInstanceGuard::FindOtherInstanceWindow()
{
    if (!m_AnotherInstanceRunning || m_IdentityMessage == 0)
        return false;
    pid_t peer = 0;
    int descriptor = ConnectToRunningInstance(&peer);
    if (descriptor < 0)
        return false;
    std::int64_t deadline = NowMs() + kAnswerTimeoutMs;
    RequestHeader header = {m_IdentityMessage, 0, 0};
    std::int64_t answer = 0;
    bool answered = SendAll(descriptor, &header, sizeof(header), deadline) &&
                    ReceiveAll(descriptor, &answer, sizeof(answer), deadline);
    close(descriptor);
    if (!answered || answer != std::int64_t(m_IdentityMessage))
        return false;
    m_OtherInstance = peer;
    return true;
}

void SingleInstanceGuard::ActivateOtherInstance(const char* text)
{
    if (m_OtherInstance == 0)
        return;
    if (text == nullptr)
        text = "";
    int descriptor = ConnectToRunningInstance(nullptr);
    if (descriptor < 0)
        return;
    // The receiver reads the request after this process may have exited: no answer is awaited.
    std::uint32_t size = std::uint32_t(std::strlen(text) + 1);
    RequestHeader header = {kCopyDataMessage, size, 0};
    std::int64_t deadline = NowMs() + kAnswerTimeoutMs;
    if (SendAll(descriptor, &header, sizeof(header), deadline))
        SendAll(descriptor, text, size, deadline);
    close(descriptor);
}

std::intptr_t SingleInstanceGuard::AnswerIdentityMessage(std::uint32_t message, std::uintptr_t, std::intptr_t) const
{
    if (m_IdentityMessage != 0 && message == m_IdentityMessage)
        return std::intptr_t(m_IdentityMessage);
    return 0;
}

void SingleInstanceGuard::ServeRequests(const MessageHandler& handler)
{
    if (m_ListenDescriptor < 0)
        return;
    for (int served = 0; served < kMaxRequestsPerServe;)
    {
        int descriptor = accept4(m_ListenDescriptor, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor < 0)
        {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        ServeConnection(descriptor, m_IdentityMessage, handler);
        close(descriptor);
        ++served;
    }
}
