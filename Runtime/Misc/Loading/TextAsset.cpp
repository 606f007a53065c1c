/*
 * Stores an asset's text and makes sure that text set through SetScriptText can be decoded as
 * UTF-8, by dropping bytes when the check fails.
 */
#include "Runtime/Misc/Loading/TextAsset.h"

#include "PlatformDependent/Win/Utf8.h"
#include "Runtime/Serialize/ObjectTransfer.h"

IMPLEMENT_OBJECT_CLASS(TextAsset)
IMPLEMENT_OBJECT_SERIALIZE(TextAsset)

namespace
{

// The test the script runtime makes before it creates a string of the text.
bool IsValidUtf8(const std::string& text)
{
    // Each step advances by the length the decoder reports; empty text is valid.
    for (std::size_t index = 0; index < text.size();)
    {
        char32_t codePoint;
        bool valid;
        index += DecodeUtf8Character(text, index, codePoint, valid);
        if (!valid)
            return false;
    }
    return true;
}
} // namespace

TextAsset::TextAsset(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
}

TextAsset::~TextAsset() = default;

bool TextAsset::SetScriptText(const std::string& text)
{
    m_Script = text;
    if (!IsValidUtf8(text))
    {
        m_Script.clear();
        for (char c : text)
        {
            // The cast matters where char is signed: byte 0xE9 would be negative and pass the
            // test. With it, "caf" followed by a lone 0xE9 is stored as "caf". Once one sequence
            // is invalid, valid multi-byte characters are dropped too.
            if (static_cast<unsigned char>(c) < 127)
                m_Script.push_back(c);
        }
    }
    SetDirty();
    return true;
}

std::string TextAsset::GetScriptClassName() const
{
    return std::string();
}
