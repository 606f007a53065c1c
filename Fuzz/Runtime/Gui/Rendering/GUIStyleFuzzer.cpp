// A GUI style record, a rectangle, UTF-16 text and a small block font from fuzz bytes,
// through every draw and measure of the style on the null device (drawn at once, or
// gathered in the GUI's batch, where draws of a state join earlier ones they do not
// touch), the cursor and index calls, and the text cache's hit test. Indices must stay
// inside the text; nothing may crash, leak or hang.
//
//   bytes 0..3    flags: word wrap, clipping, image, texture background; alignment;
//                 image position; font line spacing
//   bytes 4..19   rectangle: four 32-bit floats (any bits: NaN, infinities, huge)
//   bytes 20..35  border, padding, margin and overflow: four signed bytes each
//   bytes 36..51  content offset, clip offset: two 32-bit floats each
//   bytes 52..59  fixed width, fixed height
//   bytes 60..67  two indices (32-bit, any value) and a point index
//   byte 68       bit 0: the GUI disabled; bit 1: the draws gathered in the GUI's batch
//                 under its whole-pixel projection, the style drawn again a line lower
//   the rest      the text, as UTF-16 units (lone surrogates and all)

#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Gui/Rendering/GUIClip.h"
#include "Runtime/Gui/Rendering/GUIDrawBatch.h"
#include "Runtime/Gui/Rendering/GUIState.h"
#include "Runtime/Gui/Rendering/GUIStyle.h"
#include "Runtime/Gui/Rendering/TextMeshCache.h"
#include "Tools/fuzz/FuzzCheck.h"
#include "Tools/fuzz/NullDeviceFuzzSetUp.h"

#include <cstring>
#include <vector>

namespace
{
constexpr std::size_t kHeaderSize = 69;
// Texts of megabytes are cut by the cache; the fuzzer keeps runs fast with less.
constexpr std::size_t kMaxUnits = 4096;

template <class T>
T Read(const std::uint8_t* data, std::size_t at)
{
    T value;
    std::memcpy(&value, data + at, sizeof(T));
    return value;
}

RectOffset ReadOffset(const std::uint8_t* data, std::size_t at)
{
    return RectOffset{static_cast<std::int8_t>(data[at]), static_cast<std::int8_t>(data[at + 1]),
                      static_cast<std::int8_t>(data[at + 2]), static_cast<std::int8_t>(data[at + 3])};
}

Font* gFont = nullptr;
Texture2D* gImage = nullptr;
Texture2D* gBackground = nullptr;

Font* MakeBlockFont()
{
    Font* font = static_cast<Font*>(CreateObjectOfClass(Font::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    font->Reset();
    font->m_GridFont = false;
    for (int c = 32; c < 128; ++c)
    {
        CharacterInfo info;
        info.index = c;
        info.width = static_cast<float>(4 + c % 7);
        info.vert = Rectf{0.0f, 0.0f, info.width, -10.0f};
        info.uv = Rectf{0.0f, 0.0f, 0.1f, 0.1f};
        font->m_CharacterRects.push_back(info);
    }
    font->AwakeAfterLoad(AwakeMode::FromFile);
    return font;
}

Texture2D* MakeTexture(int width, int height)
{
    auto* texture =
        static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    texture->InitTexture(width, height, kTexFormatRGBA32);
    texture->UpdateImageData();
    return texture;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartNullDeviceFuzzing();
    InitializeBuiltinTextures();
    gFont = MakeBlockFont();
    gImage = MakeTexture(40, 24);
    gBackground = MakeTexture(16, 16);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kHeaderSize)
        return 0;
    const std::uint8_t flags = data[0];
    GUIStyle style;
    style.m_WordWrap = (flags & 1) != 0;
    style.m_Clipping = (flags & 2) != 0 ? 1 : 0;
    Texture* image = (flags & 4) != 0 ? gImage : nullptr;
    if ((flags & 8) != 0)
        style.m_Normal.background = style.m_Hover.background = style.m_OnActive.background = gBackground->GetInstanceID();
    // Bit 4: a font that does not exist, so the GUI default font (none) stands in.
    style.m_Font = (flags & 16) != 0 ? 123456789 : gFont->GetInstanceID();
    style.m_Alignment = static_cast<std::int8_t>(data[1]);
    style.m_ImagePosition = static_cast<std::int8_t>(data[2]);
    gFont->m_LineSpacing = static_cast<float>(data[3]);
    const Rectf rect{Read<float>(data, 4), Read<float>(data, 8), Read<float>(data, 12), Read<float>(data, 16)};
    style.m_Border = ReadOffset(data, 20);
    style.m_Padding = ReadOffset(data, 24);
    style.m_Margin = ReadOffset(data, 28);
    style.m_Overflow = ReadOffset(data, 32);
    style.m_ContentOffset = Vector2f{Read<float>(data, 36), Read<float>(data, 40)};
    style.m_ClipOffset = Vector2f{Read<float>(data, 44), Read<float>(data, 48)};
    style.m_FixedWidth = Read<float>(data, 52);
    style.m_FixedHeight = Read<float>(data, 56);
    const int first = Read<std::int32_t>(data, 60);
    const int last = Read<std::int32_t>(data, 64);
    SetGUIEnabled((data[68] & 1) == 0);

    std::vector<std::uint16_t> units((size - kHeaderSize) / 2);
    if (units.size() > kMaxUnits)
        units.resize(kMaxUnits);
    if (!units.empty())
        std::memcpy(units.data(), data + kHeaderSize, units.size() * 2);
    const UTF16String text(units.data(), static_cast<int>(units.size()));
    const int length = static_cast<int>(units.size());

    GUIClip::SetClipRect(Rectf{Read<float>(data, 8), Read<float>(data, 4), Read<float>(data, 36), Read<float>(data, 44)});
    {
        const bool gathered = (data[68] & 2) != 0;
        GUIDrawBatchScope batching(gathered);
        SetGUIWholePixelProjection(gathered);
        style.Draw(rect, text, image, (flags & 32) != 0, (flags & 64) != 0, (flags & 128) != 0, true);
        style.DrawCursor(rect, text, image, first, ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f});
        style.DrawWithTextSelection(rect, text, image, true, false, (flags & 128) != 0, true, first, last,
                                    ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f}, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f});
        if (gathered)
            style.Draw(Rectf{rect.x, rect.y + style.GetLineHeight(), rect.width, rect.height}, text, image, false,
                       false, false, false);
    }
    (void)style.CalcSize(text, image);
    (void)style.CalcHeight(text, image, rect.width);
    float minWidth = 0.0f, maxWidth = 0.0f;
    style.CalcMinMaxWidth(text, image, minWidth, maxWidth);
    (void)style.GetLineHeight();
    const Vector2f p = style.GetCursorPixelPosition(rect, text, image, first);
    const int index = style.GetCursorStringIndex(rect, text, image, p);
    FUZZ_CHECK(index >= 0 && index <= length);
    const int far = style.GetCursorStringIndex(rect, text, image, Vector2f{Read<float>(data, 40), Read<float>(data, 48)});
    FUZZ_CHECK(far >= 0 && far <= length);
    if (TextMeshCache::Entry* entry = style.GetTextMesh(rect, text, image))
    {
        const int hit = entry->GetCharacterIndex(rect, Vector2f{Read<float>(data, 52), Read<float>(data, 56)});
        FUZZ_CHECK(hit >= 0 && hit <= length);
    }
    GetTextMeshCache().Clear();
    return 0;
}
