/*
 * Checks the byte layout of RPC packets, the reader's refusal of malformed ones, and the text form
 * of addresses. Packets are built by WriteRPCPacket or, for malformed cases, field by field on a
 * BitStream, then handed to ReadRPCPacket as raw bytes and a length. A null result there means
 * success; anything else is a refusal.
 */
#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/RPCPacket.h"
#include "Runtime/Network/StringCompressor.h"
#include "Runtime/Network/SystemAddress.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

TEST(RPCPacket, LayoutWithTimestampAndPayloadBits)
{
    // Nine payload bits take all of the first byte and the top bit of the second, so both bytes
    // come back unchanged.
    const uint8_t payload[2] = {0xFF, 0x80};
    BitStream stream;
    ASSERT_TRUE(WriteRPCPacket(stream, "Go", payload, 9, true, 0x01020304u));
    BitStream read(stream.GetData(), stream.GetNumberOfBytesUsed());
    uint8_t id = 0;
    uint32_t time = 0;
    // Each flag starts opposite to the value expected, so a read that stored nothing would fail
    // the checks below.
    bool nameAsText = false, replyWanted = true, networkObject = true;
    std::string name;
    uint32_t bits = 0;
    ASSERT_TRUE(read.ReadUInt8(id) && read.ReadUInt32(time));
    EXPECT_EQ(id, 24);
    EXPECT_EQ(time, 0x01020304u);
    ASSERT_TRUE(read.ReadUInt8(id) && read.ReadBool(nameAsText));
    EXPECT_EQ(id, 11);
    EXPECT_TRUE(nameAsText);
    ASSERT_TRUE(StringCompressor::DecodeString(name, read, kMaxRPCNameLength));
    EXPECT_EQ(name, "Go");
    ASSERT_TRUE(read.ReadBool(replyWanted) && read.ReadCompressed(bits) && read.ReadBool(networkObject));
    EXPECT_FALSE(replyWanted);
    EXPECT_EQ(bits, 9u);
    EXPECT_FALSE(networkObject);

    RPCPacketContent content;
    ASSERT_EQ(ReadRPCPacket(stream.GetData(), stream.GetNumberOfBytesUsed(), content), nullptr);
    EXPECT_EQ(content.payloadBits, 9u);
    EXPECT_EQ(content.payload, (std::vector<uint8_t>{0xFF, 0x80}));
}

TEST(RPCPacket, HostileAndTruncatedPacketsAreRefused)
{
    EXPECT_FALSE(WriteRPCPacket(*std::make_unique<BitStream>(), std::string(257, 'n').c_str(), nullptr, 0, false, 0));
    EXPECT_FALSE(WriteRPCPacket(*std::make_unique<BitStream>(), "", nullptr, 0, false, 0));

    BitStream good;
    const uint8_t payload[4] = {1, 2, 3, 4};
    ASSERT_TRUE(WriteRPCPacket(good, "Name", payload, 32, true, 5));
    // Every truncation is refused without reading past the end.
    for (size_t length = 0; length < good.GetNumberOfBytesUsed(); ++length)
    {
        RPCPacketContent content;
        EXPECT_NE(ReadRPCPacket(good.GetData(), length, content), nullptr) << length;
    }

    // A payload length beyond the packet.
    BitStream liar;
    liar.WriteUInt8(11);
    liar.WriteBool(true);
    StringCompressor::EncodeString("Name", liar, kMaxRPCNameLength);
    liar.WriteBool(false);
    // Claims 4294967280 payload bits, about 512 MB, though no payload follows.
    liar.WriteCompressed(0xFFFFFFF0u);
    liar.WriteBool(false);
    RPCPacketContent content;
    EXPECT_NE(ReadRPCPacket(liar.GetData(), liar.GetNumberOfBytesUsed(), content), nullptr);

    // A name by index (never sent by our peers) and an over-long name.
    BitStream indexed;
    indexed.WriteUInt8(11);
    indexed.WriteBool(false);
    indexed.WriteUInt8(3);
    EXPECT_NE(ReadRPCPacket(indexed.GetData(), indexed.GetNumberOfBytesUsed(), content), nullptr);
    BitStream longName;
    longName.WriteUInt8(11);
    longName.WriteBool(true);
    // Encoding with a limit of 300 instead of kMaxRPCNameLength keeps the name over-long on the
    // wire.
    StringCompressor::EncodeString(std::string(300, 'x'), longName, 300);
    EXPECT_NE(ReadRPCPacket(longName.GetData(), longName.GetNumberOfBytesUsed(), content), nullptr);

    RPCRegistry registry;
    // The packet itself is well formed, but the empty registry has no function called "Name" to
    // run.
    EXPECT_NE(registry.Dispatch(good.GetData(), good.GetNumberOfBytesUsed(), SystemAddress()), nullptr);
}

TEST(SystemAddress, DottedTextRoundTripsAndJunkIsRefused)
{
    SystemAddress address;
    ASSERT_TRUE(address.SetAddress("192.168.1.10"));
    address.port = 25000;
    EXPECT_EQ(address.ToString(), "192.168.1.10:25000");
    EXPECT_EQ(address.ToString(false), "192.168.1.10");
    // The first octet comes first in memory, which is network byte order whatever the host's
    // endianness.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&address.binaryAddress)[0], 192);
    for (const char* junk : {"", "1.2.3", "1.2.3.256", "1.2.3.4x", "host.example"})
    {
        // The copy already holds a valid address and port, so a failed parse that overwrote part
        // of it would show.
        SystemAddress unchanged = address;
        EXPECT_FALSE(unchanged.SetAddress(junk)) << junk;
        EXPECT_EQ(unchanged, address);
    }
    EXPECT_TRUE(SystemAddress().IsUnassigned());
}
