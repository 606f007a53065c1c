#pragma once
// Powers of two: whether a size is one, as texture and render-target sizes must be for
// mip maps and wrapping on older devices, and the one nearest a value.

#include <cstdint>

constexpr bool IsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// The power of two nearest to value, in unsigned 32-bit arithmetic: halfway between two
// goes up; 0 gives 0, and so does a value above 2^31, whose next power wraps to 0.
constexpr std::uint32_t ClosestPowerOfTwo(std::uint32_t value)
{
    // The smallest power of two ≥ value: every bit below the highest of value − 1 set, plus 1.
    std::uint32_t next = value - 1;
    next |= next >> 1;
    next |= next >> 2;
    next |= next >> 4;
    next |= next >> 8;
    next |= next >> 16;
    next += 1;
    const std::uint32_t previous = next >> 1;
    return value - previous < next - value ? previous : next;
}
