/*
 * Draws and measures styled GUI boxes holding text and an image. A draw picks a state from the
 * mouse, focus and on flags, draws that state's background, then lays out text and image inside
 * the padding and draws them, clipped if need be. Text meshes come from a shared cache, which the
 * measuring and cursor methods ask as well, so positions and sizes follow from the same glyph
 * layout as the drawing. Tints, the enabled flag and the default font are read from the global GUI
 * state during the call, so they must be set beforehand.
 */
#include "Runtime/Gui/Rendering/GUIStyle.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Gui/Rendering/DrawGUITexture.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Misc/Font/TextGenerator.h"
#include "Runtime/Gui/Rendering/GUIClip.h"
#include "Runtime/Gui/Rendering/GUIDrawBatch.h"
#include "Runtime/Gui/Rendering/GUIElementBatch.h"
#include "Runtime/Gui/Rendering/GUIState.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Scalar.h"
#include "Runtime/Shaders/BuiltinMaterials.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Passed with each text mesh request of this code, so that drawing, measuring and cursor lookups
// agree on tab stops.
constexpr float kTabWidth = 16.0f;

// RoundToInt for values an int holds; others (not a number, far out) pass unchanged, so
// that the drawing further down refuses them instead of the conversion misbehaving.
float Round(float value)
{
    return std::fabs(value) < 1.0e9f ? RoundToInt(value) : value;
}

float Clamp01(float value)
{
    // A value that is not a number fails both tests and comes back unchanged, so callers still
    // have to expect it.
    return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}

Texture* ResolveTexture(std::int32_t instanceID)
{
    return dynamic_instanceID_cast<Texture>(instanceID);
}

Font* ResolveFont(std::int32_t instanceID)
{
    return dynamic_instanceID_cast<Font>(instanceID);
}

// The built-in default font, fetched from the built-in resources on first need and kept
// once found; a run without it asks (and logs) once, not at every draw.
Font* BuiltinDefaultFont()
{
    // Kept as an ID and resolved on each call, so that no pointer to a destroyed font is held.
    static std::int32_t fontID = 0;
    static bool fetched = false;
    if (Font* font = ResolveFont(fontID))
        return font;
    if (fetched)
        return nullptr;
    fetched = true;
    Font* font = GetDefaultFont();
    fontID = font != nullptr ? font->GetInstanceID() : 0;
    return font;
}

// Whether the matrix only moves, by whole units across the screen.
bool MovesByWholeUnits(const Matrix4x4f& matrix)
{
    // Builds a pure translation from the matrix's own offsets and compares: any scale or rotation
    // makes the two differ. Offsets of 3 and 7 pass, 3.5 and 7 do not; the depth offset may be
    // fractional.
    Matrix4x4f moved;
    moved.SetIdentity();
    moved.Get(0, 3) = matrix.Get(0, 3);
    moved.Get(1, 3) = matrix.Get(1, 3);
    moved.Get(2, 3) = matrix.Get(2, 3);
    return matrix == moved && std::floor(moved.Get(0, 3)) == moved.Get(0, 3) &&
           std::floor(moved.Get(1, 3)) == moved.Get(1, 3);
}

// Adds the entry's text, scaled by inverse and moved to the origin, to the batch, drawn
// with the material in the colour over the font texture; false (nothing gathered, what was
// gathered drawn) when the entry's mesh cannot join a batch.
bool GatherText(GUIElementBatch& batch, Material& material, Texture* fontTexture, const ColorRGBAf& color,
                TextMeshCache::Entry& entry, float inverse, const Vector2f& origin)
{
    const Mesh* mesh = entry.mesh;
    if (mesh == nullptr)
    {
        // Nothing to draw counts as gathered, so RenderText does not go on to draw the entry
        // directly.
        entry.MarkUsed();
        return true;
    }
    const int vertexCount = mesh->GetVertexCount();
    // The copy below reads one UV per vertex and takes 16-bit triangle list indices from a single
    // submesh, so a mesh of another form has to be drawn directly.
    if (mesh->GetSubMeshCount() != 1 || mesh->GetIndexSize() != 2 || mesh->m_SubMeshes[0].isTriStrip != 0 ||
        mesh->m_UV.size() != mesh->m_Vertices.size() || vertexCount > GUIElementBatch::kMaxVertices)
    {
        // What was gathered earlier must reach the screen before the caller draws this text
        // directly, or the drawing order would change.
        batch.Flush();
        return false;
    }
    const SubMesh& subMesh = mesh->m_SubMeshes[0];
    // Two bytes per index: 6 indices from byte 12 end at byte 24, which must lie inside the buffer
    // for the memcpy below.
    const std::size_t indexEnd = static_cast<std::size_t>(subMesh.firstByte) + subMesh.indexCount * 2u;
    if (indexEnd > mesh->m_IndexBuffer.size())
    {
        batch.Flush();
        return false;
    }
    GUIBatchState state;
    state.material = &material;
    state.shader = material.GetShader();
    state.passCount = material.GetPassCount();
    state.texture = fontTexture;
    state.binding = GUIBatchBinding::kTextTextureAndColor;
    state.color = color;
    state.channelMask = kTextVertexChannelMask;
    state.space = GUIBatchSpace::kMatrices;
    // Taken now, because the batch is drawn later, when the device may hold another matrix.
    GetGfxDevice().GetModelviewMatrix(state.modelview);
    state.footprintKnown = IsGUIWholePixelProjection();
    state.clipped = &material == GetBuiltinMaterial(BuiltinMaterial::kGUIClippedText);
    state.clipRect = GUIClip::GetClipRect();
    // Units on whole pixels (the GUI's pixel projection, a modelview moving by whole units,
    // glyphs at one unit a font pixel): glyphs found to lay the font's texels on whole
    // units sample it unfiltered, with the same colours.
    if (fontTexture != nullptr && inverse == 1.0f && IsGUIWholePixelProjection() &&
        MovesByWholeUnits(state.modelview) && CanSampleUnfiltered(*fontTexture, material))
        state.unfilteredTexture = fontTexture;
    const int indexCount = static_cast<int>(subMesh.indexCount);
    void* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    if (state.shader == nullptr || !batch.Reserve(state, vertexCount, indexCount, &vertices, &indices))
    {
        batch.Flush();
        return false;
    }
    auto* out = static_cast<TextVertex*>(vertices);
    for (int i = 0; i < vertexCount; ++i)
    {
        const Vector3f& p = mesh->m_Vertices[static_cast<std::size_t>(i)];
        // Applies to the vertices the scale and move that RenderText otherwise puts in a matrix: x
        // = 8 with inverse 0.5 and origin 10 lands at 14.
        out[i].position = Vector3f{p.x * inverse + origin.x, p.y * inverse + origin.y, p.z};
        out[i].uv = mesh->m_UV[static_cast<std::size_t>(i)];
    }
    // Can be tested only now, since it depends on the final vertex positions; on failure the batch
    // goes back to filtered sampling.
    if (state.unfilteredTexture != nullptr &&
        !TextQuadsMapTexelsToPixels(out, vertexCount, static_cast<float>(fontTexture->GetDataWidth()),
                                    static_cast<float>(fontTexture->GetDataHeight())))
        batch.SampleFiltered();
    // A text of spaces and line breaks alone has no triangles (and its mesh no index storage).
    if (indexCount > 0)
        std::memcpy(indices, mesh->m_IndexBuffer.data() + subMesh.firstByte,
                    static_cast<std::size_t>(indexCount) * sizeof(std::uint16_t));
    batch.Commit(vertexCount, indexCount);
    entry.MarkUsed();
    return true;
}

// A disabled GUI fades instead of changing hue: alpha 0.8 becomes 0.4 and the other components
// stay.
ColorRGBAf HalveAlphaWhenDisabled(ColorRGBAf color)
{
    if (!GetGUIState().enabled)
        color.a *= 0.5f;
    return color;
}

// Tints the white texture to get a plain filled rectangle, for the cursor and the selection. It
// draws nothing when the texture or the material is missing.
void DrawWhiteRect(const Rectf& rect, const ColorRGBAf& color)
{
    Texture* white = GetWhiteTexture();
    Material* material = GetBuiltinMaterial(BuiltinMaterial::kGUITextureClip);
    GUIClip::InitializeClipTexture();
    if (white == nullptr || material == nullptr)
        return;
    ColorRGBA32 bytes;
    bytes.FromColorRGBAf(color);
    DrawGUITextureNoBorders(rect, white, bytes, material);
}
} // namespace

// Tries the style's own font, then the GUI's default, then the built-in one. An ID that does not
// resolve falls through to the next, so null means that none of the three exists.
Font* GUIStyle::GetFont() const
{
    if (Font* font = ResolveFont(m_Font))
        return font;
    if (Font* font = ResolveFont(GetGUIState().defaultFont))
        return font;
    return BuiltinDefaultFont();
}

// Later tests override earlier ones: hover, then focus, then active, then disabled. A state counts
// only if its background texture resolves, so one that sets nothing but a text colour is passed
// over. The result points into this style and is never null.
const GUIStyleState* GUIStyle::GetState(bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const
{
    auto usable = [](const GUIStyleState& state) { return ResolveTexture(state.background) != nullptr; };
    const bool enabled = GetGUIState().enabled;
    const GUIStyleState& normal = on ? m_OnNormal : m_Normal;
    const GUIStyleState& hover = on ? m_OnHover : m_Hover;
    const GUIStyleState& focused = on ? m_OnFocused : m_Focused;
    const GUIStyleState& active = on ? m_OnActive : m_Active;

    const GUIStyleState* state = nullptr;
    if (isHover && usable(hover))
        state = &hover;
    if (hasKeyboardFocus)
    {
        // Without a focused background, focus borrows the hover look even when the mouse is
        // elsewhere.
        if (usable(focused))
            state = &focused;
        else if (usable(hover))
            state = &hover;
    }
    // Active needs the mouse over the control too: a press dragged off it falls back to the
    // focused or normal look.
    if (isActive && isHover && usable(active))
        state = &active;
    if (!enabled)
        state = &normal;
    // A style that is on falls back to its on-normal state first; if that has no background
    // either, the next test ends at plain normal.
    if (on && (state == nullptr || !usable(*state) || !enabled))
        state = &m_OnNormal;
    // Last resort, returned even when normal has no background itself; DrawBackground then draws
    // nothing and the content still gets this state's text colour.
    if (state == nullptr || !usable(*state))
        state = &m_Normal;
    return state;
}

// A fixed size of 0 means not fixed. The position is kept, so the box grows or shrinks at its
// right and bottom edges.
Rectf GUIStyle::ApplyFixedSize(const Rectf& rect) const
{
    Rectf result = rect;
    if (m_FixedWidth != 0.0f)
        result.width = m_FixedWidth;
    if (m_FixedHeight != 0.0f)
        result.height = m_FixedHeight;
    return result;
}

void GUIStyle::Draw(const Rectf& rect, const UTF16String& text, Texture* image, bool isHover, bool isActive, bool on,
                    bool hasKeyboardFocus)
{
    Rectf r = ApplyFixedSize(rect);
    // Rounds the edges and derives the size from them, so that boxes sharing an edge still meet.
    // With x = 10.4 and width 20.3 the edges become 10 and 31, giving width 21, where rounding the
    // width alone would give 20.
    const float x2 = Round(r.x + r.width);
    const float y2 = Round(r.y + r.height);
    r.x = Round(r.x);
    r.y = Round(r.y);
    r.width = x2 - r.x;
    r.height = y2 - r.y;
    const GUIStyleState& state = *GetState(isHover, isActive, on, hasKeyboardFocus);
    DrawBackground(r, state);
    DrawContent(r, text, image, state);
}

void GUIStyle::DrawBackground(const Rectf& rect, const GUIStyleState& state) const
{
    Texture* background = ResolveTexture(state.background);
    if (background == nullptr)
        return;
    const GUIState& gui = GetGUIState();
    const ColorRGBAf color = HalveAlphaWhenDisabled(MultiplyColors(gui.color, gui.backgroundColor));
    // The overflow changes only the background's rectangle; the content is laid out from the
    // rectangle without it.
    DrawClippedGUITexture(color, m_Overflow.Add(rect), background, static_cast<float>(m_Border.left),
                          static_cast<float>(m_Border.right), static_cast<float>(m_Border.top),
                          static_cast<float>(m_Border.bottom));
}

// Finds the cached mesh for the text as this style would lay it out in the rectangle. Null when
// there is no font, or for a word-wrapped style that shows only the image.
TextMeshCache::Entry* GUIStyle::GetTextMesh(const Rectf& rect, const UTF16String& text, Texture* image) const
{
    Font* font = GetFont();
    if (font == nullptr)
        return nullptr;
    // 0 asks for unwrapped text, as GetUnwrappedTextMesh does.
    float wrapWidth = 0.0f;
    if (m_WordWrap)
    {
        if (m_ImagePosition == kImageOnly)
            return nullptr;
        const Rectf content = m_Padding.Remove(rect);
        wrapWidth = content.width;
        if (m_ImagePosition == kImageLeft && image != nullptr)
        {
            const float iw = static_cast<float>(image->GetDataWidth());
            const float ih = static_cast<float>(image->GetDataHeight());
            // The text gets what the image leaves, with the image shrunk to fit but never
            // enlarged: in a content of 200 by 20 a 40 by 40 image is halved to 20, leaving 180 to
            // wrap in.
            if (iw > 0.0f && ih > 0.0f)
                wrapWidth -= Round(iw * Clamp01(std::min(content.height / ih, content.width / iw)));
        }
        // A width that is no number would make a new cache entry on every call.
        if (std::isnan(wrapWidth))
            wrapWidth = 0.0f;
    }
    return GetTextMeshCache().Get(text, font, m_Alignment, wrapWidth, kTabWidth);
}

// Ignores word wrap, for callers that need the text's natural width.
TextMeshCache::Entry* GUIStyle::GetUnwrappedTextMesh(const UTF16String& text) const
{
    Font* font = GetFont();
    if (font == nullptr)
        return nullptr;
    return GetTextMeshCache().Get(text, font, m_Alignment, 0.0f, kTabWidth);
}

// Works in a fixed order, as each step needs the one before: measure the text, shrink the image
// into the room that is left, combine both into W by H, align that block in the content, then
// place text and image within it.
GUIStyle::ContentLayout GUIStyle::CalcContentLayout(const Rectf& rect, const UTF16String& text,
                                                    Texture* image) const
{
    ContentLayout layout;
    const Rectf content = m_Padding.Remove(rect);
    layout.content = content;
    TextMeshCache::Entry* entry = nullptr;
    float tw = 0.0f, th = 0.0f;
    if (m_ImagePosition != kImageOnly && text.GetLength() > 0)
    {
        entry = GetTextMesh(rect, text, image);
        if (entry != nullptr)
        {
            tw = entry->bounds.width;
            th = entry->bounds.height;
        }
    }
    layout.entry = entry;
    float iw = 0.0f, ih = 0.0f;
    if (image != nullptr && m_ImagePosition != kTextOnly)
    {
        iw = static_cast<float>(image->GetDataWidth());
        ih = static_cast<float>(image->GetDataHeight());
    }

    float W = 0.0f, H = 0.0f;
    auto scaleImage = [&](float k) {
        iw = Round(k * iw);
        ih = Round(k * ih);
    };
    switch (m_ImagePosition)
    {
    case kImageLeft:
        // The size test guards the divisions. For a content of 100 by 30, text 60 wide and a 64 by
        // 64 image, the factors are 30/64 and 40/64; the smaller one gives a 30 by 30 image. Text
        // wider than the content makes the factor negative, which the clamp turns into 0, and the
        // image disappears.
        if (iw > 0.0f && ih > 0.0f)
            scaleImage(Clamp01(std::min(content.height / ih, (content.width - tw) / iw)));
        W = iw + tw;
        H = std::max(th, ih);
        break;
    case kImageAbove:
        if (iw > 0.0f && ih > 0.0f)
            scaleImage(Clamp01(std::min(content.width / iw, (content.height - th) / ih)));
        W = std::max(tw, iw);
        H = ih + th;
        break;
    case kImageOnly:
        if (iw > 0.0f && ih > 0.0f)
            scaleImage(std::min({content.height / ih, content.width / iw, 1.0f}));
        W = iw;
        H = ih;
        break;
    default:
        W = tw;
        H = th;
        break;
    }
    layout.W = W;
    layout.H = H;

    // The nine alignments count row by row, and a value outside 0 to 8 acts as 0. For example 5
    // gives column 2 and row 1, so fx = 1 and fy = 0.5: right edge, middle height.
    const int alignment = m_Alignment >= 0 && m_Alignment <= 8 ? m_Alignment : 0;
    const float fx = static_cast<float>(alignment % 3) * 0.5f;
    const float fy = static_cast<float>(alignment / 3) * 0.5f;
    // The free space is shared out by the factor: content 100, block 40 and factor 0.5 give 30 on
    // the left. A block of 140 gives -20, so it overhangs equally on both sides.
    const float X = Round((content.width - W) * fx + content.x + m_ContentOffset.x);
    const float Y = Round((content.height - H) * fy + content.y + m_ContentOffset.y);

    switch (m_ImagePosition)
    {
    case kImageLeft:
        if (iw > 0.0f)
            layout.imageRect = Rectf{X, (H - ih) * 0.5f + Y, iw, ih};
        // DrawContent takes the extra unit off again, so the drawn text starts at the image's
        // right edge.
        if (tw > 0.0f)
            layout.textRect = Rectf{X + iw + 1.0f, (H - th) * 0.5f + Y, tw, th};
        break;
    case kImageAbove:
        // Each part is centred within the block's width, the text directly below the image: in a
        // block 100 wide, a 40 wide image starts 30 in.
        layout.imageRect = Rectf{Round(0.5f * (W - iw) + X), Y, iw, ih};
        layout.textRect = Rectf{Round(0.5f * (W - tw) + X), Y + ih, tw, th};
        break;
    case kImageOnly:
        layout.imageRect = Rectf{Round(0.5f * (W - iw) + X), Y, iw, ih};
        break;
    default:
        layout.textRect = Rectf{X, Y, tw, th};
        break;
    }
    return layout;
}

void GUIStyle::DrawContent(const Rectf& rect, const UTF16String& text, Texture* image, const GUIStyleState& state)
{
    const ContentLayout layout = CalcContentLayout(rect, text, image);
    const Rectf& content = layout.content;
    const GUIState& gui = GetGUIState();
    // The state's text colour tints the text alone; the image takes just the GUI colour and the
    // content colour.
    const ColorRGBAf textColor =
        HalveAlphaWhenDisabled(MultiplyColors(MultiplyColors(gui.color, state.textColor), gui.contentColor));
    const ColorRGBAf imageColor = HalveAlphaWhenDisabled(MultiplyColors(gui.color, gui.contentColor));

    // The clip rectangle is changed only when text and image together outgrow the content.
    const bool clip = m_Clipping != 0 && (content.width < layout.W || content.height < layout.H);
    const Rectf kept = GUIClip::GetClipRect();
    if (clip)
    {
        Rectf clipRect = kept;
        // Intersecting with the clip already in force means that this style can narrow it but not
        // widen it.
        clipRect.Intersect(Rectf{content.x + m_ContentOffset.x + m_ClipOffset.x,
                                 content.y + m_ContentOffset.y + m_ClipOffset.y, content.width, content.height});
        GUIClip::SetClipRect(clipRect);
    }
    if (layout.textRect.width != 0.0f && layout.entry != nullptr)
    {
        Rectf moved = layout.textRect;
        moved.x -= 1.0f;
        RenderText(moved, *layout.entry, textColor);
    }
    if (layout.imageRect.width != 0.0f && image != nullptr)
        DrawClippedGUITexture(imageColor, layout.imageRect, image, 0.0f, 0.0f, 0.0f, 0.0f);
    // The clip rectangle is global, so the caller's must be put back before returning.
    if (clip)
        GUIClip::SetClipRect(kept);
}

void GUIStyle::RenderText(const Rectf& rect, TextMeshCache::Entry& entry, const ColorRGBAf& color)
{
    Font* font = ResolveFont(m_Font);
    if (font == nullptr)
        font = ResolveFont(GetGUIState().defaultFont);
    if (font == nullptr)
    {
        font = BuiltinDefaultFont();
        if (font == nullptr || font->GetDefaultMaterial().Resolve() == nullptr)
            LogString("Couldn't load default font or font material!");
    }
    if (font == nullptr)
        return;
    // The style keeps the font it found: a later change of the default font does not reach it
    // while this font still resolves.
    m_Font = font->GetInstanceID();

    Material* material = GetBuiltinMaterial(BuiltinMaterial::kGUIClippedText);
    GUIClip::InitializeClipTexture();
    if (material == nullptr)
        return;
    const Font* entryFont = entry.GetFont();
    const float pixelScale = entryFont != nullptr ? entryFont->GetPixelScale() : 1.0f;
    // Brings the mesh from the font's pixels to GUI units: a pixel scale of 2 gives 0.5. A scale
    // of 0 is treated as 1 to avoid the division.
    const float inverse = pixelScale != 0.0f ? 1.0f / pixelScale : 1.0f;
    const Vector2f origin = entry.GetTextPosition(rect);
    // When the batch refuses the text, GatherText has already flushed it, so the direct drawing
    // below keeps the order.
    if (GUIElementBatch* batch = GetOpenGUIDrawBatch())
        if (GatherText(*batch, *material, font->GetTexture().Resolve(), color, entry, inverse, origin))
            return;
    static const FastPropertyName kColor("_Color");
    static const FastPropertyName kMainTex("_MainTex");
    // The built-in material is shared, so colour and texture have to be set again for each text,
    // before SetPass.
    material->SetColor(kColor.GetIndex(), color);
    material->SetTexture(kMainTex.GetIndex(), font->GetTexture().Resolve());

    Matrix4x4f modelview;
    modelview.SetIdentity();
    modelview.Get(0, 0) = inverse;
    modelview.Get(1, 1) = inverse;
    modelview.Get(0, 3) = origin.x;
    modelview.Get(1, 3) = origin.y;
    GfxDevice& device = GetGfxDevice();
    device.PushModelviewMatrix();
    device.SetModelviewMatrix(modelview);
    const int passes = material->GetPassCount();
    for (int pass = 0; pass < passes; ++pass)
    {
        if (material->SetPass(pass))
            entry.Draw();
    }
    device.PopModelviewMatrix();
}

// Turns a character index into a position: the character's place in the padded content, plus both
// offsets, less the font's own. Gives the zero vector when there is no text mesh.
Vector2f GUIStyle::GetCursorPixelPosition(const Rectf& rect, const UTF16String& text, Texture* image,
                                          int index) const
{
    TextMeshCache::Entry* entry = GetTextMesh(rect, text, image);
    if (entry == nullptr)
        return Vector2f{};
    const Font* font = GetFont();
    const Vector2f hacked = font != nullptr ? font->GetHackedOffset() : Vector2f{};
    return entry->GetCharacterPosition(m_Padding.Remove(rect), index) + m_ContentOffset + m_ClipOffset - hacked;
}

// The reverse of GetCursorPixelPosition: each offset has the opposite sign here, so the two must
// be changed together or clicks would land on the wrong character. Gives 0 when there is no text
// mesh.
int GUIStyle::GetCursorStringIndex(const Rectf& rect, const UTF16String& text, Texture* image,
                                   const Vector2f& point) const
{
    TextMeshCache::Entry* entry = GetTextMesh(rect, text, image);
    if (entry == nullptr)
        return 0;
    const Font* font = GetFont();
    const Vector2f hacked = font != nullptr ? font->GetHackedOffset() : Vector2f{};
    return entry->GetCharacterIndex(m_Padding.Remove(rect), point - m_ContentOffset - m_ClipOffset + hacked);
}

bool GUIStyle::CalcCursorRect(const Rectf& rect, const UTF16String& text, Texture* image, int index,
                              Rectf& cursor) const
{
    const Font* font = GetFont();
    if (font == nullptr)
        return false;
    // Takes off the clip offset that GetCursorPixelPosition added. With the rectangle at 10 and a
    // left padding of 4, a result of 14 is the content's edge and stays, while 20 becomes 19.
    const Vector2f p = GetCursorPixelPosition(rect, text, image, index) - m_ClipOffset - font->GetHackedOffset();
    // A cursor at the content's left edge stays inside it.
    const float x = p.x - rect.x - static_cast<float>(m_Padding.left) == 0.0f ? p.x : p.x - 1.0f;
    cursor = Rectf{x, p.y, 1.0f, font->GetLineSpacing()};
    return true;
}

void GUIStyle::DrawCursor(const Rectf& rect, const UTF16String& text, Texture* image, int index,
                          const ColorRGBAf& color)
{
    if (!GetGUIState().enabled)
        return;
    Rectf cursor;
    if (CalcCursorRect(rect, text, image, index, cursor))
        DrawWhiteRect(cursor, MultiplyColors(color, GetGUIState().color));
}

void GUIStyle::DrawWithTextSelection(const Rectf& rect, const UTF16String& text, Texture* image, bool isHover,
                                     bool isActive, bool on, bool hasKeyboardFocus, int first, int last,
                                     const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor)
{
    Rectf r = ApplyFixedSize(rect);
    r = Rectf{Round(r.x), Round(r.y), Round(r.width), Round(r.height)};
    const GUIStyleState& state = *GetState(isHover, isActive, on, hasKeyboardFocus);
    DrawBackground(r, state);
    // Drawn between background and content, so that the text stays readable over the highlight.
    if (hasKeyboardFocus)
        DrawSelection(r, text, image, first, last, cursorColor, selectionColor);
    DrawContent(r, text, image, state);
}

// Covers the selected text with up to three rectangles and returns how many it filled in; 0
// without a font. c supplies the left and right edges for selections that span lines.
int GUIStyle::CalcSelectionRects(const Rectf& rect, const UTF16String& text, Texture* image, int first, int last,
                                 const Rectf& c, Rectf rects[3]) const
{
    const Font* font = GetFont();
    if (font == nullptr)
        return 0;
    const float h = font->GetLineSpacing();
    // Ordering the two ends makes a selection dragged backwards give the same rectangles.
    const Vector2f a = GetCursorPixelPosition(rect, text, image, std::min(first, last)) - m_ClipOffset;
    const Vector2f b = GetCursorPixelPosition(rect, text, image, std::max(first, last)) - m_ClipOffset;
    if (a.y == b.y)
    {
        // One line: from 20 to 50 the width is 31, the extra unit covering the end position
        // itself.
        rects[0] = Rectf{a.x, a.y, b.x - a.x + 1.0f, h};
        return 1;
    }
    // First line from the start to the right edge, then the full-width lines between. With a.y =
    // 10, h = 15 and b.y = 55 the middle is 30 high, two lines; for neighbouring lines it is 0.
    rects[0] = Rectf{a.x, a.y, c.x + c.width - a.x, h};
    rects[1] = Rectf{c.x, a.y + h, c.width, b.y - a.y - h};
    // A selection ending at the very start of a line covers nothing on it, so the third rectangle
    // is left out.
    if (b.x == c.x)
        return 2;
    rects[2] = Rectf{c.x, b.y, b.x - c.x + 1.0f, h};
    return 3;
}

void GUIStyle::DrawSelection(const Rectf& rect, const UTF16String& text, Texture* image, int first, int last,
                             const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor)
{
    if (!GetGUIState().enabled)
        return;
    const Font* font = GetFont();
    if (font == nullptr)
        return;
    const ColorRGBAf guiColor = GetGUIState().color;

    Rectf c = m_Padding.Remove(rect);
    const Rectf kept = GUIClip::GetClipRect();
    const bool clip = m_Clipping != 0;
    if (clip)
    {
        // c serves twice, as the clip rectangle and as the edges for CalcSelectionRects, so a
        // selection over several lines ends where the clip does.
        c.Intersect(kept);
        c.x += m_ContentOffset.x + m_ClipOffset.x;
        c.y += m_ContentOffset.y + m_ClipOffset.y;
        GUIClip::SetClipRect(c);
    }
    // An empty selection is shown as a cursor one unit wide.
    if (first == last)
    {
        // The cursor of a selection: without the font offset correction of DrawCursor.
        const Vector2f p = GetCursorPixelPosition(rect, text, image, first) - m_ClipOffset;
        const float x = p.x - rect.x - static_cast<float>(m_Padding.left) == 0.0f ? p.x : p.x - 1.0f;
        DrawWhiteRect(Rectf{x, p.y, 1.0f, font->GetLineSpacing()}, MultiplyColors(cursorColor, guiColor));
    }
    else
    {
        Rectf rects[3];
        const int count = CalcSelectionRects(rect, text, image, first, last, c, rects);
        for (int i = 0; i < count; ++i)
            DrawWhiteRect(rects[i], MultiplyColors(selectionColor, guiColor));
    }
    if (clip)
        GUIClip::SetClipRect(kept);
}

// The size the content wants with unwrapped text and the image at full size, plus padding. A fixed
// width or height replaces the computed one, padding included.
Vector2f GUIStyle::CalcSize(const UTF16String& text, Texture* image) const
{
    if (m_FixedWidth != 0.0f && m_FixedHeight != 0.0f)
        return Vector2f{m_FixedWidth, m_FixedHeight};
    float tw = 0.0f, th = 0.0f;
    const bool hasText = text.GetLength() > 0 && m_ImagePosition != kImageOnly;
    if (hasText)
    {
        if (const TextMeshCache::Entry* entry = GetUnwrappedTextMesh(text))
        {
            tw = entry->bounds.width;
            th = entry->bounds.height;
        }
    }
    const bool hasImage = image != nullptr && m_ImagePosition != kTextOnly;
    float iw = 0.0f, ih = 0.0f;
    if (hasImage)
    {
        iw = static_cast<float>(image->GetDataWidth());
        ih = static_cast<float>(image->GetDataHeight());
    }
    Vector2f size;
    switch (m_ImagePosition)
    {
    case kImageLeft: size = Vector2f{iw + tw, std::max(ih, th)}; break;
    case kImageAbove: size = Vector2f{std::max(iw, tw), ih + th}; break;
    case kImageOnly: size = Vector2f{iw, ih}; break;
    default: size = Vector2f{tw, th}; break;
    }
    // Empty content still gets one line's height, so that the box does not collapse: a line of 16
    // with a padding of 3 above and below gives 22.
    if (!hasText && !hasImage && m_ImagePosition != kImageOnly)
        size.y = GetLineHeight();
    size.x += static_cast<float>(m_Padding.left + m_Padding.right);
    size.y += static_cast<float>(m_Padding.top + m_Padding.bottom);
    if (m_FixedWidth != 0.0f)
        size.x = m_FixedWidth;
    if (m_FixedHeight != 0.0f)
        size.y = m_FixedHeight;
    return size;
}

float GUIStyle::CalcHeight(const UTF16String& text, Texture* image, float width) const
{
    if (m_FixedHeight != 0.0f)
        return m_FixedHeight;
    float th = 0.0f;
    if (const TextMeshCache::Entry* entry = GetTextMesh(Rectf{0.0f, 0.0f, width, 1000.0f}, text, image))
        th = entry->bounds.height;
    const float ih = image != nullptr ? static_cast<float>(image->GetDataHeight()) : 0.0f;
    float height;
    switch (m_ImagePosition)
    {
    case kImageLeft: height = std::max(ih, th); break;
    case kImageAbove: height = ih + th; break;
    case kImageOnly: height = ih; break;
    default: height = th; break;
    }
    return height + static_cast<float>(m_Padding.top + m_Padding.bottom);
}

// Gives the range a layout may choose the width from; a fixed width makes both ends equal and
// already includes the padding.
void GUIStyle::CalcMinMaxWidth(const UTF16String& text, Texture* image, float& minWidth, float& maxWidth) const
{
    if (m_FixedWidth != 0.0f)
    {
        minWidth = maxWidth = m_FixedWidth;
        return;
    }
    float w = 0.0f;
    if (const TextMeshCache::Entry* entry = GetUnwrappedTextMesh(text))
        w = entry->bounds.width;
    maxWidth = w;
    // Wrapped text may be squeezed to 32 units but is never asked to be wider than it is: 200
    // gives 32 to 200, while 20 gives 20 for both.
    minWidth = m_WordWrap ? std::min(w, 32.0f) : w;
    if (image != nullptr)
    {
        const float iw = static_cast<float>(image->GetDataWidth());
        switch (m_ImagePosition)
        {
        case kImageLeft:
            minWidth += iw;
            maxWidth += iw;
            break;
        case kImageAbove:
            minWidth = std::max(minWidth, iw);
            maxWidth = std::max(maxWidth, iw);
            break;
        // The image's width replaces the text's, since the text is not shown.
        case kImageOnly: minWidth = maxWidth = iw; break;
        default: break;
        }
    }
    const float padding = static_cast<float>(m_Padding.left + m_Padding.right);
    minWidth += padding;
    maxWidth += padding;
}

float GUIStyle::GetLineHeight() const
{
    const Font* font = GetFont();
    return font != nullptr ? font->GetLineSpacing() : 0.0f;
}

// Null selects the built-in font; 0 is stored when that is missing too, and GetFont then goes on
// to its own fallback.
void GUIStyle::SetDefaultFont(Font* font)
{
    if (font == nullptr)
        font = BuiltinDefaultFont();
    GetGUIState().defaultFont = font != nullptr ? font->GetInstanceID() : 0;
}
