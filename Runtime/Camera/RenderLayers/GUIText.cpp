/*
 * Draws a string as font quads in one of two spaces: pixels of the camera's rectangle, or the unit
 * square scaled by the transform. RenderInBatch takes font, material and shader from the batch or
 * resolves them once for it, then has UpdateLayout lay the text out if its key or string changed.
 * The kept quads are scaled and moved only while being copied into the batch's buffers.
 * GetScreenRect does not use the kept layout: it measures the text block with a generator set up
 * by the same SetupTextGenerator.
 */
#include "Runtime/Camera/RenderLayers/GUIText.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Gui/Rendering/GUIElementBatch.h"
#include "Runtime/Camera/RenderLayers/GUIElementShader.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Filters/Misc/Font/TextGenerator.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Scalar.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(GUIText)
IMPLEMENT_OBJECT_SERIALIZE(GUIText)

namespace
{
// Font units of text that is not pixel-correct, and world scale to the unit square.
const float kNonGridFontUnit = 0.1f;
const float kViewportScale = 0.05f;

Font* DefaultFontOrReport()
{
    Font* font = GetDefaultFont();
    if (font == nullptr)
        LogString("Couldn't load default font!");
    return font;
}

// Pixel-correct text starts at a whole pixel; false when the point cannot be rounded to
// an int (not finite, or far off any screen).
bool RoundGUIPixelOrigin(const Vector2f& point, Vector2f& origin)
{
    // The limit lies below the largest 32-bit int, about 2.147e9, so rounding cannot overflow. The
    // comparisons are negated so that NaN, for which every < is false, is turned away too.
    const float kLargestPixel = 1.0e9f;
    if (!(std::fabs(point.x) < kLargestPixel) || !(std::fabs(point.y) < kLargestPixel))
        return false;
    origin = Vector2f{RoundToInt(point.x), RoundToInt(point.y)};
    return true;
}

// The font's texture when text drawn with the font's own material, its texture sampled
// bilinearly at its stored size without mip maps or a texture transform, may be drawn
// unfiltered wherever its quads map texels to pixels one to one; null otherwise.
Texture* UnfilterableFontTexture(const Font& font, Material& material, Shader* replacementShader, int passCount)
{
    // A pass count of 0, left when no shader could be resolved, fails here as well. Materials are
    // compared by instance ID, so a text with its own material qualifies only if that is the very
    // material of its font.
    if (replacementShader != nullptr || passCount != 1 || font.IsGridFont() ||
        font.GetDefaultMaterial().GetInstanceID() != material.GetInstanceID())
        return nullptr;
    static const FastPropertyName kMainTex("_MainTex");
    Texture* texture = material.GetTexture(kMainTex.GetIndex());
    return texture != nullptr && CanSampleUnfiltered(*texture, material) ? texture : nullptr;
}

bool IsWhole(float value)
{
    return std::floor(value) == value;
}

const Transform* TransformOf(const GUIElement& element)
{
    GameObject* gameObject = element.GetGameObject();
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}
} // namespace

GUIText::GUIText(BaseAllocator* allocator, ObjectCreationMode mode) : GUIElement(allocator, mode)
{
}

void GUIText::Reset()
{
    // Text, font and material are not touched by the lines below; only the layout settings go back
    // to their defaults.
    Super::Reset();
    m_Anchor = 0;
    m_Alignment = 0;
    m_PixelOffset = Vector2f{0.0f, 0.0f};
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelCorrect = true;
}

void GUIText::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (!m_LineSpacingNeedsConversion)
        return;
    // Cleared before converting, so that a later awake cannot convert the converted value a second
    // time.
    m_LineSpacingNeedsConversion = false;
    // A font without line spacing cannot convert: the stored value stays.
    const Font* font = GetFont();
    const float fontSpacing = font != nullptr ? font->GetLineSpacing() : 0.0f;
    // The stored value was an addition to the font's spacing and becomes a factor of it: with a
    // font spacing of 2, a stored 1 gives (2 + 1) / 2 = 1.5, and a stored 0 gives 1, the font's
    // plain spacing.
    if (fontSpacing != 0.0f)
        m_LineSpacing = (fontSpacing + m_LineSpacing) / fontSpacing;
}

Font* GUIText::GetFont() const
{
    Font* font = m_Font;
    return font != nullptr ? font : DefaultFontOrReport();
}

void GUIText::SetFont(std::int32_t fontInstanceID)
{
    m_Font.SetInstanceID(fontInstanceID);
    SetDirty();
}

Material* GUIText::GetMaterial() const
{
    Font* font = nullptr;
    Material* material = nullptr;
    // The result decides, not the pointer: a failed call may already have filled in one of the two
    // outputs.
    return GetFontAndMaterial(font, material) ? material : nullptr;
}

void GUIText::SetMaterial(Material* material)
{
    m_Material = material;
    SetDirty();
}

// Font and material fall back separately. A text with a material but no font draws the default
// font with its own material, yet the call still fails if the default font has no material. The
// outputs are a usable pair only when true is returned.
bool GUIText::GetFontAndMaterial(Font*& font, Material*& material) const
{
    font = m_Font;
    material = m_Material;
    if (font != nullptr && material == nullptr)
        material = font->GetDefaultMaterial();
    if (font != nullptr && material != nullptr)
        return true;
    Font* defaultFont = DefaultFontOrReport();
    if (defaultFont == nullptr)
        return false;
    Material* defaultMaterial = defaultFont->GetDefaultMaterial();
    if (defaultMaterial == nullptr)
    {
        LogString("Couldn't load default font material!");
        return false;
    }
    if (font == nullptr)
        font = defaultFont;
    if (material == nullptr)
        material = defaultMaterial;
    return true;
}

// Whatever is set here from changeable state also needs a field in LayoutKey, filled in by
// RenderInBatch. Without it UpdateLayout would take an outdated layout for a current one.
void GUIText::SetupTextGenerator(TextGenerator& generator, Font& font) const
{
    generator.SetFont(&font);
    generator.SetText(m_Text);
    generator.z = 0.0f;
    generator.alignment = m_Alignment;
    generator.anchor = m_Anchor;
    // RenderInBatch repeats this expression for the key, and the two have to stay the same.
    generator.scale = !m_PixelCorrect && !font.IsGridFont() ? kNonGridFontUnit : 1.0f;
    generator.lineSpacing = m_LineSpacing;
    // Unlike a text mesh's, the tab width is not scaled: scaling follows in the matrix.
    generator.tabWidth = font.GetTabUnitWidth() * m_TabSize;
    generator.pixelCorrect = m_PixelCorrect;
}

void GUIText::Render(Shader* replacementShader, const std::string& replacementTag)
{
    RenderAlone(replacementShader, replacementTag);
}

void GUIText::RenderInBatch(GUIElementBatch& batch, Shader* replacementShader, const std::string& replacementTag)
{
    // Leaves before any lookup, so an empty text neither draws nor logs a missing default font.
    if (m_Text.empty())
        return;
    // The search uses the IDs as stored, before any fallback, so texts with the same settings
    // share one resolution, including the fallback to the default font.
    const GUITextResources* resources =
        batch.FindTextResources(m_Font.GetInstanceID(), m_Material.GetInstanceID(), replacementShader, replacementTag);
    if (resources == nullptr)
    {
        GUITextResources resolved;
        // Nothing is kept on failure, so the next text with these settings tries again.
        if (!GetFontAndMaterial(resolved.font, resolved.material))
            return;
        resolved.fontID = m_Font.GetInstanceID();
        resolved.materialID = m_Material.GetInstanceID();
        resolved.replacementShader = replacementShader;
        resolved.replacementTag = replacementTag;
        resolved.shader = ResolveGUIElementShader(resolved.material->GetShader(), replacementShader, replacementTag,
                                                  resolved.subShader, resolved.passCount);
        resolved.unfilterableTexture =
            UnfilterableFontTexture(*resolved.font, *resolved.material, replacementShader, resolved.passCount);
        batch.KeepTextResources(resolved);
        // The local copy ends with this block, so the pointer used from here on has to come from
        // the batch.
        resources = batch.FindTextResources(resolved.fontID, resolved.materialID, replacementShader, replacementTag);
    }
    Font* font = resources->font;
    Material* material = resources->material;
    GUIBatchState state;
    state.shader = resources->shader;
    state.subShader = resources->subShader;
    state.passCount = resources->passCount;
    RenderManager* manager = GetRenderManager();
    RenderManagerCamera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    const Transform* transform = TransformOf(*this);
    // A null shader is kept with the other resources, so texts sharing them stop here without
    // resolving it again.
    if (state.shader == nullptr || camera == nullptr || transform == nullptr)
        return;
    state.material = material;
    state.channelMask = kTextVertexChannelMask;

    // The layout's units to the batch's space: scaled, then moved to the text's origin.
    const Vector3f position = transform->GetPosition();
    Vector2f scale, origin;
    if (m_PixelCorrect)
    {
        const Rectf pixels = camera->GetPixelRect();
        // The position is a fraction of the camera's rectangle: at x = 0.5 in a width of 800 with
        // an offset of 10, the text starts at pixel 410. Only the size of the rectangle enters,
        // not its corner.
        if (!RoundGUIPixelOrigin(Vector2f{pixels.width * position.x + m_PixelOffset.x,
                                          pixels.height * position.y + m_PixelOffset.y},
                                 origin))
            return;
        const float pixelScale = font->GetPixelScale();
        // A font with a pixel scale of 2 has two layout units to the pixel, so each unit shrinks
        // to 0.5.
        scale = Vector2f{1.0f / pixelScale, 1.0f / pixelScale};
        state.space = GUIBatchSpace::kPixels;
        state.pixelWidth = pixels.width;
        state.pixelHeight = pixels.height;
        // Whole pixels at one texel each: the quads are checked once written.
        if (pixelScale == 1.0f && IsWhole(pixels.width) && IsWhole(pixels.height))
            state.unfilteredTexture = resources->unfilterableTexture;
    }
    else
    {
        // The pixel offset does not apply here.
        const Vector3f worldScale = transform->GetWorldScaleLossy();
        origin = Vector2f{position.x, position.y};
        // A world scale of 2 makes one layout unit 2 * 0.05 = 0.1 of the viewport, so the text
        // grows with the viewport instead of keeping a pixel size.
        scale = Vector2f{worldScale.x * kViewportScale, worldScale.y * kViewportScale};
        state.space = GUIBatchSpace::kViewport;
    }

    // The generator's settings, as SetupTextGenerator makes them.
    LayoutKey key;
    key.fontID = font->GetInstanceID();
    // The kept quads hold texture coordinates, so a new glyph version has to force a new layout
    // even when the text is the same.
    key.glyphVersion = font->GetGlyphVersion();
    key.fontLineSpacing = font->GetLineSpacing();
    key.anchor = m_Anchor;
    key.alignment = m_Alignment;
    key.scale = !m_PixelCorrect && !font->IsGridFont() ? kNonGridFontUnit : 1.0f;
    key.lineSpacing = m_LineSpacing;
    key.tabWidth = font->GetTabUnitWidth() * m_TabSize;
    key.pixelCorrect = m_PixelCorrect;
    // Comes before Reserve, which needs the vertex and index counts of the finished layout.
    if (!UpdateLayout(key, batch.GetTextGenerator(), *font))
        return;
    const int vertexCount = static_cast<int>(m_LayoutVertices.size());
    const int indexCount = static_cast<int>(m_LayoutIndices.size());
    void* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    if (!batch.Reserve(state, vertexCount, indexCount, &vertices, &indices))
        return;
    auto* text = static_cast<TextVertex*>(vertices);
    // The kept vertices stay unplaced and the placed ones go straight to the batch, so moving or
    // rescaling a text needs no new layout.
    for (int i = 0; i < vertexCount; ++i)
    {
        const TextVertex& laid = m_LayoutVertices[static_cast<std::size_t>(i)];
        text[i].position = Vector3f{laid.position.x * scale.x + origin.x, laid.position.y * scale.y + origin.y,
                                    laid.position.z};
        text[i].uv = laid.uv;
    }
    std::copy(m_LayoutIndices.begin(), m_LayoutIndices.end(), indices);
    // Unfiltered sampling needs one unit a pixel and a whole-pixel origin: the placed quads
    // then lie on whole pixels exactly where the kept layout's lie on whole units.
    if (Texture* unfiltered = state.unfilteredTexture)
    {
        const int width = unfiltered->GetDataWidth();
        const int height = unfiltered->GetDataHeight();
        // The answer depends only on the layout and the texture's size, so it is worked out again
        // only when one of them changes; UpdateLayout resets the stored size to -1 for a new
        // layout.
        if (width != m_CheckedTextureWidth || height != m_CheckedTextureHeight)
        {
            m_LayoutMapsTexelsToUnits = TextQuadsMapTexelsToPixels(m_LayoutVertices.data(), vertexCount,
                                                                   static_cast<float>(width),
                                                                   static_cast<float>(height));
            m_CheckedTextureWidth = width;
            m_CheckedTextureHeight = height;
        }
        // Unfiltered sampling was requested in the state before the quads could be examined. A
        // text that fails the test withdraws the request here, before its geometry is committed.
        if (!m_LayoutMapsTexelsToUnits || scale.x != 1.0f || scale.y != 1.0f || !IsWhole(origin.x) ||
            !IsWhole(origin.y))
            batch.SampleFiltered();
    }
    batch.Commit(vertexCount, indexCount);
}

bool GUIText::UpdateLayout(const LayoutKey& key, TextGenerator& generator, Font& font)
{
    // An empty result is kept like any other, so text that lays out as nothing is not generated
    // again each frame. The key's floats are compared with ==, so a NaN among them never matches
    // and the text is laid out on every draw.
    if (m_HasLayout && key == m_LayoutKey && m_LayoutText == m_Text)
        return !m_LayoutVertices.empty();
    SetupTextGenerator(generator, font);
    const std::size_t units = generator.GetText().size();
    // Sized for the most the generator may write for each unit of its text, then cut down to the
    // counts it reports. With no units both counts stay 0 and the arrays end up empty.
    m_LayoutVertices.resize(units * TextGenerator::kVerticesPerUnit);
    m_LayoutIndices.resize(units * TextGenerator::kIndicesPerUnit);
    int vertexCount = 0;
    int indexCount = 0;
    AABB bounds;
    if (units > 0)
        generator.GenerateQuads(m_LayoutVertices.data(), m_LayoutIndices.data(), vertexCount, indexCount, bounds);
    m_LayoutVertices.resize(static_cast<std::size_t>(vertexCount));
    m_LayoutIndices.resize(static_cast<std::size_t>(indexCount));
    m_LayoutKey = key;
    m_LayoutText = m_Text;
    m_HasLayout = true;
    // The earlier texel check belonged to the replaced quads; -1 matches no real texture size, so
    // the next unfiltered draw checks again.
    m_CheckedTextureWidth = m_CheckedTextureHeight = -1;
    return vertexCount > 0;
}

Rectf GUIText::GetScreenRect(Camera* camera)
{
    const Rectf none{0.0f, 0.0f, 0.0f, 0.0f};
    // GetFont is not asked for an empty text, which would otherwise log a missing default font;
    // the null then leads to the empty rectangle below.
    Font* font = m_Text.empty() ? nullptr : GetFont();
    RenderManager* manager = GetRenderManager();
    const Transform* transform = TransformOf(*this);
    if (font == nullptr || manager == nullptr || transform == nullptr)
        return none;
    TextGenerator generator;
    SetupTextGenerator(generator, *font);
    const AABB block = generator.MeasureTextBlock();
    const Vector3f& c = block.m_Center;
    const Vector3f& e = block.m_Extent;
    const Rectf& window = manager->GetWindowRect();
    const Vector3f position = transform->GetPosition();

    if (m_PixelCorrect)
    {
        Vector2f origin;
        if (!RoundGUIPixelOrigin(Vector2f{window.width * position.x + m_PixelOffset.x,
                                          window.height * position.y + m_PixelOffset.y},
                                 origin))
            return none;
        const float s = 1.0f / font->GetPixelScale();
        // The extent is half the block's size. With s = 1, a centre of 50, an extent of 50 and an
        // origin of 410, the rectangle starts at 50 + 410 - 50 = 410 and is 100 wide.
        return Rectf{c.x * s + origin.x - e.x * s, c.y * s + origin.y - e.y * s, 2.0f * e.x * s, 2.0f * e.y * s};
    }
    const Vector3f worldScale = transform->GetWorldScaleLossy();
    const Vector2f scale{worldScale.x * kViewportScale, worldScale.y * kViewportScale};
    // Serves only to turn the pixel offset into a viewport fraction: 10 pixels in a width of 800
    // are 0.0125.
    const Rectf pixels = camera != nullptr ? camera->GetPixelRect() : window;
    // A rectangle without area has no pixels to offset by.
    const Vector2f offset{pixels.width != 0.0f ? m_PixelOffset.x / pixels.width : 0.0f,
                          pixels.height != 0.0f ? m_PixelOffset.y / pixels.height : 0.0f};
    const float cx = c.x * scale.x + position.x + offset.x;
    const float cy = c.y * scale.y + position.y + offset.y;
    const float ex = e.x * scale.x;
    const float ey = e.y * scale.y;
    // Fractions become window pixels last: a centre of 0.5 and a half width of 0.1 in a window 800
    // wide give x = 320 and a width of 160.
    return Rectf{(cx - ex) * window.width, (cy - ey) * window.height, 2.0f * ex * window.width,
                 2.0f * ey * window.height};
}
