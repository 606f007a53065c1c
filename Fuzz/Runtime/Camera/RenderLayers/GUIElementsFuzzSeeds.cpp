// Writes the seed files of the GUI elements fuzzer: a texture, a grid font and a font of
// explicit glyphs, GUI texts (pixel-correct and not, anchored and aligned, with tabs and
// lines), a bordered GUI texture, a text mesh and a camera with a GUI layer, read through
// each reader and byte order, and GUI texts and fonts stored as older versions.
// Usage: GUIElementsFuzzSeeds <corpus folder>
#include "Fuzz/Runtime/Camera/RenderLayers/GUIElementsFuzzTarget.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Filters/Misc/TextMesh/TextMesh.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tools/DataWriter/SerializedFileImage.h"
#include "Tools/DataWriter/StoredByteLayout.h"
#include "Tools/fuzz/SceneFuzzRecords.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
typedef std::vector<std::uint8_t> Bytes;

// The object's fields as the mode reads them: swapped for big-endian modes.
bool Fields(Object& object, std::uint8_t mode, Bytes& out)
{
    out = WriteSceneFuzzFields(object, kGUIFuzzTransferFlags);
    if ((mode & kGUIFuzzBigEndian) == 0)
        return true;
    TypeTree tree;
    BuildTypeTree(object, tree, kGUIFuzzTransferFlags);
    const Bytes native = out;
    std::string error;
    if (!SwapStoredByteOrder(tree, native, out, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return true;
}

void AppendFloats(Bytes& bytes, std::initializer_list<float> values)
{
    for (float value : values)
    {
        std::uint8_t raw[4];
        std::memcpy(raw, &value, 4);
        bytes.insert(bytes.end(), raw, raw + 4);
    }
}

// A record: the floats given, the mode byte and the object's fields.
bool Append(Bytes& input, std::uint8_t kind, std::initializer_list<float> floats, std::uint8_t mode, Object& object)
{
    Bytes fields;
    if (!Fields(object, mode, fields))
        return false;
    Bytes bytes;
    AppendFloats(bytes, floats);
    bytes.push_back(mode);
    bytes.insert(bytes.end(), fields.begin(), fields.end());
    AppendSceneFuzzRecord(input, kind, nullptr, bytes);
    return true;
}

template <class T>
T* Make()
{
    T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Unregistered));
    object->Reset();
    return object;
}

CharacterInfo Glyph(int index, float advance)
{
    CharacterInfo info;
    info.index = index;
    info.width = advance;
    info.vert = Rectf{0.0f, 0.0f, advance, -12.0f};
    info.uv = Rectf{0.0f, 0.0f, 0.5f, 0.5f};
    return info;
}

// One scene whose objects are all read with the mode (plus the link bits); texts and
// fonts stored at the version given (0: their own).
bool WriteScene(std::uint8_t mode, int version, bool gridFont, const std::string& path)
{
    const std::uint8_t linked = mode | kGUIFuzzLinkLatest | kGUIFuzzLinkMaterial;
    const std::uint8_t versioned = static_cast<std::uint8_t>(linked | (version << kGUIFuzzVersionShift));
    Bytes input;
    AppendSceneFuzzRecord(input, kGUIFuzzTexture, nullptr, Bytes{15, 7, 255, 128, 0, 255});

    Font* font = Make<Font>();
    font->m_GridFont = gridFont;
    if (!gridFont)
    {
        font->m_LineSpacing = 14.0f;
        font->m_CharacterRects = {Glyph(' ', 4.0f), Glyph('A', 9.0f), Glyph('V', 9.0f), Glyph(0x142, 6.0f)};
        font->m_KerningValues = {{{'A', 'V'}, -1.5f}};
    }
    bool written = Append(input, kGUIFuzzFont, {}, versioned, *font);
    DeleteObjectWithAllocator(font);

    GUIText* text = Make<GUIText>();
    text->SetText("AV A\tV\nA \xC5\x82");
    text->m_Anchor = 4;
    text->m_Alignment = 1;
    text->m_PixelOffset = Vector2f{0.4f, 0.6f};
    written = written && Append(input, kGUIFuzzGUIText, {0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f}, versioned, *text);
    text->m_PixelCorrect = false;
    text->m_Anchor = 8;
    written = written && Append(input, kGUIFuzzGUIText, {0.25f, 0.75f, 2.0f, 2.0f, 0.5f, 1.0f}, versioned, *text);
    DeleteObjectWithAllocator(text);

    GUITexture* texture = Make<GUITexture>();
    texture->m_PixelInset = Rectf{-8.0f, -8.0f, 16.0f, 16.0f};
    texture->m_LeftBorder = 3;
    texture->m_RightBorder = 2;
    texture->m_TopBorder = 1;
    texture->m_BottomBorder = 4;
    written = written && Append(input, kGUIFuzzGUITexture, {0.5f, 0.5f, -1.0f, 0.5f, 0.25f, 1.0f}, linked, *texture);
    DeleteObjectWithAllocator(texture);

    TextMesh* textMesh = Make<TextMesh>();
    textMesh->SetText("AV\nA");
    written = written && Append(input, kGUIFuzzTextMesh, {0.0f, 0.0f, 5.0f}, linked, *textMesh);
    DeleteObjectWithAllocator(textMesh);

    GUILayer* layer = Make<GUILayer>();
    written = written && Append(input, kGUIFuzzGUILayer, {0.0f, 0.0f, 1.0f, 1.0f}, mode, *layer);
    DeleteObjectWithAllocator(layer);
    return written && WriteBytesToFile(input, path);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "Usage: GUIElementsFuzzSeeds <corpus folder>\n");
        return 2;
    }
    RegisterAllClasses();
    const std::string folder = argv[1];
    struct Seed
    {
        std::uint8_t mode;
        int version;
        bool grid;
    };
    const Seed seeds[] = {
        {0, 0, true},
        {0, 0, false},
        {kGUIFuzzBigEndian, 0, false},
        {kGUIFuzzSafeReader, 0, false},
        {kGUIFuzzSafeReader | kGUIFuzzBigEndian, 0, true},
        {kGUIFuzzSafeReader, 1, false},
        {kGUIFuzzSafeReader, 2, true},
    };
    int index = 0;
    for (const Seed& seed : seeds)
        if (!WriteScene(seed.mode, seed.version, seed.grid, folder + "/seed-" + std::to_string(index++)))
            return 1;
    return 0;
}
