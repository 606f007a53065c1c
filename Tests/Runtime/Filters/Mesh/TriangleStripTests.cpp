// Strips: counting and expanding them, building one strip over a triangle list, and the
// radix sorter the adjacency rests on.

#include "Runtime/Filters/Mesh/RadixSorter.h"
#include "Runtime/Filters/Mesh/TriangleStrips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace
{
// std::array compares lexicographically, which lets a triangle serve as a multiset key.
typedef std::array<std::uint32_t, 3> Triangle;

// A triangle in a canonical rotation (smallest index first), which keeps its winding.
Triangle Canonical(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    // (1, 2, 0) becomes (0, 1, 2), but the reversed (2, 1, 0) becomes (0, 2, 1), so a flipped
    // triangle never matches. The strict comparisons need three distinct indices: with a tie for
    // the smallest, the triangle is returned unrotated.
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

// A multiset rather than a set, so that a triangle lost or emitted twice shows up as a difference
// while the order of triangles does not matter.
std::multiset<Triangle> TriangleSet(const std::vector<std::uint32_t>& list)
{
    std::multiset<Triangle> set;
    // Writing the bound as i + 2 keeps it right for an empty list, where size() - 2 would wrap,
    // and skips one or two leftover indices.
    for (std::size_t i = 0; i + 2 < list.size(); i += 3)
        set.insert(Canonical(list[i], list[i + 1], list[i + 2]));
    return set;
}

// Goes through StripToTriangles, so the Stripify tests rest on the expansion test below. The
// degenerate triangles that join separate pieces are dropped on the way.
std::multiset<Triangle> StripSet(const std::vector<std::uint32_t>& strip)
{
    std::vector<std::uint32_t> list;
    StripToTriangles(strip.data(), static_cast<int>(strip.size()), list);
    return TriangleSet(list);
}

// A grid of w x h quads, two triangles each, consistently wound: a manifold with border.
std::vector<std::uint32_t> GridTriangles(std::uint32_t w, std::uint32_t h)
{
    std::vector<std::uint32_t> list;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
        {
            // A row has w + 1 vertices. For w = 2, the quad at (1, 1) has a = 4, b = 5, c = 7, d =
            // 8 and gives (4, 7, 5) and (5, 7, 8). They run along the shared edge in opposite
            // directions, which is what makes the winding consistent.
            const std::uint32_t a = y * (w + 1) + x, b = a + 1, c = a + w + 1, d = c + 1;
            list.insert(list.end(), {a, c, b, b, c, d});
        }
    return list;
}
} // namespace

TEST(StripCounting, CountsOnlyTrianglesWithThreeDistinctIndices)
{
    const std::uint16_t strip16[] = {0, 1, 2, 2, 3, 4};
    const std::uint32_t strip32[] = {0, 1, 2, 2, 3, 4};
    // The four windows are 012, 122, 223 and 234; the middle two repeat an index, leaving 2.
    EXPECT_EQ(CountStripTriangles16(strip16, 6), 2);
    EXPECT_EQ(CountStripTriangles32(strip32, 6), 2);
    EXPECT_EQ(CountStripTriangles16(strip16, 2), 0);
    EXPECT_EQ(CountStripTriangles32(strip32, 0), 0);
    // These indices do not fit in 16 bits, so a count that narrowed them would be working on other
    // values.
    const std::uint32_t wide[] = {70000, 70001, 70002, 70003};
    EXPECT_EQ(CountStripTriangles32(wide, 4), 2);
}

TEST(StripExpansion, KeepsWindingAndDropsDegenerateTriangles)
{
    const std::uint16_t strip[] = {0, 1, 2, 3};
    // The 9 already in the list must survive, because the expansion appends. The second window, 1
    // 2 3, sits at an odd position and has its first two indices swapped to 2 1 3.
    std::vector<std::uint32_t> list = {9};
    StripToTriangles(strip, 4, list);
    EXPECT_EQ(list, (std::vector<std::uint32_t>{9, 0, 1, 2, 2, 1, 3}));

    // Degenerate windows still count towards parity: 5 6 7 starts at position 5, which is odd, so
    // it comes out as 6 5 7.
    const std::uint32_t joined[] = {0, 1, 2, 2, 5, 5, 6, 7};
    list.clear();
    StripToTriangles(joined, 8, list);
    EXPECT_EQ(list, (std::vector<std::uint32_t>{0, 1, 2, 6, 5, 7}));

    list.clear();
    StripToTriangles(strip, 2, list);
    EXPECT_TRUE(list.empty());
}

TEST(Stripify, SmallListsGiveTheStripsTheAlgorithmPromises)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint32_t> list;
        // Zero means that the length is left unchecked and only the triangles are compared.
        std::size_t expectedLength;
    };
    const Case cases[] = {
        {"one triangle", {0, 1, 2}, 3},
        {"two sharing an edge", {0, 1, 2, 2, 1, 3}, 4},
        {"two apart", {0, 1, 2, 3, 4, 5}, 0},
        {"a fan of three", {0, 1, 2, 0, 2, 3, 0, 3, 4}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> strip;
        ASSERT_TRUE(Stripify(c.list.data(), static_cast<int>(c.list.size()), strip));
        if (c.expectedLength != 0)
        {
            EXPECT_EQ(strip.size(), c.expectedLength);
        }
        EXPECT_EQ(StripSet(strip), TriangleSet(c.list));
    }
}

TEST(Stripify, AnEdgeOfThreeTrianglesFailsAndLeavesTheOutput)
{
    // The edge between 0 and 1 belongs to all three triangles, and the adjacency allows two at
    // most. The two sevens are there to show that a failure leaves the output as it was.
    const std::uint32_t list[] = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    std::vector<std::uint32_t> strip = {7, 7};
    EXPECT_FALSE(Stripify(list, 9, strip));
    EXPECT_EQ(strip, (std::vector<std::uint32_t>{7, 7}));
}

TEST(Stripify, IgnoresARemainderOfIndices)
{
    const std::uint32_t list[] = {0, 1, 2, 5};
    std::vector<std::uint32_t> strip;
    ASSERT_TRUE(Stripify(list, 4, strip));
    EXPECT_EQ(StripSet(strip), TriangleSet({0, 1, 2}));
}

// Random pieces of grids (a manifold with holes and several components) keep their
// triangles and windings.
TEST(Stripify, KeepsTheTrianglesAndWindingsOfRandomManifoldMeshes)
{
    // The fixed seed makes a failing round repeatable with the same standard library.
    std::mt19937 random(12345);
    for (int round = 0; round < 60; ++round)
    {
        const std::uint32_t w = 1 + random() % 9, h = 1 + random() % 9;
        const std::vector<std::uint32_t> grid = GridTriangles(w, h);
        std::vector<std::uint32_t> list;
        for (std::size_t t = 0; t < grid.size(); t += 3)
        {
            // Drops about a quarter of the triangles. Removal can only lower the number of
            // triangles on an edge, so the mesh stays a manifold. A tiny grid can lose all of
            // them, in which case Stripify has to accept an empty list.
            if (random() % 4 != 0)
                list.insert(list.end(), grid.begin() + static_cast<long>(t), grid.begin() + static_cast<long>(t) + 3);
        }
        // Renumber the vertices at random, so that strip order does not follow the grid.
        std::vector<std::uint32_t> renumber((w + 1) * (h + 1));
        for (std::uint32_t i = 0; i < renumber.size(); ++i)
            renumber[i] = i;
        // Shuffling the identity gives a permutation, so no two vertices merge. A merge could put
        // a third triangle on an edge and make Stripify fail.
        std::shuffle(renumber.begin(), renumber.end(), random);
        for (std::uint32_t& index : list)
            index = renumber[index];
        SCOPED_TRACE(::testing::Message() << "round " << round << ", " << list.size() / 3 << " triangles");
        std::vector<std::uint32_t> strip;
        ASSERT_TRUE(Stripify(list.data(), static_cast<int>(list.size()), strip));
        EXPECT_EQ(StripSet(strip), TriangleSet(list));
    }
}

TEST(RadixSorter, SortsSignedAndUnsignedKeysStably)
{
    RadixSorter sorter;
    const std::uint32_t signedValues[] = {3, static_cast<std::uint32_t>(-1), 0};
    ASSERT_TRUE(sorter.Sort(signedValues, 3, true));
    // GetOrder gives indices into the keys, smallest key first, and the keys themselves are not
    // moved. Signed, the -1 at index 1 leads; unsigned, below, the same bits are the largest value
    // and go last.
    EXPECT_EQ(std::vector<std::uint32_t>(sorter.GetOrder(), sorter.GetOrder() + 3), (std::vector<std::uint32_t>{1, 2, 0}));

    RadixSorter unsignedSorter;
    ASSERT_TRUE(unsignedSorter.Sort(signedValues, 3, false));
    EXPECT_EQ(std::vector<std::uint32_t>(unsignedSorter.GetOrder(), unsignedSorter.GetOrder() + 3),
              (std::vector<std::uint32_t>{2, 0, 1}));

    // Equal keys keep their order; a byte above the lowest decides too.
    RadixSorter stable;
    // Sorted by the lowest byte alone, 0x100 would come before 5. A fresh sorter is used because
    // ties follow the order kept from an earlier sort.
    const std::uint32_t keys[] = {0x100, 5, 0x100, 5, 0x1FF};
    ASSERT_TRUE(stable.Sort(keys, 5, false));
    EXPECT_EQ(std::vector<std::uint32_t>(stable.GetOrder(), stable.GetOrder() + 5),
              (std::vector<std::uint32_t>{1, 3, 0, 2, 4}));
}

TEST(RadixSorter, ASecondSortStartsFromTheFirstsOrder)
{
    RadixSorter sorter;
    const std::uint32_t minor[] = {2, 1, 2, 1};
    const std::uint32_t major[] = {1, 1, 0, 0};
    // The least significant key goes first. The minor sort leaves 1, 3, 0, 2; the stable major
    // sort then takes 3 and 2, whose key is 0, before 1 and 0.
    ASSERT_TRUE(sorter.Sort(minor, 4, false));
    ASSERT_TRUE(sorter.Sort(major, 4, false));
    // By major key, then minor key.
    EXPECT_EQ(std::vector<std::uint32_t>(sorter.GetOrder(), sorter.GetOrder() + 4),
              (std::vector<std::uint32_t>{3, 2, 1, 0}));
    // Already in order under the kept permutation: nothing moves.
    const std::uint32_t sortedUnderOrder[] = {9, 9, 1, 0};
    // Read through 3, 2, 1, 0 the keys are 0, 1, 9, 9. The tied nines keep 1 before 0, where a
    // sort starting again from index order would give 3, 2, 0, 1.
    ASSERT_TRUE(sorter.Sort(sortedUnderOrder, 4, false));
    EXPECT_EQ(std::vector<std::uint32_t>(sorter.GetOrder(), sorter.GetOrder() + 4),
              (std::vector<std::uint32_t>{3, 2, 1, 0}));
}
