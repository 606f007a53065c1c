/*
 * Tests the packing of rectangles into one atlas canvas, from a single tree insertion up to a
 * complete layout. AtlasPackNode is a tree of rectangles: an insertion takes a free leaf whole or
 * splits it and takes a part, and returns null when nothing fits. PackAtlasItems uses such a tree
 * to place all items, enlarging the canvas up to a maximum and then shrinking the items, and
 * AtlasItemUVRect turns the placement into texture coordinates. Tables of cases cover the rules,
 * and separate tests follow state across several insertions or packs.
 */
#include "Runtime/Graphics/AtlasPacking.h"

#include <gtest/gtest.h>

namespace atlas_packing_tests
{
// The leaf is the whole free rectangle at the start. The holder is the rectangle the item ends up
// in, which may be larger than the item, and is compared only when the case is placed.
struct InsertCase
{
    const char* name;
    Rectf leaf;
    float w, h, padding;
    bool align;
    bool placed;
    Rectf holder;
};

class AtlasPackNodeInsert : public testing::TestWithParam<InsertCase>
{
};

TEST_P(AtlasPackNodeInsert, PlacesOrRefuses)
{
    const InsertCase& c = GetParam();
    AtlasPackNode root;
    root.Reset(c.leaf);
    AtlasPackNode* leaf = root.Insert(c.w, c.h, c.padding, c.align);
    ASSERT_EQ(leaf != nullptr, c.placed);
    if (leaf != nullptr)
    {
        EXPECT_TRUE(leaf->IsTaken());
        EXPECT_EQ(leaf->GetRect(), c.holder);
    }
}

// In the absorbing case 10 × 12 leaves 2 and 4 beside an 8 × 8 item, neither above twice the
// padding of 2, so the leaf is taken whole. In 32 × 16 the leftovers are 24 and 8, so the column
// is cut first, at 8 + 1 = 9, and then the row at 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtlasPackNodeInsert,
    testing::Values(
        InsertCase{"ExactFit", {0, 0, 8, 8}, 8, 8, 0, false, true, {0, 0, 8, 8}},
        InsertCase{"TooWide", {0, 0, 8, 8}, 9, 8, 0, false, false, {}},
        InsertCase{"PaddingIsNotPartOfTheFitTest", {0, 0, 8, 8}, 8, 8, 4, false, true, {0, 0, 8, 8}},
        InsertCase{"LeftoverUpToTwicePaddingIsAbsorbed", {0, 0, 10, 12}, 8, 8, 2, false, true, {0, 0, 10, 12}},
        InsertCase{"MoreRoomRightSplitsIntoAColumnThenAReservedRow", {0, 0, 32, 16}, 8, 8, 1, false, true,
                   {0, 0, 9, 9}},
        InsertCase{"TiesSplitIntoRows", {0, 0, 16, 16}, 8, 8, 0, false, true, {0, 0, 8, 8}},
        InsertCase{"AlignAbsorbsLeftoversBelowFour", {0, 0, 8, 8}, 5, 6, 0, true, true, {0, 0, 8, 8}},
        InsertCase{"WithoutAlignSmallLeftoversSplit", {4, 8, 8, 8}, 5, 6, 0, false, true, {4, 8, 5, 6}}),
    [](const testing::TestParamInfo<InsertCase>& info) { return info.param.name; });

TEST(AtlasPackNode, TakenLeavesAndSplitsFollowTheTree)
{
    AtlasPackNode root;
    root.Reset({0, 0, 16, 8});
    AtlasPackNode* first = root.Insert(8, 8, 0, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetRect(), (Rectf{0, 0, 8, 8}));
    // The second child is the rest to the right.
    ASSERT_NE(root.GetSecondChild(), nullptr);
    EXPECT_EQ(root.GetSecondChild()->GetRect(), (Rectf{8, 0, 8, 8}));
    // The first leaf is taken, so the search has to pass over it and reach the second child, which
    // fits exactly and needs no further split.
    AtlasPackNode* second = root.Insert(8, 8, 0, false);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetRect(), (Rectf{8, 0, 8, 8}));
    EXPECT_EQ(root.Insert(1, 1, 0, false), nullptr) << "the canvas is full";
}

TEST(AtlasPackNode, AlignedSplitsStartOnFourPixelBlocks)
{
    AtlasPackNode root;
    root.Reset({0, 0, 64, 64});
    // None of the sizes is a multiple of four in both directions. A width of 13 with padding 1
    // needs 14, so the next aligned column can start at 16 at the earliest.
    const float sizes[][2] = {{13, 7}, {5, 21}, {9, 9}, {3, 17}, {30, 2}, {6, 6}};
    for (const auto& size : sizes)
    {
        AtlasPackNode* leaf = root.Insert(size[0], size[1], 1, true);
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(static_cast<int>(leaf->GetRect().x) % 4, 0);
        EXPECT_EQ(static_cast<int>(leaf->GetRect().y) % 4, 0);
    }
}

// Paddings far beyond any canvas: a huge one absorbs the whole leaf, a hugely negative
// one fits nowhere; neither converts a split position out of the int range.
TEST(AtlasPackNode, AbsurdPaddings)
{
    // Twice 2.0e9 is beyond the largest int, and twice 3.0e38 is beyond the largest float, so the
    // leftovers must be compared before a split position is converted.
    const struct
    {
        float padding;
        bool placed;
    } cases[] = {{2.0e9f, true}, {3.0e38f, true}, {-2.0e9f, false}, {-3.0e38f, false}};
    for (const auto& c : cases)
    {
        AtlasPackNode root;
        root.Reset({0, 0, 64, 32});
        AtlasPackNode* leaf = root.Insert(8, 8, c.padding, true);
        EXPECT_EQ(leaf != nullptr, c.placed) << c.padding;
        if (leaf != nullptr)
        {
            EXPECT_EQ(leaf->GetRect(), (Rectf{0, 0, 64, 32})) << c.padding;
        }
    }
}

// The uv list may be shorter than the items; only as many items as it has entries are checked. For
// a case that does not pack, the sizes are fillers.
struct PackCase
{
    const char* name;
    std::vector<AtlasPackItem> items;
    int maximum;
    int padding;
    bool packs;
    int width, height;
    std::vector<Rectf> uv;
};

class AtlasPack : public testing::TestWithParam<PackCase>
{
};

TEST_P(AtlasPack, LaysOutTheCanvas)
{
    // A copy, because packing shrinks the items in place, and the texture coordinates must be
    // computed from the sizes that came out.
    PackCase c = GetParam();
    AtlasPackNode root;
    AtlasLayout layout;
    AtlasDXTMode mode = kAtlasDXTNone;
    ASSERT_EQ(PackAtlasItems(c.items, c.maximum, c.padding, mode, root, layout), c.packs);
    if (!c.packs)
        return;
    EXPECT_EQ(layout.width, c.width);
    EXPECT_EQ(layout.height, c.height);
    for (std::size_t i = 0; i < c.uv.size(); ++i)
        EXPECT_EQ(AtlasItemUVRect(c.items[i], layout), c.uv[i]) << "item " << i;
}

// With padding 2, the 32 wide item goes first and the next starts at 34. It ends at 34 + 30 = 64,
// the canvas edge, so no padding is needed after it. Five 4 × 4 items exceed the four places of an
// 8 × 8 canvas and cannot shrink, so packing fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtlasPack,
    testing::Values(
        PackCase{"OneSourceFillsItsOwnCanvas", {{256, 256}}, 2048, 0, true, 256, 256, {{0, 0, 1, 1}}},
        PackCase{"TwoSourcesSideBySide", {{256, 256}, {256, 256}}, 2048, 0, true, 512, 256,
                 {{0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}}},
        PackCase{"LargestAreaGoesFirst", {{16, 16}, {32, 32}}, 2048, 0, true, 64, 32,
                 {{0.5f, 0, 0.25f, 0.5f}, {0, 0, 0.5f, 1}}},
        PackCase{"PaddingIsReservedToTheRightOnly", {{30, 32}, {32, 32}}, 64, 2, true, 64, 32,
                 {{34.0f / 64, 0, 30.0f / 64, 1}, {0, 0, 0.5f, 1}}},
        PackCase{"FourByFourSourcesNeverShrink", {{4, 4}, {4, 4}, {4, 4}, {4, 4}, {4, 4}}, 8, 0, false, 0, 0, {}},
        PackCase{"NoAreaAtAll", {{0, 16}, {16, 0}}, 2048, 0, false, 0, 0, {}},
        PackCase{"ShrinksToThreeQuartersAtTheMaximum", {{64, 64}, {64, 64}, {64, 64}}, 64, 0, true, 64, 64,
                 {{0, 0, 27.0f / 64, 27.0f / 64}}}),
    [](const testing::TestParamInfo<PackCase>& info) { return info.param.name; });

TEST(AtlasPack, ShrinkingEndsDXTMode)
{
    std::vector<AtlasPackItem> items = {{64, 64}, {64, 64}};
    AtlasPackNode root;
    AtlasLayout layout;
    AtlasDXTMode mode = kAtlasDXT5;
    ASSERT_TRUE(PackAtlasItems(items, 64, 0, mode, root, layout));
    EXPECT_EQ(mode, kAtlasDXTNone);
    EXPECT_EQ(items[0].width, 27) << "64 → 48 → 36 → 27: two of 36 do not fit side by side in 64";

    // 32 × 16 at first, then 32 × 32, then 32 × 64, where both fit.
    items = {{8, 32}, {32, 8}};
    mode = kAtlasDXT1;
    ASSERT_TRUE(PackAtlasItems(items, 64, 0, mode, root, layout));
    EXPECT_EQ(layout.height, 64);
    EXPECT_EQ(mode, kAtlasDXT1) << "growing the canvas keeps DXT mode";
}

TEST(AtlasPack, FloorPowerOfTwo)
{
    // Powers of two stay as they are and other values drop to the next lower one, as 3000 to 2048.
    // Zero gives 1, so the result is still a power of two.
    const int cases[][2] = {{1, 1}, {2, 2}, {3, 2}, {8, 8}, {2047, 1024}, {2048, 2048}, {3000, 2048}, {0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(FloorPowerOfTwo(c[0]), c[1]) << c[0];
}
} // namespace atlas_packing_tests
