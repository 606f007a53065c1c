#pragma once
// A script's ping: one ICMP echo to an address, run on the network manager's ping worker
// while scripts read it from the main thread. Every field access takes the ping's mutex.
// The ping is shared by the script's handle and the worker: each holds a reference, so a
// script that destroys its ping during an echo frees nothing the worker still uses.

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class Ping
{
public:
    explicit Ping(const std::string& ip) : m_IP(ip) {}

    int GetTime() const;
    void SetTime(int time);
    bool IsDone() const;
    void SetDone(bool done);
    std::string GetIP() const;
    void SetIP(const std::string& ip);

    void Retain() { m_References.fetch_add(1); }
    // Deletes the ping with its last reference.
    void Release();

private:
    ~Ping() = default;

    mutable std::mutex m_Mutex;
    int m_Time = -1;
    bool m_Done = false;
    std::string m_IP;
    std::atomic<int> m_References{1};
};

// Runs one echo for the ping (time -1 and not done until a reply comes; 1000 ms at most),
// printing the reason to the console when there is none.
void PingThread(Ping& ping);

// One worker thread that runs pings one at a time in the order they were asked for.
class PingWorker
{
public:
    ~PingWorker();
    // Queues the ping (taking a reference) and starts the worker when it is idle.
    void Start(Ping& ping);
    // Starts the next queued ping when the worker is idle (the manager's per-frame poll).
    void Poll();
    bool IsRunning() const { return m_Running.load(); }
    // Waits for the running echo to end (within its 1-s limit) and drops the queued pings.
    void Stop();

private:
    void RunNext();

    std::deque<Ping*> m_Queue;
    std::thread m_Thread;
    std::atomic<bool> m_Running{false};
};
