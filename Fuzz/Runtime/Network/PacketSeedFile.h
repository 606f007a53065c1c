#pragma once
// The seed files of the multiplayer fuzzers: the fuzzer's first byte, then each packet behind
// its length (at most 255 of its bytes go) and the byte of the fuzzer's choices for it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct SeedPacket
{
    uint8_t choice;
    std::vector<uint8_t> bytes;
};

inline void WritePacketSeed(const std::string& folder, const char* name, uint8_t first,
                            const std::vector<SeedPacket>& packets)
{
    std::vector<uint8_t> bytes = {first};
    for (const SeedPacket& packet : packets)
    {
        const size_t length = packet.bytes.size() > 255 ? 255 : packet.bytes.size();
        bytes.push_back(uint8_t(length));
        bytes.push_back(packet.choice);
        bytes.insert(bytes.end(), packet.bytes.begin(), packet.bytes.begin() + length);
    }
    // A seed that cannot be written ends the program with an error: a corpus missing it
    // would pass for a complete one.
    const std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file == nullptr || std::fclose(file) != 0 || !written)
    {
        std::fprintf(stderr, "cannot write the seed %s\n", path.c_str());
        std::exit(1);
    }
}

// The same choice byte for every packet.
inline void WritePacketSeed(const std::string& folder, const char* name, uint8_t first,
                            const std::vector<std::vector<uint8_t>>& packets, uint8_t choice)
{
    std::vector<SeedPacket> seeds;
    for (const std::vector<uint8_t>& packet : packets)
        seeds.push_back({choice, packet});
    WritePacketSeed(folder, name, first, seeds);
}
