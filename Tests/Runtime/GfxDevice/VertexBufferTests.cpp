/*
 * Checks how separate vertex streams are sized and interleaved into one buffer. A channel mask
 * picks the streams, and the stride and offset helpers predict the packed layout. The copy tests
 * compare CopyVertexStreams' output with that layout or with literal values. The copy returns the
 * packed stride in bytes, or 0 when it refuses the input. It also reads the global BGRA flag in
 * gGraphicsCaps, so the copy tests share a fixture that clears it after each run.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Three vertices of every channel, each element's bytes distinct from all others.
struct MeshStreams
{
    float positions[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    float normals[3][3] = {{11, 12, 13}, {14, 15, 16}, {17, 18, 19}};
    // The high digit gives the component and the low digit the vertex: 0x21 is the second
    // component of vertex 1.
    std::uint8_t colors[3][4] = {{0x10, 0x20, 0x30, 0x40}, {0x11, 0x21, 0x31, 0x41}, {0x12, 0x22, 0x32, 0x42}};
    float uvs[3][2] = {{21, 22}, {23, 24}, {25, 26}};
    float uv2s[3][2] = {{31, 32}, {33, 34}, {35, 36}};
    float tangents[3][4] = {{41, 42, 43, 44}, {45, 46, 47, 48}, {49, 50, 51, 52}};

    // The array is indexed by channel number, so its order must match the channel constants;
    // Source relies on the same order.
    const void* Channel(int channel, int vertex) const
    {
        const void* starts[kShaderChannelCount] = {positions[vertex], normals[vertex], colors[vertex],
                                                   uvs[vertex],      uv2s[vertex],    tangents[vertex]};
        return starts[channel];
    }

    // The result points into this object, which must outlive it. Strides keep their defaults, and
    // vertexCount is not checked against the three vertices held, so larger counts suit only calls
    // that read no vertex data.
    VertexStreamSource Source(std::uint32_t mask, int vertexCount = 3)
    {
        void* starts[kShaderChannelCount] = {positions, normals, colors, uvs, uv2s, tangents};
        VertexStreamSource source;
        for (int i = 0; i < kShaderChannelCount; ++i)
            source.channels[i] = (mask & (1u << i)) ? starts[i] : nullptr;
        source.vertexCount = vertexCount;
        return source;
    }
};

// Channel c becomes bit c: channels 0, 1 and 3 give 1 | 2 | 8 = 11.
constexpr std::uint32_t Mask(std::initializer_list<int> channels)
{
    std::uint32_t mask = 0;
    for (int c : channels)
        mask |= 1u << c;
    return mask;
}

class CopyVertexStreamsTest : public ::testing::Test
{
protected:
    // Runs even after a failed ASSERT, so a test that set the flag cannot change the byte order
    // later tests see.
    void TearDown() override { gGraphicsCaps.usesBGRAVertexColors = false; }
    MeshStreams streams;
};
} // namespace

TEST(VertexChannelSizes, DefaultSizesStridesAndOffsets)
{
    const int sizes[] = {12, 12, 4, 8, 8, 16};
    for (int i = 0; i < kShaderChannelCount; ++i)
        EXPECT_EQ(VertexChannelDefaultSize(i), sizes[i]);
    // Channel numbers on either side of the valid range have size 0.
    EXPECT_EQ(VertexChannelDefaultSize(-1), 0);
    EXPECT_EQ(VertexChannelDefaultSize(kShaderChannelCount), 0);
    EXPECT_EQ(VertexStrideFromChannelMask(kShaderChannelsAll), 60);
    // Bits above the last channel add nothing to the stride.
    EXPECT_EQ(VertexStrideFromChannelMask(0xFFFFFFFFu), 60);
    const std::uint32_t mask = Mask({kShaderChannelVertex, kShaderChannelNormal, kShaderChannelTexCoord0});
    // An offset sums the sizes of the present channels before it. Colour is absent here, so the
    // uvs start at 12 + 12 = 24, not 28.
    EXPECT_EQ(VertexChannelOffset(mask, kShaderChannelNormal), 12);
    EXPECT_EQ(VertexChannelOffset(mask, kShaderChannelTexCoord0), 24);
}

TEST(VertexChannelSizes, DataSizeIsStrideTimesVertexCountAndNothingForNegativeCounts)
{
    MeshStreams streams;
    EXPECT_EQ(CalculateVertexDataSize(streams.Source(Mask({kShaderChannelVertex, kShaderChannelColor}))), 3u * 16u);
    // The product, 128849018820, does not fit in 32 bits, so the multiplication must be done in a
    // wider type.
    EXPECT_EQ(CalculateVertexDataSize(streams.Source(kShaderChannelsAll, 0x7FFFFFFF)), 60u * 0x7FFFFFFFull);
    EXPECT_EQ(CalculateVertexDataSize(streams.Source(kShaderChannelsAll, -5)), 0u);
}

TEST_F(CopyVertexStreamsTest, InterleavesPresentChannelsInChannelOrder)
{
    const std::uint32_t masks[] = {
        Mask({kShaderChannelVertex}),
        Mask({kShaderChannelNormal}),
        Mask({kShaderChannelVertex, kShaderChannelNormal, kShaderChannelTexCoord0}),
        Mask({kShaderChannelVertex, kShaderChannelTexCoord1, kShaderChannelTangent}),
        Mask({kShaderChannelVertex, kShaderChannelColor, kShaderChannelTexCoord0, kShaderChannelTexCoord1}),
        Mask({kShaderChannelVertex, kShaderChannelNormal, kShaderChannelTexCoord0, kShaderChannelTexCoord1,
              kShaderChannelTangent}),
        kShaderChannelsAll,
    };
    for (std::uint32_t mask : masks)
    {
        SCOPED_TRACE(mask);
        const int stride = VertexStrideFromChannelMask(mask);
        // The extra byte is a guard: it must still be 0xEE after the copy, which shows that
        // nothing was written past the third vertex.
        std::vector<std::uint8_t> out(3 * stride + 1, 0xEE);
        ASSERT_EQ(CopyVertexStreams(streams.Source(mask), out.data()), stride);
        for (int v = 0; v < 3; ++v)
        {
            for (int c = 0; c < kShaderChannelCount; ++c)
            {
                if (!(mask & (1u << c)))
                    continue;
                // With all channels, vertex 1's uvs are expected at byte 60 + 28 = 88. Colours
                // match byte for byte only while the BGRA flag is off.
                EXPECT_EQ(std::memcmp(&out[v * stride + VertexChannelOffset(mask, c)], streams.Channel(c, v),
                                      VertexChannelDefaultSize(c)),
                          0)
                    << "vertex " << v << " channel " << c;
            }
        }
        EXPECT_EQ(out.back(), 0xEE);
    }
}

TEST_F(CopyVertexStreamsTest, SourceStridesStepThroughInterleavedInput)
{
    // Positions and uvs packed in one array of {x, y, z, u, v}; 0 stands for the default.
    const float packed[2][5] = {{1, 2, 3, 0.25f, 0.5f}, {4, 5, 6, 0.75f, 1.0f}};
    const float normals[2][3] = {{0, 1, 0}, {0, 0, 1}};
    VertexStreamSource source;
    source.channels[kShaderChannelVertex] = const_cast<float*>(&packed[0][0]);
    source.channels[kShaderChannelNormal] = const_cast<float*>(&normals[0][0]);
    source.channels[kShaderChannelTexCoord0] = const_cast<float*>(&packed[0][3]);
    // Each packed vertex takes 20 bytes, so positions and uvs both step by 20 from starts 12 bytes
    // apart. The normals' stride stays 0, meaning their own 12 bytes.
    source.strides[kShaderChannelVertex] = sizeof(packed[0]);
    source.strides[kShaderChannelTexCoord0] = sizeof(packed[0]);
    source.vertexCount = 2;
    float out[2][8];
    ASSERT_EQ(CopyVertexStreams(source, out), 32);
    const float expected[2][8] = {{1, 2, 3, 0, 1, 0, 0.25f, 0.5f}, {4, 5, 6, 0, 0, 1, 0.75f, 1.0f}};
    EXPECT_EQ(std::memcmp(out, expected, sizeof(out)), 0);
}

TEST_F(CopyVertexStreamsTest, ColoursSwapRedAndBlueOnlyForBGRADevices)
{
    const std::uint32_t mask = Mask({kShaderChannelVertex, kShaderChannelColor});
    std::uint8_t out[3 * 16];
    for (bool bgra : {false, true})
    {
        gGraphicsCaps.usesBGRAVertexColors = bgra;
        ASSERT_EQ(CopyVertexStreams(streams.Source(mask), out), 16);
        // Skips one 16-byte vertex, then the 12-byte position.
        const std::uint8_t* color = out + 16 + 12; // second vertex
        EXPECT_EQ(color[0], bgra ? 0x31 : 0x11);
        EXPECT_EQ(color[1], 0x21);
        EXPECT_EQ(color[2], bgra ? 0x11 : 0x31);
        EXPECT_EQ(color[3], 0x41);
    }
    EXPECT_EQ(streams.colors[1][0], 0x11); // the source is left alone
}

TEST_F(CopyVertexStreamsTest, RefusedCombinationsAndCountsWriteNothing)
{
    // Having positions is not enough: position, uv, uv2 and tangent are refused, though the same
    // set without uv is served.
    const std::uint32_t refused[] = {
        0,
        Mask({kShaderChannelColor}),
        Mask({kShaderChannelTexCoord0, kShaderChannelTangent}),
        // Not among the five-channel sequences served.
        Mask({kShaderChannelVertex, kShaderChannelColor, kShaderChannelTexCoord0, kShaderChannelTexCoord1,
              kShaderChannelTangent}),
        Mask({kShaderChannelVertex, kShaderChannelTexCoord0, kShaderChannelTexCoord1, kShaderChannelTangent}),
    };
    // Sized for the largest stride, 60, so every mask fits.
    std::uint8_t out[3 * 60];
    for (std::uint32_t mask : refused)
    {
        std::memset(out, 0xEE, sizeof(out));
        EXPECT_EQ(CopyVertexStreams(streams.Source(mask), out), 0) << mask;
        EXPECT_EQ(out[0], 0xEE) << mask;
    }

    const std::uint32_t served = Mask({kShaderChannelVertex, kShaderChannelNormal});
    std::memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(CopyVertexStreams(streams.Source(served, -1), out), 0);
    EXPECT_EQ(CopyVertexStreams(streams.Source(served, 3), nullptr), 0);
    // Zero vertices is not a refusal: the stride 12 + 12 = 24 comes back even with a null
    // destination, which is refused above when there are vertices to write.
    EXPECT_EQ(CopyVertexStreams(streams.Source(served, 0), nullptr), 24);
    EXPECT_EQ(out[0], 0xEE);
}
