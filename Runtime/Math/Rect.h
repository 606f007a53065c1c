#pragma once
// Axis-aligned rectangle covering x ≤ px < x + width and y ≤ py < y + height.

#include "Runtime/Math/Vector2.h"

#include <type_traits>

struct Rectf
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    static constexpr const char* GetTypeString() { return "Rectf"; }

    bool operator==(const Rectf&) const = default;

    void Reset() { *this = Rectf{}; }

    // The right and top edges are outside.
    bool Contains(float px, float py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool Contains(const Vector2f& p) const { return Contains(p.x, p.y); }

    // this = the overlap with other; no overlap leaves a zero width or height.
    void Intersect(const Rectf& other)
    {
        float left = x > other.x ? x : other.x;
        float bottom = y > other.y ? y : other.y;
        float right = x + width < other.x + other.width ? x + width : other.x + other.width;
        float top = y + height < other.y + other.height ? y + height : other.y + other.height;
        x = left;
        y = bottom;
        width = right - left < 0.0f ? 0.0f : right - left;
        height = top - bottom < 0.0f ? 0.0f : top - bottom;
    }
};

// Script value types share this layout.
static_assert(sizeof(Rectf) == 16 && std::is_standard_layout_v<Rectf>);
