// Reads mutated fonts through the fast reader of the data's byte order and, with a stored
// tree, through the converting reader (older versions included); awakes them, asks them for
// every glyph, advance, pair and their pixel scale, lays texts out with them through the
// text generator (every anchor, alignment, pixel rounding, odd scales and tab widths) and
// through a text mesh, and checks that every quad and index stays inside its arrays.
// Nothing may crash, leak, hang or allocate beyond what the bytes can hold.

#include "Fuzz/Runtime/Filters/Misc/Font/FontFuzzTarget.h"
#include "Fuzz/Runtime/Filters/Misc/Font/TextQuadChecks.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Filters/Misc/Font/TextGenerator.h"
#include "Runtime/Filters/Misc/TextMesh/TextMesh.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Tests/TestSupport/NullGfxDeviceStart.h"
#include "Tools/fuzz/FuzzCheck.h"
#include "Tools/fuzz/StoredObjectInput.h"
#include "Tools/fuzz/StoredObjectReading.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
const char* const kTexts[] = {
    "Hello, world", "AV To\tWA\nsecond line  \n", ("caf\xC3\xA9 \xC5\x82\xC3\xB3" "d\xC5\xBA \xF0\x9F\x98\x80"),
    "\t\t\n\n", "", "x\xC0\x80",
};

void LayOut(Font& font, const std::string& text, int anchor, int alignment, float scale, float tabWidth, bool pixel)
{
    TextGenerator generator;
    generator.SetFont(&font);
    generator.SetText(text);
    generator.anchor = static_cast<std::int16_t>(anchor);
    generator.alignment = static_cast<std::int16_t>(alignment);
    generator.scale = scale;
    generator.lineSpacing = 1.0f;
    generator.tabWidth = tabWidth;
    generator.pixelCorrect = pixel;
    const std::size_t units = generator.GetText().size();
    FUZZ_CHECK(units <= TextGenerator::kMaxTextUnits);
    std::vector<TextVertex> vertices(units * TextGenerator::kVerticesPerUnit);
    std::vector<std::uint16_t> indices(units * TextGenerator::kIndicesPerUnit);
    int vertexCount = -1, indexCount = -1;
    AABB bounds;
    generator.GenerateQuads(vertices.data(), indices.data(), vertexCount, indexCount, bounds);
    CheckTextQuads(units, vertexCount, indexCount, indices);
    (void)generator.MeasureTextBlock();
}

void Exercise(Font& font)
{
    font.AwakeAfterLoad(AwakeMode::FromFile);
    (void)font.GetPixelScale();
    (void)font.GetTabUnitWidth();
    Rectf vert, uv;
    for (int code : {0, 9, 32, 65, 97, 0xE9, 0x141, 0x2000, 0xFFFF, -1, 1 << 30})
    {
        font.GetCharacterRects(code, vert, uv);
        (void)font.GetCharacterAdvance(code);
        (void)font.HasCharacter(code);
    }
    float value;
    (void)font.GetKerningValue('A', 'V', value);
    const float scales[] = {1.0f, 0.1f, 3.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()};
    int variant = 0;
    for (const char* text : kTexts)
        for (float scale : scales)
        {
            ++variant;
            LayOut(font, text, variant % 11 - 1, variant % 5 - 1, scale, font.GetTabUnitWidth() * 4.0f * scale,
                   variant % 2 == 0);
        }

    // A text mesh shows the font.
    GameObject& gameObject = CreateGameObject("text", "Transform", "TextMesh", nullptr);
    if (TextMesh* textMesh = gameObject.QueryComponent<TextMesh>())
    {
        textMesh->SetFont(&font);
        textMesh->m_Anchor = 4;
        textMesh->m_Alignment = 1;
        textMesh->SetText(kTexts[1]);
        const Mesh* mesh = textMesh->GetMesh();
        FUZZ_CHECK(mesh != nullptr);
        std::vector<std::uint32_t> triangles;
        mesh->GetTriangles(triangles);
        for (std::uint32_t index : triangles)
            FUZZ_CHECK(index < mesh->m_Vertices.size());
        // The font awakes again: every text mesh follows.
        font.AwakeAfterLoad(AwakeMode::FromFile);
    }
    DestroyGameObjectHierarchyImmediate(gameObject);
}

struct FontHandle
{
    Font* font;
    FontHandle()
        : font(static_cast<Font*>(CreateObjectOfClass(Font::kClassID, 0, nullptr, ObjectCreationMode::Registered)))
    {
        font->Reset();
    }
    ~FontHandle() { DestroySingleObject(font); }
    FontHandle(const FontHandle&) = delete;
    FontHandle& operator=(const FontHandle&) = delete;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterAllClasses();
    InitializeMessageNumbers();
    InitializeAllClasses();
    InitializeMessageHandlers();
    StartNullGfxDevice();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    StoredObjectInput input;
    if (!ParseStoredObjectInput(data, size, kFontFuzzBigEndian, kFontFuzzStoredTree, input))
        return 0;
    {
        FontHandle fast;
        ReadFuzzedObjectFast(input.bytes, 0, input.bigEndian, *fast.font);
        Exercise(*fast.font);
    }
    if (input.hasTree)
    {
        FontHandle safe;
        ReadFuzzedObject(input.bytes, input.tree, 0, input.bigEndian, true, *safe.font);
        Exercise(*safe.font);
    }
    return 0;
}
