/*
 * Turns a "font" or "fontAtlas" description into a Font object's fields or a Texture2D's pixels.
 * Both paths go through Rasterize, which reads the keys and runs the font rasteriser. They run
 * separately and share no result, so the font's rectangles match the atlas only when both
 * descriptions give the same face, pixel size and characters.
 */
#include "Tools/DataWriter/Font/FontDescription.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tools/DataWriter/Font/FontRasterizer.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/Texture/TextureDescription.h"

#include <algorithm>
#include <memory>

namespace
{
using Json = nlohmann::ordered_json;

using Kind = DescriptionValueKind;

// Shared by the font and its atlas so that both accept the same keys. The values in brackets are
// the defaults, which Rasterize sets; change them together.
constexpr DescriptionKey kFontKeys[] = {
    {"face", Kind::kString, "a TrueType or OpenType font file, relative to the folder the writer runs in"},
    {"pixelSize", Kind::kInteger, "the glyphs' size in pixels (16)"},
    {"characters", Kind::kString, "the characters drawn: \"ascii\" or \"latin1\" (latin1)"},
};

bool Rasterize(const Json& description, RasterizedFont& font, std::string& error)
{
    // get and value throw when a key holds the wrong type, such as a "pixelSize" of "16". The
    // catch turns that into an ordinary error, which matters for callers that reach the public
    // Fill functions without a key check.
    try
    {
        if (!description.is_object() || !description.contains("face"))
        {
            error = "a font description is a JSON object with a \"face\"";
            return false;
        }
        std::vector<std::uint32_t> codes;
        if (!CharacterSetCodes(description.value("characters", std::string("latin1")), codes))
        {
            error = "a font's \"characters\" are \"ascii\" or \"latin1\"";
            return false;
        }
        // The face path is used as given, so a relative one depends on the working folder.
        return RasterizeFont(description["face"].get<std::string>(), description.value("pixelSize", 16), codes, font,
                             error);
    }
    catch (const nlohmann::json::exception& failure)
    {
        error = failure.what();
        return false;
    }
}

bool WriteDescribedFont(const Json& description, TypeTree& tree, Bytes& native, std::string& error)
{
    Object* object = CreateObjectOfClass(Font::kClassID, 0, nullptr, ObjectCreationMode::Unregistered);
    if (object == nullptr)
    {
        error = "the Font class is not registered";
        return false;
    }
    // Deletes the temporary font on every return below, including a failed fill.
    std::unique_ptr<Object, void (*)(Object*)> owner(object, &DeleteObjectWithAllocator);
    Font& font = static_cast<Font&>(*object);
    // Comes before the fill, which sets only some of the fields; resetting afterwards could
    // discard them.
    font.Reset();
    if (!FillFontFromDescription(description, font, error))
        return false;
    // The tree and the data take the same flags so that they describe the same layout.
    BuildTypeTree(font, tree, kSerializeGameRelease);
    WriteObjectToBuffer(font, native, kSerializeGameRelease);
    return true;
}
} // namespace

// The font is changed only after rasterising succeeds; on failure it keeps its fields. The name,
// texture and material are not set here.
bool FillFontFromDescription(const Json& description, Font& font, std::string& error)
{
    RasterizedFont rasterized;
    if (!Rasterize(description, rasterized, error))
        return false;
    font.m_GridFont = false;
    // Character codes are stored as they are in the rectangles, so no offset applies: "A" stays
    // 65.
    font.m_AsciiStartOffset = 0;
    font.m_Kerning = 1.0f;
    font.m_ConvertCase = 0;
    font.m_LineSpacing = rasterized.lineSpacing;
    font.m_CharacterRects = rasterized.glyphs;
    font.m_KerningValues = rasterized.kerning;
    return true;
}

bool FillFontAtlasFromDescription(const Json& description, Texture2D& texture, std::string& error)
{
    RasterizedFont rasterized;
    if (!Rasterize(description, rasterized, error))
        return false;
    // Alpha8 takes one byte per texel, so the image needs width times height bytes, exactly the
    // size of the rasterised alpha copied below. Both start at the bottom row.
    if (!texture.InitTexture(rasterized.textureWidth, rasterized.textureHeight, kTexFormatAlpha8, 0, 1))
    {
        error = "the texture refused the atlas's size";
        return false;
    }
    std::copy(rasterized.alpha.begin(), rasterized.alpha.end(), texture.GetRawImageData());
    return true;
}

// Registers the two halves under different mechanisms: "font" writes a whole Font object, while
// "fontAtlas" only fills the image of a texture.
void RegisterFontDescription()
{
    RegisterCompactObjectWriter(Font::kClassID, "font", &WriteDescribedFont,
                                {"font", Kind::kObject, "a font's glyph rectangles and kerning, from a font file",
                                 kFontKeys});
    RegisterImageGenerator({"fontAtlas", Kind::kObject,
                            "the glyph atlas (Alpha8) of a font, described as the font's \"font\" is", kFontKeys},
                           &FillFontAtlasFromDescription);
}
