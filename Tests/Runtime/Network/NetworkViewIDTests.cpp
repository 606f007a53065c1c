#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Tests/TestSupport/ReportRecorder.h"

#include "Tests/Runtime/Network/ViewIDValues.h"

#include <gtest/gtest.h>

namespace
{
struct PackedCase
{
    const char* name;
    NetworkViewID id;
    size_t bits;
};
} // namespace

TEST(NetworkViewID, PacksIntoTheSmallestFormAndReadsBack)
{
    const PackedCase cases[] = {
        {"scene 1023 prefix 15", SceneViewID(1023, 15), 16},
        {"scene 1024", SceneViewID(1024, 0), 32},
        {"scene prefix 16", SceneViewID(5, 16), 32},
        {"scene at both 32-bit limits", SceneViewID(16383, 32767), 32},
        {"allocated 16383", AllocatedViewID(16383), 16},
        {"allocated 16384", AllocatedViewID(16384), 32},
        {"allocated largest", AllocatedViewID(536870911), 32},
        {"zero", NetworkViewID(), 16},
    };
    for (const PackedCase& row : cases)
    {
        BitStream stream;
        ASSERT_TRUE(row.id.Write(stream)) << row.name;
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), row.bits) << row.name;
        NetworkViewID back = AllocatedViewID(99);
        ASSERT_TRUE(back.Read(stream)) << row.name;
        EXPECT_EQ(back, row.id) << row.name;
    }
}

TEST(NetworkViewID, WireBitsOfEachForm)
{
    // 16-bit scene: 0, 0, prefix in 4 bits, then the ID's low byte and the two low bits of
    // its high byte: 00 0011 00000101 00 for prefix 3, ID 5.
    BitStream scene;
    SceneViewID(5, 3).Write(scene);
    EXPECT_EQ(scene.GetData()[0], 0x0C);
    EXPECT_EQ(scene.GetData()[1], 0x14);
    // 16-bit allocated: 0, 1, then ID 14 bits right-aligned little-endian: 0x0123 is the
    // byte 0x23 and the six low bits of 0x01.
    BitStream allocated;
    AllocatedViewID(0x0123).Write(allocated);
    EXPECT_EQ(allocated.GetData()[0], uint8_t(0x40 | (0x23 >> 2)));
    EXPECT_EQ(allocated.GetData()[1], uint8_t(((0x23 & 3) << 6) | 0x01));
}

TEST(NetworkViewID, ReaderEdges)
{
    // A 32-bit form that ends the stream exactly.
    BitStream exact;
    AllocatedViewID(70000).Write(exact);
    BitStream copy(exact.GetData(), 4);
    NetworkViewID id;
    EXPECT_TRUE(id.Read(copy));
    EXPECT_EQ(id, AllocatedViewID(70000));
    EXPECT_EQ(copy.GetNumberOfUnreadBits(), 0u);

    // Fewer than 16 bits.
    const uint8_t one[1] = {0};
    BitStream tiny(one, 1);
    id = AllocatedViewID(4);
    EXPECT_FALSE(id.Read(tiny));
    EXPECT_EQ(id, NetworkViewID());

    // A 32-bit form cut short.
    BitStream cut(exact.GetData(), 3);
    EXPECT_FALSE(id.Read(cut));
    EXPECT_EQ(id, NetworkViewID());

    // The reserved form (first two bits 1): the zero ID when 62 bits follow, false otherwise.
    const uint8_t reserved[8] = {0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    BitStream full(reserved, 8);
    EXPECT_TRUE(id.Read(full));
    EXPECT_EQ(id, NetworkViewID());
    BitStream shortReserved(reserved, 7);
    EXPECT_FALSE(id.Read(shortReserved));
}

TEST(NetworkViewID, AnIDBeyondThePackableLimitsIsRefusedWithAnError)
{
    const NetworkViewID unpackable[] = {SceneViewID(16384, 0), SceneViewID(1, 32768), AllocatedViewID(536870912)};
    for (const NetworkViewID& id : unpackable)
    {
        ReportRecorder reports;
        BitStream stream;
        EXPECT_FALSE(id.Write(stream));
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), 0u);
        ASSERT_EQ(reports.Get().size(), 1u);
        EXPECT_NE(reports.Get()[0].message.find(id.ToString()), std::string::npos);
    }
}

TEST(NetworkViewID, TextForms)
{
    EXPECT_EQ(SceneViewID(7, 2).ToString(), "SceneID: 7 Level Prefix: 2");
    EXPECT_EQ(AllocatedViewID(50).ToString(), "AllocatedID: 50");
    // Numbers print signed, as a script that set the top bit wrote them.
    EXPECT_EQ(AllocatedViewID(0xFFFFFFFFu).ToString(), "AllocatedID: -1");
    EXPECT_EQ(SceneViewID(0x80000000u, -3).ToString(), "SceneID: -2147483648 Level Prefix: -3");
}
