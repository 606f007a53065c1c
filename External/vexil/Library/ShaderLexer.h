#pragma once
// The scanner of the shader language: turns shader text into tokens. The language is
// case-insensitive and keyword-driven; several commands are followed by words that are
// keywords only right after them (compare functions after ZTest, channel letters after
// ColorMask ...), so the scanner switches between contexts. At each position it takes
// the longest token of the current context; on equal length a keyword beats an
// identifier. Any byte sequence is accepted: what forms no token comes out as a token of
// its single character, which the grammar then refuses.

#include <cstdint>
#include <string>
#include <string_view>

enum ShaderTokenKind
{
    kTokenEnd = 0,
    // An unterminated block comment: the scanner's syntax error; the stream ends.
    kTokenError,
    kTokenChar,
    kTokenNumber,
    kTokenString,
    kTokenBracketName,
    kTokenIdentifier,

    // Structure.
    kTokenShader, kTokenProperties, kTokenCategory, kTokenSubShader, kTokenPass, kTokenGrabPass,
    kTokenOffscreenPass, kTokenScriptPass, kTokenUsePass, kTokenFallback, kTokenProgram, kTokenSubProgram,
    kTokenLocal, kTokenKeywords,
    // Property types; a texture dimension carries 2, 3, 4, 5 or 6.
    kTokenFloat, kTokenRange, kTokenVector, kTokenColor, kTokenStatic, kTokenTexDimension,
    // State.
    kTokenTags, kTokenLOD, kTokenName, kTokenTexCount, kTokenBindChannels, kTokenBind, kTokenMaterial,
    kTokenAmbient, kTokenDiffuse, kTokenSpecular, kTokenEmission, kTokenShininess, kTokenLighting,
    kTokenSeparateSpecular, kTokenShadeModel, kTokenFlat, kTokenSmooth, kTokenOffset, kTokenCull, kTokenFront,
    kTokenBack, kTokenBlend, kTokenBlendColor, kTokenAlphaToMask, kTokenMatrix,
    // On and True; Off and False.
    kTokenOn, kTokenOff,
    kTokenZTest, kTokenAlphaTest, kTokenZWrite, kTokenColorMask, kTokenColorMaterial, kTokenFog, kTokenSetTexture,
    // Carries the factor (0 Zero ... 16 AppDstAdd).
    kTokenBlendFactor,
    // Pass options.
    kTokenTextureSize, kTokenTextureScale, kTokenBorderScale, kTokenTextureName, kTokenClearColor,
    kTokenClearDepth, kTokenScriptName,
    // Words of the single contexts, each carrying its value.
    kTokenCompareFunction, kTokenZWriteMode, kTokenColorMaterialMode, kTokenColorMaskValue,
    kTokenFogMode, kTokenMode, kTokenDensity, kTokenChannelTarget,
    // The stage context.
    kTokenConstantColor, kTokenCombine, kTokenCombinerSource, kTokenOne, kTokenQuad, kTokenDouble, kTokenLerp,
    kTokenDot3, kTokenDot3RGBA, kTokenLightmapMode, kTokenTexGen, kTokenTexGenMode,
    // The matrix body.
    kTokenScale, kTokenTranslate,
};

struct ShaderToken
{
    ShaderTokenKind kind = kTokenEnd;
    // The characters of the token (for error reports).
    std::string text;
    // Numbers.
    float number = 0.0f;
    // Words that carry a value, and the character of a character token.
    int value = 0;
    // Strings, bracketed names (without the brackets) and identifiers.
    std::string string;
};

class ShaderLexer
{
public:
    enum Context
    {
        kGeneral,
        kZTest,
        kAlphaTest,
        kZWrite,
        kColorMask,
        kColorMaterial,
        kFog,
        kBinding,
        kStage,
        kTexGenContext,
        kMatrixStart,
        kMatrixBody,
        kContextCount,
    };

    // Keeps a copy of the text; line 1, general context.
    explicit ShaderLexer(std::string_view text);

    // kTokenEnd at the end of the input, and for ever after an error.
    ShaderToken NextToken();

    int GetLine() const { return m_Line; }
    Context GetContext() const { return m_Context; }
    // The text of the last token.
    const std::string& GetTokenText() const { return m_TokenText; }

private:
    bool SkipBlanksAndComments();
    void NextLine();
    void ReadLineDirective();
    std::size_t MatchNumber(std::size_t at) const;
    std::size_t MatchIdentifier(std::size_t at) const;
    std::size_t MatchString(std::size_t at) const;
    std::size_t MatchBracketName(std::size_t at) const;
    std::size_t MatchColorMask(std::size_t at) const;
    ShaderToken PassOver();

    std::string m_Text;
    std::size_t m_Position = 0;
    // Where the last double quote stands: a quote before it has a closing one.
    std::size_t m_LastQuote = std::string::npos;
    int m_Line = 1;
    Context m_Context = kGeneral;
    // Where the matrix contexts go back to: general or stage.
    Context m_ReturnContext = kGeneral;
    std::string m_TokenText;
    bool m_Ended = false;
};
