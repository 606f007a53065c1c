// The AVX2 form of the checked key copy. This unit alone is compiled for AVX2 (see
// CMakeLists.txt); it includes no header with inline functions, so no AVX2 copy of one can
// reach the rest of the program.

#include "Runtime/Animation/FloatKeyLanes.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
namespace
{
typedef float EightFloats __attribute__((vector_size(32)));
typedef std::int32_t EightMasks __attribute__((vector_size(32)));
constexpr std::size_t kFloatsPerKey = 4;

EightFloats Load(const float* at)
{
    EightFloats lanes;
    std::memcpy(&lanes, at, sizeof(lanes));
    return lanes;
}

void Store(float* at, EightFloats lanes) { std::memcpy(at, &lanes, sizeof(lanes)); }
} // namespace

// Eight keys per step are four loads of two keys, stored as loaded. Their eight times are
// gathered into one vector and compared with the same times shifted by one, the last time
// of the step before in front, so one comparison checks eight neighbouring pairs.
bool CopyFloatKeysCheckingTimeOrderEightWide(float* destination, const float* source, std::size_t count)
{
    if (count == 0)
        return true;
    EightMasks ascending = EightMasks{} - 1;
    // The first key is compared with itself, which only a NaN time fails.
    EightFloats previousTimes = EightFloats{} + source[0];
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const float* from = source + i * kFloatsPerKey;
        float* to = destination + i * kFloatsPerKey;
        const EightFloats keys01 = Load(from), keys23 = Load(from + 8);
        const EightFloats keys45 = Load(from + 16), keys67 = Load(from + 24);
        Store(to, keys01);
        Store(to + 8, keys23);
        Store(to + 16, keys45);
        Store(to + 24, keys67);
        const EightFloats times0123 = __builtin_shufflevector(keys01, keys23, 0, 4, 8, 12, 0, 4, 8, 12);
        const EightFloats times4567 = __builtin_shufflevector(keys45, keys67, 0, 4, 8, 12, 0, 4, 8, 12);
        const EightFloats times = __builtin_shufflevector(times0123, times4567, 0, 1, 2, 3, 8, 9, 10, 11);
        const EightFloats before = __builtin_shufflevector(previousTimes, times, 7, 8, 9, 10, 11, 12, 13, 14);
        ascending &= before <= times;
        previousTimes = times;
    }
    bool inOrder = true;
    for (int lane = 0; lane < 8; ++lane)
        inOrder &= ascending[lane] != 0;
    float previous = i == 0 ? source[0] : previousTimes[7];
    for (; i < count; ++i)
    {
        std::memcpy(destination + i * kFloatsPerKey, source + i * kFloatsPerKey, kFloatsPerKey * sizeof(float));
        const float time = source[i * kFloatsPerKey];
        inOrder &= previous <= time;
        previous = time;
    }
    return inOrder;
}
#endif
