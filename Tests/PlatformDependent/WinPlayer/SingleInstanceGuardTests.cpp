/*
 * Checks how a guard detects an earlier instance of the same name, with several guards built in
 * one process or on both sides of a fork. The first guard holds a lock file and listens on a Unix
 * socket beside it. A later guard finds the lock taken, asks over the socket for the identity
 * number and counts the window as found when that number comes back. Requests are answered while
 * something calls ServeRequests: a Server thread, or the callback that WaitForChild runs between
 * polls.
 */
#include "PlatformDependent/WinPlayer/SingleInstanceGuard.h"
#include "Tests/TestSupport/ChildProgress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Every test gets a runtime folder of its own through $XDG_RUNTIME_DIR.
class SingleInstanceGuardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X's in place, so the pattern has to be a writable array. The
        // short path also leaves room for the socket names, since a Unix socket address holds
        // little more than a hundred bytes.
        char pattern[] = "/tmp/quarn-guard-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        // The value is copied into m_Previous before setenv, which may invalidate the pointer that
        // getenv returned.
        const char* previous = std::getenv("XDG_RUNTIME_DIR");
        m_HadPrevious = previous != nullptr;
        if (m_HadPrevious)
            m_Previous = previous;
        setenv("XDG_RUNTIME_DIR", m_Folder.c_str(), 1);
    }

    void TearDown() override
    {
        // A variable that was unset is unset again rather than set to an empty string, which
        // getenv would report differently.
        if (m_HadPrevious)
            setenv("XDG_RUNTIME_DIR", m_Previous.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(m_Folder);
    }

    // Rebuilds the path that the guard is expected to use, so a change to the guard's naming has
    // to be repeated here. For "Game", ".lock" and user 1000 the file is
    // quarn-single-instance-Game-SingleInstanceMutex-1000.lock in the test's folder.
    std::string FilePath(const std::string& name, const char* extension) const
    {
        return m_Folder + "/quarn-single-instance-" +
               EscapePathComponent(name + "-SingleInstanceMutex-" + std::to_string(geteuid())) + extension;
    }

    std::string m_Folder;
    std::string m_Previous;
    bool m_HadPrevious = false;
};

// Serves a guard's socket on a thread of its own, as the running player's message loop would.
class Server
{
public:
    // The thread keeps references to the guard and to this object, so the guard must be declared
    // before the Server and outlive it. The handler runs on the new thread, and whatever it shares
    // with the test body needs a lock.
    Server(SingleInstanceGuard& guard, SingleInstanceGuard::MessageHandler handler)
        : m_Thread([this, &guard, handler] {
              while (!m_Stop)
              {
                  guard.ServeRequests(handler);
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          })
    {
    }
    ~Server()
    {
        // The flag is set before the join; the other way round the loop would never end. A
        // ServeRequests call in progress finishes first.
        m_Stop = true;
        m_Thread.join();
    }

private:
    // Declared before m_Thread because members are initialised in this order, and the thread reads
    // the flag as soon as it starts.
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

// Whether the guard finds the other instance's window. One look waits at most the guard's
// answer time, which a serving thread can miss when every core is busy; a few looks tell a
// slow server from one that never answers.
bool FindsOtherInstanceWindow(SingleInstanceGuard& guard)
{
    for (int look = 0; look < 25; ++look)
    {
        if (guard.FindOtherInstanceWindow())
            return true;
    }
    return false;
}

// Waits for a child process, killing it when it uses 20 s of CPU time or stalls; its exit
// code or -1.
int WaitForChild(pid_t child, const std::function<void()>& whileWaiting = nullptr)
{
    ChildProgress progress(child, std::chrono::seconds(20));
    while (progress.Continues())
    {
        int status = 0;
        // WNOHANG returns at once while the child still runs, which leaves this thread free to run
        // whileWaiting between polls. A child ended by a signal has no exit code and gives -1.
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (whileWaiting)
            whileWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(child, SIGKILL);
    // Collects the killed child, which would otherwise stay behind as a zombie.
    waitpid(child, nullptr, 0);
    return -1;
}
} // namespace

TEST_F(SingleInstanceGuardTest, SecondGuardOfTheSameNameSeesTheFirst)
{
    {
        // Both guards live in this one process, so the lock has to conflict between two holders in
        // the same process, which fcntl record locks owned by a process would not do.
        SingleInstanceGuard first("Game");
        EXPECT_FALSE(first.IsAnotherInstanceRunning());
        EXPECT_FALSE(first.FindOtherInstanceWindow());
        EXPECT_TRUE(fs::exists(FilePath("Game", ".lock")));

        SingleInstanceGuard second("Game");
        EXPECT_TRUE(second.IsAnotherInstanceRunning());
        SingleInstanceGuard otherGame("OtherGame");
        EXPECT_FALSE(otherGame.IsAnotherInstanceRunning());
    }
    // Gone with its holder, the lock is free again.
    SingleInstanceGuard next("Game");
    EXPECT_FALSE(next.IsAnotherInstanceRunning());
}

TEST_F(SingleInstanceGuardTest, AnsweredIdentityFindsTheWindowAndActivationCarriesTheText)
{
    SingleInstanceGuard first("Game");
    ASSERT_FALSE(first.IsAnotherInstanceRunning());

    std::mutex lock;
    std::string received;
    // Starts at 1 so that the 0 expected at the end can only have come from the message.
    std::uintptr_t receivedTag = 1;
    Server server(first, [&](std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) -> std::intptr_t {
        // A non-zero result means that the message was the identity question. Zero means it was
        // something else, and the handler goes on to look for the text.
        if (std::intptr_t answer = first.AnswerIdentityMessage(message, wparam, lparam))
            return answer;
        if (message == SingleInstanceGuard::kCopyDataMessage)
        {
            const auto* copyData = reinterpret_cast<const SingleInstanceGuard::CopyData*>(lparam);
            std::lock_guard<std::mutex> guard(lock);
            received.assign(static_cast<const char*>(copyData->data), copyData->size);
            receivedTag = copyData->tag;
        }
        return 0;
    });

    SingleInstanceGuard second("Game");
    ASSERT_TRUE(second.IsAnotherInstanceRunning());
    ASSERT_TRUE(FindsOtherInstanceWindow(second));
    // Both guards belong to this process, so the other instance's process id is our own.
    EXPECT_EQ(second.GetOtherInstance(), getpid());

    second.ActivateOtherInstance("dummy");
    // The text arrives on the server's thread, so the test polls for it and lets the expectations
    // below report a failure if ten seconds pass without it.
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!received.empty())
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Declared after server, so the mutex is released before the server's destructor joins a
    // thread whose handler may be waiting for it.
    std::lock_guard<std::mutex> guard(lock);
    // Six bytes for five letters: the terminating zero travels with the text.
    EXPECT_EQ(received, std::string("dummy", 6));
    EXPECT_EQ(receivedTag, 0u);
}

TEST_F(SingleInstanceGuardTest, UnansweredIdentityFindsNoWindow)
{
    struct Case
    {
        const char* what;
        bool serve;
        // Added to the identity number to form the answer; a negative value stands for a plain 0.
        // With identity 0xC123, an offset of 1 answers 0xC124.
        std::intptr_t answerOffset;
    };
    // No window yet (nobody serves the socket), a window procedure that does not know the
    // message, and one that answers with another number.
    const Case cases[] = {
        {"not served", false, 0},
        {"answers 0", true, -1},
        {"answers another number", true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Built anew for each case. At the end of a round second goes first, then the server joins
        // its thread, then this guard frees the lock for the next round.
        SingleInstanceGuard first("Game");
        ASSERT_FALSE(first.IsAnotherInstanceRunning());
        std::intptr_t answer = c.answerOffset < 0 ? 0 : std::intptr_t(first.GetIdentityMessage()) + c.answerOffset;
        std::optional<Server> server;
        if (c.serve)
            server.emplace(first, [answer](std::uint32_t, std::uintptr_t, std::intptr_t) { return answer; });

        SingleInstanceGuard second("Game");
        ASSERT_TRUE(second.IsAnotherInstanceRunning());
        EXPECT_FALSE(second.FindOtherInstanceWindow());
        EXPECT_EQ(second.GetOtherInstance(), 0);
    }
}

TEST_F(SingleInstanceGuardTest, AnswersOnlyItsOwnIdentityMessage)
{
    SingleInstanceGuard guard("Game");
    std::uint32_t identity = guard.GetIdentityMessage();
    // 0xC000 to 0xFFFF is the range Windows uses for messages registered by name, which keeps the
    // number clear of system messages such as the copy-data one.
    EXPECT_GE(identity, 0xC000u);
    EXPECT_LE(identity, 0xFFFFu);
    EXPECT_EQ(identity, IdentityMessageNumber("Game"));
    EXPECT_EQ(guard.AnswerIdentityMessage(identity, 0, 0), std::intptr_t(identity));
    EXPECT_EQ(guard.AnswerIdentityMessage(SingleInstanceGuard::kCopyDataMessage, 0, 0), 0);
    EXPECT_EQ(guard.AnswerIdentityMessage(IdentityMessageNumber("Other"), 0, 0), 0);
}

TEST_F(SingleInstanceGuardTest, LockLeftByADeadInstanceDoesNotBlock)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Takes the lock and dies without cleaning up, leaving its lock and socket files.
        auto* guard = new SingleInstanceGuard("Game");
        // _exit skips destructors, so the files stay on disk while the system drops the lock with
        // the process. Exit code 0 says that the child really held the lock.
        _exit(guard->IsAnotherInstanceRunning() ? 1 : 0);
    }
    ASSERT_EQ(WaitForChild(child), 0);
    // Without the leftover files the rest of the test would only show an ordinary first start.
    ASSERT_TRUE(fs::exists(FilePath("Game", ".lock")));
    ASSERT_TRUE(fs::exists(FilePath("Game", ".socket")));

    SingleInstanceGuard first("Game");
    EXPECT_FALSE(first.IsAnotherInstanceRunning());
    // The new instance listens in place of the stale socket.
    Server server(first, [&first](std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
        return first.AnswerIdentityMessage(message, wparam, lparam);
    });
    SingleInstanceGuard second("Game");
    EXPECT_TRUE(second.IsAnotherInstanceRunning());
    EXPECT_TRUE(FindsOtherInstanceWindow(second));
}

namespace
{
const uid_t kNobody = 65534;

int ListenAt(const std::string& path)
{
    // Non-blocking, so that accept returns at once when nobody is waiting to connect.
    int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // copy adds no terminating zero; the zeroed structure and the byte held back supply it.
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(descriptor, 8) != 0)
    {
        close(descriptor);
        return -1;
    }
    chmod(path.c_str(), 0777);
    return descriptor;
}

int ConnectTo(const std::string& path)
{
    int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    if (connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(descriptor);
        return -1;
    }
    // Bounds the wait for a reply: a server that neither answers nor hangs up makes recv fail
    // after two seconds.
    timeval timeout = {2, 0};
    setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    return descriptor;
}
} // namespace

// Root plays both sides against the user "nobody": a request from nobody to root's
// instance, and nobody's guard asking an impostor that root put at nobody's socket path.
TEST_F(SingleInstanceGuardTest, PeersOfAnotherUserAreNotTrusted)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";

    SingleInstanceGuard first("Game");
    ASSERT_FALSE(first.IsAnotherInstanceRunning());
    // mkdtemp makes the folder accessible to its owner alone. With 0755 another user can reach the
    // files in it but cannot create any.
    chmod(m_Folder.c_str(), 0755);
    std::string rootSocket = FilePath("Game", ".socket");
    // Connecting needs write permission on the socket file, so this leaves the refusal to the
    // instance and not to the file system.
    chmod(rootSocket.c_str(), 0777);
    std::string nobodySocket =
        m_Folder + "/" + EscapePathComponent("Game-SingleInstanceMutex-" + std::to_string(kNobody)) + ".socket";
    int impostor = ListenAt(nobodySocket);
    ASSERT_GE(impostor, 0);
    std::uint32_t identity = first.GetIdentityMessage();

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The group is changed first, because after setuid the process no longer has the right to
        // change it.
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(10);
        // A raw request, so that root's instance is what must refuse it.
        int descriptor = ConnectTo(rootSocket);
        if (descriptor < 0)
            _exit(11);
        // Root's instance may have hung up before the request is even sent.
        SingleInstanceGuard::RequestHeader header = {identity, 0, 0};
        std::int64_t answer = 0;
        // MSG_NOSIGNAL turns a hang-up into a failed send instead of a fatal SIGPIPE. A failed
        // send, an end of stream and a timeout all count as refusal; a received answer exits with
        // 1.
        if (send(descriptor, &header, sizeof(header), MSG_NOSIGNAL) == ssize_t(sizeof(header)) &&
            recv(descriptor, &answer, sizeof(answer), 0) > 0)
            _exit(1);
        close(descriptor);
        // Nobody's lock file cannot be made in root's folder, which counts as an instance running.
        SingleInstanceGuard second("Game");
        if (!second.IsAnotherInstanceRunning())
            _exit(13);
        _exit(second.FindOtherInstanceWindow() ? 2 : 0);
    }

    int handled = 0;
    // Runs on this thread, from the callback of WaitForChild, so the counter needs no lock.
    SingleInstanceGuard::MessageHandler handler = [&](std::uint32_t message, std::uintptr_t wparam,
                                                      std::intptr_t lparam) {
        ++handled;
        return first.AnswerIdentityMessage(message, wparam, lparam);
    };
    int impostorAnswers = 0;
    // The impostor answers whoever asks with the right number.
    auto serveImpostor = [&] {
        int descriptor = accept(impostor, nullptr, nullptr);
        if (descriptor < 0)
            return;
        timeval timeout = {2, 0};
        setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        SingleInstanceGuard::RequestHeader header;
        std::int64_t answer = identity;
        if (recv(descriptor, &header, sizeof(header), MSG_WAITALL) == ssize_t(sizeof(header)) &&
            send(descriptor, &answer, sizeof(answer), MSG_NOSIGNAL) == ssize_t(sizeof(answer)))
            ++impostorAnswers;
        close(descriptor);
    };
    EXPECT_EQ(WaitForChild(child, [&] {
                  first.ServeRequests(handler);
                  serveImpostor();
              }),
              0);
    // The child's exit code shows that no answer came back; this shows that the request did not
    // even reach the handler.
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(impostorAnswers, 0);
    close(impostor);
}

TEST(SingleInstanceGuard, NamesBecomeOnePathComponent)
{
    struct Case
    {
        const char* name;
        const char* expected;
    };
    // Letters, digits, hyphen and underscore stay, and other bytes become % and two upper-case hex
    // digits, so "/" (0x2F) gives %2F. Escaping the dot keeps ".." from naming the parent folder,
    // and escaping % itself keeps an escaped name distinct from one that merely looks escaped.
    const Case cases[] = {
        {"My-Game_2", "My-Game_2"},
        {"a/b", "a%2Fb"},
        {"..", "%2E%2E"},
        {"x y%", "x%20y%25"},
        {"\xC3\xA9", "%C3%A9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapePathComponent(c.name), c.expected);
}
