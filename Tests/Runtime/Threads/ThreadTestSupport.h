#pragma once
// Helpers shared by the thread tests and the stress tests (header only: the stress tests
// build in a tree without the test support library).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

// Ends the test process with a failure when its scope is not left in time, so that a
// deadlock fails fast instead of hanging the run. A test that reports its progress
// (Progress) is failed only when it made none for the whole limit, however slowly a loaded
// machine runs it.
class Watchdog
{
public:
    Watchdog(double seconds, const char* what) : m_What(what)
    {
        m_Thread = std::thread([this, seconds] {
            std::unique_lock<std::mutex> lock(m_Lock);
            unsigned long seen = m_Progress.load();
            while (!m_Condition.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_Done; }))
            {
                const unsigned long now = m_Progress.load();
                if (now != seen)
                {
                    seen = now;
                    continue;
                }
                std::fprintf(stderr, "Watchdog: %s made no progress within %.1f s\n", m_What, seconds);
                std::fflush(stderr);
                std::_Exit(1);
            }
        });
    }

    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Done = true;
        }
        m_Condition.notify_one();
        m_Thread.join();
    }

    // The test has moved on a step: the limit counts again from here.
    void Progress() { m_Progress.fetch_add(1); }

    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    const char* m_What;
    std::mutex m_Lock;
    std::condition_variable m_Condition;
    bool m_Done = false;
    std::atomic<unsigned long> m_Progress{0};
    std::thread m_Thread;
};

// The exact console text of an error report made in Runtime/Threads/<file>.cpp.
inline std::string ThreadsReport(const char* message, const char* file, int line)
{
    return std::string(message) + "\n \n(Filename: ..\\..\\Runtime\\Threads\\" + file + " Line: " +
           std::to_string(line) + ")\n\n";
}

// Polls a condition for up to the given time; true when it became true.
template <typename Condition>
bool WaitUntil(Condition condition, double seconds = 10.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}
