#pragma once
// Four pixel widths around a rectangle: a style's border, margin, padding or overflow.

#include "Runtime/Math/Rect.h"

#include <cstdint>

struct RectOffset
{
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t top = 0;
    std::int32_t bottom = 0;

    // The rectangle grown by the offsets.
    Rectf Add(const Rectf& r) const
    {
        Rectf result;
        result.x = r.x - static_cast<float>(left);
        result.width = (r.x + r.width + static_cast<float>(right)) - result.x;
        result.y = r.y - static_cast<float>(top);
        result.height = (r.y + r.height + static_cast<float>(bottom)) - result.y;
        return result;
    }
    // The rectangle shrunk by the offsets.
    Rectf Remove(const Rectf& r) const
    {
        Rectf result;
        result.x = r.x + static_cast<float>(left);
        result.width = (r.x + r.width - static_cast<float>(right)) - result.x;
        result.y = r.y + static_cast<float>(top);
        result.height = (r.y + r.height - static_cast<float>(bottom)) - result.y;
        return result;
    }
};
