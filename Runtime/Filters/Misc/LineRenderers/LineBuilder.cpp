/*
 * Expands a polyline into a triangle strip in view space and draws it. DrawLineStrip finds the
 * camera, reserves a chunk of the dynamic vertex buffer and completes its own copy of the
 * parameters with the output pointers and view matrix. BuildLineStrip then fills the chunk, asking
 * StripHalfWidthOffset how far to push each pair of vertices apart, and the chunk is released
 * before it is drawn.
 */
#include "Runtime/Filters/Misc/LineRenderers/LineBuilder.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Math/ColorBlend.h"

#include <cmath>
#include <utility>

ColorRGBAf LerpColor(const ColorRGBAf& a, const ColorRGBAf& b, float t)
{
    const float s = 1.0f - t;
    return {s * a.r + t * b.r, s * a.g + t * b.g, s * a.b + t * b.b, s * a.a + t * b.a};
}

Vector2f NormalizeVector2(const Vector2f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    if (length > 0.0f)
        return {v.x / length, v.y / length};
    return {0.0f, 0.0f};
}

Vector2f StripHalfWidthOffset(const Vector3f& c, const Vector3f& d, float halfWidth)
{
    // In view space the eye is the origin, so c is also the ray from the eye to the point. For c
    // (0, 0, -5) and d (-1, 0, 0) the result is (0, 1) times halfWidth. A segment running straight
    // at the eye gives zero, and the pair collapses onto the point.
    const Vector2f across = NormalizeVector2({d.z * c.y - d.y * c.z, d.x * c.z - d.z * c.x});
    return {across.x * halfWidth, across.y * halfWidth};
}

void BuildLineStrip(const LineParameters& parameters, const Vector3f* points, int count)
{
    const Matrix4x4f& view = parameters.viewMatrix;
    const ColorRGBAf start = parameters.startColor.ToColorRGBAf();
    const ColorRGBAf end = parameters.endColor.ToColorRGBAf();
    // The divisor for t, which is why a single point is not enough.
    const float last = static_cast<float>(count - 1);
    StripVertex* out = parameters.outVertices;
    const bool bgra = gGraphicsCaps.usesBGRAVertexColors;
    Vector3f direction;
    Vector3f next = view.MultiplyPoint3(points[0]);
    for (int i = 0; i < count; ++i)
    {
        const float t = static_cast<float>(i) / last;
        const Vector3f c = next;
        // Each point is transformed once and carried over in next. The last point has no segment
        // of its own and keeps the direction of the one before.
        if (i < count - 1)
        {
            next = view.MultiplyPoint3(points[i + 1]);
            direction = c - next;
        }
        // Widths 1 and 3 at t 0.25 give a width of 1.5, so half is 0.75.
        const float half = ((1.0f - t) * parameters.startWidth + t * parameters.endWidth) * 0.5f;
        const Vector2f o = StripHalfWidthOffset(c, direction, half);

        ColorRGBA32 color;
        if (parameters.gradient != nullptr)
        {
            // The top bits pick the colour pair and the next eight the weight. At t 1, q is
            // 262143, giving pair 3 and weight 255, so j + 1 stops at 4, the last colour.
            const std::uint32_t q = static_cast<std::uint32_t>(t * 262143.0f);
            const std::uint32_t j = q >> 16;
            color = BlendPackedColors(parameters.gradient->colors[j], parameters.gradient->colors[j + 1], (q >> 8) & 255u);
        }
        else
            color.FromColorRGBAf(LerpColor(start, end, t));
        if (bgra)
            std::swap(color.r, color.b);

        out[2 * i] = StripVertex{{c.x - o.x, c.y - o.y, c.z}, color, {t, 1.0f}};
        out[2 * i + 1] = StripVertex{{c.x + o.x, c.y + o.y, c.z}, color, {t, 0.0f}};
        if (parameters.outBounds != nullptr)
            parameters.outBounds->Encapsulate(points[i]);
    }
}

bool DrawLineStrip(LineParameters parameters, const Vector3f* points, int count, MinMaxAABB& bounds)
{
    RenderManager* manager = GetRenderManager();
    const auto* camera = manager != nullptr ? dynamic_cast<const Camera*>(manager->GetCurrentCamera()) : nullptr;
    if (camera == nullptr || count < 2)
        return false;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    if (!vbo.GetChunk(kStripChannels, 2 * count, 0, kDynamicVBOTriangleStrip, &vertices, &indices))
        return false;
    // The parameters were passed by value, so these writes do not reach the caller's copy.
    parameters.outVertices = static_cast<StripVertex*>(vertices);
    parameters.outBounds = &bounds;
    parameters.viewMatrix = camera->GetWorldToCameraMatrix();
    BuildLineStrip(parameters, points, count);
    vbo.ReleaseChunk(2 * count, 0);
    // The vertices are already in view space, so a modelview transform would apply the camera
    // twice.
    device.LoadIdentityModelview();
    if (ChannelAssigns* channels = GetCurrentPassChannels())
        vbo.DrawChunk(*channels);
    return true;
}
