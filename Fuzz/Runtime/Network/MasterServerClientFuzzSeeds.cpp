// Writes the seed files of the master-server client's fuzzer: a host list, the answers
// 69, 70 and 200, a redirect and a text, on each peer, built with the table writer, each
// behind the fuzzer's role byte and every packet behind its length and peer/sender bytes.
// Usage: MasterServerClientFuzzSeeds <corpus folder>
#include "Fuzz/Runtime/Network/PacketSeedFile.h"
#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/LightweightDatabase.h"
#include "Runtime/Network/NetworkPeer.h"
#include "Tools/fuzz/SceneFuzzSetUp.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> Bytes(const BitStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

std::vector<uint8_t> HostList()
{
    DatabaseTable table;
    const char* const columns[] = {"NAT", "Game name", "Connected players", "Player limit", "Password protected",
                                   "IP address", "Port", "Comment"};
    const DatabaseCellType types[] = {kCellNumeric, kCellString, kCellNumeric, kCellNumeric,
                                      kCellNumeric, kCellBinary, kCellNumeric, kCellString};
    // Names and types are paired by index, and the row's cells below follow the same order: index
    // 5 is the binary address column and the sixth cell. A new column needs an entry in both
    // arrays, a cell and a higher bound here.
    for (int i = 0; i < 8; ++i)
        table.columns.push_back({columns[i], types[i]});
    // Two slots of 16 bytes, each holding an address as text. The copies take 9 characters without
    // a terminator, so the zero fill is what ends each text.
    uint8_t addresses[32] = {};
    std::memcpy(addresses, "127.0.0.1", 9);
    std::memcpy(addresses + 16, "127.0.0.4", 9);
    table.rows.push_back({1,
                          {DatabaseCell::Numeric(0), DatabaseCell::String("Game"), DatabaseCell::Numeric(2),
                           DatabaseCell::Numeric(5), DatabaseCell::Numeric(0), DatabaseCell::Binary(addresses, 32),
                           DatabaseCell::Numeric(25000), DatabaseCell::String("comment")}});
    BitStream stream;
    WriteDatabaseTable(table, stream);
    return Bytes(stream);
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    if (!SceneFuzzSeedFolder(argc, argv, folder))
        return 1;
    const std::vector<uint8_t> identifier = {kIDMasterServerIdentifier, 7, 0, 0, 0};
    // After the ID byte come two groups of four address bytes and a port, low byte first: 0xA0,
    // 0x5B is 0x5BA0 = 23456, the port the fuzzer gives the master server, and 0x51, 0xC3 is
    // 50001.
    const std::vector<uint8_t> redirect = {kIDMasterServerRedirect, 127, 0, 0, 5, 0xA0, 0x5B, 127, 0, 0, 6, 0x51, 0xC3};
    // The length 6, low byte first, counts the five letters and the closing zero.
    const std::vector<uint8_t> text = {kIDMasterServerText, 6, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0};
    const std::vector<std::vector<uint8_t>> packets = {HostList(), {kIDDatabaseUnknownTable},
                                                       {kIDDatabaseIncorrectPassword}, identifier, text, redirect,
                                                       {kIDConnectionLost}, {kIDConnectionRequestAccepted}};
    // The last argument is the choice byte that the fuzzer tests by bits: 0 is the game's peer
    // with the master server as sender, 1 the client's own peer with the same sender, and 2 the
    // game's peer with a stranger as sender.
    WritePacketSeed(folder, "game-peer", 0, packets, 0);
    WritePacketSeed(folder, "own-peer", 0, packets, 1);
    WritePacketSeed(folder, "stranger", 0, packets, 2);
    return 0;
}
