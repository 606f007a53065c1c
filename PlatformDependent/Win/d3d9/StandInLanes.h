#pragma once
// Four floats side by side (a register's or a colour's channels), each lane computed as
// the scalar operation on its channel would be: the vector operations round exactly as the
// scalar ones, so results do not change, and the comparisons below give what std::clamp
// gives, NaN included.

#include <cstdint>
#include <cstring>

typedef float StandInLanes __attribute__((vector_size(16)));
typedef std::int32_t StandInLaneMask __attribute__((vector_size(16)));

inline StandInLanes LoadStandInLanes(const float values[4])
{
    StandInLanes lanes;
    std::memcpy(&lanes, values, sizeof(lanes));
    return lanes;
}

inline void StoreStandInLanes(const StandInLanes& lanes, float values[4])
{
    std::memcpy(values, &lanes, sizeof(lanes));
}

// std::clamp(x, low, high) in each lane (NaN stays NaN).
inline StandInLanes ClampStandInLanes(StandInLanes x, float low, float high)
{
    const StandInLanes lows = {low, low, low, low}, highs = {high, high, high, high};
    const StandInLanes raised = x < lows ? lows : x;
    return highs < raised ? highs : raised;
}

// std::isnan(x) ? 0 : std::clamp(x, low, high) in each lane.
inline StandInLanes HoldStandInLanes(StandInLanes x, float low, float high)
{
    return x == x ? ClampStandInLanes(x, low, high) : StandInLanes{};
}
