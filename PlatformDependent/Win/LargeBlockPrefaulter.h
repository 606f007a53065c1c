#pragma once
// A helper thread that backs a large block's pages ahead of the thread that fills it.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

// Backs the pages of a large block ahead of the one thread that writes it in order, on a
// helper thread of its own, so that the writer takes no page faults (each costs tens of
// microseconds in a virtual machine, while one request for many pages costs far less a
// page). It keeps a window past the writer's end backed, never past the block's end: as far
// past it as the writer has come, so that it holds no more than a buffer grown by doubling
// would, at least 4 MiB, at most `ahead`. At the window's end it sleeps until the writer
// has gone on by half the window or by 4 MiB, whichever is less; the writer reports its end
// with Written. A helper that has backed the whole block ends by itself. The block must
// stay where it is until Stop returns.
class LargeBlockPrefaulter
{
public:
    LargeBlockPrefaulter() = default;
    ~LargeBlockPrefaulter() { Stop(); }
    LargeBlockPrefaulter(const LargeBlockPrefaulter&) = delete;
    LargeBlockPrefaulter& operator=(const LargeBlockPrefaulter&) = delete;

    // Starts backing the `bytes` at `block` from `written` on, at most `ahead` bytes past the
    // writer's end (SIZE_MAX: no limit but the writer's progress). False when a helper is
    // already running or no thread can be had; the writer's own writes then fault the pages in.
    bool Start(std::uint8_t* block, std::size_t bytes, std::size_t written, std::size_t ahead);
    // The writer's end, in bytes from the block's start: wakes the helper once it may back
    // another step. Two atomic operations while there is nothing to wake.
    void Written(std::size_t bytes);
    // Ends the helper and waits for it (at most one step of backing); the block may then
    // move or be freed. Nothing when none runs.
    void Stop();
    // True from a successful Start until Stop, also after the helper has ended by itself
    // (the whole block backed, or a kernel that cannot back pages): only Stop makes room
    // for the next Start.
    bool IsRunning() const { return m_Helper.joinable(); }

private:
    void Run(std::uint8_t* block, std::size_t bytes, std::size_t ahead);

    std::thread m_Helper;
    // Guards m_Stop and the helper's sleep.
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    bool m_Stop = false;
    std::atomic<std::size_t> m_Written{0};
    // The writer's end at which the sleeping helper is to be woken; SIZE_MAX while it works.
    std::atomic<std::size_t> m_WakeAt{SIZE_MAX};
};
