/*
 * Runs ICMP echoes one at a time on a background thread and passes results back through
 * mutex-guarded fields. Start queues a ping, and Poll launches the front one once m_Running is
 * false. The queue has no lock, so Start, Poll and Stop belong on one thread.
 */
#include "Runtime/Network/Ping.h"

#include "PlatformDependent/Win/IcmpEcho.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
constexpr int kEchoTimeoutMs = 1000;
}

int Ping::GetTime() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Time;
}

void Ping::SetTime(int time)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Time = time;
}

bool Ping::IsDone() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Done;
}

void Ping::SetDone(bool done)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Done = done;
}

std::string Ping::GetIP() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_IP;
}

void Ping::SetIP(const std::string& ip)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_IP = ip;
}

void Ping::Release()
{
    // fetch_sub returns the count before subtracting, so 1 means the last reference.
    if (m_References.fetch_sub(1) == 1)
        delete this;
}

void PingThread(Ping& ping)
{
    ping.SetTime(-1);
    ping.SetDone(false);
    int roundTrip = 0, error = 0;
    switch (SendIcmpEcho(ping.GetIP(), kEchoTimeoutMs, roundTrip, error))
    {
    case IcmpEchoResult::kReply:
        // Time goes first, so a reader that sees done also finds the time.
        ping.SetTime(roundTrip);
        ping.SetDone(true);
        break;
    case IcmpEchoResult::kNoSocket:
        PrintConsole("Ping: Error creating icmp handle\n");
        break;
    case IcmpEchoResult::kNoReply:
    case IcmpEchoResult::kBadAddress:
        PrintConsole("Ping: Error performing ICMP transmission. Possibly because of a timeout\n");
        break;
    }
}

PingWorker::~PingWorker()
{
    Stop();
}

void PingWorker::Start(Ping& ping)
{
    ping.Retain();
    m_Queue.push_back(&ping);
    Poll();
}

void PingWorker::Poll()
{
    if (!m_Running.load() && !m_Queue.empty())
        RunNext();
}

void PingWorker::RunNext()
{
    // A finished thread stays joinable, and assigning over a joinable std::thread terminates the
    // program.
    if (m_Thread.joinable())
        m_Thread.join();
    Ping* ping = m_Queue.front();
    m_Queue.pop_front();
    // Set after the thread started, this could overwrite the false from an echo that had already
    // ended.
    m_Running = true;
    m_Thread = std::thread([this, ping] {
        PingThread(*ping);
        ping->Release();
        m_Running = false;
    });
}

void PingWorker::Stop()
{
    if (m_Thread.joinable())
        m_Thread.join();
    m_Running = false;
    // The ping that ran was released by its thread; these still hold the reference from Start.
    for (Ping* ping : m_Queue)
        ping->Release();
    m_Queue.clear();
}
