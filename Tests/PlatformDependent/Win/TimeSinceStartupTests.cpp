#include "PlatformDependent/Win/TimeSinceStartup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

TEST(TimeSinceStartup, FirstReadIsZero)
{
    // A fresh process, as other tests of this executable may have read the clock already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(GetTimeSinceStartup() == 0.0 ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(TimeSinceStartup, NeverGoesBackAndCountsSeconds)
{
    double previous = GetTimeSinceStartup();
    for (int i = 0; i < 1000; ++i)
    {
        double now = GetTimeSinceStartup();
        ASSERT_GE(now, previous);
        previous = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    double elapsed = GetTimeSinceStartup() - previous;
    EXPECT_GE(elapsed, 0.019);
    EXPECT_LT(elapsed, 60.0);
}
