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

// Eight keys per step are four loads of two keys, stored as loaded. Each pair is compared
// with the pair one key earlier, loaded again from the source (the bytes are already in
// the first-level cache): lanes 0 and 4 then compare each time with the time before it,
// and the other lanes, which compare values and slopes, are masked off once at the end.
// This costs a load and a comparison per pair where gathering the times would take
// shuffles, which compete with nothing else in the copy.
bool CopyFloatKeysCheckingTimeOrderEightWide(float* destination, const float* source, std::size_t count)
{
    if (count == 0)
        return true;
    std::memcpy(destination, source, kFloatsPerKey * sizeof(float));
    EightMasks ascending = EightMasks{} - 1;
    std::size_t i = 1;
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
        ascending &= (Load(from - 4) <= keys01) & (Load(from + 4) <= keys23);
        ascending &= (Load(from + 12) <= keys45) & (Load(from + 20) <= keys67);
    }
    bool inOrder = ascending[0] != 0 && ascending[4] != 0;
    for (; i < count; ++i)
    {
        std::memcpy(destination + i * kFloatsPerKey, source + i * kFloatsPerKey, kFloatsPerKey * sizeof(float));
        inOrder &= source[(i - 1) * kFloatsPerKey] <= source[i * kFloatsPerKey];
    }
    // A NaN first time is caught by comparing it with itself.
    return inOrder && source[0] <= source[0];
}
#endif
