#include "Runtime/BaseClasses/InstanceIDTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace
{
struct Item
{
    int tag = 0;
};

// The tag each ID's entry is given, so that a walk can tell whether tags stay with their
// entries when removals shift runs back and growth or shrinking moves every entry.
std::int32_t TagOf(std::int32_t id)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(id) ^ 0x5A5A5A5Au);
}

// Compares the table with an ordered map holding the same entries: every ID of the map
// is found with its item, every other ID of the candidates is not, and a walk visits each
// entry once with its tag.
void ExpectSameEntries(const InstanceIDTable<Item>& table, const std::map<std::int32_t, Item*>& expected,
                       const std::vector<std::int32_t>& candidates)
{
    ASSERT_EQ(table.Size(), expected.size());
    for (std::int32_t id : candidates)
    {
        auto found = expected.find(id);
        ASSERT_EQ(table.Find(id), found == expected.end() ? nullptr : found->second) << "ID " << id;
    }
    std::map<std::int32_t, Item*> walked;
    table.ForEach([&](std::int32_t id, Item* item, std::int32_t tag) {
        EXPECT_TRUE(walked.emplace(id, item).second) << "ID " << id;
        EXPECT_EQ(tag, TagOf(id)) << "ID " << id;
    });
    EXPECT_EQ(walked, expected);
    // At most half full, and a power of two.
    EXPECT_LE(table.Size() * 2, table.Capacity());
    EXPECT_EQ(table.Capacity() & (table.Capacity() - 1), 0u);
}

struct IDPattern
{
    const char* name;
    std::vector<std::int32_t> ids;
};

std::vector<IDPattern> Patterns()
{
    std::vector<IDPattern> patterns;
    IDPattern level{"a level's file IDs stepping by 2, and run-time IDs below -10000", {}};
    for (std::int32_t i = 0; i < 3000; ++i)
    {
        level.ids.push_back(10002 + 2 * i);
        level.ids.push_back(-10002 - 2 * i);
    }
    patterns.push_back(level);
    // Every ID of a block and of its neighbours, so entries overflow into the next blocks.
    IDPattern dense{"consecutive IDs, odd and even, around zero", {}};
    for (std::int32_t id = -2000; id < 2000; ++id)
        dense.ids.push_back(id);
    patterns.push_back(dense);
    // IDs that differ only above the block bits fall into few blocks of a small table.
    IDPattern strided{"IDs 4096 apart, and the extremes", {std::int32_t(0x7FFFFFFE), std::int32_t(-0x7FFFFFFF - 1)}};
    for (std::int32_t i = -500; i < 500; ++i)
        strided.ids.push_back(i * 4096);
    patterns.push_back(strided);
    std::mt19937 random(7);
    IDPattern scattered{"random IDs", {}};
    for (int i = 0; i < 4000; ++i)
        scattered.ids.push_back(static_cast<std::int32_t>(random()));
    patterns.push_back(scattered);
    return patterns;
}
} // namespace

TEST(InstanceIDTable, AgreesWithAnOrderedMapThroughInsertionsRemovalsGrowthAndShrinking)
{
    for (const IDPattern& pattern : Patterns())
    {
        SCOPED_TRACE(pattern.name);
        std::vector<Item> items(pattern.ids.size());
        InstanceIDTable<Item> table;
        std::map<std::int32_t, Item*> expected;
        std::mt19937 random(11);

        // All in, in an order of their own, each ID twice: the second insertion keeps the
        // first item and its tag.
        std::vector<std::size_t> order(pattern.ids.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
        for (std::size_t i : order)
        {
            const bool isNew = expected.emplace(pattern.ids[i], &items[i]).second;
            ASSERT_EQ(table.Insert(pattern.ids[i], &items[i], TagOf(pattern.ids[i])), isNew);
        }
        EXPECT_EQ(table.ChangeCount(), expected.size());
        Item other;
        for (std::size_t i : order)
            ASSERT_FALSE(table.Insert(pattern.ids[i], &other, ~TagOf(pattern.ids[i])));
        EXPECT_EQ(table.ChangeCount(), expected.size());
        ExpectSameEntries(table, expected, pattern.ids);
        const std::size_t fullCapacity = table.Capacity();

        // Nine in ten out at random (removals inside runs of neighbours shift the rest
        // back), then a second time, which finds nothing; the table shrinks on the way.
        std::shuffle(order.begin(), order.end(), random);
        for (std::size_t n = 0; n < order.size() * 9 / 10; ++n)
        {
            const std::int32_t id = pattern.ids[order[n]];
            ASSERT_EQ(table.Erase(id), expected.erase(id) == 1);
        }
        for (std::size_t n = 0; n < order.size() * 9 / 10; ++n)
            ASSERT_FALSE(table.Erase(pattern.ids[order[n]]));
        ExpectSameEntries(table, expected, pattern.ids);
        EXPECT_LT(table.Capacity(), fullCapacity);

        // Back in after making room for all of them at once; then everything out.
        table.Reserve(pattern.ids.size());
        const std::size_t reserved = table.Capacity();
        for (std::size_t i : order)
        {
            const bool isNew = expected.emplace(pattern.ids[i], &items[i]).second;
            ASSERT_EQ(table.Insert(pattern.ids[i], &items[i], TagOf(pattern.ids[i])), isNew);
        }
        EXPECT_EQ(table.Capacity(), reserved);
        ExpectSameEntries(table, expected, pattern.ids);
        for (std::size_t i : order)
            table.Erase(pattern.ids[i]);
        expected.clear();
        ExpectSameEntries(table, expected, pattern.ids);
        EXPECT_EQ(table.Capacity(), InstanceIDTable<Item>::kMinimumCapacity);
    }
}
