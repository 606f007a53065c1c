#pragma once
// What the curve tests share: an infinite slope, which makes a key a step.

#include <limits>

inline constexpr float kInf = std::numeric_limits<float>::infinity();
