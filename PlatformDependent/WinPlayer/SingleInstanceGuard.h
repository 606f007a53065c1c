#pragma once
// Keeps a second start of the same player from running beside the first.
//
// The instance that runs first holds a per-user lock file, flock'ed, named
// "quarn-single-instance-" + the escaped mutex name + ".lock", in $XDG_RUNTIME_DIR (else
// in "/tmp/quarn-<uid>", made 0700 and used only when it is the user's own), opened with
// O_NOFOLLOW and mode 0600, and listens on a local socket beside it. A later start sees the lock taken
// and asks over the socket whether the first instance has a window: the running side
// hands every request to its window procedure, which answers the identity message with
// the message's own number. Only peers of the same user are talked to, on either side.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

class SingleInstanceGuard
{
public:
    // The copy-data message, as the running instance receives the text of ActivateOtherInstance.
    static const std::uint32_t kCopyDataMessage = 0x004A;
    // Longest wait for the running instance's answer.
    static const int kAnswerTimeoutMs = 200;

    // A request on the socket: this header, then `size` bytes of copy-data text. The answer
    // is the handler's result as a 64-bit integer.
    struct RequestHeader
    {
        std::uint32_t message;
        std::uint32_t size;
        std::uint64_t tag;
    };

    // What the copy-data message's lparam points to, valid during the handler's call.
    struct CopyData
    {
        std::uintptr_t tag;
        std::uint32_t size;
        const void* data;
    };

    // Handles one request as a window procedure would: (message, wparam, lparam) -> result.
    typedef std::function<std::intptr_t(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam)>
        MessageHandler;

    explicit SingleInstanceGuard(const std::string& instanceName);
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // True when another instance of the same name holds the lock (or the lock file exists
    // but may not be opened). Otherwise this guard takes the lock and starts listening.
    bool IsAnotherInstanceRunning();
    // Asks the running instance whether it has a window (waiting at most kAnswerTimeoutMs);
    // true when it answered the identity message with its number.
    bool FindOtherInstanceWindow();
    // Sends the text, with its terminating zero, to the instance found by FindOtherInstanceWindow
    // as a copy-data message with tag 0. Its receiver restores and raises its own window:
    // another process cannot do that for it.
    void ActivateOtherInstance(const char* text);

    // The identity message's number for the identity message, else 0.
    std::intptr_t AnswerIdentityMessage(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) const;

    // The running instance's side: hands each request waiting on the socket to `handler` and
    // sends back its result, without waiting for new ones. The player calls it from its
    // message loop while it has a window, with its window procedure as the handler.
    void ServeRequests(const MessageHandler& handler);

    std::uint32_t GetIdentityMessage() const { return m_IdentityMessage; }
    // The process of the instance that answered FindOtherInstanceWindow; 0 when none did.
    pid_t GetOtherInstance() const { return m_OtherInstance; }

private:
    void StartListening();
    // A connection to the running instance, checked to belong to this user; -1 when none.
    int ConnectToRunningInstance(pid_t* peer) const;

    std::string m_InstanceName;
    std::string m_MutexName;
    std::string m_LockPath;
    std::string m_SocketPath;
    int m_LockDescriptor = -1;
    int m_ListenDescriptor = -1;
    bool m_AnotherInstanceRunning = false;
    pid_t m_OtherInstance = 0;
    std::uint32_t m_IdentityMessage = 0;
};

// Identity message numbers lie where registered window messages do: 0xC000 to 0xFFFF.
std::uint32_t IdentityMessageNumber(const std::string& instanceName);
// Any name as one path component: bytes other than ASCII letters, digits, "-" and "_"
// become "%" and two hexadecimal digits.
std::string EscapePathComponent(const std::string& name);
