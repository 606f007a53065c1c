#pragma once
// The lens-flare asset: a texture divided into images by one of a few layouts, and the
// elements placed along the line from the flare's point to the centre of the screen.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>
#include <vector>

class Texture;

struct FlareElement
{
    DECLARE_SERIALIZE(FlareElement)

    std::uint32_t m_ImageIndex = 0;
    // 0 at the flare, 1 at the screen centre; other values along and beyond that line.
    float m_Position = 0.0f;
    float m_Size = 0.5f;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 0.0f};
    bool m_UseLightColor = true;
    bool m_Rotate = false;
    bool m_Zoom = true;
    bool m_Fade = true;
};

template <class TransferFunction>
void FlareElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ImageIndex, "m_ImageIndex", 0x800);
    transfer.Transfer(m_Position, "m_Position", 0x800);
    transfer.Transfer(m_Size, "m_Size", 0x800);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    transfer.Transfer(m_UseLightColor, "m_UseLightColor");
    transfer.Transfer(m_Rotate, "m_Rotate");
    transfer.Transfer(m_Zoom, "m_Zoom");
    transfer.Transfer(m_Fade, "m_Fade");
}

// One image's texture rectangle, before the vertical flip.
struct FlareImageRect
{
    float uA, vA, uB, vB;
};

// The rectangle of image `index` in texture layout `layout`, inset by the texel half
// offsets (ox, oy). Layout 0 is one large and four small images, 1 one large, two medium
// and eight small, and L >= 2 a grid of L - 1 images per row and column. A layout below 0
// reads as layout 0.
FlareImageRect GetFlareImageRect(int layout, std::uint32_t index, float ox, float oy);

class Flare : public NamedObject
{
    DECLARE_OBJECT_CLASS(Flare, NamedObject, 121)
    DECLARE_OBJECT_SERIALIZE()

public:
    Flare(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Flare() override;

    void Reset() override;
    void AwakeAfterLoad(AwakeMode mode) override;

    // Draws the elements for a flare at view-space position p with brightness b and
    // colour c, with the pass already set. The texture must already be bound. Elements of
    // a non-finite size, place or colour are left out, and the whole flare when p or the
    // brightness is not finite.
    void Render(const Vector3f& p, float brightness, const ColorRGBAf& color);

    Texture* GetTexture() const;
    void SetTexture(Texture* texture);
    int GetTextureLayout() const { return m_TextureLayout; }
    void SetTextureLayout(int layout) { m_TextureLayout = layout; }
    const std::vector<FlareElement>& GetElements() const { return m_Elements; }
    void SetElements(const std::vector<FlareElement>& elements) { m_Elements = elements; }
    bool GetUseFog() const { return m_UseFog; }
    void SetUseFog(bool useFog) { m_UseFog = useFog; }

    // The most elements one flare draws: their quads must fit the dynamic buffer's
    // 16-bit vertex range.
    static constexpr int kMaxElements = 16384;

private:
    // Half a texel of the texture in u and v; -1 until the next draw computes them.
    void UpdateTexelOffsets();

    PPtr<Texture> m_FlareTexture;
    int m_TextureLayout = 0;
    std::vector<FlareElement> m_Elements;
    bool m_UseFog = true;
    float m_TexelOffsetX = -1.0f;
    float m_TexelOffsetY = -1.0f;
};

template <class TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FlareTexture, "m_FlareTexture", 0x800);
    transfer.Transfer(m_TextureLayout, "m_TextureLayout", 0x800);
    transfer.Transfer(m_Elements, "m_Elements", 0x800);
    transfer.Transfer(m_UseFog, "m_UseFog");
}
