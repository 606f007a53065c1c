#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
TEST(PlayerLoopTest, AFrameRunsTheReleasesThatOtherThreadsQueued)
{
    static int released = 0;
    std::thread finalizer([] { QueueReleaseOnMainThread([](void* count) { ++*static_cast<int*>(count); }, &released); });
    finalizer.join();
    ASSERT_EQ(GetQueuedMainThreadReleaseCount(), 1u);
    EXPECT_EQ(released, 0);

    PlayerLoop();

    EXPECT_EQ(released, 1);
    EXPECT_EQ(GetQueuedMainThreadReleaseCount(), 0u);
}
} // namespace
