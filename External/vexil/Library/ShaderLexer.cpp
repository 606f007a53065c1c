/*
 * Turns shader text into tokens by matching table words and fixed character rules at the current
 * position. Each table word carries the token kind, a value and the context to enter next, so the
 * tables steer the scanner as well as name its words. The tables are indexed once by first letter,
 * and every lexer shares that index. NextToken drops blanks and comments, measures the keyword and
 * rule matches without moving, then consumes the winner and changes context. Calls must therefore
 * run in text order, since position, line and context carry over from one token to the next.
 */
#include "External/vexil/Library/ShaderLexer.h"

#include "Runtime/Utilities/StringUtility.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace
{
// What a word does to the context after it.
enum Switch : int
{
    // The special moves are negative because Keyword::next also holds Context values, which start
    // at 0, so the two can share one int.
    kStay = -1,
    // Matrix: to the matrix-start context, coming back to general (or stage).
    kToMatrixFromGeneral = -2,
    // Matrix needs two separate moves because its closing brace looks the same in both cases; the
    // return context has to be noted when the word is read.
    kToMatrixFromStage = -3,
    // The end of a matrix part: back to where the matrix began.
    kToReturnContext = -4,
};

// One table row. Matching ignores case, so the spelling here only has to have the right letters.
struct Keyword
{
    const char* text;
    ShaderTokenKind kind;
    // Copied to ShaderToken::value; several words may share a kind and differ only here, as Front
    // (1) and Back (2) do not but the blend factors do.
    int value;
    // Either a Switch value or the Context that the following token is read in.
    int next;
};

using C = ShaderLexer;

// The words of the general context. The binding, texture-generation and matrix-body
// contexts know them too, all but the ones marked stageOnly below (SetTexture and the
// texture dimensions).
const Keyword kGeneralWords[] = {
    {"Shader", kTokenShader, 0, kStay}, {"Properties", kTokenProperties, 0, kStay},
    {"Category", kTokenCategory, 0, kStay}, {"SubShader", kTokenSubShader, 0, kStay},
    {"Pass", kTokenPass, 0, kStay}, {"GrabPass", kTokenGrabPass, 0, kStay},
    {"OffscreenPass", kTokenOffscreenPass, 0, kStay}, {"ScriptPass", kTokenScriptPass, 0, kStay},
    {"UsePass", kTokenUsePass, 0, kStay}, {"Fallback", kTokenFallback, 0, kStay},
    {"Program", kTokenProgram, 0, kStay}, {"SubProgram", kTokenSubProgram, 0, kStay},
    {"Local", kTokenLocal, 0, kStay}, {"Keywords", kTokenKeywords, 0, kStay},
    {"Float", kTokenFloat, 0, kStay}, {"Range", kTokenRange, 0, kStay}, {"Vector", kTokenVector, 0, kStay},
    {"Color", kTokenColor, 0, kStay}, {"Static", kTokenStatic, 0, kStay},
    {"Tags", kTokenTags, 0, kStay}, {"LOD", kTokenLOD, 0, kStay}, {"Name", kTokenName, 0, kStay},
    {"TexCount", kTokenTexCount, 0, kStay}, {"BindChannels", kTokenBindChannels, 0, kStay},
    {"Bind", kTokenBind, 0, C::kBinding}, {"Material", kTokenMaterial, 0, kStay},
    {"Ambient", kTokenAmbient, 0, kStay}, {"Diffuse", kTokenDiffuse, 0, kStay},
    {"Specular", kTokenSpecular, 0, kStay}, {"Emission", kTokenEmission, 0, kStay},
    {"Shininess", kTokenShininess, 0, kStay}, {"Lighting", kTokenLighting, 0, kStay},
    {"SeparateSpecular", kTokenSeparateSpecular, 0, kStay}, {"SeperateSpecular", kTokenSeparateSpecular, 0, kStay},
    {"ShadeModel", kTokenShadeModel, 0, kStay}, {"Flat", kTokenFlat, 0, kStay},
    {"Smooth", kTokenSmooth, 0, kStay}, {"Offset", kTokenOffset, 0, kStay}, {"Cull", kTokenCull, 0, kStay},
    {"Front", kTokenFront, 1, kStay}, {"Back", kTokenBack, 2, kStay}, {"Blend", kTokenBlend, 0, kStay},
    {"BlendColor", kTokenBlendColor, 0, kStay}, {"AlphaToMask", kTokenAlphaToMask, 0, kStay},
    {"Matrix", kTokenMatrix, 0, kToMatrixFromGeneral},
    {"On", kTokenOn, 1, kStay}, {"True", kTokenOn, 1, kStay}, {"Off", kTokenOff, 0, kStay},
    {"False", kTokenOff, 0, kStay},
    {"ZTest", kTokenZTest, 0, C::kZTest}, {"AlphaTest", kTokenAlphaTest, 0, C::kAlphaTest},
    {"ZWrite", kTokenZWrite, 0, C::kZWrite}, {"ColorMask", kTokenColorMask, 0, C::kColorMask},
    {"ColorMaterial", kTokenColorMaterial, 0, C::kColorMaterial}, {"Fog", kTokenFog, 0, C::kFog},
    {"Zero", kTokenBlendFactor, 0, kStay}, {"One", kTokenBlendFactor, 1, kStay},
    {"DstColor", kTokenBlendFactor, 2, kStay}, {"SrcColor", kTokenBlendFactor, 3, kStay},
    {"OneMinusDstColor", kTokenBlendFactor, 4, kStay}, {"SrcAlpha", kTokenBlendFactor, 5, kStay},
    {"OneMinusSrcColor", kTokenBlendFactor, 6, kStay}, {"DstAlpha", kTokenBlendFactor, 7, kStay},
    {"OneMinusDstAlpha", kTokenBlendFactor, 8, kStay}, {"SrcAlphaSaturate", kTokenBlendFactor, 9, kStay},
    {"OneMinusSrcAlpha", kTokenBlendFactor, 10, kStay}, {"ConstantColor", kTokenBlendFactor, 11, kStay},
    {"OneMinusConstantColor", kTokenBlendFactor, 12, kStay}, {"ConstantAlpha", kTokenBlendFactor, 13, kStay},
    {"OneMinusConstantAlpha", kTokenBlendFactor, 14, kStay}, {"AppSrcAdd", kTokenBlendFactor, 15, kStay},
    {"AppDstAdd", kTokenBlendFactor, 16, kStay},
    {"TextureSize", kTokenTextureSize, 0, kStay}, {"TextureScale", kTokenTextureScale, 0, kStay},
    {"BorderScale", kTokenBorderScale, 0, kStay}, {"TextureName", kTokenTextureName, 0, kStay},
    {"ClearColor", kTokenClearColor, 0, kStay}, {"ClearDepth", kTokenClearDepth, 0, kStay},
    {"ScriptName", kTokenScriptName, 0, kStay},
};

// Only in the general context: they lead into the stage context.
const Keyword kGeneralStageWords[] = {
    {"SetTexture", kTokenSetTexture, 0, C::kStage}, {"2D", kTokenTexDimension, 2, C::kStage},
    {"3D", kTokenTexDimension, 3, C::kStage}, {"Cube", kTokenTexDimension, 4, C::kStage},
    {"Rect", kTokenTexDimension, 5, C::kStage}, {"Any", kTokenTexDimension, 6, C::kStage},
};

// One compare word ends the context, while a token not in this table leaves it in force. True
// gives 4, the same as LEqual, and False gives 0, which no other word here gives.
const Keyword kZTestWords[] = {
    {"Never", kTokenCompareFunction, 1, C::kGeneral}, {"Less", kTokenCompareFunction, 2, C::kGeneral},
    {"Equal", kTokenCompareFunction, 3, C::kGeneral}, {"LEqual", kTokenCompareFunction, 4, C::kGeneral},
    {"Greater", kTokenCompareFunction, 5, C::kGeneral}, {"NotEqual", kTokenCompareFunction, 6, C::kGeneral},
    {"GEqual", kTokenCompareFunction, 7, C::kGeneral}, {"Always", kTokenCompareFunction, 8, C::kGeneral},
    {"True", kTokenCompareFunction, 4, C::kGeneral}, {"False", kTokenCompareFunction, 0, C::kGeneral},
};

// "Allways" with a double l: "Always" is an identifier here.
const Keyword kAlphaTestWords[] = {
    {"Never", kTokenCompareFunction, 1, C::kGeneral}, {"Less", kTokenCompareFunction, 2, C::kGeneral},
    {"Equal", kTokenCompareFunction, 3, C::kGeneral}, {"LEqual", kTokenCompareFunction, 4, C::kGeneral},
    {"Greater", kTokenCompareFunction, 5, C::kGeneral}, {"NotEqual", kTokenCompareFunction, 6, C::kGeneral},
    {"GEqual", kTokenCompareFunction, 7, C::kGeneral}, {"Allways", kTokenCompareFunction, 8, C::kGeneral},
    {"Off", kTokenOff, 0, C::kGeneral},
};

// These words have a kind of their own, so On after ZWrite is kTokenZWriteMode and not the general
// kTokenOn.
const Keyword kZWriteWords[] = {
    {"Off", kTokenZWriteMode, 0, C::kGeneral}, {"On", kTokenZWriteMode, 1, C::kGeneral},
    {"App", kTokenZWriteMode, 2, C::kGeneral},
};

// The general context knows the first four words too, with other kinds; only directly after
// ColorMaterial do they become modes. AmbientAndDiffuse wins over its prefix Ambient because the
// longer match is taken.
const Keyword kColorMaterialWords[] = {
    {"Ambient", kTokenColorMaterialMode, 1, C::kGeneral}, {"Diffuse", kTokenColorMaterialMode, 2, C::kGeneral},
    {"Specular", kTokenColorMaterialMode, 3, C::kGeneral}, {"Emission", kTokenColorMaterialMode, 4, C::kGeneral},
    {"AmbientAndDiffuse", kTokenColorMaterialMode, 5, C::kGeneral},
};

// Unlike the compare words, these keep the context, since a fog block holds several commands; only
// the closing brace leads back to general. The opening brace is no word here and comes out as a
// plain character token.
const Keyword kFogWords[] = {
    {"Color", kTokenColor, 0, kStay}, {"Mode", kTokenMode, 0, kStay}, {"Density", kTokenDensity, 0, kStay},
    {"Range", kTokenRange, 0, kStay}, {"Off", kTokenFogMode, 0, kStay}, {"Linear", kTokenFogMode, 1, kStay},
    {"Exp", kTokenFogMode, 2, kStay}, {"Exp2", kTokenFogMode, 3, kStay}, {"}", kTokenChar, '}', C::kGeneral},
};

// A channel word ends the context. Words that are prefixes of others rely on the longest match:
// TexCoord gives 4 but TexCoord0 gives 5, and Attr1 gives 14 but Attr10 gives 23. With a blank, as
// in "TexCoord 0", the result is 4 followed by a number token.
const Keyword kBindingWords[] = {
    {"Vertex", kTokenChannelTarget, 1, C::kGeneral}, {"Color", kTokenChannelTarget, 2, C::kGeneral},
    {"Color0", kTokenChannelTarget, 2, C::kGeneral}, {"Normal", kTokenChannelTarget, 3, C::kGeneral},
    {"TexCoord", kTokenChannelTarget, 4, C::kGeneral}, {"TexCoord0", kTokenChannelTarget, 5, C::kGeneral},
    {"TexCoord1", kTokenChannelTarget, 6, C::kGeneral}, {"TexCoord2", kTokenChannelTarget, 7, C::kGeneral},
    {"TexCoord3", kTokenChannelTarget, 8, C::kGeneral}, {"TexCoord4", kTokenChannelTarget, 9, C::kGeneral},
    {"TexCoord5", kTokenChannelTarget, 10, C::kGeneral}, {"TexCoord6", kTokenChannelTarget, 11, C::kGeneral},
    {"TexCoord7", kTokenChannelTarget, 12, C::kGeneral}, {"Attr0", kTokenChannelTarget, 13, C::kGeneral},
    {"Attr1", kTokenChannelTarget, 14, C::kGeneral}, {"Attr2", kTokenChannelTarget, 15, C::kGeneral},
    {"Attr3", kTokenChannelTarget, 16, C::kGeneral}, {"Attr4", kTokenChannelTarget, 17, C::kGeneral},
    {"Attr5", kTokenChannelTarget, 18, C::kGeneral}, {"Attr6", kTokenChannelTarget, 19, C::kGeneral},
    {"Attr7", kTokenChannelTarget, 20, C::kGeneral}, {"Attr8", kTokenChannelTarget, 21, C::kGeneral},
    {"Attr9", kTokenChannelTarget, 22, C::kGeneral}, {"Attr10", kTokenChannelTarget, 23, C::kGeneral},
    {"Attr11", kTokenChannelTarget, 24, C::kGeneral}, {"Attr12", kTokenChannelTarget, 25, C::kGeneral},
    {"Attr13", kTokenChannelTarget, 26, C::kGeneral}, {"Attr14", kTokenChannelTarget, 27, C::kGeneral},
    {"Attr15", kTokenChannelTarget, 28, C::kGeneral},
};

// The two-word sources take exactly one blank between the words.
const Keyword kStageWords[] = {
    {"SetTexture", kTokenSetTexture, 0, kStay}, {"Bind", kTokenBind, 0, kStay},
    {"ConstantColor", kTokenConstantColor, 0, kStay}, {"Combine", kTokenCombine, 0, kStay},
    {"Previous", kTokenCombinerSource, 0, kStay}, {"Texture", kTokenCombinerSource, 1, kStay},
    {"Constant", kTokenCombinerSource, 2, kStay}, {"Primary", kTokenCombinerSource, 3, kStay},
    {"Previous Alpha", kTokenCombinerSource, 4, kStay}, {"Texture Alpha", kTokenCombinerSource, 5, kStay},
    {"Constant Alpha", kTokenCombinerSource, 6, kStay}, {"Primary Alpha", kTokenCombinerSource, 7, kStay},
    {"One", kTokenOne, 0, kStay}, {"Quad", kTokenQuad, 0, kStay}, {"Double", kTokenDouble, 0, kStay},
    {"Lerp", kTokenLerp, 0, kStay}, {"Dot3", kTokenDot3, 0, kStay}, {"Dot3RGBA", kTokenDot3RGBA, 0, kStay},
    {"LightmapMode", kTokenLightmapMode, 0, kStay}, {"Matrix", kTokenMatrix, 0, kToMatrixFromStage},
    {"TexGen", kTokenTexGen, 0, C::kTexGenContext}, {"2D", kTokenTexDimension, 2, kStay},
    {"3D", kTokenTexDimension, 3, kStay}, {"Cube", kTokenTexDimension, 4, kStay},
    {"Rect", kTokenTexDimension, 5, kStay}, {"Any", kTokenTexDimension, 6, kStay},
    {"}", kTokenChar, '}', C::kGeneral},
};

// The modes go back to the stage context unconditionally, which is right because TexGen is a word
// of the stage table alone.
const Keyword kTexGenWords[] = {
    {"SphereMap", kTokenTexGenMode, 1, C::kStage}, {"ObjectLinear", kTokenTexGenMode, 2, C::kStage},
    {"EyeLinear", kTokenTexGenMode, 3, C::kStage}, {"CubeReflect", kTokenTexGenMode, 4, C::kStage},
    {"CubeNormal", kTokenTexGenMode, 5, C::kStage},
};

// Only the brace opens the body. The other way out of this context is a bracketed name, which
// NextToken handles itself.
const Keyword kMatrixStartWords[] = {
    {"{", kTokenChar, '{', C::kMatrixBody},
};

// Scale and Translate stay, so a body can hold any number of parts before the closing brace
// restores the context saved at Matrix.
const Keyword kMatrixBodyWords[] = {
    {"Scale", kTokenScale, 0, kStay}, {"Translate", kTokenTranslate, 0, kStay},
    {"}", kTokenChar, '}', kToReturnContext},
};

char Upper(char c)
{
    return ToUpperASCII(c);
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The number sign counts as a name character, so "#line" is also a five-character identifier;
// NextToken settles that tie in favour of the directive.
bool IsNameCharacter(char c)
{
    return IsLetter(c) || IsDigit(c) || c == '_' || c == '#';
}

// Each context's words by their upper-cased first character, its own words before the
// general ones it also knows, so that on equal length its own word wins.
struct KeywordIndex
{
    // Holds pointers into the constant tables above, which live as long as the program, so copying
    // or moving an index leaves them valid.
    std::array<std::vector<const Keyword*>, 256> byFirst;

    // Taking the array by reference keeps its length, so a table can grow without a count to
    // update. Rows keep their table order within a bucket, and later calls append after earlier
    // ones.
    template <std::size_t N>
    void Add(const Keyword (&words)[N])
    {
        for (const Keyword& word : words)
            byFirst[static_cast<unsigned char>(Upper(word.text[0]))].push_back(&word);
    }
};

// Built on the first call and constant afterwards; the language makes the initialization of a
// local static happen once even with several threads.
const std::array<KeywordIndex, ShaderLexer::kContextCount>& GetKeywordIndexes()
{
    static const std::array<KeywordIndex, ShaderLexer::kContextCount> indexes = [] {
        std::array<KeywordIndex, ShaderLexer::kContextCount> made;
        made[C::kGeneral].Add(kGeneralWords);
        made[C::kGeneral].Add(kGeneralStageWords);
        made[C::kZTest].Add(kZTestWords);
        made[C::kAlphaTest].Add(kAlphaTestWords);
        made[C::kZWrite].Add(kZWriteWords);
        made[C::kColorMaterial].Add(kColorMaterialWords);
        made[C::kFog].Add(kFogWords);
        // The order of these two calls decides ties. Color is in both tables with five letters,
        // and the binding row, met first, makes it a channel target instead of kTokenColor. The
        // color mask context gets no table at all, since its letters are matched by
        // MatchColorMask.
        made[C::kBinding].Add(kBindingWords);
        made[C::kBinding].Add(kGeneralWords);
        // The stage context does not take the general words, so Bind here stays in the stage
        // instead of moving to the binding context, and a word such as Cull is a mere identifier.
        made[C::kStage].Add(kStageWords);
        made[C::kTexGenContext].Add(kTexGenWords);
        made[C::kTexGenContext].Add(kGeneralWords);
        made[C::kMatrixStart].Add(kMatrixStartWords);
        made[C::kMatrixBody].Add(kMatrixBodyWords);
        made[C::kMatrixBody].Add(kGeneralWords);
        return made;
    }();
    return indexes;
}

// Tells whether blanks, comments, numbers, identifiers, strings and bracketed names are recognized
// in a context. In the two that are excluded only table words form tokens, and all other
// characters are dropped by PassOver.
bool HasSharedRules(ShaderLexer::Context context)
{
    return context != C::kZWrite && context != C::kColorMaterial;
}
} // namespace

// m_Text is declared before m_LastQuote and so is initialized first, which the search for the last
// quote depends on. Reordering the members would break this.
ShaderLexer::ShaderLexer(std::string_view text) : m_Text(text), m_LastQuote(m_Text.rfind('"'))
{
}

// Returns false only for a block comment that is never closed; reaching the end of the text
// otherwise is a success, and the caller checks for it.
bool ShaderLexer::SkipBlanksAndComments()
{
    const std::size_t size = m_Text.size();
    while (m_Position < size)
    {
        const char c = m_Text[m_Position];
        if (c == ' ' || c == '\t')
            ++m_Position;
        else if (c == '\r' || c == '\n')
        {
            // CR LF and LF CR are one line break.
            const char other = c == '\r' ? '\n' : '\r';
            ++m_Position;
            if (m_Position < size && m_Text[m_Position] == other)
                ++m_Position;
            NextLine();
        }
        else if (c == '/' && m_Position + 1 < size && m_Text[m_Position + 1] == '/')
        {
            // Stops in front of the line break, so that the next round of the outer loop counts
            // it.
            while (m_Position < size && m_Text[m_Position] != '\r' && m_Text[m_Position] != '\n')
                ++m_Position;
        }
        else if (c == '/' && m_Position + 1 < size && m_Text[m_Position + 1] == '*')
        {
            // Set in advance as the text of the error token, in case the comment turns out to be
            // unterminated. When it is closed, the next token overwrites this.
            m_TokenText = "/*";
            m_Position += 2;
            for (;;)
            {
                if (m_Position >= size)
                    return false;
                const char inside = m_Text[m_Position];
                if (inside == '*' && m_Position + 1 < size && m_Text[m_Position + 1] == '/')
                {
                    m_Position += 2;
                    break;
                }
                ++m_Position;
                if (inside == '\n' || inside == '\r')
                {
                    if (inside == '\r' && m_Position < size && m_Text[m_Position] == '\n')
                        ++m_Position;
                    NextLine();
                }
            }
        }
        else
            break;
    }
    return true;
}

void ShaderLexer::NextLine()
{
    // A line directive may have set the largest line already.
    if (m_Line < std::numeric_limits<int>::max())
        ++m_Line;
}

// Called with the position just after "#line". Blanks are skipped even between digits, so "1 2"
// reads as 12, and without any digit the line becomes 0.
void ShaderLexer::ReadLineDirective()
{
    // Saturates instead of overflowing on a long row of digits.
    constexpr int kMaxDigits = 255;
    long long line = 0;
    int digits = 0;
    while (m_Position < m_Text.size())
    {
        const char c = m_Text[m_Position++];
        if (c == ' ' || c == '\t')
            continue;
        if (IsDigit(c) && digits < kMaxDigits)
        {
            ++digits;
            // Clamping at every step keeps the next product small: the largest int times ten plus
            // nine still fits a long long. The cast to int below relies on the same clamp.
            line = std::min<long long>(line * 10 + (c - '0'), std::numeric_limits<int>::max());
            continue;
        }
        break;
    }
    m_Line = static_cast<int>(line);
}

// The Match functions return the length of their token at the given position, or 0, and leave the
// lexer unchanged so that NextToken can compare them. This one takes "12", "12.", "-1.5" and
// "-.5", but not a lone "-" or ".". Exponents are not part of a number: "1e5" is the number 1 and
// then the identifier e5.
std::size_t ShaderLexer::MatchNumber(std::size_t at) const
{
    const std::size_t size = m_Text.size();
    std::size_t i = at;
    if (i < size && m_Text[i] == '-')
        ++i;
    const std::size_t digitsStart = i;
    while (i < size && IsDigit(m_Text[i]))
        ++i;
    if (i > digitsStart)
    {
        if (i < size && m_Text[i] == '.')
        {
            ++i;
            while (i < size && IsDigit(m_Text[i]))
                ++i;
        }
        return i - at;
    }
    // Without leading digits a digit must follow the point; otherwise a single point would count
    // as a number with no value.
    if (i < size && m_Text[i] == '.' && i + 1 < size && IsDigit(m_Text[i + 1]))
    {
        i += 2;
        while (i < size && IsDigit(m_Text[i]))
            ++i;
        return i - at;
    }
    return 0;
}

// A digit may follow but not lead, so an identifier and a number can never start at the same
// position.
std::size_t ShaderLexer::MatchIdentifier(std::size_t at) const
{
    const char first = m_Text[at];
    if (!IsLetter(first) && first != '_' && first != '#')
        return 0;
    std::size_t i = at + 1;
    while (i < m_Text.size() && IsNameCharacter(m_Text[i]))
        ++i;
    return i - at;
}

// The length includes both quotes: for "ab" at position 0 the closing quote is at 3, and the
// result is 4. A backslash has no special meaning, so the next quote ends the string.
std::size_t ShaderLexer::MatchString(std::size_t at) const
{
    if (m_Text[at] != '"' || m_LastQuote == std::string::npos || at >= m_LastQuote)
        return 0;
    // The search cannot fail, because the check above has established that a quote stands after
    // this one. An unclosed quote is refused there without scanning the rest of the text.
    return m_Text.find('"', at + 1) + 1 - at;
}

// Accepts only name characters between the brackets, with no blanks and at least one character;
// digits may lead. For "[]" or "[ a]" it returns 0, and the bracket comes out as a character
// token.
std::size_t ShaderLexer::MatchBracketName(std::size_t at) const
{
    if (m_Text[at] != '[')
        return 0;
    std::size_t i = at + 1;
    while (i < m_Text.size() && IsNameCharacter(m_Text[i]))
        ++i;
    if (i == at + 1 || i >= m_Text.size() || m_Text[i] != ']')
        return 0;
    return i + 1 - at;
}

// Letters may come in any order and may repeat, since their bits are merged later.
std::size_t ShaderLexer::MatchColorMask(std::size_t at) const
{
    std::size_t i = at;
    while (i < m_Text.size())
    {
        const char c = Upper(m_Text[i]);
        if (c != 'R' && c != 'G' && c != 'B' && c != 'A' && c != '0')
            break;
        ++i;
    }
    return i - at;
}

ShaderToken ShaderLexer::PassOver()
{
    // Contexts without blank rules pass over what is not their word, one character at a
    // time. Nothing is printed: a blank echoed to the console would start the next log
    // line with it.
    ++m_Position;
    return ShaderToken();
}

// Each round either returns a token or moves forward and tries again, as it does after a line
// directive or a dropped character. The longest match wins; equal lengths are settled by the order
// of the branches: keyword, line directive, color mask, then the other rules.
ShaderToken ShaderLexer::NextToken()
{
    const auto& indexes = GetKeywordIndexes();
    for (;;)
    {
        // Set at the end of the text and after an error, so that further calls keep returning a
        // default token, whose kind is kTokenEnd.
        if (m_Ended)
            return ShaderToken();
        const bool shared = HasSharedRules(m_Context);
        if (shared && !SkipBlanksAndComments())
        {
            m_Ended = true;
            ShaderToken error;
            error.kind = kTokenError;
            error.text = m_TokenText;
            return error;
        }
        if (m_Position >= m_Text.size())
        {
            // Otherwise GetTokenText would still give the previous token, or the opening of a last
            // comment.
            m_TokenText.clear();
            m_Ended = true;
            return ShaderToken();
        }

        const std::size_t at = m_Position;
        const std::size_t size = m_Text.size();

        // The context's longest word; an earlier word of the same length wins.
        const Keyword* keyword = nullptr;
        std::size_t keywordLength = 0;
        for (const Keyword* candidate : indexes[m_Context].byFirst[static_cast<unsigned char>(Upper(m_Text[at]))])
        {
            std::size_t i = 0;
            const char* word = candidate->text;
            // Compares against the raw text and does not ask what follows the word. "Passing"
            // therefore matches Pass with 4 characters here, and is an identifier only because
            // that rule matches 7.
            while (word[i] != '\0' && at + i < size && Upper(m_Text[at + i]) == Upper(word[i]))
                ++i;
            // The strict comparison keeps the first of equally long words, which is what gives a
            // context's own table its precedence.
            if (word[i] == '\0' && i > keywordLength)
            {
                keyword = candidate;
                keywordLength = i;
            }
        }

        if (!shared)
        {
            // Past this point a context without shared rules has a keyword, and all its other
            // lengths are 0, so the first branch below is taken.
            if (keyword == nullptr)
            {
                PassOver();
                continue;
            }
        }

        std::size_t maskLength = m_Context == kColorMask ? MatchColorMask(at) : 0;
        std::size_t lineDirective = 0;
        // The length test comes first so that the five reads stay inside the text.
        if (shared && size - at >= 5 && Upper(m_Text[at]) == '#' && Upper(m_Text[at + 1]) == 'L' &&
            Upper(m_Text[at + 2]) == 'I' && Upper(m_Text[at + 3]) == 'N' && Upper(m_Text[at + 4]) == 'E')
            lineDirective = 5;
        const std::size_t number = shared ? MatchNumber(at) : 0;
        const std::size_t identifier = shared ? MatchIdentifier(at) : 0;
        const std::size_t string = shared ? MatchString(at) : 0;
        const std::size_t bracket = shared ? MatchBracketName(at) : 0;
        // At most one of the four is nonzero, because each needs a different first character. The
        // equality tests further down can therefore not pick the wrong kind, once the zero case
        // has been dealt with.
        const std::size_t longestRule = std::max({number, identifier, string, bracket});

        ShaderToken token;
        // Equal length is enough, as Pass is also an identifier of 4 characters. A word may also
        // be longer than any rule: "2D" beats the number 2, and "Previous Alpha" beats the
        // identifier Previous.
        if (keyword != nullptr && keywordLength >= longestRule && keywordLength >= maskLength &&
            keywordLength >= lineDirective)
        {
            m_Position += keywordLength;
            token.kind = keyword->kind;
            token.value = keyword->value;
            token.text.assign(m_Text, at, keywordLength);
            // The new context applies from the next token on; the current one is already fully
            // matched.
            switch (keyword->next)
            {
            case kStay:
                break;
            case kToMatrixFromGeneral:
                m_ReturnContext = kGeneral;
                m_Context = kMatrixStart;
                break;
            case kToMatrixFromStage:
                m_ReturnContext = kStage;
                m_Context = kMatrixStart;
                break;
            case kToReturnContext:
                m_Context = m_ReturnContext;
                break;
            default:
                m_Context = static_cast<Context>(keyword->next);
                break;
            }
            if (keyword->kind == kTokenColorMask)
                token.value = 0;
        }
        else if (lineDirective != 0 && lineDirective >= longestRule && lineDirective >= maskLength)
        {
            m_Position += lineDirective;
            ReadLineDirective();
            continue;
        }
        else if (maskLength != 0 && maskLength >= longestRule)
        {
            m_Position += maskLength;
            token.kind = kTokenColorMaskValue;
            token.text.assign(m_Text, at, maskLength);
            for (char c : token.text)
            {
                // Red is the highest of four bits: "RGB" gives 8 + 4 + 2 = 14, and "RGBA" gives
                // 15. The digit 0 adds nothing.
                switch (Upper(c))
                {
                case 'R': token.value |= 8; break;
                case 'G': token.value |= 4; break;
                case 'B': token.value |= 2; break;
                case 'A': token.value |= 1; break;
                default: break;
                }
            }
            m_Context = kGeneral;
        }
        else if (longestRule == 0)
        {
            m_Position += 1;
            token.kind = kTokenChar;
            // The cast gives bytes above 127 as 128 to 255, never as negative values.
            token.value = static_cast<unsigned char>(m_Text[at]);
            token.text.assign(1, m_Text[at]);
        }
        else
        {
            m_Position += longestRule;
            token.text.assign(m_Text, at, longestRule);
            if (longestRule == number)
            {
                token.kind = kTokenNumber;
                double integer = 0.0;
                double fraction = 0.0;
                double weight = 0.1;
                bool inFraction = false;
                // Converts by hand, so the decimal point does not depend on the locale. For
                // "-1.25" the integer part is 1 and the fraction 2 * 0.1 + 5 * 0.01; the minus
                // sign matches no branch and is applied at the end.
                for (char c : token.text)
                {
                    if (c == '.')
                        inFraction = true;
                    else if (IsDigit(c) && !inFraction)
                        integer = integer * 10.0 + (c - '0');
                    else if (IsDigit(c))
                    {
                        fraction += (c - '0') * weight;
                        weight *= 0.1;
                    }
                }
                // Summed as double and narrowed once, so that rounding to float does not build up
                // digit by digit.
                const double value = integer + fraction;
                token.number = static_cast<float>(token.text[0] == '-' ? -value : value);
            }
            else if (longestRule == identifier)
            {
                token.kind = kTokenIdentifier;
                token.string = token.text;
            }
            else if (longestRule == string)
            {
                token.kind = kTokenString;
                token.string.assign(token.text, 1, token.text.size() - 2);
            }
            else
            {
                token.kind = kTokenBracketName;
                token.string.assign(token.text, 1, token.text.size() - 2);
                // A matrix given by name has no braces, so no closing brace would restore the
                // context; it has to happen here.
                if (m_Context == kMatrixStart)
                    m_Context = m_ReturnContext;
            }
        }
        m_TokenText = token.text;
        return token;
    }
}
