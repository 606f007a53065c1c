// Detail prototypes become instance meshes (a copy of a prototype mesh, or a textured quad)
// whose textures are packed into one atlas, with each mesh's UVs moved into its texture's
// rectangle.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshFilter.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureAtlas.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
// Both ways of obtaining the atlas apply these flags: the preloaded one when it is registered, the
// other when it is created.
constexpr int kAtlasHideFlags = 13;

// A mesh prototype: a game object with one renderer material and a mesh filter whose mesh
// has vertices, UVs and triangles. Anything less makes no details.
bool CopyPrototypeMesh(const DetailPrototype& prototype, DetailPrototypeMesh& out)
{
    GameObject* gameObject = prototype.prototype.Resolve();
    if (gameObject == nullptr)
        return false;
    auto* renderer = static_cast<Renderer*>(gameObject->GetComponentByClassID(Renderer::kClassID));
    if (renderer == nullptr || renderer->GetMaterialCount() != 1)
        return false;
    Material* material = renderer->GetMaterial(0).Resolve();
    if (material == nullptr)
        return false;
    auto* filter = static_cast<MeshFilter*>(gameObject->GetComponentByClassID(MeshFilter::kClassID));
    Mesh* mesh = filter != nullptr ? filter->GetSharedMesh().Resolve() : nullptr;
    if (mesh == nullptr)
        return false;
    std::vector<std::uint32_t> triangles;
    mesh->GetTriangles(triangles);
    const std::size_t vertexCount = mesh->m_Vertices.size();
    // The last check comes before the first write to out, so a false return leaves out untouched.
    // UVs are compulsory because RefreshPrototypes rewrites them for the atlas, and the cap of
    // 65535 vertices keeps the highest index at 65534, within 16 bits.
    if (vertexCount == 0 || mesh->m_UV.size() != vertexCount || triangles.empty() || vertexCount > 0xFFFF)
        return false;

    out.vertices = mesh->m_Vertices;
    out.uvs = mesh->m_UV;
    // Colours and normals are optional. A list whose length differs from the vertex count is
    // replaced whole, by white or by straight-up normals, so the per-vertex arrays end up equally
    // long.
    out.colors = mesh->m_Colors.size() == vertexCount ? mesh->m_Colors
                                                      : std::vector<ColorRGBA32>(vertexCount, ColorRGBA32{255, 255, 255, 255});
    out.normals = mesh->m_Normals.size() == vertexCount ? mesh->m_Normals
                                                        : std::vector<Vector3f>(vertexCount, Vector3f{0.0f, 1.0f, 0.0f});
    out.triangles.assign(triangles.begin(), triangles.end());
    static const FastPropertyName kMainTex("_MainTex");
    Texture* texture = material->GetTexture(kMainTex.index);
    // A missing texture, or one that is not a Texture2D, does not reject the mesh: the prototype
    // keeps its geometry and hands a null entry to the atlas packer.
    out.texture = texture != nullptr && texture->IsDerivedFrom(Texture2D::kClassID) ? static_cast<Texture2D*>(texture)
                                                                                     : nullptr;
    return true;
}

// A textured quad standing on its bottom edge, darker and transparent at the ground.
void MakeTexturedQuad(Texture2D* texture, DetailPrototypeMesh& out)
{
    out.vertices = {{-0.5f, 0.0f, 0.0f}, {-0.5f, 1.0f, 0.0f}, {0.5f, 1.0f, 0.0f}, {0.5f, 0.0f, 0.0f}};
    out.colors = {{160, 160, 160, 0}, {255, 255, 255, 255}, {255, 255, 255, 255}, {160, 160, 160, 0}};
    out.normals.assign(4, Vector3f{0.0f, 1.0f, 0.0f});
    out.uvs = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    out.triangles = {0, 1, 2, 3, 2, 0};
    out.texture = texture;
}
} // namespace

// Builds one mesh per prototype at the same index. The mesh switch decides the source alone: a
// prototype set to use a mesh does not fall back to its texture when the copy fails.
void DetailDatabase::RefreshPrototypeMeshes()
{
    m_PrototypeMeshes.assign(m_DetailPrototypes.size(), DetailPrototypeMesh{});
    for (std::size_t i = 0; i < m_DetailPrototypes.size(); ++i)
    {
        const DetailPrototype& prototype = m_DetailPrototypes[i];
        DetailPrototypeMesh& mesh = m_PrototypeMeshes[i];
        bool made = false;
        if (prototype.usePrototypeMesh != 0)
            made = CopyPrototypeMesh(prototype, mesh);
        else if (Texture2D* texture = prototype.prototypeTexture.Resolve())
        {
            MakeTexturedQuad(texture, mesh);
            made = true;
        }
        // A prototype that yields nothing keeps an empty slot instead of being removed, so later
        // indices still line up with the prototypes and the atlas rectangles.
        if (!made)
            mesh = DetailPrototypeMesh{};
    }
}

// Rebuilds the meshes first, which restores their UVs to the 0 to 1 source range. The remap below
// is therefore applied once to fresh UVs, however often this runs.
void DetailDatabase::RefreshPrototypes()
{
    RefreshPrototypeMeshes();
    const std::size_t count = m_PrototypeMeshes.size();

    // Instance ID 0 marks an atlas made by PreparePreloadedAtlas and not yet registered. Once
    // AllocateInstanceID has run, the next refresh takes the other branch and repacks into the
    // same texture object.
    const bool preloaded = m_Atlas != nullptr && m_Atlas->GetInstanceID() == 0;
    if (preloaded)
    {
        // Packed on the loading thread: it joins the object system here and keeps the
        // rectangles found there.
        AllocateInstanceID(m_Atlas);
        m_Atlas->SetHideFlags(kAtlasHideFlags);
        m_Atlas->SetWrapMode(kTexWrapClamp);
        // Resizing, unlike assigning, preserves the rectangles already packed while guaranteeing
        // one entry per prototype for the loop below.
        m_AtlasRects.resize(count);
    }
    else
    {
        if (m_Atlas == nullptr)
        {
            m_Atlas = static_cast<Texture2D*>(
                CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
            m_Atlas->SetHideFlags(kAtlasHideFlags);
            m_Atlas->InitTexture(2, 2, kTexFormatARGB32, Texture2D::kMipmapMask, 1);
            m_Atlas->SetWrapMode(kTexWrapClamp);
        }
        // Gathered in prototype order, with nulls left in place, so that rectangle i belongs to
        // mesh i.
        std::vector<Texture2D*> textures(count);
        for (std::size_t i = 0; i < count; ++i)
            textures[i] = m_PrototypeMeshes[i].texture;
        m_AtlasRects.assign(count, Rectf{});
        if (count > 0)
            PackTextureAtlas(*m_Atlas, kMaximumAtlasSize, static_cast<int>(count), textures.data(), m_AtlasRects.data(),
                             0, true);
    }

    for (std::size_t i = 0; i < count; ++i)
    {
        // Scales and shifts each UV into the rectangle: with x 0.5 and width 0.25, a u of 0.5
        // becomes 0.5 + 0.25 * 0.5 = 0.625.
        const Rectf& rect = m_AtlasRects[i];
        for (Vector2f& uv : m_PrototypeMeshes[i].uvs)
            uv = Vector2f{rect.x + rect.width * uv.x, rect.y + rect.height * uv.y};
    }
    if (preloaded)
        m_Atlas->UpdateImageData();
    m_PrototypesDirty = false;
}

// Packs the atlas ahead of RefreshPrototypes, which recognises the result by its instance ID of 0
// and skips its own packing.
void DetailDatabase::PreparePreloadedAtlas()
{
    if (m_PreloadTextureAtlasData.empty())
        return;
    std::vector<Texture2D*> textures;
    textures.reserve(m_PreloadTextureAtlasData.size());
    for (const PPtr<Texture2D>& entry : m_PreloadTextureAtlasData)
    {
        // One entry that cannot be found or is not a Texture2D abandons the preload. The current
        // atlas is still intact at this point, and RefreshPrototypes can do the packing instead.
        Object* object = FindOrLoadObjectThreadSafe(entry.GetInstanceID());
        if (object == nullptr || !object->IsDerivedFrom(Texture2D::kClassID))
            return;
        textures.push_back(static_cast<Texture2D*>(object));
    }
    DestroyAtlas();
    m_Atlas = static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Unregistered));
    m_AtlasRects.assign(textures.size(), Rectf{});
    PackTextureAtlas(*m_Atlas, kMaximumAtlasSize, static_cast<int>(textures.size()), textures.data(), m_AtlasRects.data(),
                     0, false);
}

// The instance ID picks the matching way to free the atlas: a registered object goes through the
// object system, an unregistered one is deleted directly. Clearing the pointer makes a second call
// harmless.
void DetailDatabase::DestroyAtlas()
{
    if (m_Atlas == nullptr)
        return;
    if (m_Atlas->GetInstanceID() != 0)
        DestroySingleObject(m_Atlas);
    else
        DeleteObjectWithAllocator(m_Atlas);
    m_Atlas = nullptr;
}
