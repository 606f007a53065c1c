/*
 * Provides a plain pair of floats with component-wise arithmetic and a dot product. The compound
 * operators change the vector in place and return it for chaining, while the free operators return
 * new values.
 */
#pragma once
// Two-component float vector.

#include <type_traits>

struct Vector2f
{
    float x = 0.0f;
    float y = 0.0f;

    static constexpr const char* GetTypeString() { return "Vector2f"; }

    // Compares exactly, without a tolerance: -0 equals 0, and a NaN component makes a vector
    // unequal to itself.
    bool operator==(const Vector2f&) const = default;

    Vector2f& operator+=(const Vector2f& v) { x += v.x; y += v.y; return *this; }
    Vector2f& operator-=(const Vector2f& v) { x -= v.x; y -= v.y; return *this; }
    // s is a copy, so v *= v.x scales both components by the old x.
    Vector2f& operator*=(float s) { x *= s; y *= s; return *this; }
    Vector2f& operator/=(float s) { x /= s; y /= s; return *this; }
};

// Script value types share this layout.
static_assert(sizeof(Vector2f) == 8 && std::is_standard_layout_v<Vector2f>);

inline Vector2f operator+(const Vector2f& a, const Vector2f& b) { return {a.x + b.x, a.y + b.y}; }
inline Vector2f operator-(const Vector2f& a, const Vector2f& b) { return {a.x - b.x, a.y - b.y}; }
inline Vector2f operator-(const Vector2f& v) { return {-v.x, -v.y}; }
inline Vector2f operator*(const Vector2f& v, float s) { return {v.x * s, v.y * s}; }
inline Vector2f operator*(float s, const Vector2f& v) { return {v.x * s, v.y * s}; }
inline Vector2f operator/(const Vector2f& v, float s) { return {v.x / s, v.y / s}; }

inline float Dot(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
