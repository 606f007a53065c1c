/*
 * Draws a texture as a nine-slice in the camera's pixels, coloured through its vertices. The
 * transform gives a rectangle in fractions of the pixel area, which the pixel inset then shifts
 * and enlarges. A property sheet binds the texture for the built-in shader; it is built after
 * loading and when the texture is set, and again before a draw if the texture's size or mip limit
 * has changed. Drawing reserves room in the batch, writes the slices and commits what was written.
 */
#include "Runtime/Camera/RenderLayers/GUITexture.h"

#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Gui/Rendering/GUIElementBatch.h"
#include "Runtime/Camera/RenderLayers/GUIElementShader.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Gui/Rendering/DrawGUITexture.h"
#include "Runtime/Gui/Rendering/GUITextureGeometry.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/BuiltinMaterials.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

IMPLEMENT_OBJECT_CLASS(GUITexture)
IMPLEMENT_OBJECT_SERIALIZE(GUITexture)

namespace
{
// The master limit counts only for textures with mip maps, so changing it does not make the sheets
// of others outdated.
int EffectiveMipLimit(const Texture& texture)
{
    return texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
}

Shader* GUITextureShader()
{
    Material* material = GetBuiltinMaterial(BuiltinMaterial::kGUITexture);
    return material != nullptr ? material->GetShader() : nullptr;
}
} // namespace

GUITexture::GUITexture(BaseAllocator* allocator, ObjectCreationMode mode) : GUIElement(allocator, mode)
{
}

GUITexture::~GUITexture() = default;

void GUITexture::Reset()
{
    Super::Reset();
    m_Color = ColorRGBAf{0.5f, 0.5f, 0.5f, 0.5f};
    m_PixelInset = Rectf{0.0f, 0.0f, 0.0f, 0.0f};
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
}

void GUITexture::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    BuildPropertySheet();
}

Texture* GUITexture::GetTexture() const
{
    return m_Texture;
}

void GUITexture::SetTexture(Texture* texture)
{
    m_Texture = texture;
    // Needed at once: SheetMatches compares only sizes and mip limit, so it would not notice
    // another texture of the same size.
    BuildPropertySheet();
}

void GUITexture::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    SetDirty();
}

bool GUITexture::SheetMatches(const Texture& texture) const
{
    return m_SheetDataWidth == texture.GetDataWidth() && m_SheetDataHeight == texture.GetDataHeight() &&
           m_SheetMipLimit == EffectiveMipLimit(texture);
}

void GUITexture::BuildPropertySheet()
{
    Shader* shader = GUITextureShader();
    Texture* texture = m_Texture;
    // Each early return leaves the former sheet and its recorded sizes in place, so a mismatch is
    // found again at the next draw and the build is retried.
    if (shader == nullptr || texture == nullptr)
        return;
    std::unique_ptr<PropertySheet> sheet = shader->CreatePropertySheet();
    if (sheet == nullptr)
        return;
    BindGUITexture(*sheet, *texture);
    m_PropertySheet = std::move(sheet);
    m_SheetDataWidth = texture->GetDataWidth();
    m_SheetDataHeight = texture->GetDataHeight();
    m_SheetMipLimit = EffectiveMipLimit(*texture);
}

Rectf GUITexture::CalculateDrawRect(const Rectf& pixels) const
{
    // These defaults serve an element without a transform: a rectangle the size of the pixel area,
    // centred on its origin, before the inset is applied.
    Vector3f position{0.0f, 0.0f, 0.0f};
    Vector3f scale{1.0f, 1.0f, 1.0f};
    GameObject* gameObject = GetGameObject();
    if (const Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr)
    {
        position = transform->GetPosition();
        scale = transform->GetWorldScaleLossy();
    }
    const Rectf& inset = m_PixelInset;
    // Both edges move by the inset's corner, but only the far one also by its size. At position
    // 0.5 and scale 0.25 in a width of 800 the edges are 300 and 500; an inset of x = -10 and
    // width 20 makes them 290 and 510. A scale of 0 leaves the inset alone to set the size.
    const float x = (position.x - scale.x * 0.5f) * pixels.width + inset.x;
    const float right = (position.x + scale.x * 0.5f) * pixels.width + inset.x + inset.width;
    const float y = (position.y - scale.y * 0.5f) * pixels.height + inset.y;
    const float top = (position.y + scale.y * 0.5f) * pixels.height + inset.y + inset.height;
    return Rectf{x, y, right - x, top - y};
}

Rectf GUITexture::GetScreenRect(Camera* camera)
{
    if (camera != nullptr)
        return CalculateDrawRect(camera->GetPixelRect());
    RenderManager* manager = GetRenderManager();
    // Without a manager the area is zero, so the transform drops out and the result is the pixel
    // inset itself.
    return CalculateDrawRect(manager != nullptr ? manager->GetWindowSize() : Rectf{0.0f, 0.0f, 0.0f, 0.0f});
}

void GUITexture::Render(Shader* replacementShader, const std::string& replacementTag)
{
    RenderAlone(replacementShader, replacementTag);
}

void GUITexture::RenderInBatch(GUIElementBatch& batch, Shader* replacementShader, const std::string& replacementTag)
{
    Texture* texture = m_Texture;
    if (texture == nullptr)
        return;
    // The texture may have changed size since the sheet was built, so this check precedes handing
    // the sheet to the batch.
    if (!SheetMatches(*texture))
        BuildPropertySheet();
    RenderManager* manager = GetRenderManager();
    RenderManagerCamera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    GUIBatchState state;
    state.shader =
        ResolveGUIElementShader(GUITextureShader(), replacementShader, replacementTag, state.subShader, state.passCount);
    if (state.shader == nullptr)
        return;
    const Rectf pixels = camera->GetPixelRect();
    NineSliceGrid grid;
    if (!MakePixelNineSlice(CalculateDrawRect(pixels), texture->GetDataWidth(), texture->GetDataHeight(), m_LeftBorder,
                            m_RightBorder, m_TopBorder, m_BottomBorder, &grid))
        return;
    state.texture = texture;
    // The element goes on owning the sheet, which therefore has to last until the batch has drawn
    // with it.
    state.sheet = m_PropertySheet.get();
    state.channelMask = kGUITextureChannelMask;
    state.space = GUIBatchSpace::kPixels;
    state.pixelWidth = pixels.width;
    state.pixelHeight = pixels.height;

    void* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    // How many slices are written is known only afterwards, so room is reserved for the largest
    // grid and Commit is given the counts actually used.
    if (!batch.Reserve(state, kNineSliceMaxVertices, kNineSliceMaxIndices, &vertices, &indices))
        return;
    ColorRGBA32 color;
    color.FromColorRGBAf(m_Color);
    int vertexCount = 0;
    int indexCount = 0;
    // The colour is packed in the byte order the device expects, which differs when it takes BGRA
    // vertex colours.
    WriteNineSlice(grid, DeviceVertexColor(color, gGraphicsCaps.usesBGRAVertexColors), true,
                   static_cast<GUITextureVertex*>(vertices), indices, &vertexCount, &indexCount);
    batch.Commit(vertexCount, indexCount);
}
