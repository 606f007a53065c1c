#pragma once
// A GUI element that draws a texture over a rectangle placed by its transform (viewport
// fractions, world scale as a share of the screen) and a pixel inset, with fixed-size
// borders cut as a nine-slice.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <memory>

class PropertySheet;
class Texture;

class GUITexture : public GUIElement
{
    DECLARE_OBJECT_CLASS(GUITexture, GUIElement, 131)
    DECLARE_OBJECT_SERIALIZE()

public:
    GUITexture(BaseAllocator* allocator, ObjectCreationMode mode);
    ~GUITexture() override;

    void Reset() override;
    // Builds the property sheet for the texture read.
    void AwakeAfterLoad(AwakeMode mode) override;

    Texture* GetTexture() const;
    void SetTexture(Texture* texture);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);

    void Render(Shader* replacementShader, const std::string& replacementTag) override;
    void RenderInBatch(GUIElementBatch& batch, Shader* replacementShader, const std::string& replacementTag) override;
    Rectf GetScreenRect(Camera* camera) override;
    // The rectangle drawn within a pixel rectangle: the transform's position and scale as
    // shares of the rectangle's size, grown by the pixel inset.
    Rectf CalculateDrawRect(const Rectf& pixels) const;

    // The sheet the element draws with; null before a texture resolved.
    PropertySheet* GetPropertySheet() const { return m_PropertySheet.get(); }

    Rectf m_PixelInset{0.0f, 0.0f, 0.0f, 0.0f};
    int m_LeftBorder = 0;
    int m_RightBorder = 0;
    int m_TopBorder = 0;
    int m_BottomBorder = 0;

private:
    // The GUI texture shader's sheet with the texture bound; the old sheet stays when the
    // texture does not resolve.
    void BuildPropertySheet();
    // Whether the sheet was built for the texture's current size and mip limit.
    bool SheetMatches(const Texture& texture) const;

    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color{0.5f, 0.5f, 0.5f, 0.5f};
    std::unique_ptr<PropertySheet> m_PropertySheet;
    int m_SheetDataWidth = 0;
    int m_SheetDataHeight = 0;
    int m_SheetMipLimit = 0;
};

template <class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Texture, "m_Texture", 0x800);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    transfer.Transfer(m_PixelInset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}
