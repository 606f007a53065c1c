/*
 * Runs ShaderLexer over short texts and compares the tokens it yields with expected lists. Most
 * checks go through Scan, which pulls tokens until the end token and has Describe turn each into a
 * word, so a wrong kind, value or text shows up as a plain string difference. The checks on lines
 * and on the unterminated comment call NextToken themselves, because they need GetLine or the raw
 * kind. The lexer keeps a context between tokens, so a word's meaning depends on what was read
 * before it and tokens must be taken in order.
 */
#include "External/vexil/Library/ShaderLexer.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Tokens as "kind:value" words: numbers print their value, strings and names their text,
// valued words their value, characters themselves.
std::string Describe(const ShaderToken& token)
{
    // Keywords fall to the default branch and keep the spelling of the source, which is how
    // sUbShAdEr proves that case is ignored. The id: prefix is what tells a plain identifier from
    // a keyword with the same letters.
    switch (token.kind)
    {
    case kTokenNumber: {
        char text[32];
        // %g drops trailing zeros, so 1.0 prints as num:1 and the expected lists can stay short.
        std::snprintf(text, sizeof(text), "num:%g", token.number);
        return text;
    }
    case kTokenString: return "str:" + token.string;
    case kTokenBracketName: return "name:" + token.string;
    case kTokenIdentifier: return "id:" + token.string;
    case kTokenChar: return std::string(1, static_cast<char>(token.value));
    case kTokenCompareFunction: return "cmp:" + std::to_string(token.value);
    case kTokenZWriteMode: return "zwrite:" + std::to_string(token.value);
    case kTokenColorMaskValue: return "mask:" + std::to_string(token.value);
    case kTokenColorMaterialMode: return "cm:" + std::to_string(token.value);
    case kTokenCombinerSource: return "src:" + std::to_string(token.value);
    case kTokenTexDimension: return "dim:" + std::to_string(token.value);
    case kTokenChannelTarget: return "target:" + std::to_string(token.value);
    case kTokenFogMode: return "fog:" + std::to_string(token.value);
    case kTokenTexGenMode: return "texgen:" + std::to_string(token.value);
    case kTokenBlendFactor: return "factor:" + std::to_string(token.value);
    case kTokenError: return "error";
    default: return token.text;
    }
}

std::vector<std::string> Scan(const std::string& text)
{
    ShaderLexer lexer(text);
    std::vector<std::string> tokens;
    for (;;)
    {
        ShaderToken token = lexer.NextToken();
        if (token.kind == kTokenEnd)
            return tokens;
        tokens.push_back(Describe(token));
        // Bounds the loop at 1001 tokens, so a lexer that never reports its end fails the
        // comparison instead of hanging the test run.
        if (tokens.size() > 1000)
            return tokens;
    }
}

using Tokens = std::vector<std::string>;

TEST(ShaderLexerTest, WordsInTheirContexts)
{
    struct Case
    {
        const char* text;
        Tokens tokens;
    };
    // Many cases come in pairs that show where a context begins and ends. Off directly after ZTest
    // is an identifier, but after ZTest LEqual the context is over and Off is a keyword again;
    // Mode is a keyword inside the Fog block and an identifier behind it. In a combiner, Previous
    // Alpha with one blank is a single source, 0 + 4 = 4, while two blanks before Alpha split it
    // into src:2 and an identifier. RGB gives 14 (8 + 4 + 2), which leaves bit 1 for A.
    const Case cases[] = {
        {"sUbShAdEr", {"sUbShAdEr"}},
        {"SubShaders", {"id:SubShaders"}},
        {"ZTest True", {"ZTest", "cmp:4"}},
        {"ZTest Off", {"ZTest", "id:Off"}},
        {"ZTest LEqual Off", {"ZTest", "cmp:4", "Off"}},
        {"AlphaTest Allways 0.5", {"AlphaTest", "cmp:8", "num:0.5"}},
        {"AlphaTest Always 0.5", {"AlphaTest", "id:Always", "num:0.5"}},
        {"AlphaTest Off", {"AlphaTest", "Off"}},
        {"ColorMask RGB", {"ColorMask", "mask:14"}},
        {"ColorMask A", {"ColorMask", "mask:1"}},
        {"ColorMask 0", {"ColorMask", "mask:0"}},
        {"ColorMask Off", {"ColorMask", "id:Off"}},
        {"ZWrite Off Lighting On", {"ZWrite", "zwrite:0", "Lighting", "On"}},
        {"ColorMaterial AmbientAndDiffuse", {"ColorMaterial", "cm:5"}},
        {"Blend SrcAlpha OneMinusSrcAlpha", {"Blend", "factor:5", "factor:10"}},
        {"Fog { Mode Exp2 Color (1,1,1,1) }", {"Fog", "{", "Mode", "fog:3", "Color", "(", "num:1", ",", "num:1",
                                                 ",", "num:1", ",", "num:1", ")", "}"}},
        {"Fog { Mode Off } Mode", {"Fog", "{", "Mode", "fog:0", "}", "id:Mode"}},
        {"Bind \"Vertex\", vertex Color", {"Bind", "str:Vertex", ",", "target:1", "Color"}},
        {"Bind \"tangent\", Attr15", {"Bind", "str:tangent", ",", "target:28"}},
        {"SetTexture [_MainTex] { Combine Texture * Primary Double }",
         {"SetTexture", "name:_MainTex", "{", "Combine", "src:1", "*", "src:3", "Double", "}"}},
        {"SetTexture [_A] { Combine Previous Alpha + Constant  Alpha }",
         {"SetTexture", "name:_A", "{", "Combine", "src:4", "+", "src:2", "id:Alpha", "}"}},
        {"SetTexture [_A] { Color }", {"SetTexture", "name:_A", "{", "id:Color", "}"}},
        {"_Cube (\"Cube\", Cube) = \"\" { TexGen CubeReflect }",
         {"id:_Cube", "(", "str:Cube", ",", "dim:4", ")", "=", "str:", "{", "TexGen", "texgen:4", "}"}},
        {"_M (\"M\", 2D) = \"white\" { Matrix [_Proj] }",
         {"id:_M", "(", "str:M", ",", "dim:2", ")", "=", "str:white", "{", "Matrix", "name:_Proj", "}"}},
        {"2D { Matrix { Scale (1,2,3) } } Scale",
         {"dim:2", "{", "Matrix", "{", "Scale", "(", "num:1", ",", "num:2", ",", "num:3", ")", "}", "}",
          "id:Scale"}},
        {"Matrix { Translate (0, 0, 0) } Translate", {"Matrix", "{", "Translate", "(", "num:0", ",", "num:0", ",",
                                                     "num:0", ")", "}", "id:Translate"}},
        {"SeperateSpecular seperatespecular", {"SeperateSpecular", "seperatespecular"}},
        {"2DX", {"dim:2", "id:X"}},
        {"Offset -1, -1", {"Offset", "num:-1", ",", "num:-1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scan(c.text), c.tokens) << c.text;
}

TEST(ShaderLexerTest, NumbersStringsAndNames)
{
    struct Case
    {
        const char* text;
        Tokens tokens;
    };
    // A minus belongs to the number only when it touches it, a plus stays a separate character,
    // and exponents are not read, so 1e5 splits into 1 and e5. A second point starts a new number:
    // 1.5.3 is 1.5 and 0.3. A quote without its partner, or brackets that are empty or hold a
    // blank, fall back to single characters.
    const Case cases[] = {
        {"-.5", {"num:-0.5"}},
        {"1.5.3", {"num:1.5", "num:0.3"}},
        {"+1", {"+", "num:1"}},
        {"1e5", {"num:1", "id:e5"}},
        {"7.", {"num:7"}},
        {"- 1", {"-", "num:1"}},
        {"\"two\nlines\" x", {"str:two\nlines", "id:x"}},
        {"\"open", {"\"", "id:open"}},
        {"[a b]", {"[", "id:a", "id:b", "]"}},
        {"[#_a1]", {"name:#_a1"}},
        {"[]", {"[", "]"}},
        {"a // comment\nb /* c\nd */ e", {"id:a", "id:b", "id:e"}},
        {"@", {"@"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scan(c.text), c.tokens) << c.text;
}

TEST(ShaderLexerTest, LinesCountBreaksCommentsAndDirectives)
{
    // The pairs \r\n and \n\r each count as one break, and so does a lone \r. A directive sets the
    // number of the line after it and is recognized in either case.
    ShaderLexer lexer("a\r\nb\n\rc\rd\n/* x\r\n y */ e \"1\n2\" f\n#line 42\ng #LINE 99999999999999999999\nh\n\ni");
    std::vector<int> lines;
    for (ShaderToken token = lexer.NextToken(); token.kind != kTokenEnd; token = lexer.NextToken())
        lines.push_back(lexer.GetLine());
    // a b c d on lines 1-4; e after a two-line comment on 6; the string's break is not
    // counted; g on the directive's line 42; h's line saturates, and so do the lines after.
    EXPECT_EQ(lines, (std::vector<int>{1, 2, 3, 4, 6, 6, 6, 42, 2147483647, 2147483647}));

    // x stands on the third line of the text but reports 2, since only the break after Off is
    // counted.
    ShaderLexer zwrite("ZWrite\nOff\nx");
    zwrite.NextToken();
    EXPECT_EQ(zwrite.NextToken().kind, kTokenZWriteMode);
    zwrite.NextToken();
    // The break passed over in the ZWrite context is not counted.
    EXPECT_EQ(zwrite.GetLine(), 2);
}

// What the contexts without blank rules pass over goes nowhere: the console's next line
// starts at its first character.
TEST(ShaderLexerTest, PassedOverCharactersAreNotPrinted)
{
    for (const char* text : {"ZWrite   Off", "ZWrite\n\tOn", "ColorMaterial  AmbientAndDiffuse", "ZWrite ?! App"})
    {
        std::string printed;
        Tokens tokens;
        {
            CapturedOutput console;
            tokens = Scan(text);
            // Flushes stdio's buffer before the capture is read; otherwise a stray character could
            // still be waiting there and the check would pass wrongly.
            std::fflush(stdout);
            printed = console.Text();
        }
        EXPECT_EQ(printed, "") << text;
        EXPECT_EQ(tokens.size(), 2u) << text;
    }
}

TEST(ShaderLexerTest, AnUnterminatedCommentIsAnErrorThatEndsTheStream)
{
    ShaderLexer lexer("Shader /* open\n");
    EXPECT_EQ(lexer.NextToken().kind, kTokenShader);
    EXPECT_EQ(lexer.NextToken().kind, kTokenError);
    EXPECT_EQ(lexer.NextToken().kind, kTokenEnd);
    // The end token repeats, so a caller may keep asking after the stream is over.
    EXPECT_EQ(lexer.NextToken().kind, kTokenEnd);
}
} // namespace
