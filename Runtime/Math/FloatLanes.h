#pragma once
// Four floats side by side (a register's or a colour's channels), each lane computed as
// the scalar operation on its channel would be: the vector operations round exactly as the
// scalar ones, so results do not change, and the comparisons below give what std::clamp
// gives, NaN included.

#include <cstdint>
#include <cstring>

typedef float FloatLanes __attribute__((vector_size(16)));
typedef std::int32_t FloatLaneMask __attribute__((vector_size(16)));

inline FloatLanes LoadFloatLanes(const float values[4])
{
    FloatLanes lanes;
    std::memcpy(&lanes, values, sizeof(lanes));
    return lanes;
}

inline void StoreFloatLanes(const FloatLanes& lanes, float values[4])
{
    std::memcpy(values, &lanes, sizeof(lanes));
}

// std::clamp(x, low, high) in each lane (NaN stays NaN).
inline FloatLanes ClampFloatLanes(FloatLanes x, float low, float high)
{
    const FloatLanes lows = {low, low, low, low}, highs = {high, high, high, high};
    const FloatLanes raised = x < lows ? lows : x;
    return highs < raised ? highs : raised;
}

// std::isnan(x) ? 0 : std::clamp(x, low, high) in each lane.
inline FloatLanes HoldFloatLanes(FloatLanes x, float low, float high)
{
    return x == x ? ClampFloatLanes(x, low, high) : FloatLanes{};
}
