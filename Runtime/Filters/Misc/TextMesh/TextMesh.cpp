/*
 * Turns a string and a font into a quad mesh and hands that mesh to the game object's mesh
 * renderer. RebuildMesh does the main work: it fetches or creates the mesh, configures a
 * TextGenerator from the component's fields, and copies the generated vertices and indices over.
 * Loading and text changes trigger it, while SetFont leaves the old layout in place. The mesh is
 * held by instance ID only, so GetMesh has to look it up at each use.
 */
#include "Runtime/Filters/Misc/TextMesh/TextMesh.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Filters/Misc/Font/TextGenerator.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/AllocatorReference.h"

#include <vector>

IMPLEMENT_OBJECT_CLASS(TextMesh)
IMPLEMENT_OBJECT_SERIALIZE(TextMesh)

TextMesh::TextMesh(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode)
{
}

TextMesh::~TextMesh()
{
    // The lookup by ID finds nothing when the mesh is already gone, so it is not destroyed twice.
    if (Object* mesh = m_MeshID != 0 ? FindLoadedObjectByInstanceID(m_MeshID) : nullptr)
        DestroySingleObject(mesh);
}

void TextMesh::InitializeClass()
{
    REGISTER_MESSAGE(TextMesh, kDidAddComponent, OnDidAddComponent, Component*);
}

void TextMesh::Reset()
{
    Super::Reset();
    m_OffsetZ = 0.0f;
    m_CharacterSize = 1.0f;
    m_LineSpacing = 1.0f;
    m_Anchor = 0;
    m_Alignment = 0;
    m_TabSize = 4.0f;
}

void TextMesh::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (m_LineSpacingNeedsConversion)
    {
        // Cleared before converting, so a later awake cannot convert the spacing a second time.
        m_LineSpacingNeedsConversion = false;
        // A font without line spacing cannot convert: the stored value stays.
        const Font* font = GetFont();
        const float fontSpacing = font != nullptr ? font->GetLineSpacing() : 0.0f;
        // Turns an extra distance into a multiple of the font's spacing: a stored 5 with a font
        // spacing of 20 becomes (20 + 5) / 20 = 1.25, and a stored 0 becomes 1.
        if (fontSpacing != 0.0f)
            m_LineSpacing = (fontSpacing + m_LineSpacing) / fontSpacing;
    }
    AssignMeshToRenderer();
    RebuildMesh();
}

void TextMesh::SetText(const std::string& text)
{
    if (text != m_Text)
    {
        m_Text = text;
        RebuildMesh();
    }
    SetDirty();
}

Font* TextMesh::GetFont() const
{
    Font* font = m_Font;
    return font != nullptr ? font : GetDefaultFont();
}

void TextMesh::SetFont(PPtr<Font> font)
{
    m_Font = font;
    SetDirty();
}

Mesh* TextMesh::GetMesh()
{
    Object* existing = m_MeshID != 0 ? FindLoadedObjectByInstanceID(m_MeshID) : nullptr;
    // The class is checked before the cast, since the ID alone does not prove that the object is a
    // mesh.
    if (existing != nullptr && existing->GetClassID() == Mesh::kClassID)
        return static_cast<Mesh*>(existing);
    Mesh* mesh = static_cast<Mesh*>(
        CreateObjectOfClass(Mesh::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered));
    // A failed creation stores 0, so the next call tries again.
    m_MeshID = mesh != nullptr ? mesh->GetInstanceID() : 0;
    if (mesh != nullptr)
        mesh->SetHideFlags(kMeshHideFlags);
    return mesh;
}

void TextMesh::AssignMeshToRenderer()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    if (MeshRenderer* renderer = gameObject->QueryComponent<MeshRenderer>())
    {
        Mesh* mesh = GetMesh();
        renderer->SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : 0);
    }
}

void TextMesh::OnDidAddComponent(Component*)
{
    // Runs whatever component was added; without a mesh renderer on the object the call changes
    // nothing.
    AssignMeshToRenderer();
}

void TextMesh::RebuildMesh()
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return;
    Font* font = GetFont();
    TextGenerator generator;
    generator.SetFont(font);
    generator.SetText(m_Text);
    generator.z = m_OffsetZ;
    generator.alignment = m_Alignment;
    generator.anchor = m_Anchor;
    generator.lineSpacing = m_LineSpacing;
    // Font units of non-grid fonts are pixels: a tenth of one makes a character size of 1
    // about a unit tall.
    generator.scale = m_CharacterSize * (font != nullptr && !font->IsGridFont() ? 0.1f : 1.0f);
    // The tab width is scaled like the glyphs: a unit width of 8, a tab size of 4 and a scale of
    // 0.1 give 3.2. It needs generator.scale, so it must be set after it.
    generator.tabWidth = (font != nullptr ? font->GetTabUnitWidth() : 0.0f) * m_TabSize * generator.scale;
    generator.pixelCorrect = false;

    // Unlike AssignMeshToRenderer, this also reaches the renderer of an inactive game object.
    if (GameObject* gameObject = GetGameObject())
        if (MeshRenderer* renderer = gameObject->QueryComponent<MeshRenderer>())
            renderer->SetSharedMesh(mesh->GetInstanceID());

    mesh->Clear();
    const std::size_t units = generator.GetText().size();
    // Both buffers are sized for every text unit producing a quad. The counts that GenerateQuads
    // returns say how much was filled, and only that part is copied to the mesh.
    std::vector<TextVertex> vertices(units * TextGenerator::kVerticesPerUnit);
    std::vector<std::uint16_t> indices(units * TextGenerator::kIndicesPerUnit);
    int vertexCount = 0, indexCount = 0;
    AABB bounds;
    generator.GenerateQuads(vertices.data(), indices.data(), vertexCount, indexCount, bounds);

    // The mesh takes positions and texture coordinates as separate arrays, so the combined
    // vertices are split.
    std::vector<Vector3f> positions(static_cast<std::size_t>(vertexCount));
    std::vector<Vector2f> uv(static_cast<std::size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i)
    {
        positions[static_cast<std::size_t>(i)] = vertices[static_cast<std::size_t>(i)].position;
        uv[static_cast<std::size_t>(i)] = vertices[static_cast<std::size_t>(i)].uv;
    }
    mesh->SetVertices(positions.data(), vertexCount);
    mesh->SetUV(uv.data(), vertexCount);
    // Also marks the mesh changed, for the renderer's bounds.
    mesh->SetBounds(bounds);
    // All the quads go into sub-mesh 0.
    mesh->SetSubMeshCount(1);
    mesh->SetTriangles16(indices.data(), indexCount, 0, false);
    mesh->SetChannelsDirty(true, true);
}
