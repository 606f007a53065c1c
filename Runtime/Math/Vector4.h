/*
 * Defines a plain four-float value with componentwise arithmetic and a dot product over all four
 * components.
 */
#pragma once
// Four-component float vector.

#include <type_traits>

struct Vector4f
{
    // Zero defaults keep the struct an aggregate, so the operators can return brace lists.
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    static constexpr const char* GetTypeString() { return "Vector4f"; }

    // Compares components exactly, without tolerance: 0.0 equals -0.0, and a NaN component makes a
    // vector unequal even to itself.
    bool operator==(const Vector4f&) const = default;
};

// Script value types share this layout.
static_assert(sizeof(Vector4f) == 16 && std::is_standard_layout_v<Vector4f>);

inline Vector4f operator+(const Vector4f& a, const Vector4f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Vector4f operator-(const Vector4f& a, const Vector4f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Vector4f operator*(const Vector4f& v, float s) { return {v.x * s, v.y * s, v.z * s, v.w * s}; }
inline Vector4f operator*(float s, const Vector4f& v) { return {v.x * s, v.y * s, v.z * s, v.w * s}; }

inline float Dot(const Vector4f& a, const Vector4f& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
