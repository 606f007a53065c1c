#pragma once
// Whether a size is a positive power of two, as texture and render-target sizes must be for
// mip maps and wrapping on older devices.

constexpr bool IsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}
