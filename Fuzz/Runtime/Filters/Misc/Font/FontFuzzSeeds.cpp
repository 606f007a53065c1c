// Writes the seed files of the font fuzzers. The font object fuzzer gets a grid font and a
// font of explicit glyphs with kerning pairs, in both byte orders, without a stored tree,
// with the current tree and with a tree of version 1 (glyphs without advances). The text
// layout fuzzer gets small fonts with texts that wrap, tab, break lines, kern and hold
// characters beyond ASCII.
// Usage: FontFuzzSeeds <font object corpus folder> <text layout corpus folder>
#include "Fuzz/Runtime/Filters/Misc/Font/FontFuzzTarget.h"
#include "Fuzz/Runtime/Gui/Rendering/TextLayoutInput.h"
#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/VectorCache.h"
#include "Tools/DataWriter/SerializedFileImage.h"
#include "Tools/DataWriter/StoredByteLayout.h"
#include "Tools/DataWriter/StoredTypeTreeWriter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Makes the starting inputs for two fuzzers in two separate ways. Font objects are filled in
// memory, serialized once with their type tree, and then varied by byte order and by the version
// the tree claims. Layout inputs are copies of one small font description, each with its own
// settings and text, encoded by the function that belongs to that input format. Both writers
// number their files from 0, so they need separate folders.
typedef std::vector<std::uint8_t> Bytes;

Bytes WriteFont(Font& font)
{
    Bytes bytes;
    VectorCache cache(bytes);
    BinaryWrite writer(0);
    writer.GetCachedWriter().Init(cache, 0);
    font.VirtualTransfer(writer);
    writer.GetCachedWriter().End();
    return bytes;
}

// The tree with the font's and its glyphs' versions set to the version given.
void SetVersions(TypeTree& tree, int version)
{
    // The walk goes through the whole tree, because the glyph type sits below the font's root.
    // Nodes of other types keep their version.
    if (tree.typeName == "Font" || tree.typeName == "CharacterInfo")
        tree.version = version;
    for (TypeTree& child : tree.children)
        SetVersions(child, version);
}

CharacterInfo Glyph(int index, float advance, float width)
{
    CharacterInfo info;
    info.index = index;
    // The field named width takes the advance, while the glyph's drawn width goes into vert.
    // Glyph('A', 9, 8) stores 9 here and a vert of {1, -2, 8, -11}.
    info.width = advance;
    info.vert = Rectf{1.0f, -2.0f, width, -width - 3.0f};
    info.uv = Rectf{0.25f, 0.5f, 0.125f, 0.0625f};
    return info;
}

bool WriteFontSeeds(const std::string& folder)
{
    int index = 0;
    for (bool grid : {true, false})
    {
        // Unregistered, so this function owns the font and frees it below, once tree and bytes are
        // made.
        Font* font = static_cast<Font*>(CreateObjectOfClass(Font::kClassID, 0, nullptr, ObjectCreationMode::Unregistered));
        // Reset comes before the assignments, so that it cannot undo them.
        font->Reset();
        font->SetName("Seed");
        font->m_GridFont = grid;
        // The two kinds fill different fields: the grid font gets an extra spacing per character,
        // the other gets explicit glyphs and kerning by pairs.
        if (grid)
        {
            font->m_AsciiStartOffset = 32;
            font->m_PerCharacterKerning = {{'i', 0.5f}, {'W', 1.5f}};
        }
        else
        {
            font->m_LineSpacing = 17.0f;
            // 0xE9 and 0x142 occur in a text the font object fuzzer lays out, and -1 is among the
            // codes it asks for, so these glyphs are reached without any mutation.
            font->m_CharacterRects = {Glyph(' ', 4.0f, 0.0f), Glyph('A', 9.0f, 8.0f), Glyph('V', 9.0f, 8.0f),
                                      Glyph(-1, 5.0f, 4.0f), Glyph(0x142, 6.0f, 5.0f), Glyph(0xE9, 7.0f, 6.0f)};
            font->m_KerningValues = {{{'A', 'V'}, -1.5f}, {{0x142, 'A'}, 0.5f}};
        }
        TypeTree tree;
        TypeTreeBuilder builder(tree, 0);
        font->VirtualTransfer(builder);
        const Bytes native = WriteFont(*font);
        DeleteObjectWithAllocator(font);
        for (bool bigEndian : {false, true})
        {
            Bytes data = native;
            std::string error;
            // Swapping works from the native bytes each time and uses the tree to find the width
            // of each value.
            if (bigEndian && !SwapStoredByteOrder(tree, native, data, error))
            {
                std::fprintf(stderr, "%s\n", error.c_str());
                return false;
            }
            // 0 means no stored tree. Two fonts, two byte orders and three choices here give 12
            // files.
            for (int treeVersion : {0, 3, 1})
            {
                Bytes seed{static_cast<std::uint8_t>((bigEndian ? kFontFuzzBigEndian : 0) |
                                                     (treeVersion != 0 ? kFontFuzzStoredTree : 0))};
                if (treeVersion != 0)
                {
                    TypeTree versioned = tree;
                    // Works on a copy, since the next pass needs the tree with its own versions.
                    // The data bytes stay the same whatever version is claimed.
                    SetVersions(versioned, treeVersion);
                    Bytes storedTree;
                    WriteStoredTypeTree(versioned, storedTree, kCurrentSerializedFileVersion, bigEndian);
                    // Low byte first in both byte orders; the tree must stay below 65536 bytes for
                    // its length to fit.
                    seed.push_back(static_cast<std::uint8_t>(storedTree.size() & 0xFF));
                    seed.push_back(static_cast<std::uint8_t>(storedTree.size() >> 8));
                    seed.insert(seed.end(), storedTree.begin(), storedTree.end());
                }
                seed.insert(seed.end(), data.begin(), data.end());
                if (!WriteBytesToFile(seed, folder + "/seed-" + std::to_string(index++)))
                    return false;
            }
        }
    }
    return true;
}

bool WriteLayoutSeeds(const std::string& folder)
{
    TextLayoutInput base;
    base.lineSpacing = 16;
    base.tabWidth = 16;
    base.glyphs = {{'A', 10, 1, -2, 8}, {'V', 9, 0, -2, 9}, {' ', 4, 0, 0, 0}, {0x142, 7, 1, -1, 6}, {'W', 14, 0, -2, 14}};
    // The pair is listed in both orders with different values, so mixing up left and right changes
    // the layout.
    base.pairs = {{'A', 'V', -2}, {'V', 'A', -1}};
    struct Variant
    {
        std::uint8_t flags;
        std::int8_t anchor, alignment;
        std::uint16_t wrap;
        std::uint8_t scale;
        const char* text;
    };
    // Several texts use characters without a glyph in base, such as 'E' and the lower case
    // letters. The fourth is split before its "d" because a hex escape takes every hex digit that
    // follows and would swallow the letter; its four-byte sequence is a character beyond 16 bits.
    const Variant variants[] = {
        {0, 0, 0, 0, 0, "AVA WAVA"},
        {2, 4, 1, 60, 1, "AAAAAAAAAAAAAAAA AV\tW\nV"},
        {1, 8, 2, 30, 2, "WAVE wave\n\n\tA"},
        {4, 9, 9, 100, 3, "caf\xC3\xA9 \xC5\x82\xC3\xB3" "d\xC5\xBA \xF0\x9F\x98\x80 av"},
        {0, 2, 1, 0, 4, "A\tV\tW  "},
        {2, 6, 0, 45, 0, "AVAVAVAVAVAVAV AVAVAVAV\tAVAV\nAV"},
    };
    int index = 0;
    for (const Variant& variant : variants)
    {
        // Starts from a fresh copy, so no setting carries over from the variant before.
        TextLayoutInput input = base;
        input.flags = variant.flags;
        input.anchor = variant.anchor;
        input.alignment = variant.alignment;
        input.wrapWidth = variant.wrap;
        input.scale = variant.scale;
        input.text = variant.text;
        if (!WriteBytesToFile(WriteTextLayoutInput(input), folder + "/seed-" + std::to_string(index++)))
            return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: FontFuzzSeeds <font object corpus folder> <text layout corpus folder>\n");
        return 2;
    }
    // Has to precede the font seeds, which create their fonts by class ID.
    RegisterAllClasses();
    if (!WriteFontSeeds(argv[1]) || !WriteLayoutSeeds(argv[2]))
        return 1;
    return 0;
}
