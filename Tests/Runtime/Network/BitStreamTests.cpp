/*
 * Checks how BitStream packs numbers into bits and how its reads fail, then how StringCompressor
 * puts a text with its length on top. Writes append at the end while reads move an offset of their
 * own, so a test can read back the stream it has just written without rewinding. Fields carry no
 * type or width, so reads must repeat the order and widths of the writes.
 */
#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/StringCompressor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> Bytes(const BitStream& stream)
{
    // Counts whole bytes, so 33 bits give five. The unused low bits of the last byte are compared
    // too and must be zero.
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}
} // namespace

// Numbers are their little-endian bytes; a field after a bool starts at the next bit.
TEST(BitStream, FieldsAreLittleEndianAndUnalignedAfterABool)
{
    BitStream stream;
    stream.WriteUInt8(73);
    stream.WriteUInt32(0x04030201u);
    stream.WriteUInt16(0x0605);
    EXPECT_EQ(Bytes(stream), (std::vector<uint8_t>{73, 1, 2, 3, 4, 5, 6}));

    BitStream shifted;
    shifted.WriteBool(true);
    shifted.WriteUInt32(0x000000FFu);
    // 1, then 0xFF 0x00 0x00 0x00 one bit late: 1111 1111 1000 ... 0000 0000 0
    EXPECT_EQ(shifted.GetNumberOfBitsUsed(), 33u);
    EXPECT_EQ(Bytes(shifted), (std::vector<uint8_t>{0xFF, 0x80, 0x00, 0x00, 0x00}));

    bool flag = false;
    uint32_t value = 0;
    ASSERT_TRUE(shifted.ReadBool(flag));
    ASSERT_TRUE(shifted.ReadUInt32(value));
    EXPECT_TRUE(flag);
    EXPECT_EQ(value, 0xFFu);
}

// An odd width takes the low bits of its last byte.
TEST(BitStream, RightAlignedLastByte)
{
    BitStream stream;
    stream.WriteNumber(0x1ABCDEFu, 29);
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 29u);
    // EF CD AB then the five low bits of 0x01: 00001 in the top of the fourth byte.
    EXPECT_EQ(Bytes(stream), (std::vector<uint8_t>{0xEF, 0xCD, 0xAB, 0x08}));
    uint32_t value = 0;
    ASSERT_TRUE(stream.ReadNumber(value, 29));
    EXPECT_EQ(value, 0x1ABCDEFu);
}

TEST(BitStream, ReadsPastTheEndFailAndConsumeNothing)
{
    const uint8_t data[3] = {1, 2, 3};
    BitStream stream(data, sizeof(data));
    uint32_t value = 7;
    // Three bytes cannot fill 32 bits. The offset stays at 0, so the 16-bit read still gets bytes
    // 1 and 2.
    EXPECT_FALSE(stream.ReadUInt32(value));
    EXPECT_EQ(stream.GetReadOffset(), 0u);
    uint16_t half = 0;
    EXPECT_TRUE(stream.ReadUInt16(half));
    EXPECT_EQ(half, 0x0201);
    uint8_t bytes[2] = {};
    EXPECT_FALSE(stream.ReadBytes(bytes, 2));
    EXPECT_TRUE(stream.ReadBytes(bytes, 1));
    bool bit = false;
    EXPECT_FALSE(stream.ReadBool(bit));
}

TEST(BitStream, CompressedNumbersRoundTripAndRefuseTruncation)
{
    for (uint32_t value : {0u, 1u, 255u, 256u, 65536u, 0xFFFFFFFFu})
    {
        BitStream stream;
        stream.WriteCompressed(value);
        // Differs from each tested value, so an output left untouched would show.
        uint32_t back = 1234;
        ASSERT_TRUE(stream.ReadCompressed(back)) << value;
        EXPECT_EQ(back, value);
        EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);

        // Rounds down to whole bytes: 13 bits would keep 8. A count divisible by 8 loses nothing,
        // hence the check below.
        BitStream cut(stream.GetData(), stream.GetNumberOfBitsUsed() / 8);
        if (cut.GetNumberOfBitsUsed() < stream.GetNumberOfBitsUsed())
        {
            EXPECT_FALSE(cut.ReadCompressed(back)) << value;
        }
    }
}

TEST(StringCompressor, TextsAreCutAtTheLimitAndHostileLengthsRefused)
{
    BitStream stream;
    StringCompressor::EncodeString(std::string(5000, 'a'), stream);
    std::string text;
    ASSERT_TRUE(StringCompressor::DecodeString(text, stream));
    EXPECT_EQ(text, std::string(4096, 'a'));

    // A length beyond the limit, and one beyond the bytes left.
    BitStream longer;
    longer.WriteCompressed(4097);
    longer.WriteBytes(reinterpret_cast<const uint8_t*>(std::string(4097, 'b').data()), 4097);
    EXPECT_FALSE(StringCompressor::DecodeString(text, longer));
    // The text held 4096 letters from the decode before, so a refusal also clears the output.
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(longer.GetReadOffset(), 0u);

    BitStream truncated;
    truncated.WriteCompressed(1000000);
    truncated.WriteBytes(reinterpret_cast<const uint8_t*>("abc"), 3);
    // The raised limit admits the length, leaving only the three remaining bytes as grounds for
    // refusal.
    EXPECT_FALSE(StringCompressor::DecodeString(text, truncated, 2000000));
}
