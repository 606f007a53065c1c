#include "Runtime/Serialize/NodePoolAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <vector>

namespace
{
using PooledList = std::list<std::int64_t, NodePoolAllocator<std::int64_t>>;

// Fills the list with more nodes than one block holds and takes it apart in a scattered
// order (every other node first, then the rest), the way a level's objects leave the
// integration queue out of file order.
void FillAndScatter(PooledList& list, int count)
{
    for (int i = 0; i < count; ++i)
        list.push_back(i);
    for (auto node = list.begin(); node != list.end();)
    {
        node = list.erase(node);
        if (node != list.end())
            ++node;
    }
    list.clear();
}

// Whether the next nodes made come one after another in memory.
bool NextNodesAreInAddressOrder(PooledList& list)
{
    std::vector<std::uintptr_t> addresses;
    for (int i = 0; i < 3; ++i)
    {
        list.push_back(i);
        addresses.push_back(reinterpret_cast<std::uintptr_t>(&list.back()));
    }
    const std::uintptr_t step = addresses[1] - addresses[0];
    return addresses[0] < addresses[1] && addresses[2] - addresses[1] == step && step < 64;
}
} // namespace

TEST(NodePools, AGrownPoolReleasedWhileIdleHandsOutItsNextNodesInAddressOrder)
{
    constexpr std::size_t kBlockSize = 1024;
    constexpr int kNodes = 1000;

    NodePools kept("kept", kBlockSize);
    PooledList keptList{NodePoolAllocator<std::int64_t>(kept)};
    FillAndScatter(keptList, kNodes);
    EXPECT_FALSE(NextNodesAreInAddressOrder(keptList)) << "the scattered free list should show without the release";

    NodePools released("released", kBlockSize);
    PooledList releasedList{NodePoolAllocator<std::int64_t>(released)};
    FillAndScatter(releasedList, kNodes);
    released.ReleaseGrownPools();
    EXPECT_TRUE(NextNodesAreInAddressOrder(releasedList));
}
