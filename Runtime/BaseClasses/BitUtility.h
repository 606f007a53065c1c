#pragma once
// Small bit helpers shared by the class registry and elsewhere.

#include <bit>
#include <cstdint>

// Index of the highest set bit of x (floor of log2 x); -1 for 0.
inline int FloorLog2(std::uint32_t x)
{
    return x == 0 ? -1 : 31 - std::countl_zero(x);
}
