#pragma once
// Copying float curve keys (time, value, in slope, out slope: four floats each) while
// checking that their times ascend, for the reader that takes a key array as one block.
// Both answer whether every time is <= the next (a NaN time fails); neither checks that the
// ends are finite.

#include <cstddef>

// Four lanes per step; any processor.
bool CopyFloatKeysCheckingTimeOrderFourWide(float* destination, const float* source, std::size_t count);

#if defined(__x86_64__)
// Two keys per 256-bit lane; only where ProcessorHasAVX2().
bool CopyFloatKeysCheckingTimeOrderEightWide(float* destination, const float* source, std::size_t count);
#endif
