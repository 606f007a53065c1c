/*
 * Turns a flare's elements into textured quads in view space and draws them in one dynamic-buffer
 * chunk. Render refreshes the cached texel offsets, dims the brightness by fog, then places each
 * element between the flare and the screen centre, taking its texture rectangle from
 * GetFlareImageRect. Loading the asset or changing its texture invalidates the offsets. The caller
 * must have set the pass and an identity modelview, because the vertices are already in view
 * space.
 */
#include "Runtime/Camera/Flare.h"

#include "Runtime/Camera/EffectVertex.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(Flare)
IMPLEMENT_OBJECT_SERIALIZE(Flare)

namespace
{
ColorRGBAf Modulated(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

ColorRGBA32 ToVertexColor(const ColorRGBAf& color)
{
    ColorRGBA32 bytes;
    bytes.FromColorRGBAf(color);
    return ToDeviceVertexColor(bytes);
}
} // namespace

FlareImageRect GetFlareImageRect(int layout, std::uint32_t index, float ox, float oy)
{
    // A signed 64-bit copy holds every index and keeps the subtractions below from wrapping.
    const auto i = static_cast<std::int64_t>(index);
    if (layout <= 0)
    {
        if (i == 0)
            return {ox, oy, 1.0f - ox, 0.5f - oy};
        // Small images fill the lower half of the table two to a row: index 3 gives c 0 and r 1,
        // so u 0 to 0.5 and v 0.75 to 1 before the inset.
        const auto c = static_cast<float>((i - 1) % 2);
        const auto r = static_cast<float>((i - 1) / 2);
        return {0.5f * c + ox, 0.5f + 0.25f * r + oy, 0.5f * (c + 1.0f) - ox, 0.5f + 0.25f * (r + 1.0f) - oy};
    }
    if (layout == 1)
    {
        if (i == 0)
            return {0.0f, 0.0f, 1.0f - ox, 0.5f - oy};
        if (i == 1)
            return {0.0f, 0.5f, 0.5f - ox, 0.75f - oy};
        if (i == 2)
            return {0.0f, 0.75f, 0.5f - ox, 1.0f - oy};
        // The eight small images take the right half of the second half: index 5 gives c 0 and r
        // 1, so u 0.5 to 0.75 and v 0.625 to 0.75 before the inset.
        const auto c = static_cast<float>((i - 3) % 2);
        const auto r = static_cast<float>((i - 3) / 2);
        return {0.5f + 0.25f * c + ox, 0.5f + 0.125f * r + oy, 0.5f + 0.25f * (c + 1.0f) - ox,
                0.5f + 0.125f * (r + 1.0f) - oy};
    }
    // Layout 4 is a 3 by 3 grid, where index 5 falls in column 2, row 1. Layout 2 gives n = 1, the
    // whole texture, so n is never zero here. An index past the grid yields v beyond 1.
    const std::int64_t n = static_cast<std::int64_t>(layout) - 1;
    const auto column = static_cast<float>(i % n);
    const auto row = static_cast<float>(i / n);
    const auto size = static_cast<float>(n);
    return {ox + column / size, oy + row / size, (column + 1.0f) / size - ox, (row + 1.0f) / size - oy};
}

Flare::Flare(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
}

Flare::~Flare() = default;

void Flare::Reset()
{
    Super::Reset();
    m_TextureLayout = 0;
    m_Elements.assign(1, FlareElement{});
    m_UseFog = true;
}

void Flare::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The texture may differ after loading, so the next draw has to measure it again.
    m_TexelOffsetX = -1.0f;
    m_TexelOffsetY = -1.0f;
}

Texture* Flare::GetTexture() const
{
    return m_FlareTexture.Resolve();
}

void Flare::SetTexture(Texture* texture)
{
    m_FlareTexture = PPtr<Texture>(texture);
    m_TexelOffsetX = -1.0f;
    m_TexelOffsetY = -1.0f;
}

void Flare::UpdateTexelOffsets()
{
    if (m_TexelOffsetX != -1.0f && m_TexelOffsetY != -1.0f)
        return;
    // Without a texture the offsets stay 0, not -1, until SetTexture or another load resets them.
    m_TexelOffsetX = 0.0f;
    m_TexelOffsetY = 0.0f;
    if (Texture* texture = m_FlareTexture.Resolve())
    {
        m_TexelOffsetX = 0.5f * texture->GetTexelSizeX();
        m_TexelOffsetY = 0.5f * texture->GetTexelSizeY();
    }
}

void Flare::Render(const Vector3f& p, float brightness, const ColorRGBAf& color)
{
    UpdateTexelOffsets();
    // The size is capped at one over the limit before the cast, so a huge list cannot overflow int
    // and still fails the test below. Such a flare draws nothing at all; 16384 elements make
    // exactly 65536 vertices.
    const int count = static_cast<int>(std::min<std::size_t>(m_Elements.size(), kMaxElements + 1));
    if (count == 0 || count > kMaxElements)
        return;

    // At the screen centre x and y are nearly zero and have no direction, so the x axis stands in
    // and the division is avoided.
    Vector3f direction{1.0f, 0.0f, 0.0f};
    const float squared = p.x * p.x + p.y * p.y;
    if (squared > 0.00001f)
    {
        const float length = std::sqrt(squared);
        direction = Vector3f{p.x / length, p.y / length, 0.0f};
    }
    float b = brightness;
    if (m_UseFog)
        if (RenderSettings* settings = GetRenderSettings())
            b *= 1.0f - settings->GetFogAmount(p.z);
    // A flare at a non-finite place or of a non-finite brightness has nowhere to draw.
    if (!std::isfinite(p.x + p.y + p.z + b))
        return;

    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    void* memory = nullptr;
    std::uint16_t* indices = nullptr;
    if (!vbo.GetChunk(kEffectVertexChannels, 4 * count, 0, kDynamicVBOQuads, &memory, &indices))
        return;
    auto* vertex = static_cast<EffectVertex*>(memory);
    int written = 0;
    for (const FlareElement& element : m_Elements)
    {
        FlareImageRect rect = GetFlareImageRect(m_TextureLayout, element.m_ImageIndex, m_TexelOffsetX, m_TexelOffsetY);
        // Image 0 of layout 0 spans v 0 to 0.5 in the table and 1 down to 0.5 here, inset aside.
        rect.vA = 1.0f - rect.vA;
        rect.vB = 1.0f - rect.vB;
        // Scaling by depth cancels the perspective division, so an element keeps its size on
        // screen at any distance. Size 0.5 at a depth of magnitude 10 gives a half side of 0.05,
        // multiplied by b as well when zooming.
        float s = element.m_Size * p.z * (element.m_Zoom ? b * 0.01f : 0.01f);
        float hx = s;
        float hy = s;
        if (element.m_Rotate)
        {
            // The corners are offset by (hx, hy) and its perpendicular. Equal values make an
            // upright square whose corner lies about 1.414 s from the centre; a rotated one points
            // that corner along the direction, and 1.4 keeps nearly the same size.
            s *= 1.4f;
            hx = direction.x * s;
            hy = direction.y * s;
        }
        // Depth is kept while x and y move towards 0: position 0.5 takes (4, 2) to (2, 1).
        const Vector3f c = LerpVector3(p, Vector3f{0.0f, 0.0f, p.z}, element.m_Position);
        ColorRGBAf tint = element.m_Color;
        if (!element.m_UseLightColor)
            tint = ScaledColor(tint, b);
        else
        {
            tint = Modulated(tint, color);
            if (element.m_Fade)
                tint = ScaledColor(tint, b);
        }
        // An element of a non-finite size, place or colour (stored so, or a light's
        // colour) is left out; the others still draw.
        if (!std::isfinite(hx + hy + c.x + c.y + tint.r + tint.g + tint.b + tint.a))
            continue;
        const ColorRGBA32 bytes = ToVertexColor(tint);
        vertex[0] = {{c.x - hx, c.y - hy, p.z}, bytes, rect.uA, rect.vA};
        vertex[1] = {{c.x + hy, c.y - hx, p.z}, bytes, rect.uB, rect.vA};
        vertex[2] = {{c.x + hx, c.y + hy, p.z}, bytes, rect.uB, rect.vB};
        vertex[3] = {{c.x - hy, c.y + hx, p.z}, bytes, rect.uA, rect.vB};
        vertex += 4;
        ++written;
    }
    // Skipped elements leave no gap, so the count covers just the quads written. The chunk is
    // released even when that count is zero, before the early return.
    vbo.ReleaseChunk(4 * written, 0);
    if (written == 0)
        return;
    if (ChannelAssigns* channels = GetCurrentPassChannels())
        vbo.DrawChunk(*channels);
}
