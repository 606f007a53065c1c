/*
 * Checks a ring-buffered queue of fixed-size elements, here ints, as it grows, fills, runs empty
 * and blocks. A capacity of 0 makes a queue that grows, while a positive one is a hard limit.
 * Elements are passed by address, and the flag after them chooses between waiting and returning
 * false at once. One slot stays unused, so the reported capacity is one more than the number of
 * elements that fit.
 */
#include "Runtime/Threads/JobQueue.h"

#include "Tests/Runtime/Threads/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace
{
// Empties the queue from the front, so the result shows the order as well as the contents.
std::vector<int> PopAll(JobQueue& queue)
{
    std::vector<int> values;
    int value;
    while (queue.TryPop(&value))
        values.push_back(value);
    return values;
}
} // namespace

TEST(JobQueue, GrowableQueueDoublesOnItsThirtyThirdElementKeepingOrder)
{
    // Offset 0 grows an unwrapped ring; the others make the ring wrap before it grows.
    for (int offset : {0, 1, 20, 32})
    {
        JobQueue queue(sizeof(int), 0);
        int scratch;
        // Each pair leaves the queue empty but moves its start one slot on. From offset 20, the 33
        // slots hold values 0 to 12 in slots 20 to 32 and 13 to 31 in slots 0 to 18.
        for (int i = 0; i < offset; ++i)
        {
            ASSERT_TRUE(queue.Push(&i, false));
            ASSERT_TRUE(queue.Pop(&scratch, false));
        }
        std::vector<int> expected;
        for (int i = 0; i < 32; ++i)
        {
            ASSERT_TRUE(queue.Push(&i, false));
            expected.push_back(i);
        }
        EXPECT_EQ(queue.GetCapacity(), 33) << offset;
        EXPECT_EQ(queue.GetCount(), 32) << offset;

        const int thirtyThird = 32;
        ASSERT_TRUE(queue.Push(&thirtyThird, false));
        expected.push_back(thirtyThird);
        EXPECT_EQ(queue.GetCapacity(), 66) << offset;
        EXPECT_EQ(queue.GetCount(), 33) << offset;
        EXPECT_EQ(PopAll(queue), expected) << offset;
    }
}

TEST(JobQueue, FixedQueueRefusesPushWhenFull)
{
    for (int capacity : {1, 4, 33})
    {
        JobQueue queue(sizeof(int), capacity);
        for (int i = 0; i < capacity; ++i)
            ASSERT_TRUE(queue.Push(&i, false));
        const int extra = -1;
        EXPECT_FALSE(queue.Push(&extra, false)) << capacity;
        EXPECT_EQ(queue.GetCount(), capacity);
        EXPECT_EQ(queue.GetCapacity(), capacity + 1);

        int first = -2;
        ASSERT_TRUE(queue.Pop(&first, false));
        EXPECT_EQ(first, 0);
        // One pop makes room for exactly one push, and the new element must come out last.
        EXPECT_TRUE(queue.Push(&extra, false));
        std::vector<int> rest = PopAll(queue);
        ASSERT_FALSE(rest.empty());
        EXPECT_EQ(rest.back(), extra);
        EXPECT_EQ(rest.size(), std::size_t(capacity));
    }
}

TEST(JobQueue, EmptyQueueRefusesNonBlockingPop)
{
    JobQueue queue(sizeof(int), 2);
    int value = 7;
    EXPECT_FALSE(queue.Pop(&value, false));
    EXPECT_FALSE(queue.TryPop(&value));
    // A refused pop leaves the caller's variable untouched.
    EXPECT_EQ(value, 7);
    EXPECT_EQ(queue.GetCount(), 0);
}

TEST(JobQueue, BlockingCallsWaitForTheOtherSide)
{
    Watchdog watchdog(30, "blocking push and pop");
    JobQueue queue(sizeof(int), 1);
    const int first = 1;
    ASSERT_TRUE(queue.Push(&first, false));

    std::atomic<bool> pushed{false};
    std::thread producer([&] {
        const int second = 2;
        pushed = queue.Push(&second, true);
    });
    // Gives the producer time to block on the full queue; the result holds either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // This pop frees the only slot, which lets the blocked push finish.
    int value = 0;
    ASSERT_TRUE(queue.Pop(&value, true));
    EXPECT_EQ(value, 1);
    producer.join();
    EXPECT_TRUE(pushed);
    ASSERT_TRUE(queue.Pop(&value, true));
    EXPECT_EQ(value, 2);

    std::atomic<bool> popped{false};
    // The consumer writes to value, so this thread may not read it again before the join.
    std::thread consumer([&] { popped = queue.Pop(&value, true); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int third = 3;
    ASSERT_TRUE(queue.Push(&third, true));
    consumer.join();
    EXPECT_TRUE(popped);
    EXPECT_EQ(value, 3);
}
