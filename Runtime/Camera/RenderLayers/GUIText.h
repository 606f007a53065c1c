#pragma once
// A GUI element that draws a string with a font: placed at viewport fractions of the
// screen by its transform, either in whole screen pixels of the font (pixel-correct) or
// sized by its world scale in the unit square.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Filters/Misc/Font/TextGenerator.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

class Font;
class Material;
class SafeBinaryRead;
class TextGenerator;

class GUIText : public GUIElement
{
    DECLARE_OBJECT_CLASS(GUIText, GUIElement, 132)
    DECLARE_OBJECT_SERIALIZE()

public:
    GUIText(BaseAllocator* allocator, ObjectCreationMode mode);

    void Reset() override;
    // Converts the line spacing of older data against the font, which may only now be loaded.
    void AwakeAfterLoad(AwakeMode mode) override;

    const std::string& GetText() const { return m_Text; }
    void SetText(const std::string& text) { m_Text = text; }
    // The font set, else the built-in default font; null (reported) when there is none.
    Font* GetFont() const;
    // Stores the instance ID as given: a script may name an object of any class.
    void SetFont(std::int32_t fontInstanceID);
    // The material GetFontAndMaterial gives; null when it gives nothing.
    Material* GetMaterial() const;
    void SetMaterial(Material* material);
    // The material set, without the font's or the default font's.
    PPtr<Material> GetOwnMaterial() const { return m_Material; }

    // The font and material the text draws with: its own, else the font's material, else
    // the built-in default font and its material. False, with a log message, when the
    // default font or its material is missing where it is needed.
    bool GetFontAndMaterial(Font*& font, Material*& material) const;
    void SetupTextGenerator(TextGenerator& generator, Font& font) const;

    void Render(Shader* replacementShader, const std::string& replacementTag) override;
    void RenderInBatch(GUIElementBatch& batch, Shader* replacementShader, const std::string& replacementTag) override;
    Rectf GetScreenRect(Camera* camera) override;

    // Stored as given; values outside the layout's ranges lay out as 0.
    std::int16_t m_Anchor = 0;
    std::int16_t m_Alignment = 0;
    // In screen pixels, added to the position of pixel-correct text.
    Vector2f m_PixelOffset{0.0f, 0.0f};
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_PixelCorrect = true;

private:
    std::string m_Text;
    PPtr<Font> m_Font;
    PPtr<Material> m_Material;
    // Data of versions 1 and 2 measured line spacing without the font's own; converted at
    // the awake that follows the read.
    bool m_LineSpacingNeedsConversion = false;

    // What the last drawing laid out, before scaling and placing, and what it was laid out
    // from: drawn again as it is while none of that changes.
    struct LayoutKey
    {
        std::int32_t fontID = 0;
        std::uint32_t glyphVersion = 0;
        float fontLineSpacing = 0.0f;
        std::int16_t anchor = 0;
        std::int16_t alignment = 0;
        float scale = 0.0f;
        float lineSpacing = 0.0f;
        float tabWidth = 0.0f;
        bool pixelCorrect = false;

        bool operator==(const LayoutKey&) const = default;
    };
    // Lays the text out when the key differs from the kept layout's; false when the text
    // lays out as nothing.
    bool UpdateLayout(const LayoutKey& key, TextGenerator& generator, Font& font);
    LayoutKey m_LayoutKey;
    std::string m_LayoutText;
    bool m_HasLayout = false;
    std::vector<TextVertex> m_LayoutVertices;
    std::vector<std::uint16_t> m_LayoutIndices;
    // Whether the kept layout's quads lay the texels of a texture of the size (-1: not
    // checked yet) on whole units, one a unit.
    int m_CheckedTextureWidth = -1;
    int m_CheckedTextureHeight = -1;
    bool m_LayoutMapsTexelsToUnits = false;
};

template <class TransferFunction>
void GUIText::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetClassVersion(3);
    transfer.Transfer(m_Text, "m_Text", 0x800);
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor", 0x800);
    transfer.Transfer(m_Alignment, "m_Alignment", 0x800);
    transfer.Transfer(m_PixelOffset, "m_PixelOffset");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Version 1 had no pixel-correct drawing.
        if (transfer.StoredVersionIs(1))
            m_PixelCorrect = false;
        m_LineSpacingNeedsConversion = transfer.StoredVersionIs(1) || transfer.StoredVersionIs(2);
    }
}
