#pragma once
// The native half of a script GUIStyle: the record the script side fills through
// Internal_ApplyToCache, and the drawing and measuring of a control with it (background,
// image, text, text cursor and selection) in GUI screen pixels, y down. Texts are UTF-16
// views of script strings; images are textures or null.

#include "Runtime/Gui/Rendering/RectOffset.h"
#include "Runtime/Gui/Rendering/TextMeshCache.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

class Font;
class Texture;

struct GUIStyleState
{
    // Instance ID of the background texture; 0 none.
    std::int32_t background = 0;
    ColorRGBAf textColor{0.0f, 0.0f, 0.0f, 1.0f};
};

class GUIStyle
{
public:
    enum ImagePosition
    {
        kImageLeft = 0,
        kImageAbove = 1,
        kImageOnly = 2,
        kTextOnly = 3,
    };

    // The fields in the order the script side fills them.
    GUIStyleState m_Normal, m_Hover, m_Active, m_Focused;
    GUIStyleState m_OnNormal, m_OnHover, m_OnActive, m_OnFocused;
    RectOffset m_Border, m_Margin, m_Padding, m_Overflow;
    // Instance ID; 0: the GUI default font.
    std::int32_t m_Font = 0;
    int m_Alignment = 0;
    bool m_WordWrap = false;
    int m_Clipping = 0;
    int m_ImagePosition = kImageLeft;
    Vector2f m_ContentOffset;
    Vector2f m_ClipOffset;
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;

    // Where DrawContent puts a control's image and text inside the rectangle.
    struct ContentLayout
    {
        Rectf content;
        // Fitted image and text sizes (W, H: their total).
        float W = 0.0f, H = 0.0f;
        Rectf imageRect, textRect;
        TextMeshCache::Entry* entry = nullptr;
    };

    // The state to draw; never null.
    const GUIStyleState* GetState(bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const;
    Rectf ApplyFixedSize(const Rectf& rect) const;

    void Draw(const Rectf& rect, const UTF16String& text, Texture* image, bool isHover, bool isActive, bool on,
              bool hasKeyboardFocus);
    void DrawBackground(const Rectf& rect, const GUIStyleState& state) const;
    void DrawContent(const Rectf& rect, const UTF16String& text, Texture* image, const GUIStyleState& state);
    void DrawCursor(const Rectf& rect, const UTF16String& text, Texture* image, int index, const ColorRGBAf& color);
    void DrawWithTextSelection(const Rectf& rect, const UTF16String& text, Texture* image, bool isHover,
                               bool isActive, bool on, bool hasKeyboardFocus, int first, int last,
                               const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor);
    void DrawSelection(const Rectf& rect, const UTF16String& text, Texture* image, int first, int last,
                       const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor);
    ContentLayout CalcContentLayout(const Rectf& rect, const UTF16String& text, Texture* image) const;
    // The one-pixel text cursor DrawCursor draws; false when nothing is drawn.
    bool CalcCursorRect(const Rectf& rect, const UTF16String& text, Texture* image, int index, Rectf& cursor) const;
    // The rectangles DrawSelection draws for a selection from first to last (not equal)
    // inside the content rectangle c, at most three; returns their count.
    int CalcSelectionRects(const Rectf& rect, const UTF16String& text, Texture* image, int first, int last,
                           const Rectf& c, Rectf rects[3]) const;
    // Draws the entry's text at the rectangle in the colour through the clip-text material.
    void RenderText(const Rectf& rect, TextMeshCache::Entry& entry, const ColorRGBAf& color);

    // The laid-out text for the rectangle, wrapped at the content width when the style
    // wraps; null for an image-only wrapping style, or when no font exists at all.
    TextMeshCache::Entry* GetTextMesh(const Rectf& rect, const UTF16String& text, Texture* image) const;
    Vector2f GetCursorPixelPosition(const Rectf& rect, const UTF16String& text, Texture* image, int index) const;
    int GetCursorStringIndex(const Rectf& rect, const UTF16String& text, Texture* image,
                             const Vector2f& point) const;

    // Text is measured unwrapped, word wrap or not.
    Vector2f CalcSize(const UTF16String& text, Texture* image) const;
    float CalcHeight(const UTF16String& text, Texture* image, float width) const;
    void CalcMinMaxWidth(const UTF16String& text, Texture* image, float& minWidth, float& maxWidth) const;
    // 0 when no font exists at all.
    float GetLineHeight() const;

    // The GUI default font becomes the font; null: the built-in default font.
    static void SetDefaultFont(Font* font);

private:
    // The style's font, else the GUI default font, else the built-in default font; null
    // when none exists.
    Font* GetFont() const;
    TextMeshCache::Entry* GetUnwrappedTextMesh(const UTF16String& text) const;
};
