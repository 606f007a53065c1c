// The cooking stream: growth of its owned buffer, reads bounded by the capacity, and
// bounds that a position plus a count near 2^32 cannot get past.

#include "Runtime/Filters/Mesh/PhysicsMemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

// A store that would end at or past the capacity first adds 4096 bytes to it, or twice the store's
// size when the store is larger than 4096. From 0, storing 4097 gives 8194, while storing 4096
// adds just one page and may then fill it exactly.
TEST(PhysicsMemoryStream, GrowsByAPageOrTwiceTheStore)
{
    struct Case
    {
        std::uint32_t initialCapacity;
        std::vector<std::uint32_t> stores;
        std::uint32_t capacity;
    };
    const Case cases[] = {
        {0, {10}, 4096},
        {0, {5000}, 10000},
        {0, {4096}, 4096},
        {0, {4097}, 8194},
        // A store that ends exactly at the capacity grows it too.
        {16, {16}, 16 + 4096},
        {16, {15}, 16},
        {0, {4000, 96}, 8192},
        {0, {4000, 95}, 4096},
    };
    for (const Case& c : cases)
    {
        PhysicsMemoryStream stream(nullptr, c.initialCapacity);
        std::uint32_t written = 0;
        for (std::uint32_t n : c.stores)
        {
            // The fill value is the low byte of the count, so 4000 writes 160 and 96 writes 96.
            // Finding 160 still at offset 0 after the second store shows that growth kept the
            // earlier bytes.
            std::vector<std::uint8_t> bytes(n, static_cast<std::uint8_t>(n));
            ASSERT_TRUE(stream.StoreBuffer(bytes.data(), n));
            written += n;
        }
        EXPECT_EQ(stream.GetCapacity(), c.capacity) << c.stores.front();
        EXPECT_EQ(stream.GetWritePosition(), written);
        EXPECT_EQ(stream.GetBuffer()[written - 1], static_cast<std::uint8_t>(c.stores.back()));
        EXPECT_EQ(stream.GetBuffer()[0], static_cast<std::uint8_t>(c.stores.front()));
    }
}

TEST(PhysicsMemoryStream, ReadsBackTypedValuesInOrder)
{
    PhysicsMemoryStream stream;
    ASSERT_TRUE(stream.StoreByte(7));
    ASSERT_TRUE(stream.StoreWord(0xBEEF));
    ASSERT_TRUE(stream.StoreDword(0xDEADBEEF));
    ASSERT_TRUE(stream.StoreFloat(-2.5f));
    ASSERT_TRUE(stream.StoreDouble(1.0 / 3.0));
    EXPECT_EQ(stream.GetWritePosition(), 1u + 2 + 4 + 4 + 8);
    // Reading has its own position, so it starts at 0 without a rewind although 19 bytes were
    // written. Values are packed without padding, which puts the word at offset 1.
    EXPECT_EQ(stream.ReadByte(), 7);
    EXPECT_EQ(stream.ReadWord(), 0xBEEF);
    EXPECT_EQ(stream.ReadDword(), 0xDEADBEEFu);
    EXPECT_EQ(stream.ReadFloat(), -2.5f);
    EXPECT_EQ(stream.ReadDouble(), 1.0 / 3.0);
}

TEST(PhysicsMemoryStream, AReadPastTheCapacityYieldsZeroAndStaysPut)
{
    std::uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    PhysicsMemoryStream stream(bytes, sizeof bytes);
    EXPECT_FALSE(stream.OwnsBuffer());
    EXPECT_EQ(stream.ReadWord(), 0x0201);
    EXPECT_EQ(stream.ReadDword(), 0x06050403u);
    // The first two reads consumed all 6 bytes. Zero alone cannot tell a failed read from a stored
    // zero; the position, still 6, can.
    EXPECT_EQ(stream.ReadDword(), 0u);
    EXPECT_EQ(stream.ReadFloat(), 0.0f);
    EXPECT_EQ(stream.ReadDouble(), 0.0);
    EXPECT_EQ(stream.GetReadPosition(), 6u);

    PhysicsMemoryStream shortStream(bytes, 3);
    EXPECT_EQ(shortStream.ReadDword(), 0u);
    EXPECT_EQ(shortStream.GetReadPosition(), 0u);
    // The refused dword consumed none of the 3 bytes, so a smaller read still gets the first one.
    EXPECT_EQ(shortStream.ReadByte(), 1);
}

TEST(PhysicsMemoryStream, CountsNearTwoToThe32CannotWrapPastTheBounds)
{
    std::uint8_t bytes[8] = {};
    PhysicsMemoryStream stream(bytes, sizeof bytes);
    stream.ReadDword();
    std::uint8_t destination[8] = {};
    // From position 4, the three large counts give 32-bit sums of 3, 0 and 1, all below the
    // capacity of 8, so a check on the wrapped sum would accept them. The count 5 is the plain
    // overrun, ending at 9.
    for (std::uint32_t n : {std::numeric_limits<std::uint32_t>::max(), std::numeric_limits<std::uint32_t>::max() - 3,
                            std::numeric_limits<std::uint32_t>::max() - 2, 5u})
    {
        EXPECT_FALSE(stream.ReadBuffer(destination, n)) << n;
        EXPECT_EQ(stream.GetReadPosition(), 4u);
    }
    // A read may end exactly at the capacity, unlike a store, which grows the buffer there.
    EXPECT_TRUE(stream.ReadBuffer(destination, 4));

    // A store whose growth would pass 2^32 - 1 bytes stores nothing.
    PhysicsMemoryStream owned;
    ASSERT_TRUE(owned.StoreDword(1));
    // The source holds only 8 bytes, so the refusal has to come before any copying.
    EXPECT_FALSE(owned.StoreBuffer(destination, std::numeric_limits<std::uint32_t>::max() - 2));
    EXPECT_EQ(owned.GetWritePosition(), 4u);
    EXPECT_EQ(owned.GetCapacity(), 4096u);
}

TEST(PhysicsMemoryStream, AStoreThatDoesNotFitAGivenBufferMovesToAnOwnedOne)
{
    std::uint8_t bytes[4] = {};
    PhysicsMemoryStream stream(bytes, sizeof bytes);
    ASSERT_TRUE(stream.StoreWord(0x0102));
    EXPECT_FALSE(stream.OwnsBuffer());
    EXPECT_EQ(bytes[0], 2);
    // This store ends at 4, exactly the capacity, which is enough to leave the given buffer.
    ASSERT_TRUE(stream.StoreWord(0x0304));
    EXPECT_TRUE(stream.OwnsBuffer());
    EXPECT_EQ(stream.GetCapacity(), 4u + 4096u);
    EXPECT_EQ(std::memcmp(stream.GetBuffer(), "\x02\x01\x04\x03", 4), 0);
    // The second word went only to the owned copy. After the move the caller's array is stale, and
    // the data must be taken from GetBuffer.
    EXPECT_EQ(bytes[2], 0);
}
