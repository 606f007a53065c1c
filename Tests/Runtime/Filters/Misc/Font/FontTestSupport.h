#pragma once
// Fonts made in code for the font and text tests: a grid font and a font of explicit
// glyphs, each awoken as a loaded font is, and destroyed with the fixture.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Filters/Misc/Font/Font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace font_test
{
inline void EnsureClassesRegistered()
{
    static const bool registered = [] {
        RegisterAllClasses();
        return true;
    }();
    (void)registered;
}

// A glyph of an explicit font: quad at the pen's line top, extending down.
inline CharacterInfo Glyph(int index, float width, Rectf vert = {}, Rectf uv = {})
{
    CharacterInfo info;
    info.index = index;
    info.width = width;
    info.vert = vert;
    info.uv = uv;
    return info;
}

// Texts of versions 1 and 2 (GUI texts and text meshes) stored their line spacing added to
// the font's: a stored 8 reads as (font spacing + 8) / font spacing, unless the font has no
// spacing to convert against; version 3 stores the multiplier itself.
constexpr float kStoredLineSpacing = 8.0f;
struct LineSpacingConversion
{
    const char* name;
    int version;
    float fontSpacing;
    float expected;
};
inline constexpr LineSpacingConversion kLineSpacingConversions[] = {
    {"version 1", 1, 16.0f, (16.0f + kStoredLineSpacing) / 16.0f},
    {"version 2", 2, 4.0f, (4.0f + kStoredLineSpacing) / 4.0f},
    {"font spacing 0", 2, 0.0f, kStoredLineSpacing},
    {"version 3", 3, 16.0f, kStoredLineSpacing},
};

class FontTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        volatile ClassCallback linkClass = &Font::RegisterClass;
        (void)linkClass;
        EnsureClassesRegistered();
    }
    void TearDown() override
    {
        for (std::int32_t id : m_Objects)
            DestroySingleObject(FindLoadedObjectByInstanceID(id));
    }

    template <class T>
    T* Create()
    {
        T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }

    // A reset grid font of 16 x 16 cells.
    Font* MakeGridFont(int startOffset)
    {
        Font* font = Create<Font>();
        font->Reset();
        font->m_AsciiStartOffset = startOffset;
        font->AwakeAfterLoad(AwakeMode::FromFile);
        return font;
    }

    Font* MakeExplicitFont(const std::vector<CharacterInfo>& glyphs, float lineSpacing = 1.0f)
    {
        Font* font = Create<Font>();
        font->Reset();
        font->m_GridFont = false;
        font->m_LineSpacing = lineSpacing;
        font->m_CharacterRects = glyphs;
        font->AwakeAfterLoad(AwakeMode::FromFile);
        return font;
    }

    std::vector<std::int32_t> m_Objects;
};
} // namespace font_test
