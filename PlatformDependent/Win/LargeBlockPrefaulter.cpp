#include "PlatformDependent/Win/LargeBlockPrefaulter.h"

#include "PlatformDependent/Win/LargeBlockMemory.h"

#include <algorithm>
#include <system_error>

namespace
{
// Pages are backed in steps of two huge pages (a fraction of a millisecond each), so that a
// stop waits for one step at most; the window ahead of the writer is one step at least.
constexpr std::size_t kStep = std::size_t(4) << 20;
} // namespace

bool LargeBlockPrefaulter::Start(std::uint8_t* block, std::size_t bytes, std::size_t written, std::size_t ahead)
{
    if (m_Helper.joinable() || block == nullptr)
        return false;
    m_Stop = false;
    m_Written.store(written);
    m_WakeAt.store(SIZE_MAX);
    try
    {
        m_Helper = std::thread([this, block, bytes, ahead] { Run(block, bytes, ahead); });
    }
    catch (const std::system_error&)
    {
        return false;
    }
    return true;
}

void LargeBlockPrefaulter::Written(std::size_t bytes)
{
    m_Written.store(bytes);
    // The helper publishes its mark before it reads the writer's end: either it sees this
    // end, or this sees its mark and wakes it (the lock is its until it sleeps).
    if (bytes >= m_WakeAt.load())
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Wake.notify_one();
    }
}

void LargeBlockPrefaulter::Stop()
{
    if (!m_Helper.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Stop = true;
        m_Wake.notify_one();
    }
    m_Helper.join();
}

void LargeBlockPrefaulter::Run(std::uint8_t* block, std::size_t bytes, std::size_t ahead)
{
    std::size_t at = 0;
    std::unique_lock<std::mutex> lock(m_Lock);
    while (!m_Stop)
    {
        const std::size_t written = std::min(m_Written.load(), bytes);
        // Pages the writer has reached are backed already: each step starts where it is.
        at = std::max(at, written);
        const std::size_t window = std::min(ahead, std::max(kStep, written));
        const std::size_t limit = window >= bytes - written ? bytes : written + window;
        if (at >= limit)
        {
            if (limit == bytes)
                return;
            // As far ahead as allowed: sleeps until the writer has used half the window or a
            // step of it, so that it wakes with pages still backed ahead of the writer.
            const std::size_t wakeAt = written + std::max<std::size_t>(1, std::min(kStep, window / 2));
            m_WakeAt.store(wakeAt);
            if (m_Written.load() < wakeAt)
                m_Wake.wait(lock);
            m_WakeAt.store(SIZE_MAX);
            continue;
        }
        const std::size_t step = std::min(kStep, limit - at);
        lock.unlock();
        const bool backed = PrefaultLargeBlock(block + at, step);
        lock.lock();
        // A kernel that cannot back pages without writing them leaves them to the writer.
        if (!backed)
            return;
        at += step;
    }
}
