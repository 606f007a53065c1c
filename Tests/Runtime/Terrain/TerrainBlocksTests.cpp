// Which script blocks the terrain takes: rectangles inside the height grid, the alphamaps
// and the detail cells, and arrays of exactly the block's shape.

#include "Runtime/Terrain/TerrainBlocks.h"
#include "Tests/Runtime/Terrain/TerrainTestFixture.h"

#include <array>
#include <cstdint>

namespace
{
class TerrainBlocksTest : public TerrainTest
{
};

TEST_F(TerrainBlocksTest, BlocksReachExactlyTheEdgeOfTheirGrid)
{
    TerrainData* data = MakeTerrainData();
    data->GetHeightmap().SetResolution(33);
    // Alphamaps of 16 texels, details of 32 cells (the grid's 32 cells once).
    data->Init(16, 32, 16);
    // One block with the answer expected from each grid. The three grids differ in size, 33
    // heights, 16 alphamap texels and 32 detail cells a side, so one block can fit some of them
    // and not others.
    struct Case
    {
        TerrainBlock block;
        bool heights;
        bool alphamaps;
        bool details;
    };
    // A block fits when its start plus its size does not pass the grid's end: x 1 with width 32
    // ends at 33, which fits the heights but not the 32 detail cells. An empty block may start
    // right at the end, as at 33, 33 in the heights, while a negative size is refused even at the
    // origin. The 0x7fffffff rows would overflow a signed 32-bit sum of start and size, so the
    // answer must not rest on such a sum.
    const Case cases[] = {
        {{0, 0, 33, 33}, true, false, false},
        {{0, 0, 32, 32}, true, false, true},
        {{1, 0, 32, 1}, true, false, false},
        {{1, 0, 33, 1}, false, false, false},
        {{0, 32, 1, 2}, false, false, false},
        {{15, 15, 1, 1}, true, true, true},
        {{15, 15, 2, 1}, true, false, true},
        {{-1, 0, 1, 1}, false, false, false},
        {{0, -1, 1, 1}, false, false, false},
        {{0, 0, -1, 0}, false, false, false},
        {{33, 33, 0, 0}, true, false, false},
        {{0x7fffffff, 0, 1, 1}, false, false, false},
        {{1, 1, 0x7fffffff, 1}, false, false, false},
    };
    for (const Case& c : cases)
    {
        const TerrainBlock& b = c.block;
        SCOPED_TRACE(testing::Message() << b.x << "," << b.y << " " << b.width << "x" << b.height);
        EXPECT_EQ(HeightBlockInside(data->GetHeightmap(), b), c.heights);
        EXPECT_EQ(AlphamapBlockInside(data->GetSplatDatabase(), b), c.alphamaps);
        EXPECT_EQ(DetailBlockInside(data->GetDetailDatabase(), b), c.details);
    }
}

TEST_F(TerrainBlocksTest, DetailsWithoutPatchesTakeNoBlock)
{
    // Init is not called, so there are no detail patches, and even an empty block at the origin is
    // refused.
    TerrainData* data = MakeTerrainData();
    EXPECT_EQ(data->GetDetailDatabase().GetPatchCount(), 0);
    EXPECT_FALSE(DetailBlockInside(data->GetDetailDatabase(), TerrainBlock{0, 0, 0, 0}));
}

TEST_F(TerrainBlocksTest, ArraysHaveTheBlocksShapeRowsFirst)
{
    const TerrainBlock block{4, 5, 3, 2};
    // The shape is height first, then width: a block 3 wide and 2 high needs an array of 2 x 3.
    const std::array<std::uintptr_t, 2> rowsFirst{2, 3};
    const std::array<std::uintptr_t, 2> columnsFirst{3, 2};
    const std::array<std::uintptr_t, 3> layered{2, 3, 4};
    EXPECT_TRUE(BlockArrayShapeMatches(block, rowsFirst));
    EXPECT_FALSE(BlockArrayShapeMatches(block, columnsFirst));
    EXPECT_FALSE(BlockArrayShapeMatches(block, layered));
    // A layer count asks for a third dimension of exactly that length; without one, a
    // three-dimensional array is refused.
    EXPECT_TRUE(BlockArrayShapeMatches(block, layered, 4));
    EXPECT_FALSE(BlockArrayShapeMatches(block, layered, 3));
    // A count of 0 is not the same as giving no count: the 2 x 3 array that matched above no
    // longer does.
    EXPECT_FALSE(BlockArrayShapeMatches(block, rowsFirst, 0));
    // A negative size never matches, however its bits read.
    const std::array<std::uintptr_t, 2> huge{static_cast<std::uintptr_t>(-1), 3};
    // The first dimension has the same bits as -1 turned into an unsigned value, so comparing
    // after a cast alone would accept it.
    EXPECT_FALSE(BlockArrayShapeMatches(TerrainBlock{0, 0, 3, -1}, huge));
}
} // namespace
