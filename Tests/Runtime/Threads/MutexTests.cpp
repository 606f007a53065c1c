#include "Runtime/Threads/Mutex.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// What another thread finds while the lock is held: IsLocked, then TryLock.
std::pair<bool, bool> ProbeFromOtherThread(Mutex& mutex)
{
    bool isLocked = false;
    bool tryLocked = false;
    std::thread other([&] {
        isLocked = mutex.IsLocked();
        tryLocked = mutex.TryLock();
        if (tryLocked)
            mutex.Unlock();
    });
    other.join();
    return {isLocked, tryLocked};
}
} // namespace

TEST(Mutex, OwnerMayLockAgainAndSeesItUnlocked)
{
    Mutex mutex;
    mutex.Lock();
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock());
    EXPECT_FALSE(mutex.IsLocked());
    // IsLocked must leave again what its try entered: still three levels deep.
    mutex.Unlock();
    mutex.Unlock();
    EXPECT_EQ(ProbeFromOtherThread(mutex), std::make_pair(true, false));
    mutex.Unlock();
    EXPECT_EQ(ProbeFromOtherThread(mutex), std::make_pair(false, true));
}

TEST(Mutex, IsLockedByOtherThreadLeavesItFree)
{
    Mutex mutex;
    EXPECT_EQ(ProbeFromOtherThread(mutex), std::make_pair(false, true));
    // The probe's own try must not have left the lock held.
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
}
