#pragma once
// A 128-bit identifier held as four 32-bit words.

#include <cstdint>
#include <string>

struct GUID
{
    std::uint32_t data[4] = {0, 0, 0, 0};

    bool operator==(const GUID&) const = default;
};

// A new random (version 4) identifier, its words in the memory order of the system's
// GUID layout.
GUID NewGUID();

// 32 lower-case hexadecimal digits, eight per word in word order; within a word the
// digits run from the lowest 4 bits to the highest.
std::string GUIDToString(const GUID& guid);
