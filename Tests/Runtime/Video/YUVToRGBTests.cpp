// The video-range colour conversion: table values at the range's ends, and pictures of
// every chroma layout converted at odd sizes and offsets, bottom-up, alpha untouched.

#include "Runtime/Video/YUVToRGB.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

namespace
{
// Converts YUV pictures through ConvertYUVPicture and checks the resulting bytes, first one pixel
// at a time and then over whole frames. Single colours go through one-sample planes and come back
// as red, green and blue. Larger pictures are cut from a TestFrame, and the expected pixels are
// worked out from its samples with the lookup tables that InitYUVToRGBTables returns. Those tables
// are checked against literal values in a test of their own, so the picture test mainly covers
// addressing: offsets, strides, chroma shifts and row order. Pictures or planes that don't fit
// must be refused.
std::array<int, 3> Convert(int y, int u, int v)
{
    const std::uint8_t yPlane[1] = {static_cast<std::uint8_t>(y)};
    const std::uint8_t uPlane[1] = {static_cast<std::uint8_t>(u)};
    const std::uint8_t vPlane[1] = {static_cast<std::uint8_t>(v)};
    const YUVPlane planes[3] = {{1, 1, 1, yPlane}, {1, 1, 1, uPlane}, {1, 1, 1, vPlane}};
    std::uint8_t pixel[4] = {77, 0, 0, 0};
    EXPECT_TRUE(ConvertYUVPicture(planes, 0, 0, 1, 1, pixel, 4));
    EXPECT_EQ(pixel[0], 77) << "alpha is left alone";
    return {pixel[1], pixel[2], pixel[3]};
}

TEST(YUVToRGBTest, VideoRangeColoursConvertAsBT601WithClamping)
{
    // Luma alone decides the grey rows: 235 gives (298 * 219) >> 8 = 254, not 255, while 255 gives
    // 278 and is clamped. Luma 0 gives -19 and is clamped to 0.
    const struct
    {
        int y, u, v;
        std::array<int, 3> rgb;
    } cases[] = {
        {16, 128, 128, {0, 0, 0}},
        {235, 128, 128, {254, 254, 254}},
        {255, 128, 128, {255, 255, 255}},
        {0, 128, 128, {0, 0, 0}},
        // Pure video-range red, green and blue (BT.601) land within a step of full.
        {81, 90, 240, {255, 0, 0}},
        {145, 54, 34, {0, 255, 0}},
        {41, 240, 110, {0, 0, 255}},
        // Half grey: (298 * 110) >> 8 = 128.
        {126, 128, 128, {128, 128, 128}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "YUV " << c.y << ", " << c.u << ", " << c.v);
        const std::array<int, 3> rgb = Convert(c.y, c.u, c.v);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(rgb[i], c.rgb[i], 1) << "channel " << i;
    }
    // Exact ends, as the Part's examples require no tolerance there.
    EXPECT_EQ(Convert(16, 128, 128), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(Convert(235, 128, 128), (std::array<int, 3>{254, 254, 254}));
    EXPECT_EQ(Convert(255, 128, 128), (std::array<int, 3>{255, 255, 255}));
}

TEST(YUVToRGBTest, TablesShiftTowardsMinusInfinityAndAreBuiltOnceForAllThreads)
{
    // The address of this reference is compared below with what the threads get, so it must stay a
    // reference; a copy would have an address of its own.
    const YUVToRGBTables& tables = InitYUVToRGBTables();
    // -4768 / 256 = -18.6: rounding down gives -19, not -18.
    EXPECT_EQ(tables.luma[0], -19);
    EXPECT_EQ(tables.redFromV[0], -204);
    EXPECT_EQ(tables.blueFromU[0], -258);
    EXPECT_EQ(tables.greenFromU[0], -50);
    EXPECT_EQ(tables.greenFromV[0], -104);
    EXPECT_EQ(tables.blueFromU[255], 256);
    // The arguments reach well beyond a byte because Clamp is given unclamped sums. For blue, the
    // lowest luma and U entries add up to -19 - 258 = -277.
    EXPECT_EQ(tables.Clamp(-384), 0);
    EXPECT_EQ(tables.Clamp(639), 255);
    EXPECT_EQ(tables.Clamp(200), 200);

    std::vector<const YUVToRGBTables*> seen(4, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes only its own element and the vector isn't resized meanwhile, so no lock
    // is needed. The index is captured by value because the loop variable changes while threads
    // run.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &InitYUVToRGBTables(); });
    for (std::thread& thread : threads)
        thread.join();
    for (const YUVToRGBTables* table : seen)
        EXPECT_EQ(table, &tables);
}

// A frame of the given plane sizes whose samples name their position.
struct TestFrame
{
    // The planes point into these buffers. A copied TestFrame gets its own rows, but its planes
    // still point into the rows of the original, which must therefore outlive the copy.
    std::vector<std::uint8_t> rows[3];
    YUVPlane planes[3];
    TestFrame(int width, int height, int chromaWidth, int chromaHeight)
    {
        const int sizes[3][2] = {{width, height}, {chromaWidth, chromaHeight}, {chromaWidth, chromaHeight}};
        for (int i = 0; i < 3; ++i)
        {
            // Rows padded to a wider stride than the plane, to catch stride mistakes.
            const int stride = sizes[i][0] + 3;
            rows[i].assign(static_cast<std::size_t>(stride) * sizes[i][1], 0);
            // Larger sums wrap to a byte: luma at (15, 15) is 20 + 135 + 255 = 410, stored as 154.
            // Expected values are read back through Sample, so the wrap does no harm.
            for (int y = 0; y < sizes[i][1]; ++y)
                for (int x = 0; x < sizes[i][0]; ++x)
                    rows[i][static_cast<std::size_t>(y) * stride + x] =
                        static_cast<std::uint8_t>(i == 0 ? 20 + x * 9 + y * 17 : 60 + i * 40 + x * 7 + y * 3);
            planes[i] = YUVPlane{sizes[i][0], sizes[i][1], stride, rows[i].data()};
        }
    }
    // Coordinates are in the plane's own samples, so callers shift them for chroma first. There is
    // no range check.
    std::uint8_t Sample(int plane, int x, int y) const
    {
        return planes[plane].data[y * planes[plane].stride + x];
    }
};

TEST(YUVToRGBTest, PicturesOfEveryChromaLayoutConvertTheirOwnPixelsBottomUp)
{
    const struct
    {
        const char* name;
        int chromaShiftX, chromaShiftY;
        int pictureX, pictureY, width, height;
    } cases[] = {
        {"4:2:0 1 x 1 at odd offset", 1, 1, 3, 5, 1, 1},
        {"4:2:0 3 x 5 at odd offset", 1, 1, 1, 3, 3, 5},
        {"4:2:0 whole frame", 1, 1, 0, 0, 16, 16},
        {"4:2:2 3 x 5", 1, 0, 1, 1, 3, 5},
        {"4:4:4 5 x 3", 0, 0, 5, 7, 5, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TestFrame frame(16, 16, 16 >> c.chromaShiftX, 16 >> c.chromaShiftY);
        // The destination is wider than the picture; bytes outside it must stay 0xEE.
        const int rowBytes = (c.width + 2) * 4;
        // Two spare columns and one spare row surround the picture: 3 x 5 gets rows of 20 bytes
        // and 6 rows, 120 bytes in all.
        std::vector<std::uint8_t> out(static_cast<std::size_t>(rowBytes) * (c.height + 1), 0xEE);
        ASSERT_TRUE(ConvertYUVPicture(frame.planes, c.pictureX, c.pictureY, c.width, c.height, out.data(), rowBytes));
        const YUVToRGBTables& t = InitYUVToRGBTables();
        for (int row = 0; row < c.height + 1; ++row)
            for (int column = 0; column < c.width + 2; ++column)
            {
                SCOPED_TRACE(testing::Message() << "destination " << column << ", " << row);
                const std::uint8_t* pixel = out.data() + row * rowBytes + column * 4;
                if (row >= c.height || column >= c.width)
                {
                    EXPECT_EQ(std::vector<std::uint8_t>(pixel, pixel + 4), std::vector<std::uint8_t>(4, 0xEE));
                    continue;
                }
                EXPECT_EQ(pixel[0], 0xEE);
                // Destination row 0 holds the picture's last row.
                const int x = c.pictureX + column;
                // Rows run backwards: with pictureY 3 and height 5, destination row 0 reads frame
                // row 7 and row 4 reads frame row 3.
                const int y = c.pictureY + (c.height - 1 - row);
                const int luma = t.luma[frame.Sample(0, x, y)];
                // The shift applies to the frame position, not to offset and column separately.
                // With pictureX 1 and column 1, x is 2 and the chroma column is 1; shifting each
                // part first would give 0.
                const int u = frame.Sample(1, x >> c.chromaShiftX, y >> c.chromaShiftY);
                const int v = frame.Sample(2, x >> c.chromaShiftX, y >> c.chromaShiftY);
                EXPECT_EQ(pixel[1], t.Clamp(luma + t.redFromV[v]));
                EXPECT_EQ(pixel[2], t.Clamp(luma - t.greenFromU[u] - t.greenFromV[v]));
                EXPECT_EQ(pixel[3], t.Clamp(luma + t.blueFromU[u]));
            }
    }
}

TEST(YUVToRGBTest, PicturesOutsideTheFrameOrOddPlaneSizesAreRefusedUntouched)
{
    const TestFrame frame(16, 16, 8, 8);
    const struct
    {
        // In turn: past the right edge (15 + 2 = 17), past the bottom, a negative start, no width,
        // and wider than the frame.
        int x, y, width, height;
    } outside[] = {{15, 0, 2, 1}, {0, 15, 1, 2}, {-1, 0, 1, 1}, {0, 0, 0, 1}, {0, 0, 17, 16}};
    for (const auto& c : outside)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " " << c.width << " x " << c.height);
        // Sized for the largest refused picture, so that a wrongly accepted one would show up as
        // changed bytes instead of running past the buffer.
        std::vector<std::uint8_t> out(17 * 17 * 4, 0xEE);
        EXPECT_FALSE(ConvertYUVPicture(frame.planes, c.x, c.y, c.width, c.height, out.data(), 17 * 4));
        EXPECT_EQ(out, std::vector<std::uint8_t>(17 * 17 * 4, 0xEE));
    }
    // Chroma planes that fit no subsampling of the luma plane, or differ from each other.
    TestFrame odd = frame;
    // A luma width of 16 allows chroma widths of 16 or 8 in the layouts used here; 5 is neither.
    odd.planes[1].width = 5;
    std::uint8_t pixel[4] = {};
    EXPECT_FALSE(ConvertYUVPicture(odd.planes, 0, 0, 1, 1, pixel, 4));
    // Starting again from the intact frame leaves one fault per call, so a refusal can't be owed
    // to the previous change.
    odd = frame;
    // 16 would fit the luma height by itself, but the other chroma plane is 8 high.
    odd.planes[2].height = 16;
    EXPECT_FALSE(ConvertYUVPicture(odd.planes, 0, 0, 1, 1, pixel, 4));
    odd = frame;
    odd.planes[0].data = nullptr;
    EXPECT_FALSE(ConvertYUVPicture(odd.planes, 0, 0, 1, 1, pixel, 4));
}
} // namespace
