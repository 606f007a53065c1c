#pragma once
// Text shown in the scene: the component lays its text out with a font into a hidden mesh,
// which the mesh renderer of its game object draws like any other mesh.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

#include <cstdint>
#include <string>
#include <type_traits>

class Font;
class Mesh;
class SafeBinaryRead;

class TextMesh : public Component
{
    DECLARE_OBJECT_CLASS(TextMesh, Component, 102)
    DECLARE_OBJECT_SERIALIZE()

public:
    // The hidden mesh's hide flags.
    static constexpr int kMeshHideFlags = 13;

    TextMesh(BaseAllocator* allocator, ObjectCreationMode mode);
    ~TextMesh() override;
    static void InitializeClass();

    void Reset() override;
    // Hands the mesh to the mesh renderer and lays the text out again.
    void AwakeAfterLoad(AwakeMode mode) override;

    const std::string& GetText() const { return m_Text; }
    // Lays the text out again when it changed; marks the component dirty either way.
    void SetText(const std::string& text);
    // The font set, or the built-in default font.
    Font* GetFont() const;
    void SetFont(Font* font) { SetFont(PPtr<Font>(font)); }
    // Stores the reference as given (whatever it names) and marks the component dirty; the
    // mesh is laid out again only by the next rebuild.
    void SetFont(PPtr<Font> font);
    // The hidden mesh, made on first use.
    Mesh* GetMesh();
    // Lays the text out into the hidden mesh.
    void RebuildMesh();

    // Message handler: a mesh renderer added later gets the mesh.
    void OnDidAddComponent(Component* component);

    float m_OffsetZ = 0.0f;
    float m_CharacterSize = 1.0f;
    float m_LineSpacing = 1.0f;
    // Stored as given; out-of-range values lay out as 0.
    std::int16_t m_Anchor = 0;
    std::int16_t m_Alignment = 0;
    float m_TabSize = 4.0f;

private:
    void AssignMeshToRenderer();

    std::string m_Text;
    PPtr<Font> m_Font;
    // The hidden mesh's instance ID, 0 before its first use; looked up on use, so a mesh
    // destroyed by others is made again instead of being used after it is gone.
    std::int32_t m_MeshID = 0;
    // Data of versions 1 and 2 measured line spacing without the font's own; converted at
    // the awake that follows the read, when the font can be found.
    bool m_LineSpacingNeedsConversion = false;
};

template <class TransferFunction>
void TextMesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetClassVersion(3);
    transfer.Transfer(m_Text, "m_Text");
    transfer.Align();
    transfer.Transfer(m_OffsetZ, "m_OffsetZ");
    transfer.Transfer(m_CharacterSize, "m_CharacterSize");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_TabSize, "m_TabSize");
    // Version 1 named the font "m_Settings".
    transfer.Transfer(m_Font, transfer.StoredVersionIs(1) ? "m_Settings" : "m_Font");
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        m_LineSpacingNeedsConversion = transfer.StoredVersionIs(1) || transfer.StoredVersionIs(2);
}
