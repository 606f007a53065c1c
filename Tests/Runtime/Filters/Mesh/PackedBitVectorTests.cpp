// Packed bit vectors: the bit layout, fitted integer widths, float quantisation with its
// widening by range, the quaternion form, and the refusal of vectors whose bytes do not
// hold their items.

#include "Runtime/Filters/Mesh/PackedBitVector.h"
#include "Runtime/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

TEST(PackedIntVector, FitsTheSmallestWidth)
{
    struct Case
    {
        std::vector<std::uint32_t> values;
        int bits;
    };
    std::vector<std::uint32_t> upTo255(256);
    for (std::uint32_t i = 0; i < 256; ++i)
        upTo255[i] = i;
    const Case cases[] = {
        {{0, 0, 0}, 0}, {upTo255, 8}, {{256}, 9}, {{1}, 1}, {{0xFFFFFFFFu}, 32}, {{}, 0},
    };
    for (const Case& c : cases)
    {
        PackedIntVector vector;
        vector.PackUInt32(c.values.data(), c.values.size());
        EXPECT_EQ(vector.m_BitSize, c.bits);
        EXPECT_EQ(vector.m_NumItems, c.values.size());
        EXPECT_EQ(vector.m_Data.bytes.size(), (c.values.size() * c.bits + 7) / 8);
        std::vector<std::uint32_t> back(c.values.size(), 77);
        ASSERT_TRUE(vector.UnpackUInt32(back.data()));
        EXPECT_EQ(back, c.values);
    }
}

TEST(PackedIntVector, ItemsStraddleBytesLowBitFirst)
{
    const std::uint16_t values[] = {5, 2, 7};
    PackedIntVector vector;
    vector.PackUInt16(values, 3);
    EXPECT_EQ(vector.m_BitSize, 3);
    EXPECT_EQ(vector.m_Data.bytes, (std::vector<std::uint8_t>{0xD5, 0x01}));
    std::uint16_t back[3] = {};
    ASSERT_TRUE(vector.UnpackUInt16(back));
    EXPECT_EQ(back[0], 5);
    EXPECT_EQ(back[1], 2);
    EXPECT_EQ(back[2], 7);
    EXPECT_EQ(vector.GetItem(2), 7u);
}

TEST(PackedIntVector, RandomWidthsRoundTrip)
{
    std::mt19937 random(7);
    for (int bits = 1; bits <= 32; ++bits)
    {
        std::vector<std::uint32_t> values(37);
        for (std::uint32_t& value : values)
            value = static_cast<std::uint32_t>(random()) & (bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1u);
        values[0] = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
        PackedIntVector vector;
        vector.PackUInt32(values.data(), values.size());
        ASSERT_EQ(vector.m_BitSize, bits);
        std::vector<std::uint32_t> back(values.size());
        ASSERT_TRUE(vector.UnpackUInt32(back.data()));
        EXPECT_EQ(back, values) << bits << " bits";
    }
}

// The unpacking calls read groups of eight items with each width's unrolled reader (floats
// of up to 28 bits in runs of sixteen, four to a lane), single items a machine word at a
// time before the first whole group and after the last, and bytes near the end; over random bytes in buffers of exactly the needed size, every width,
// counts around a group and starts inside one, they read what the byte-wise reader reads,
// bit for bit.
TEST(PackedBitVectors, WordWideUnpackingMatchesTheByteWiseReader)
{
    std::mt19937 random(11);
    for (int bits = 1; bits <= 32; ++bits)
        for (std::uint32_t count : {1u, 5u, 8u, 9u, 64u, 203u, 1000u})
        {
            SCOPED_TRACE(::testing::Message() << bits << " bits, " << count << " items");
            PackedIntVector integers;
            integers.m_NumItems = count;
            integers.m_BitSize = static_cast<std::uint8_t>(bits);
            integers.m_Data.bytes.resize((static_cast<std::size_t>(count) * bits + 7) / 8);
            for (std::uint8_t& byte : integers.m_Data.bytes)
                byte = static_cast<std::uint8_t>(random());
            std::vector<std::uint32_t> reference(count);
            for (std::uint32_t i = 0; i < count; ++i)
                reference[i] = integers.GetItem(i);

            std::vector<std::uint32_t> wide(count);
            ASSERT_TRUE(integers.UnpackUInt32(wide.data()));
            EXPECT_EQ(wide, reference);
            std::vector<std::uint16_t> narrow(count);
            ASSERT_TRUE(integers.UnpackUInt16(narrow.data()));
            for (std::uint32_t i = 0; i < count; ++i)
                EXPECT_EQ(narrow[i], static_cast<std::uint16_t>(reference[i])) << i;

            // Floats from every starting item: the stored formula over the byte-wise items.
            PackedFloatVector floats;
            floats.m_NumItems = count;
            floats.m_BitSize = integers.m_BitSize;
            floats.m_Data = integers.m_Data;
            floats.m_Range = 3.5f;
            floats.m_Start = -1.25f;
            const float scale = (1.0f / floats.m_Range) * static_cast<float>(bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1u);
            for (std::uint32_t first : {0u, count / 2, count - 1})
            {
                std::vector<float> unpacked(count - first);
                ASSERT_TRUE(floats.UnpackFloats(unpacked.data(), first, -1));
                for (std::uint32_t i = first; i < count; ++i)
                    EXPECT_EQ(unpacked[i - first], static_cast<float>(reference[i]) / scale + floats.m_Start) << i;
            }
        }
}

// Every stored quaternion becomes what the stored formula gives, bit for bit: a 3-bit
// header (omitted component, its sign), then the other components in order, the one after
// the omitted in 9 bits and the rest in 10, each mapped by value / (mask / 2) - 1; the
// omitted one is the root of what the others leave of 1. The count leaves 7 items after
// the last eight unpacked together (where the processor has eight lanes), so four take the
// four-lane path and the last ones the one-by-one path.
TEST(PackedQuatVector, UnpackingMatchesTheStoredFormula)
{
    std::mt19937 random(5);
    PackedQuatVector quats;
    quats.m_NumItems = 4103;
    quats.m_Data.bytes.resize(4u * quats.m_NumItems);
    for (std::uint8_t& byte : quats.m_Data.bytes)
        byte = static_cast<std::uint8_t>(random());
    std::vector<Quaternionf> unpacked(quats.m_NumItems);
    ASSERT_TRUE(quats.UnpackQuats(unpacked.data()));
    for (std::uint32_t i = 0; i < quats.m_NumItems; ++i)
    {
        std::uint32_t item = 0;
        std::memcpy(&item, quats.m_Data.bytes.data() + 4u * i, 4);
        const int omitted = static_cast<int>(item & 3u);
        float expected[4] = {};
        float sum = 0.0f;
        int at = 3;
        for (int c = 0; c < 4; ++c)
        {
            if (c == omitted)
                continue;
            const int bits = c == (omitted + 1) % 4 ? 9 : 10;
            const std::uint32_t mask = (1u << bits) - 1u;
            expected[c] = static_cast<float>((item >> at) & mask) / (static_cast<float>(mask) * 0.5f) - 1.0f;
            sum += expected[c] * expected[c];
            at += bits;
        }
        expected[omitted] = std::sqrt(1.0f - sum) * ((item & 4u) ? -1.0f : 1.0f);
        const Quaternionf& q = unpacked[i];
        const float got[4] = {q.x, q.y, q.z, q.w};
        for (int c = 0; c < 4; ++c)
        {
            if (std::isnan(expected[c]))
                EXPECT_TRUE(std::isnan(got[c])) << i << " component " << c;
            else
                EXPECT_EQ(got[c], expected[c]) << i << " component " << c;
        }
    }
}

TEST(PackedIntVector, RefusesWidthsAbove32AndMissingBytes)
{
    PackedIntVector vector;
    const std::uint32_t values[] = {1, 2, 3, 4};
    vector.PackUInt32(values, 4);
    std::uint32_t back[4] = {9, 9, 9, 9};

    PackedIntVector wide = vector;
    wide.m_BitSize = 33;
    EXPECT_FALSE(wide.UnpackUInt32(back));
    PackedIntVector short_ = vector;
    short_.m_Data.bytes.pop_back();
    EXPECT_FALSE(short_.UnpackUInt32(back));
    PackedIntVector tooMany = vector;
    tooMany.m_NumItems = 1000;
    EXPECT_FALSE(tooMany.UnpackUInt32(back));
    PackedIntVector zeroWidthFlood;
    zeroWidthFlood.m_NumItems = 0xFFFFFFFFu;
    EXPECT_FALSE(zeroWidthFlood.IsWellFormed());
    EXPECT_EQ(back[0], 9u);
}

TEST(PackedFloatVector, EmptyAndConstantInputs)
{
    PackedFloatVector empty;
    empty.PackFloats(nullptr, 0, 16, false);
    EXPECT_EQ(empty.m_NumItems, 0u);
    EXPECT_EQ(empty.m_Range, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(empty.m_Start, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(empty.m_Data.bytes.empty());

    const float same[] = {2.5f, 2.5f, 2.5f};
    PackedFloatVector constant;
    constant.PackFloats(same, 3, 16, false);
    EXPECT_EQ(constant.m_Range, 0.0f);
    float back[3] = {};
    ASSERT_TRUE(constant.UnpackFloats(back, 0, -1));
    for (float value : back)
        EXPECT_EQ(value, 2.5f);

    PackedFloatVector widened;
    widened.PackFloats(same, 3, 16, true);
    EXPECT_EQ(widened.m_BitSize, 0);
    ASSERT_TRUE(widened.UnpackFloats(back, 0, -1));
    EXPECT_EQ(back[1], 2.5f);
}

TEST(PackedFloatVector, WideningAddsTheRangesBits)
{
    struct Case
    {
        float range;
        int bits;
    };
    const Case cases[] = {{1.0f, 16}, {4.0f, 18}, {0.5f, 15}, {65536.0f, 32}, {1e9f, 32}, {0.3f, 15}};
    for (const Case& c : cases)
    {
        const float values[] = {-1.0f, -1.0f + c.range};
        PackedFloatVector vector;
        vector.PackFloats(values, 2, 16, true);
        EXPECT_EQ(vector.m_BitSize, c.bits) << "range " << c.range;
    }
}

TEST(PackedFloatVector, EndsOfTheRangeAndTheStep)
{
    std::vector<float> values;
    for (int i = 0; i <= 100; ++i)
        values.push_back(-3.0f + 0.07f * static_cast<float>(i));
    for (int bits : {1, 8, 16, 20, 24, 32})
    {
        PackedFloatVector vector;
        vector.PackFloats(values.data(), values.size(), bits, false);
        std::vector<float> back(values.size());
        ASSERT_TRUE(vector.UnpackFloats(back.data(), 0, -1));
        EXPECT_EQ(back.front(), vector.m_Start);
        EXPECT_NEAR(back.back(), vector.m_Start + vector.m_Range, vector.m_Range * 1e-6f);
        // Truncation: a value decodes at most one step below itself.
        const double step = vector.m_Range / (std::ldexp(1.0, bits) - 1.0);
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(back[i], values[i], step + 1e-5) << bits << " bits, item " << i;
        // A window of items reads the same as the whole.
        float window[3];
        ASSERT_TRUE(vector.UnpackFloats(window, 40, 3));
        EXPECT_EQ(window[2], back[42]);
        EXPECT_FALSE(vector.UnpackFloats(window, 100, 3));
    }
}

TEST(PackedFloatVector, NotANumberIsStoredAsTheStart)
{
    const float values[] = {0.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f};
    PackedFloatVector vector;
    vector.PackFloats(values, 3, 8, false);
    float back[3];
    ASSERT_TRUE(vector.UnpackFloats(back, 0, -1));
    EXPECT_EQ(back[1], 0.0f);
}

TEST(PackedQuatVector, IdentityStoresTheOmittedW)
{
    const Quaternionf identity{0, 0, 0, 1};
    PackedQuatVector vector;
    vector.PackQuats(&identity, 1);
    ASSERT_EQ(vector.m_Data.bytes.size(), 4u);
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
        word |= static_cast<std::uint32_t>(vector.m_Data.bytes[i]) << (8 * i);
    EXPECT_EQ(word & 7u, 3u);
    EXPECT_EQ((word >> 3) & 511u, 255u);
    EXPECT_EQ((word >> 12) & 1023u, 511u);
    EXPECT_EQ((word >> 22) & 1023u, 511u);
    Quaternionf back;
    ASSERT_TRUE(vector.UnpackQuats(&back));
    EXPECT_NEAR(back.x, 255.0f / 255.5f - 1.0f, 1e-7f);
    EXPECT_NEAR(back.y, 511.0f / 511.5f - 1.0f, 1e-7f);
    EXPECT_NEAR(back.w, 0.999997f, 1e-6f);
}

TEST(PackedQuatVector, TiesOmitTheEarlierComponentAndSignsSurvive)
{
    const float half = std::sqrt(0.5f);
    const float n = 1.0f / std::sqrt(0.95f);
    const Quaternionf values[] = {{half, -half, 0, 0}, {0, -half, 0, -half}, {0.1f * n, -0.2f * n, -0.9f * n, 0.3f * n}};
    PackedQuatVector vector;
    vector.PackQuats(values, 3);
    EXPECT_EQ(vector.m_Data.bytes[0] & 3u, 0u);
    Quaternionf back[3];
    ASSERT_TRUE(vector.UnpackQuats(back));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(back[i].x, values[i].x, 0.005f) << i;
        EXPECT_NEAR(back[i].y, values[i].y, 0.005f) << i;
        EXPECT_NEAR(back[i].z, values[i].z, 0.005f) << i;
        EXPECT_NEAR(back[i].w, values[i].w, 0.005f) << i;
    }
    PackedQuatVector short_ = vector;
    short_.m_Data.bytes.resize(11);
    EXPECT_FALSE(short_.UnpackQuats(back));
}
