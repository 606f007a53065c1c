// Pings run in a child process the test starts in a user and network namespace of its own
// ("unshare -rn"): there the child brings loopback up, lets its group use ICMP datagram
// sockets and aims every echo at 127.0.0.1, so no packet leaves the namespace.
#include "Runtime/Network/Ping.h"
#include "Tests/TestSupport/ChildProgress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace
{
const char* const kChildVariable = "QUARN_PING_NAMESPACE_CHILD";

bool WriteSetting(const char* path, const char* value)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = write(fd, value, std::strlen(value)) == ssize_t(std::strlen(value));
    close(fd);
    return written;
}

bool LoopbackUp()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request = {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (fd >= 0)
        close(fd);
    return up;
}

// Polls the worker until every ping is done, or fails after a bounded wait.
bool WaitUntil(PingWorker& worker, const std::function<bool()>& condition)
{
    ChildProgress progress(getpid(), std::chrono::seconds(20));
    while (progress.Continues())
    {
        worker.Poll();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
} // namespace

// Runs in the namespace only; skipped as an ordinary test.
TEST(PingInNamespace, EchoesInRequestOrderAndTheUnansweredOneStaysNotDone)
{
    if (std::getenv(kChildVariable) == nullptr)
        GTEST_SKIP() << "runs in the namespace child of PingTest";
    ASSERT_TRUE(LoopbackUp());
    ASSERT_TRUE(WriteSetting("/proc/sys/net/ipv4/ping_group_range", "0 0"));

    PingWorker worker;
    Ping* pings[3] = {new Ping("127.0.0.1"), new Ping("127.0.0.1"), new Ping("127.0.0.1")};
    for (Ping* ping : pings)
        worker.Start(*ping);
    bool inOrder = true;
    ASSERT_TRUE(WaitUntil(worker, [&] {
        inOrder = inOrder && (!pings[1]->IsDone() || pings[0]->IsDone()) && (!pings[2]->IsDone() || pings[1]->IsDone());
        return pings[2]->IsDone();
    }));
    EXPECT_TRUE(inOrder);
    for (Ping* ping : pings)
    {
        EXPECT_TRUE(ping->IsDone());
        EXPECT_GE(ping->GetTime(), 0);
        ping->Release();
    }

    // Unanswered: not done, time -1, once the worker is idle again. The script lets go of
    // its ping during the echo; the worker's reference keeps it alive.
    ASSERT_TRUE(WriteSetting("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1"));
    Ping* unanswered = new Ping("127.0.0.1");
    unanswered->Retain();
    worker.Start(*unanswered);
    Ping* dropped = new Ping("127.0.0.1");
    worker.Start(*dropped);
    dropped->Release();
    ASSERT_TRUE(WaitUntil(worker, [&] { return !worker.IsRunning(); }));
    EXPECT_FALSE(unanswered->IsDone());
    EXPECT_EQ(unanswered->GetTime(), -1);
    unanswered->Release();
    unanswered->Release();
    worker.Stop();
}

TEST(PingTest, RunsInANetworkNamespaceOfItsOwn)
{
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        setenv(kChildVariable, "1", 1);
        execlp("unshare", "unshare", "-rn", self, "--gtest_filter=PingInNamespace.*", nullptr);
        _exit(127);
    }
    int status = 0;
    std::string why;
    ASSERT_TRUE(WaitForChildEnd(child, std::chrono::seconds(60), status, &why)) << why;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
