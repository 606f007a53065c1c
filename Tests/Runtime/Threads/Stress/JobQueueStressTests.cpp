/*
 * Four producers and four consumers share one JobQueue, and the tests check that every pushed
 * integer arrives exactly once and in its producer's order. A value encodes both its producer and
 * its position, so a consumer can check order from the value alone. The producers are joined
 * before the stop values are pushed, which keeps every real element ahead of them in the queue.
 * The same run is made on a queue of fixed size and on one that grows.
 */
#include "Runtime/Threads/JobQueue.h"

#include "Tests/Runtime/Threads/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
const int kProducers = 4;
const int kConsumers = 4;
const int kPerProducer = 4000;
const int kStop = -1;

struct Delivery
{
    std::unique_ptr<std::atomic<int>[]> seen{new std::atomic<int>[kProducers * kPerProducer]()};
    std::atomic<int> outOfOrder{0};
};

// Producers push numbered elements while consumers pop them; every element must arrive
// once, and each consumer must see any one producer's elements in the order pushed.
void RunProducersAndConsumers(JobQueue& queue)
{
    Delivery delivery;
    std::vector<std::thread> consumers;
    for (int c = 0; c < kConsumers; ++c)
    {
        consumers.emplace_back([&] {
            // Starts at -1 so that value 0, the first element of producer 0, counts as being in
            // order.
            std::vector<int> last(kProducers, -1);
            int value;
            while (queue.Pop(&value, true) && value != kStop)
            {
                // With 4000 elements per producer, value 9500 gives 9500 / 4000 = 2, so it is
                // element 1500 of producer 2.
                const int producer = value / kPerProducer;
                if (value <= last[producer])
                    delivery.outOfOrder.fetch_add(1);
                last[producer] = value;
                delivery.seen[value].fetch_add(1);
                // Reads both indices under the producer lock while pushes and pops go on.
                if (value % 97 == 0)
                {
                    EXPECT_GE(queue.GetCount(), 0);
                }
            }
        });
    }
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
    {
        producers.emplace_back([&queue, p] {
            for (int i = 0; i < kPerProducer; ++i)
            {
                const int value = p * kPerProducer + i;
                ASSERT_TRUE(queue.Push(&value, true));
            }
        });
    }
    for (std::thread& producer : producers)
        producer.join();
    // One stop value for each consumer: a consumer leaves its loop after taking one, so with fewer
    // some consumer would stay waiting in Pop and the join below would not return.
    for (int c = 0; c < kConsumers; ++c)
        ASSERT_TRUE(queue.Push(&kStop, true));
    for (std::thread& consumer : consumers)
        consumer.join();

    EXPECT_EQ(delivery.outOfOrder, 0);
    int wrong = 0;
    for (int i = 0; i < kProducers * kPerProducer; ++i)
        wrong += delivery.seen[i] != 1;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(queue.GetCount(), 0);
}
} // namespace

TEST(JobQueueStress, FixedQueueBlocksBothSides)
{
    Watchdog watchdog(60, "fixed queue producers and consumers");
    JobQueue queue(sizeof(int), 8);
    RunProducersAndConsumers(queue);
}

TEST(JobQueueStress, GrowableQueueGrowsWhileConsumersPop)
{
    Watchdog watchdog(60, "growable queue producers and consumers");
    JobQueue queue(sizeof(int), 0);
    RunProducersAndConsumers(queue);
    EXPECT_GE(queue.GetCapacity(), 33);
}
