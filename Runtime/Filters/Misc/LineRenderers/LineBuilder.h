#pragma once
// Turns a polyline into a camera-facing ribbon: one pair of vertices per point, pushed
// apart on the screen by half the local width, coloured and widened from the first point
// to the last. Line and trail renderers build their strips with it.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/MathTransfer.h"

// One strip vertex: 24 bytes, channel mask 0xD (position, colour, texture coordinate 0).
struct StripVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(StripVertex) == 24);
constexpr int kStripChannels = 0xD;

// Five colours from the start of a ribbon to its end, stored as "m_Color[0]" to "m_Color[4]".
struct Gradient
{
    ColorRGBA32 colors[5];

    static const char* GetTypeString() { return "Gradient"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
        for (int i = 0; i < 5; ++i)
            transfer.Transfer(colors[i], kNames[i]);
    }
};

struct LineParameters
{
    StripVertex* outVertices = nullptr;
    MinMaxAABB* outBounds = nullptr;
    // When set, colours come from it; lines have none.
    const Gradient* gradient = nullptr;
    ColorRGBA32 startColor{255, 255, 255, 255};
    ColorRGBA32 endColor{255, 255, 255, 255};
    Matrix4x4f viewMatrix;
    float startWidth = 1.0f;
    float endWidth = 1.0f;

    static const char* GetTypeString() { return "LineParameters"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(startWidth, "startWidth", 0x800);
        transfer.Transfer(endWidth, "endWidth", 0x800);
        transfer.Transfer(startColor, "m_StartColor", 0x800);
        transfer.Transfer(endColor, "m_EndColor", 0x800);
    }
};

// Writes 2 × count vertices and grows the bounds by every point (untransformed); needs at
// least two points.
void BuildLineStrip(const LineParameters& parameters, const Vector3f* points, int count);

// Builds the strip in a chunk of the device's dynamic buffer, seen by the render manager's
// current camera, and draws it with the identity modelview for the current pass; the
// bounds grow by the points. False, drawing nothing, without a camera or a chunk.
bool DrawLineStrip(LineParameters parameters, const Vector3f* points, int count, MinMaxAABB& bounds);

// Each channel (1 − t) × a + t × b.
ColorRGBAf LerpColor(const ColorRGBAf& a, const ColorRGBAf& b, float t);
// A zero vector stays zero.
Vector2f NormalizeVector2(const Vector2f& v);
// The x and y of c × d, normalized in two dimensions and scaled by halfWidth: across the
// plane through the eye and the segment.
Vector2f StripHalfWidthOffset(const Vector3f& c, const Vector3f& d, float halfWidth);
