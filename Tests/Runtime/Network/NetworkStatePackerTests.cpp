/*
 * Checks that the state packer writes values to a bit stream and reads them back through the same
 * Serialize calls, with the last constructor argument choosing the direction. Given a base state,
 * it sends a flag bit for an unchanged value and also builds the full new state in a byte buffer.
 * The stream has no field names, so a reader must make its calls in the writer's order. Writer and
 * reader have to end with equal buffers, since a later delta can only work from a state both sides
 * share.
 */
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/NetworkStatePacker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> FloatBytes(float value)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// Copied with memcpy because a float at a byte offset may not be aligned for a direct read.
float FloatAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    float value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}
} // namespace

TEST(NetworkStatePacker, FloatsWithinToleranceSendOneBitAndKeepTheBase)
{
    struct Row
    {
        const char* name;
        float value;
        float base;
        float tolerance;
        bool changed;
    } rows[] = {
        {"within", 1.0f, 1.000005f, 0.00001f, false},
        {"equal to the tolerance counts as changed", 1.5f, 1.0f, 0.5f, true},
        {"beyond", 2.0f, 1.0f, 0.5f, true},
    };
    for (const Row& row : rows)
    {
        const std::vector<uint8_t> base = FloatBytes(row.base);
        BitStream stream;
        std::vector<uint8_t> written;
        float value = row.value;
        NetworkStatePacker writer(stream, &written, base.data(), base.size(), false);
        writer.Serialize(value, row.tolerance);
        EXPECT_EQ(writer.HasWrittenData(), row.changed) << row.name;
        // One bit says whether the value changed; a changed float adds its 32 bits, giving 33.
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), row.changed ? 33u : 1u) << row.name;
        // An unchanged value stores the base and not the new value. The reader knows only the
        // base, so storing 1.0 in the first row would let the two sides drift apart.
        EXPECT_EQ(FloatAt(written, 0), row.changed ? row.value : row.base) << row.name;

        std::vector<uint8_t> received;
        // A number found in no row, so a read that left the variable alone would show.
        float back = -7.0f;
        NetworkStatePacker reader(stream, &received, base.data(), base.size(), true);
        reader.Serialize(back, row.tolerance);
        EXPECT_TRUE(reader.IsOk()) << row.name;
        EXPECT_EQ(back, row.changed ? row.value : row.base) << row.name;
        EXPECT_EQ(received, written) << row.name;
    }
}

TEST(NetworkStatePacker, BoolsAreOneBitInEveryMode)
{
    const std::vector<uint8_t> base = {1};
    BitStream stream;
    std::vector<uint8_t> written;
    bool value = true;
    NetworkStatePacker writer(stream, &written, base.data(), base.size(), false);
    writer.Serialize(value);
    // A flag bit would cost as much as the bool, so the value itself is sent even when it equals
    // the base. It still doesn't count as written data here, while the writer without a base below
    // does count it.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 1u);
    EXPECT_FALSE(writer.HasWrittenData());
    EXPECT_EQ(written, base);

    BitStream plain;
    NetworkStatePacker plainWriter(plain, false);
    plainWriter.Serialize(value);
    EXPECT_EQ(plain.GetNumberOfBitsUsed(), 1u);
    EXPECT_TRUE(plainWriter.HasWrittenData());
}

TEST(NetworkStatePacker, ShortBaseReadsZeroAndReadingPastTheEndClearsOk)
{
    // The base holds only the first of two ints: the second compares against 0.
    int32_t firstBase = 5;
    std::vector<uint8_t> base(4);
    std::memcpy(base.data(), &firstBase, 4);
    BitStream stream;
    std::vector<uint8_t> written;
    int32_t first = 5, second = 0;
    NetworkStatePacker writer(stream, &written, base.data(), base.size(), false);
    writer.Serialize(first);
    // The base ends after four bytes, so this int is compared with 0 and counts as unchanged. The
    // stream gets two bits in all, but the buffer still grows to the full eight bytes.
    writer.Serialize(second);
    EXPECT_FALSE(writer.HasWrittenData());
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 2u);
    EXPECT_EQ(written.size(), 8u);

    // Reading a view ID and an int from an empty stream: both fail, the ID reads as zero.
    BitStream empty;
    NetworkStatePacker reader(empty, true);
    NetworkViewID id;
    // Set to something other than the default, so that the reset by the failed read can be seen.
    id.SetAllocated(9);
    int32_t number = 3;
    reader.Serialize(id);
    EXPECT_FALSE(reader.IsOk());
    EXPECT_EQ(id, NetworkViewID());
    reader.Serialize(number);
    // A failed read leaves an int as it was, unlike the view ID above.
    EXPECT_EQ(number, 3);
}

TEST(NetworkStatePacker, EveryKindRoundTripsWithAndWithoutDelta)
{
    // With delta on, the base is null and empty, so the values are compared with zero and the
    // buffer is filled; with delta off no buffer is passed.
    for (bool delta : {false, true})
    {
        BitStream stream;
        std::vector<uint8_t> written;
        bool flag = true;
        uint8_t byte = 200;
        int16_t shortValue = -1234;
        int32_t integer = -70000;
        float real = 3.25f;
        Vector3f vector{1.0f, -2.0f, 3.5f};
        Quaternionf rotation{0.1f, 0.2f, 0.3f, 0.9f};
        NetworkViewID id;
        id.SetScene(12);
        // Longer than the packer carries: 5000 characters go in and the first 4096 come back.
        std::string text(5000, 'x');
        // The zero in the middle shows that the block goes by its length and does not stop at a
        // zero byte.
        uint8_t block[3] = {7, 0, 9};
        {
            NetworkStatePacker writer(stream, delta ? &written : nullptr, nullptr, 0, false);
            writer.Serialize(flag);
            writer.Serialize(byte);
            writer.Serialize(shortValue);
            writer.Serialize(integer);
            writer.Serialize(real, 0.01f);
            writer.Serialize(vector, 0.01f);
            writer.Serialize(rotation, 0.01f);
            writer.Serialize(id);
            writer.Serialize(text);
            writer.SerializeBytes(block, 3);
            EXPECT_TRUE(writer.IsOk());
        }
        std::vector<uint8_t> received;
        bool flagBack = false;
        uint8_t byteBack = 0;
        int16_t shortBack = 0;
        int32_t integerBack = 0;
        float realBack = 0;
        Vector3f vectorBack;
        Quaternionf rotationBack;
        NetworkViewID idBack;
        std::string textBack;
        uint8_t blockBack[3] = {};
        NetworkStatePacker reader(stream, delta ? &received : nullptr, nullptr, 0, true);
        reader.Serialize(flagBack);
        reader.Serialize(byteBack);
        reader.Serialize(shortBack);
        reader.Serialize(integerBack);
        reader.Serialize(realBack, 0.01f);
        reader.Serialize(vectorBack, 0.01f);
        reader.Serialize(rotationBack, 0.01f);
        reader.Serialize(idBack);
        reader.Serialize(textBack);
        reader.SerializeBytes(blockBack, 3);
        EXPECT_TRUE(reader.IsOk()) << delta;
        // No bits left over means the reader took exactly what the writer put in, kind by kind.
        EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u) << delta;
        EXPECT_EQ(flagBack, flag);
        EXPECT_EQ(byteBack, byte);
        EXPECT_EQ(shortBack, shortValue);
        EXPECT_EQ(integerBack, integer);
        EXPECT_EQ(realBack, real);
        EXPECT_EQ(vectorBack, vector);
        EXPECT_EQ(rotationBack, rotation);
        EXPECT_EQ(idBack, id);
        EXPECT_EQ(textBack, std::string(4096, 'x'));
        EXPECT_EQ(0, std::memcmp(blockBack, block, 3));
        EXPECT_EQ(received, written) << delta;
        // The buffer's layout: 1 + 1 + 2 + 4 + 4 + 12 + 16 + 12 + (4 + 4096) + (4 + 3).
        if (delta)
        {
            // The fixed-size values take 52 bytes, the text 4100 with its length and the block 7
            // with its own: 52 + 4100 + 7 = 4159.
            EXPECT_EQ(written.size(), 4159u);
        }
    }
}
