#pragma once
// A 32-bit mask with one bit per layer.

#include <cstdint>
#include <type_traits>

struct BitField
{
    std::uint32_t m_Bits = 0;

    static constexpr const char* GetTypeString() { return "BitField"; }

    bool operator==(const BitField&) const = default;
};

// Script value types share this layout.
static_assert(sizeof(BitField) == 4 && std::is_standard_layout_v<BitField>);
