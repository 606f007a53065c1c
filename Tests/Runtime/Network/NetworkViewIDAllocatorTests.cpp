/*
 * Checks how view IDs are handed out in numbered batches, where batch n starts at n times the
 * batch size. A server allocator assigns batch numbers and remembers which player holds them;
 * adding a batch to an allocator turns its number into IDs to take. Batch numbers pass between
 * server and client by direct calls, with no network involved.
 */
#include "Runtime/Network/NetworkViewIDAllocator.h"

#include "Tests/Runtime/Network/ViewIDValues.h"

#include <gtest/gtest.h>

namespace
{
// What the manager does on one allocation: top the reserve up, then take an ID.
NetworkViewID AllocateAsServer(NetworkViewIDAllocator& allocator)
{
    // The count is read once, before the loop, because each added batch lowers what BatchesNeeded
    // would report.
    for (int n = allocator.BatchesNeeded(); n > 0; --n)
        allocator.AddServerBatch(allocator.AssignBatch(allocator.GetOwnPlayerID()));
    return allocator.TakeNextID();
}

// A server as it starts: batch 0 is its own.
NetworkViewIDAllocator StartedServer(int minimum = 100)
{
    NetworkViewIDAllocator server;
    server.Reset(50, minimum, 0, 0);
    server.AddServerBatch(server.AssignBatch(0));
    return server;
}
} // namespace

TEST(NetworkViewIDAllocator, ServersFirstAllocationTakesTwoBatchesAndReturnsOne)
{
    NetworkViewIDAllocator server = StartedServer();
    // Batch 0 covers 0 to 49, but 0 is the zero ID and is left out. One more batch would give 99,
    // still under the minimum of 100, so two are needed.
    EXPECT_EQ(server.GetAvailableCount(), 49);
    EXPECT_EQ(server.BatchesNeeded(), 2);
    EXPECT_EQ(AllocateAsServer(server), AllocatedViewID(1));
    EXPECT_EQ(server.GetAvailableCount(), 148);
    EXPECT_EQ(server.GetOwner(AllocatedViewID(149)), 0);
    EXPECT_EQ(server.GetOwner(AllocatedViewID(150)), -1);
}

TEST(NetworkViewIDAllocator, JoiningClientsBatchesAndRequests)
{
    struct Row
    {
        int minimum;
        int batchesGiven;
    } rows[] = {{100, 2}, {101, 3}, {1, 1}};
    // The count is the minimum divided by the batch size of 50, rounded up: 101 takes a third
    // batch.
    for (const Row& row : rows)
        EXPECT_EQ(StartedServer(row.minimum).InitialBatchCount(), row.batchesGiven) << row.minimum;

    NetworkViewIDAllocator server = StartedServer();
    NetworkViewIDAllocator client;
    client.Reset(50, 100, 0, 1);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(client.AddBatch(server.AssignBatch(1)));
    EXPECT_EQ(server.GetOwner(AllocatedViewID(50)), 1);
    EXPECT_EQ(server.GetOwner(AllocatedViewID(149)), 1);

    // First allocation: 100 available, nothing requested.
    EXPECT_EQ(client.BatchesNeeded(), 0);
    EXPECT_EQ(client.TakeNextID(), AllocatedViewID(50));
    // Second: 99 available, one batch to request.
    EXPECT_EQ(client.BatchesNeeded(), 1);
    // A requested batch counts before it arrives: 99 plus 50 pending covers the minimum, so the
    // same shortage is not requested twice.
    client.AddRequestedBatches(1);
    EXPECT_EQ(client.BatchesNeeded(), 0);
    EXPECT_EQ(client.TakeNextID(), AllocatedViewID(51));

    EXPECT_EQ(client.GetOwner(AllocatedViewID(120)), 1);
    EXPECT_EQ(client.GetOwner(AllocatedViewID(10)), 0);
    NetworkViewID scene;
    scene.SetScene(3);
    EXPECT_EQ(client.GetOwner(scene), 0);
    EXPECT_EQ(server.GetOwner(scene), 0);
}

TEST(NetworkViewIDAllocator, RangesRunOutToTheZeroID)
{
    NetworkViewIDAllocator client;
    client.Reset(2, 0, 0, 1);
    ASSERT_TRUE(client.AddBatch(3));
    EXPECT_EQ(client.TakeNextID(), AllocatedViewID(6));
    EXPECT_EQ(client.TakeNextID(), AllocatedViewID(7));
    EXPECT_EQ(client.TakeNextID(), NetworkViewID());
}

TEST(NetworkViewIDAllocator, BatchesStopAtThePerPlayerCapAndTheLargestID)
{
    NetworkViewIDAllocator server = StartedServer();
    server.SetMaxBatchesPerPlayer(3);
    EXPECT_EQ(server.AssignBatch(1), 1);
    EXPECT_EQ(server.AssignBatch(1), 2);
    EXPECT_EQ(server.AssignBatch(1), 3);
    EXPECT_EQ(server.AssignBatch(1), -1);
    // The refusal used up no batch number, so player 2 gets the next one.
    EXPECT_EQ(server.AssignBatch(2), 4);

    // Batches of 2^28 IDs: the second ends at 536870911, the third would pass it.
    NetworkViewIDAllocator wide;
    wide.Reset(1 << 28, 0, 0, 0);
    EXPECT_EQ(wide.AssignBatch(0), 0);
    EXPECT_EQ(wide.AssignBatch(0), 1);
    EXPECT_EQ(wide.AssignBatch(0), -1);

    NetworkViewIDAllocator client;
    client.Reset(50, 100, 0, 1);
    // This is batch 10737419, which would start at 536870950, past the largest ID.
    EXPECT_FALSE(client.AddBatch(536870911 / 50 + 1));
    EXPECT_FALSE(client.AddBatch(-1));
    EXPECT_EQ(client.GetAvailableCount(), 0);
}
