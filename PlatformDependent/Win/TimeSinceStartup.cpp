#include "PlatformDependent/Win/TimeSinceStartup.h"

#include <atomic>
#include <cstdint>
#include <time.h>

namespace
{
const std::uint64_t kStartStampUnset = ~std::uint64_t(0);
const double kSecondsPerTick = 1e-9;

// Monotonic nanoseconds of the first call; all bits set until then.
std::atomic<std::uint64_t> gStartStamp{kStartStampUnset};

// CLOCK_MONOTONIC reads the same on every processor, so the reading thread needs no pinning,
// and its rate is fixed, so nothing needs re-reading.
std::uint64_t CurrentTicks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint64_t(now.tv_sec) * 1000000000u + std::uint64_t(now.tv_nsec);
}
} // namespace

double GetTimeSinceStartup()
{
    std::uint64_t now = CurrentTicks();
    std::uint64_t start = gStartStamp.load(std::memory_order_acquire);
    if (start == kStartStampUnset)
    {
        // Of two threads racing through the first call, the one that stores first sets the
        // start; the other takes that stamp (compare_exchange leaves it in `start`).
        if (gStartStamp.compare_exchange_strong(start, now, std::memory_order_acq_rel))
            start = now;
    }
    // A racing first caller may have read its clock just before the winner's stamp.
    if (now <= start)
        return 0.0;
    return double(now - start) * kSecondsPerTick;
}
