/*
 * Turns shader source text into an IntShader by recursive descent with one token of lookahead.
 * ParseShader() makes the shader current, runs a ShaderParser over the text, then resolves the
 * fallback; it returns null if the syntax is wrong, an error was raised meanwhile, or no subshader
 * is left. Inside the parser, category, subshader and pass blocks push a PassState made from the
 * one above them, and state commands write to the top of that stack. The parsing methods test
 * m_Token, consume what they accept and return false on failure, which their callers pass straight
 * up. Only one parse can run at a time, guarded by gParsing.
 */
#include "External/vexil/Library/ShaderParser.h"

#include "External/vexil/Library/ProgramSet.h"
#include "External/vexil/Library/ShaderLexer.h"
#include "External/vexil/Library/ShaderPassKinds.h"
#include "External/vexil/Library/VexilErrors.h"
#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/pass.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/StringUtility.h"

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// True while ParseShader() is reading text; a nested call sees it and is turned away.
bool gParsing = false;

// Numbers made integers saturate at the int range; NaN reads as 0.
int ToInt(float value)
{
    if (std::isnan(value))
        return 0;
    // 2147483647 has no exact float, so this literal becomes 2147483648. The next lower float,
    // 2147483520, still fits an int, while casting 2147483648 itself would be undefined behaviour;
    // hence >= and not >.
    if (value >= 2147483647.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int>(value);
}

// One instance parses one text. It writes into the caller's shader and name string by reference,
// so both must outlive it, and the name is already filled in if a later part of the text fails.
class ShaderParser
{
public:
    ShaderParser(std::string_view text, IntShader& shader, std::string& shaderName)
        : m_Lexer(text), m_Shader(shader), m_ShaderName(shaderName)
    {
    }

    // False at the first syntax error, which is reported.
    bool Run()
    {
        // The reading methods test m_Token before they advance, so it has to be filled first. The
        // base state must be on the stack before any block is parsed, because Top() takes the last
        // entry without checking that there is one.
        Next();
        m_States.push_back(&m_BaseState);
        const bool parsed = ParseShaderBlock();
        m_States.clear();
        return parsed && !m_Failed;
    }

private:
    // The top of the state stack.
    PassState& Top() { return *m_States.back(); }

    // m_Token is overwritten here, so anything needed from the current token has to be copied out
    // before this call.
    void Next() { m_Token = m_Lexer.NextToken(); }

    // Returns false in every case, so a caller can write "return Fail()". Only the first call
    // reports: an error often passes through several levels that each call Fail(), and the later
    // ones would add messages about the same place.
    bool Fail()
    {
        if (!m_Failed)
        {
            m_Failed = true;
            ReportShaderSyntaxError(m_ShaderName, m_Lexer.GetTokenText(), m_Lexer.GetLine());
        }
        return false;
    }

    bool Is(ShaderTokenKind kind) const { return m_Token.kind == kind; }
    bool IsChar(char c) const { return m_Token.kind == kTokenChar && m_Token.value == static_cast<unsigned char>(c); }

    // Consumes the token only if it is of the wanted kind. On a mismatch the token stays current,
    // so the report made by Fail() is about the offending token.
    bool Expect(ShaderTokenKind kind)
    {
        if (!Is(kind))
            return Fail();
        Next();
        return true;
    }

    bool ExpectChar(char c)
    {
        if (!IsChar(c))
            return Fail();
        Next();
        return true;
    }

    // The three readers below share one contract: on success the value is copied out and the token
    // consumed, on failure the output is left as it was.
    bool ReadString(std::string& out)
    {
        if (!Is(kTokenString))
            return Fail();
        out = m_Token.string;
        Next();
        return true;
    }

    bool ReadNumber(float& out)
    {
        if (!Is(kTokenNumber))
            return Fail();
        out = m_Token.number;
        Next();
        return true;
    }

    bool ReadBracketName(std::string& out)
    {
        if (!Is(kTokenBracketName))
            return Fail();
        out = m_Token.string;
        Next();
        return true;
    }

    // value: a number, or a [name] of a float property.
    bool ReadValue(FloatOrProperty& out)
    {
        if (Is(kTokenNumber))
            out.SetLiteral(m_Token.number);
        else if (Is(kTokenBracketName))
            out.SetPropertyName(FastPropertyName(m_Token.string.c_str()).index);
        else
            return Fail();
        Next();
        return true;
    }

    // colour: "(" value "," value "," value ["," value] ")", or a [name] vector property.
    bool ReadColor(VectorOrProperty& out)
    {
        // Starts from a fresh value because the target may hold an inherited colour. Without this,
        // a property name set by an outer block would survive next to the literal components read
        // here.
        out = VectorOrProperty();
        if (Is(kTokenBracketName))
        {
            out.vectorProperty = FastPropertyName(m_Token.string.c_str()).index;
            Next();
            return true;
        }
        if (!ExpectChar('(') || !ReadValue(out.components[0]) || !ExpectChar(',') || !ReadValue(out.components[1]) ||
            !ExpectChar(',') || !ReadValue(out.components[2]))
            return false;
        // The fourth component is optional and defaults to 1: "(1, 0.5, 0)" is read as 1, 0.5, 0,
        // 1. Each component can be a number or a [name] on its own.
        if (IsChar(','))
        {
            Next();
            if (!ReadValue(out.components[3]))
                return false;
        }
        else
            out.components[3].SetLiteral(1.0f);
        return ExpectChar(')');
    }

    bool ReadSwitch(bool& out)
    {
        if (!Is(kTokenOn) && !Is(kTokenOff))
            return Fail();
        out = Is(kTokenOn);
        Next();
        return true;
    }

    // The name is read first so that later errors can be reported under it. The property block may
    // appear once at most and only before the other contents; nothing but the end of the text may
    // follow the closing brace.
    bool ParseShaderBlock()
    {
        if (!Expect(kTokenShader) || !ReadString(m_ShaderName) || !ExpectChar('{'))
            return false;
        if (Is(kTokenProperties))
        {
            if (!ParseProperties())
                return false;
            // Reached only once the whole property block has parsed, so a broken block hands no
            // declarations to the shader.
            m_Shader.SetProperties(m_Declarations, m_StaticDeclarations);
        }
        if (!ParseShaderContents())
            return false;
        return ExpectChar('}') && Expect(kTokenEnd);
    }

    // { subshader, category, fallback } up to the closing brace.
    bool ParseShaderContents()
    {
        // An unknown token is not an error here: the loop just ends, and the caller's
        // ExpectChar('}') rejects the token if it is not the closing brace. Shared by the shader
        // block and by categories, so a fallback may also stand inside a category.
        for (;;)
        {
            if (Is(kTokenSubShader))
            {
                if (!ParseSubShader())
                    return false;
            }
            else if (Is(kTokenCategory))
            {
                if (!ParseCategory())
                    return false;
            }
            else if (Is(kTokenFallback))
            {
                if (!ParseFallback())
                    return false;
            }
            else
                return true;
        }
    }

    bool ParseFallback()
    {
        Next();
        if (Is(kTokenOff))
        {
            Next();
            m_Shader.SetNoFallback();
            return true;
        }
        std::string name;
        if (!ReadString(name))
            return false;
        // A number may follow the name after a comma. It is checked for syntax and then dropped.
        if (IsChar(','))
        {
            Next();
            float ignored = 0.0f;
            if (!ReadNumber(ignored))
                return false;
        }
        m_Shader.SetFallbackName(name);
        return true;
    }

    bool EnterBlock()
    {
        // Bounds the recursion between ParseCategory() and ParseShaderContents(). The stack
        // already holds the base state, so the first category arrives with size 1: with a limit of
        // N, N nested categories are accepted and the next one fails. Subshaders need no such
        // test, since they cannot contain one another.
        if (static_cast<int>(m_States.size()) > kMaxShaderBlockNesting)
            return Fail();
        return true;
    }

    bool ParseCategory()
    {
        if (!EnterBlock())
            return false;
        Next();
        if (!ExpectChar('{'))
            return false;
        // The category's state lives only for this call. It starts from the enclosing state and
        // serves as the starting point for the subshaders and categories inside it.
        auto category = std::make_unique<PassState>(Top());
        m_States.push_back(category.get());
        // State commands must come before the contents. One written after a subshader ends the
        // contents loop and then fails the test for the closing brace.
        const bool parsed = ParseStateCommands() && ParseShaderContents() && ExpectChar('}');
        // Popped on failure too, since the stack would otherwise keep a pointer to a state that is
        // destroyed on return.
        m_States.pop_back();
        return parsed;
    }

    bool ParseSubShader()
    {
        Next();
        if (!ExpectChar('{'))
            return false;
        // Built from the enclosing state before its own commands are read, so those commands
        // override what the category or the defaults set.
        auto subShader = std::make_unique<SubShader>(Top());
        m_States.push_back(subShader.get());
        std::vector<Pass*> passes;
        bool parsed = ParseStateCommands();
        while (parsed && IsPassStart())
            parsed = ParsePass(passes);
        // A subshader without a pass is a syntax error, reported at the token where a pass was
        // expected.
        if (parsed && passes.empty())
            parsed = Fail();
        parsed = parsed && ExpectChar('}');
        m_States.pop_back();
        // Done even after a failure, so the passes allocated so far go to the subshader and do not
        // stay behind as bare pointers in the local vector. Only a subshader that parsed
        // completely is added to the shader.
        subShader->SetPasses(std::move(passes));
        if (parsed)
            m_Shader.AddSubShader(std::move(subShader));
        return parsed;
    }

    bool IsPassStart() const
    {
        return Is(kTokenPass) || Is(kTokenOffscreenPass) || Is(kTokenScriptPass) || Is(kTokenGrabPass) ||
               Is(kTokenUsePass);
    }

    bool ParsePass(std::vector<Pass*>& passes)
    {
        // Kept because Next() replaces the token, while the kind still decides which class is
        // created and how the body is read.
        const ShaderTokenKind kind = m_Token.kind;
        Next();
        // A pass of this kind is just a string, with no block. It needs no entry on the state
        // stack, because no commands can follow inside it.
        if (kind == kTokenUsePass)
        {
            std::string text;
            if (!ReadString(text))
                return false;
            passes.push_back(new UsePass(Top(), text));
            return true;
        }
        if (!ExpectChar('{'))
            return false;
        Pass* pass = nullptr;
        switch (kind)
        {
        case kTokenOffscreenPass: pass = new OffscreenPass(Top()); break;
        case kTokenScriptPass: pass = new ScriptPass(Top()); break;
        case kTokenGrabPass: pass = new GrabPass(Top()); break;
        default: pass = new Pass(Top()); break;
        }
        // Listed before the body is parsed, so that a pass whose body fails still reaches
        // ParseSubShader(), which hands the list on. Pushing it on the state stack makes the
        // commands in the body write to this pass.
        passes.push_back(pass);
        m_States.push_back(pass);
        const bool parsed = ParsePassBody(kind, *pass) && ExpectChar('}');
        m_States.pop_back();
        return parsed;
    }

    // Reads what lies between the braces. The casts rely on ParsePass() having created the object
    // from the same kind, so a new pass class has to be added in both places.
    bool ParsePassBody(ShaderTokenKind kind, Pass& pass)
    {
        // Only options are allowed in this kind of pass: state commands and texture stages are
        // never looked for, and one found there fails the test for the closing brace.
        if (kind == kTokenGrabPass)
            return ParsePassOptions(static_cast<TexturePass*>(&pass), nullptr);
        if (kind == kTokenOffscreenPass)
        {
            auto& offscreen = static_cast<OffscreenPass&>(pass);
            if (!ParsePassOptions(&offscreen, &offscreen))
                return false;
        }
        else if (kind == kTokenScriptPass)
        {
            auto& script = static_cast<ScriptPass&>(pass);
            // These names must come before the state commands. If there are several, the last one
            // is kept.
            while (Is(kTokenScriptName))
            {
                Next();
                if (!ReadString(script.scriptName))
                    return false;
            }
            // Reported directly and not through Fail(), so m_Failed stays clear and the rest of
            // the text is still parsed.
            if (script.scriptName.empty())
                ReportShaderSyntaxError(m_ShaderName, "No ScriptName given in ScriptPass", m_Lexer.GetLine());
        }
        if (!ParseStateCommands())
            return false;
        // Texture stages come last in the body. A state command after the first stage is no longer
        // recognised, and the closing brace is expected in its place.
        while (Is(kTokenSetTexture))
        {
            if (!ParseTextureStage(pass))
                return false;
        }
        return true;
    }

    // Options of grab and off-screen passes; the clear words only for off-screen ones.
    bool ParsePassOptions(TexturePass* texturePass, OffscreenPass* offscreen)
    {
        // Options may come in any order and may repeat. The loop ends at the first other token,
        // which is left for the caller to judge.
        for (;;)
        {
            float number = 0.0f;
            if (Is(kTokenTextureSize))
            {
                Next();
                if (!ReadNumber(number))
                    return false;
                texturePass->textureSize = ToInt(number);
            }
            else if (Is(kTokenTextureScale))
            {
                Next();
                if (!ReadNumber(number))
                    return false;
                // A scale cancels a size given earlier, but a size does not cancel a scale: size
                // 256 then scale 0.5 leaves size 0 and scale 0.5, while the reverse order leaves
                // 256 and 0.5 both set.
                texturePass->textureSize = 0;
                texturePass->textureScale = number;
            }
            else if (Is(kTokenBorderScale))
            {
                Next();
                if (!ReadValue(texturePass->borderScale))
                    return false;
            }
            else if (Is(kTokenTags))
            {
                // Tags and the name go to Top(). That is this same pass, because ParsePass()
                // pushed it before the body was read.
                if (!ParseTags())
                    return false;
            }
            else if (Is(kTokenName))
            {
                if (!ParseName())
                    return false;
            }
            else if (Is(kTokenTextureName))
            {
                Next();
                std::string name;
                if (!ReadString(name))
                    return false;
                texturePass->textureProperty = FastPropertyName(name.c_str()).index;
            }
            else if (offscreen != nullptr && Is(kTokenClearColor))
            {
                Next();
                if (!ReadColor(offscreen->clearColor))
                    return false;
                offscreen->clearsColor = true;
            }
            else if (offscreen != nullptr && Is(kTokenClearDepth))
            {
                Next();
                offscreen->clearsDepth = true;
            }
            else
                return true;
        }
    }

    bool ParseName()
    {
        Next();
        std::string name;
        if (!ReadString(name))
            return false;
        // Stored in upper case, so a lookup by name has to use upper case too.
        Top().name = ToUpper(name);
        return true;
    }

    // "{" { identifier "=" identifier } or { string "=" string } "}", merged into the
    // state's tags without replacing a tag it has.
    bool ParseTags()
    {
        Next();
        if (!ExpectChar('{'))
            return false;
        ShaderTagMap list;
        // The first token fixes the form for the whole list, and a list that mixes strings and
        // identifiers fails. An empty list also passes: the form is then identifier and the loop
        // does not run.
        const ShaderTokenKind form = Is(kTokenString) ? kTokenString : kTokenIdentifier;
        while (Is(form))
        {
            const std::string key = m_Token.string;
            Next();
            if (!ExpectChar('=') || !Is(form))
                return Fail();
            // Inside one list the last duplicate wins, whereas across lists the first wins. A list
            // giving a key "1" and then "2" stores "2"; a second list on the same state giving "3"
            // changes nothing.
            list.insert_or_assign(key, m_Token.string);
            Next();
        }
        if (!ExpectChar('}'))
            return false;
        Top().tags.insert(list.begin(), list.end());
        return true;
    }

    bool ParseStateCommands()
    {
        // The loop stops on false, which can mean either the end of the commands or an error, so
        // the result is taken from m_Failed. A new command has to report its errors through
        // Fail(); a plain false would be taken for the end of the list.
        while (ParseStateCommandIfAny())
        {
        }
        return !m_Failed;
    }

    // False when the token starts no state command, or on an error.
    bool ParseStateCommandIfAny()
    {
        if (m_Failed)
            return false;
        PassState& state = Top();
        float number = 0.0f;
        switch (m_Token.kind)
        {
        // The number has to be present, but its value is dropped.
        case kTokenTexCount:
            Next();
            return ReadNumber(number);
        case kTokenLOD:
            Next();
            if (!ReadNumber(number))
                return false;
            state.lod = ToInt(number);
            return true;
        case kTokenName: return ParseName();
        case kTokenTags: return ParseTags();
        case kTokenBindChannels: return ParseBindChannels();
        case kTokenMaterial: return ParseMaterial();
        case kTokenFog: return ParseFog();
        case kTokenColor:
            Next();
            return ReadColor(state.color);
        case kTokenBlendColor:
            Next();
            return ReadColor(state.blendColor);
        case kTokenLighting:
            Next();
            return ReadSwitch(state.lighting);
        case kTokenAlphaToMask:
            Next();
            return ReadSwitch(state.alphaToMask);
        case kTokenSeparateSpecular:
            Next();
            return ReadSwitch(state.separateSpecular);
        case kTokenZTest:
            Next();
            // In this and the similar cases below, the lexer has already turned the word into a
            // value carried by the token. The parser checks only the token kind and stores that
            // value.
            if (!Is(kTokenCompareFunction))
                return Fail();
            state.depthCompare = m_Token.value;
            Next();
            return true;
        case kTokenZWrite:
            Next();
            if (!Is(kTokenZWriteMode))
                return Fail();
            state.depthWrite = m_Token.value;
            Next();
            return true;
        case kTokenColorMaterial:
            Next();
            if (!Is(kTokenColorMaterialMode))
                return Fail();
            state.colorMaterial = m_Token.value;
            Next();
            return true;
        case kTokenColorMask:
            Next();
            if (!Is(kTokenColorMaskValue))
                return Fail();
            state.colorMask = m_Token.value;
            Next();
            return true;
        case kTokenAlphaTest:
            Next();
            // The off word stands alone. A compare function, in contrast, must be followed by a
            // reference, which can be a number or a [name].
            if (Is(kTokenOff))
            {
                // The reference value stays.
                state.alphaCompare = 0;
                Next();
                return true;
            }
            if (!Is(kTokenCompareFunction))
                return Fail();
            state.alphaCompare = m_Token.value;
            Next();
            return ReadValue(state.alphaReference);
        case kTokenCull:
            Next();
            if (Is(kTokenFront) || Is(kTokenBack))
                state.cullMode = m_Token.value;
            else if (Is(kTokenOff))
                state.cullMode = 0;
            else
                return Fail();
            Next();
            return true;
        case kTokenBlend:
            Next();
            if (Is(kTokenOff))
            {
                state.blendSource = 1;
                state.blendDestination = 0;
                Next();
                return true;
            }
            // Both factors are required. The source is stored before the next token replaces it.
            if (!Is(kTokenBlendFactor))
                return Fail();
            state.blendSource = m_Token.value;
            Next();
            if (!Is(kTokenBlendFactor))
                return Fail();
            state.blendDestination = m_Token.value;
            Next();
            return true;
        case kTokenShadeModel:
            Next();
            if (Is(kTokenFlat))
                state.shadeModel = 1;
            else if (Is(kTokenSmooth))
                state.shadeModel = 0;
            else
                return Fail();
            Next();
            return true;
        case kTokenOffset:
            Next();
            return ReadValue(state.depthOffsetFactor) && ExpectChar(',') && ReadValue(state.depthOffsetUnits);
        // Programs are handled as a state command, so one can stand in a category, a subshader or
        // a pass.
        case kTokenProgram: return ParseProgram();
        default: return false;
        }
    }

    bool ParseBindChannels()
    {
        Next();
        if (!ExpectChar('{'))
            return false;
        // Bindings are gathered in a local and merged only after the closing brace, so a broken
        // block leaves the state's channels alone. The do loop demands at least one binding: an
        // empty block is an error.
        ChannelAssigns bindings;
        do
        {
            if (!ParseBinding(bindings))
                return false;
        } while (Is(kTokenBind));
        if (!ExpectChar('}'))
            return false;
        Top().channels.MergeFrom(bindings);
        return true;
    }

    // "Bind" string "," channel word; an invalid pair is reported and skipped.
    bool ParseBinding(ChannelAssigns& bindings)
    {
        std::string source;
        // Expect() and the readers may already have reported the failure. The extra Fail() covers
        // the last test, for the channel word, and adds no second message after the others.
        if (!Expect(kTokenBind) || !ReadString(source) || !ExpectChar(',') || !Is(kTokenChannelTarget))
            return Fail();
        bindings.Bind(GetShaderChannelFromName(source), m_Token.value);
        Next();
        return true;
    }

    bool ParseMaterial()
    {
        Next();
        if (!ExpectChar('{'))
            return false;
        PassState& state = Top();
        for (;;)
        {
            // The colour words share one reading path: the switch picks the target and the code
            // below it reads the value. Shininess is a single value, so it is read in its own case
            // and skips that path with continue.
            VectorOrProperty* color = nullptr;
            switch (m_Token.kind)
            {
            case kTokenAmbient: color = &state.ambient; break;
            case kTokenDiffuse: color = &state.diffuse; break;
            case kTokenSpecular: color = &state.specular; break;
            case kTokenEmission: color = &state.emission; break;
            case kTokenShininess:
                Next();
                if (!ReadValue(state.shininess))
                    return false;
                continue;
            default: return ExpectChar('}');
            }
            Next();
            if (!ReadColor(*color))
                return false;
        }
    }

    bool ParseFog()
    {
        Next();
        if (!ExpectChar('{'))
            return false;
        PassState& state = Top();
        for (;;)
        {
            // A break here leaves only the switch, and the loop goes on with the next setting. The
            // sole successful way out is the default case, at the closing brace.
            switch (m_Token.kind)
            {
            case kTokenColor:
                Next();
                if (!ReadColor(state.fogColor))
                    return false;
                break;
            case kTokenMode:
                Next();
                // The mode is either a known word or a value, which may be a [name]. For a value,
                // -1 in fogMode says that the mode is held in fogModeValue; a word given later
                // overwrites the -1.
                if (Is(kTokenFogMode))
                {
                    state.fogMode = m_Token.value;
                    Next();
                }
                else
                {
                    if (!ReadValue(state.fogModeValue))
                        return false;
                    state.fogMode = -1;
                }
                break;
            case kTokenDensity:
                Next();
                if (!ReadValue(state.fogDensity))
                    return false;
                break;
            case kTokenRange:
                Next();
                if (!ReadValue(state.fogStart) || !ExpectChar(',') || !ReadValue(state.fogEnd))
                    return false;
                break;
            default: return ExpectChar('}');
            }
        }
    }

    bool ParseTextureStage(Pass& pass)
    {
        Next();
        std::string property;
        if (!ReadBracketName(property))
            return false;
        TextureStage stage;
        stage.textureProperty = FastPropertyName(property.c_str()).index;
        // The block is optional. A stage given only as a [name] keeps the default settings of
        // TextureStage.
        if (IsChar('{'))
        {
            Next();
            for (bool more = true; more;)
            {
                switch (m_Token.kind)
                {
                case kTokenConstantColor:
                    Next();
                    if (!ReadColor(stage.constantColor))
                        return false;
                    stage.hasConstantColor = true;
                    break;
                case kTokenCombine:
                    Next();
                    if (!ParseCombiner(stage.colorCombiner))
                        return false;
                    // The colour word also serves for alpha unless a second combiner follows a
                    // comma. Without a comma the copy is left exactly as it is.
                    stage.alphaCombiner = stage.colorCombiner;
                    if (IsChar(','))
                    {
                        Next();
                        if (!ParseCombiner(stage.alphaCombiner))
                            return false;
                        // Every source of the alpha word reads alpha.
                        stage.alphaCombiner |= 0x00040004u;
                    }
                    break;
                case kTokenMatrix: {
                    Next();
                    std::string matrix;
                    if (!ReadBracketName(matrix))
                        return false;
                    stage.matrixProperty = FastPropertyName(matrix.c_str()).index;
                    break;
                }
                default: more = false; break;
                }
            }
            if (!ExpectChar('}'))
                return false;
        }
        pass.stages.push_back(stage);
        return true;
    }

    // source: a source word, or "One" "-" a source word (+ 8).
    bool ReadSource(std::uint32_t& out)
    {
        // Example: a source word with value 1 gives 1, and the same word after "One -" gives 9.
        std::uint32_t oneMinus = 0;
        if (Is(kTokenOne))
        {
            Next();
            if (!ExpectChar('-'))
                return false;
            oneMinus = 8;
        }
        if (!Is(kTokenCombinerSource))
            return Fail();
        out = static_cast<std::uint32_t>(m_Token.value) + oneMinus;
        Next();
        return true;
    }

    // Scale in byte 3, first source in byte 2, operation in byte 1, second (or third)
    // source in byte 0.
    bool ParseCombiner(std::uint32_t& word)
    {
        // Example with source values 1, 2 and 3: "1 * 2 + 3" has first = 1, operation = 0xA0 + 2
        // and low = 3, which packs to 0x0101A203. With the quad word at the end it is 0x0401A203.
        // A lone source with value 2 has operation 0 and low 0, and packs to 0x01020000.
        std::uint32_t first = 0;
        std::uint32_t operation = 0;
        std::uint32_t low = 0;
        if (!ReadSource(first))
            return false;
        if (IsChar('*'))
        {
            Next();
            std::uint32_t second = 0;
            if (!ReadSource(second))
                return false;
            // With three sources the word has no byte left for the middle one, so it is added to
            // the operation code. The codes 0x80, 0xA0, 0xC0 and 0xE0 lie 32 apart, so a source
            // value below 32 cannot run into the next range.
            if (IsChar('+'))
            {
                Next();
                operation = 0xA0;
                // A minus directly after the plus selects a different operation and does not
                // belong to the source that follows. The sum branch further down treats it the
                // same way.
                if (IsChar('-'))
                {
                    Next();
                    operation = 0xC0;
                }
                operation += second;
                if (!ReadSource(low))
                    return false;
            }
            else if (IsChar('-'))
            {
                Next();
                operation = 0xE0 + second;
                if (!ReadSource(low))
                    return false;
            }
            else
            {
                // A plain product has only two sources, so the second one goes to the low byte,
                // where the three-source forms keep their third.
                operation = 1;
                low = second;
            }
        }
        else if (IsChar('+') || IsChar('-') || Is(kTokenDot3) || Is(kTokenDot3RGBA) || Is(kTokenLerp))
        {
            if (IsChar('+'))
            {
                Next();
                operation = 2;
                if (IsChar('-'))
                {
                    Next();
                    operation = 3;
                }
            }
            else if (IsChar('-'))
            {
                Next();
                operation = 4;
            }
            else if (Is(kTokenDot3) || Is(kTokenDot3RGBA))
            {
                operation = Is(kTokenDot3) ? 6 : 7;
                Next();
            }
            else
            {
                Next();
                // The factor in parentheses must be a bare source word; the "One -" form is not
                // accepted here because ReadSource() is not used. With values 1, 2 and 3 for
                // first, factor and last source, the result is 0x01018203.
                if (!ExpectChar('(') || !Is(kTokenCombinerSource))
                    return Fail();
                operation = 0x80 + static_cast<std::uint32_t>(m_Token.value);
                Next();
                if (!ExpectChar(')'))
                    return false;
            }
            if (!ReadSource(low))
                return false;
        }
        std::uint32_t scale = 1;
        // The scale word comes after the whole expression and is optional; without it the top byte
        // is 1.
        if (Is(kTokenDouble) || Is(kTokenQuad))
        {
            scale = Is(kTokenDouble) ? 2 : 4;
            Next();
        }
        word = (scale << 24) | ((first & 0xFF) << 16) | ((operation & 0xFF) << 8) | (low & 0xFF);
        return true;
    }

    bool ParseProperties()
    {
        Next();
        if (!ExpectChar('{'))
            return false;
        // Declarations follow one another without separators. The first token that is not an
        // identifier ends the list and has to be the closing brace.
        while (Is(kTokenIdentifier))
        {
            if (!ParseDeclaration())
                return false;
        }
        return ExpectChar('}');
    }

    bool ParseDeclaration()
    {
        // The name is turned into its index before Next() replaces the token that holds it.
        const int id = FastPropertyName(m_Token.string.c_str()).index;
        Next();
        std::string description;
        if (!ExpectChar('(') || !ReadString(description) || !ExpectChar(','))
            return false;
        PropertyDeclarations* list = &m_Declarations;
        // The static word moves this one declaration to the other list. Both lists go to the
        // shader together when the block ends.
        if (Is(kTokenStatic))
        {
            list = &m_StaticDeclarations;
            Next();
        }
        // Type and dimension are saved now, because the default value that needs them comes
        // several tokens later. The dimension is used only when the type is a texture dimension
        // word.
        const ShaderTokenKind type = m_Token.kind;
        const int dimension = m_Token.value;
        float minimum = 0.0f;
        float maximum = 0.0f;
        if (type == kTokenRange)
        {
            Next();
            if (!ExpectChar('(') || !ReadNumber(minimum) || !ExpectChar(',') || !ReadNumber(maximum) ||
                !ExpectChar(')'))
                return false;
        }
        else if (type == kTokenColor || type == kTokenVector || type == kTokenFloat || type == kTokenTexDimension)
            Next();
        else
            return Fail();
        if (!ExpectChar(')') || !ExpectChar('='))
            return false;

        VectorOrProperty color;
        float number = 0.0f;
        switch (type)
        {
        case kTokenColor:
        case kTokenVector:
            if (!ReadColor(color))
                return false;
            (type == kTokenColor ? AddColorProperty : AddVectorProperty)(*list, id, description, color.Resolve());
            return true;
        // The form of the default decides the property: a plain number makes a float property,
        // while a parenthesised list or a [name] makes a vector property.
        case kTokenFloat:
            if (Is(kTokenNumber))
            {
                AddFloatProperty(*list, id, description, m_Token.number);
                Next();
                return true;
            }
            if (!ReadColor(color))
                return false;
            AddVectorProperty(*list, id, description, color.Resolve());
            return true;
        case kTokenRange:
            // The default goes on as written, together with the limits; it is not clamped here.
            if (!ReadNumber(number))
                return false;
            AddRangeProperty(*list, id, description, number, minimum, maximum);
            return true;
        // Only texture dimension words can get here, since other types were rejected before the
        // default was read. A new type needs a branch in both places.
        default:
            return ParseTextureDeclaration(*list, id, description, dimension);
        }
    }

    bool ParseTextureDeclaration(PropertyDeclarations& list, int id, const std::string& description, int dimension)
    {
        std::string defaultName;
        if (!ReadString(defaultName))
            return false;
        TextureDefault textureDefault;
        textureDefault.declaredDimension = dimension;
        textureDefault.initialDimension = dimension;
        textureDefault.defaultTextureName = FastPropertyName(defaultName.c_str()).index;
        // The options block may be left out. The closing brace is consumed here and not in
        // ParseTextureOptions(), which stops in front of it.
        if (IsChar('{'))
        {
            Next();
            if (!ParseTextureOptions(textureDefault) || !ExpectChar('}'))
                return false;
        }
        AddTextureProperty(list, id, description, textureDefault);
        return true;
    }

    bool ParseTextureOptions(TextureDefault& textureDefault)
    {
        for (;;)
        {
            switch (m_Token.kind)
            {
            // A dimension word inside the options is accepted and has no effect: the dimension
            // comes from the declaration.
            case kTokenTexDimension: Next(); break;
            case kTokenLightmapMode:
                Next();
                textureDefault.lightmap = true;
                break;
            case kTokenTexGen:
                Next();
                if (!Is(kTokenTexGenMode))
                    return Fail();
                textureDefault.texGen = m_Token.value;
                Next();
                break;
            case kTokenMatrix:
                Next();
                // The matrix is either a [name] or a literal block, and the later one in the text
                // takes effect: a name sets matrixProperty, a literal resets it to -1.
                if (Is(kTokenBracketName))
                {
                    textureDefault.matrixProperty = FastPropertyName(m_Token.string.c_str()).index;
                    textureDefault.hasMatrix = true;
                    Next();
                    break;
                }
                // ParseMatrixBody() consumes its own closing brace, unlike this method, so none is
                // expected here.
                if (!ExpectChar('{') || !ParseMatrixBody(textureDefault.matrix))
                    return false;
                textureDefault.hasMatrix = true;
                textureDefault.matrixProperty = -1;
                break;
            default: return true;
            }
        }
    }

    // { "Scale" (x, y, z) , "Translate" (x, y, z) } "}": elements set, not multiplied.
    bool ParseMatrixBody(Matrix4x4f& matrix)
    {
        // Example: scale (2, 2, 2) with translate (1, 0, 0) gives 2 on the diagonal and 1, 0, 0 in
        // the last column, in whichever order they are written. The translation is not scaled, and
        // repeating a word replaces its earlier values.
        matrix.SetIdentity();
        while (Is(kTokenScale) || Is(kTokenTranslate))
        {
            const bool scale = Is(kTokenScale);
            Next();
            float values[3] = {};
            if (!ExpectChar('(') || !ReadNumber(values[0]) || !ExpectChar(',') || !ReadNumber(values[1]) ||
                !ExpectChar(',') || !ReadNumber(values[2]) || !ExpectChar(')'))
                return false;
            for (int i = 0; i < 3; ++i)
            {
                if (scale)
                    matrix.Get(i, i) = values[i];
                else
                    matrix.Get(i, 3) = values[i];
            }
        }
        return ExpectChar('}');
    }

    // "Program" string "{" body "}", or with SubProgram blocks inside: one program set for
    // the state, owned with the shader.
    bool ParseProgram()
    {
        Next();
        std::string ignored;
        if (!ReadString(ignored) || !ExpectChar('{'))
            return false;
        auto set = std::make_shared<ProgramSet>();
        // The string after the program word is required but unused. What follows the brace decides
        // the form: either a run of SubProgram blocks, each adding its own program to the set, or
        // a single body directly inside.
        if (Is(kTokenSubProgram))
        {
            while (Is(kTokenSubProgram))
            {
                Next();
                if (Is(kTokenString))
                {
                    // Without a string nothing is marked, so an unnamed SubProgram is kept
                    // whatever the renderer.
                    MarkProgramForPlatform(m_Token.string);
                    Next();
                }
                if (!ExpectChar('{') || !ParseProgramBody(*set) || !ExpectChar('}'))
                    return false;
            }
        }
        else if (!ParseProgramBody(*set))
            return false;
        if (!ExpectChar('}'))
            return false;
        // The state takes its share first, because the move on the next line leaves the local
        // pointer empty. Both hold the same set. It is attached even if all SubPrograms were
        // skipped and it has no programs.
        Top().SetPrograms(set);
        m_Shader.AddProgramSet(std::move(set));
        return true;
    }

    // A SubProgram written for another renderer is read but not kept.
    void MarkProgramForPlatform(const std::string& subProgramName)
    {
        m_SkipProgram = IsSubProgramForOtherRenderer(subProgramName, m_Renderer);
    }

    // One body becomes a program of the set, unless it is being skipped.
    bool ParseProgramBody(ProgramSet& set)
    {
        std::unique_ptr<PassProgram> body = m_SkipProgram ? nullptr : std::make_unique<PassProgram>();
        // Cleared as soon as it has been read, so the mark applies to one body and cannot leak
        // into the next SubProgram.
        m_SkipProgram = false;
        // A skipped body is still read in full, with a null target. This moves the lexer past it,
        // and syntax errors in it still count.
        if (!ReadProgramBody(body.get()))
            return false;
        if (body != nullptr)
            AddPassProgram(set, std::move(body));
        return true;
    }

    // The body's commands, applied to the body when there is one.
    bool ReadProgramBody(PassProgram* body)
    {
        for (;;)
        {
            // Declared inside the loop so that each command starts with an empty text. Otherwise a
            // name read by one command could be passed on by a later one that has none.
            float number = 0.0f;
            std::string text;
            switch (m_Token.kind)
            {
            case kTokenString:
                if (body != nullptr)
                    body->CreateGpuProgram(m_Token.string);
                Next();
                break;
            case kTokenBind: {
                // A binding in a skipped body goes into this throwaway object, since
                // ParseBinding() needs a target in either case.
                ChannelAssigns skipped;
                if (!ParseBinding(body != nullptr ? body->channels : skipped))
                    return false;
                break;
            }
            case kTokenLocal: {
                Next();
                VectorOrProperty value;
                if (!ReadNumber(number) || !ExpectChar(','))
                    return false;
                // A "<texture>_ST" property name makes the texture's scale and offset.
                if (Is(kTokenBracketName))
                    text = m_Token.string;
                // ReadColor() consumes the [name] token, which is why the text had to be taken
                // from it beforehand.
                if (!ReadColor(value))
                    return false;
                if (body != nullptr)
                    body->parameters.AddVectorParam(ToInt(number), 4, text.c_str(), value);
                break;
            }
            case kTokenMatrix:
                Next();
                if (!ReadNumber(number) || !ExpectChar(',') || !ReadBracketName(text))
                    return false;
                if (body != nullptr)
                    body->parameters.AddMatrixParam(ToInt(number), FastPropertyName(text.c_str()).index);
                break;
            case kTokenSetTexture: {
                Next();
                if (!ReadBracketName(text) || !ExpectChar('{') || !Is(kTokenTexDimension))
                    return false;
                const int dimension = m_Token.value;
                Next();
                if (!ExpectChar('}'))
                    return false;
                // No sampler uniform of its own: location -1, which OpenGL ignores.
                if (body != nullptr)
                    body->parameters.AddTextureParam(FastPropertyName(text.c_str()).index, dimension, -1);
                break;
            }
            case kTokenKeywords: {
                Next();
                if (!ExpectChar('{'))
                    return false;
                std::vector<std::string> names;
                // The strings stand side by side without commas, and an empty list is accepted.
                while (Is(kTokenString))
                {
                    names.push_back(m_Token.string);
                    Next();
                }
                if (!ExpectChar('}'))
                    return false;
                if (body != nullptr)
                    body->AddKeywords(names);
                break;
            }
            default: return true;
            }
        }
    }

    ShaderLexer m_Lexer;
    // The next token not yet consumed: the only lookahead the grammar needs.
    ShaderToken m_Token;
    IntShader& m_Shader;
    std::string& m_ShaderName;
    // The default pass state as the parse began, at the bottom of the blocks being read.
    PassState m_BaseState{GetDefaultPassState()};
    // Pointers it does not own, to the states of the blocks now open, innermost last. A method
    // that pushes one has to pop it before the object goes away or is handed on.
    std::vector<PassState*> m_States;
    // Filled while the property block is read, and passed to the shader in one call at its end.
    PropertyDeclarations m_Declarations;
    PropertyDeclarations m_StaticDeclarations;
    // The device's renderer, by which SubPrograms are kept or skipped.
    int m_Renderer = IsGfxDeviceCreated() ? GetGfxDevice().rendererType : kGfxRendererNull;
    bool m_SkipProgram = false;
    // Set by the first Fail() and never cleared, as there is no recovery after a syntax error.
    bool m_Failed = false;
};
} // namespace

// Covers only the reading of the text: it is false again by the time the fallback is resolved.
bool IsParsingShader()
{
    return gParsing;
}

std::unique_ptr<IntShader> ParseShader(std::string_view text, std::string* reportedName)
{
    // This exit comes before anything is changed: the outer parse keeps its error flag and current
    // shader, and *reportedName is not written.
    if (gParsing)
    {
        ReportVexilError("Already parsing (parser is not re-entrant)");
        return nullptr;
    }
    gParsing = true;
    // Cleared so that the HasVexilError() test after the parse answers for this text and not for
    // an earlier one.
    ClearVexilErrorFlag();
    std::string shaderName;

    auto shader = std::make_unique<IntShader>();
    IntShader* previousCurrent = GetCurrentShader();
    // The new shader is current during the parse and while its fallback is resolved. The old one
    // is remembered so that it can be put back.
    SetCurrentShader(shader.get());
    bool parsed = false;
    {
        ShaderParser parser(text, *shader, shaderName);
        parsed = parser.Run();
    }
    // Cleared before ResolveFallback(), so that a ParseShader() call made from there would not be
    // turned away.
    gParsing = false;

    // Errors raised by the code the parser calls do not show in its return value, so the flag is
    // tested as well.
    bool succeeded = parsed && !HasVexilError();
    if (succeeded)
    {
        // Runs before the subshader count is taken, so a text with no usable subshader of its own
        // can still succeed through its fallback. If none is left and the text turned the fallback
        // off, the result is null without a message.
        shader->ResolveFallback(shaderName);
        succeeded = !shader->GetSubShaders().empty();
        if (!succeeded && !shader->HasNoFallback())
            ReportVexilError("Shader '" + shaderName + "': no subshaders can run on this graphics card");
    }
    // Restored on success and failure alike, and before the return: on failure the new shader is
    // destroyed there, and the current pointer must not be left on it.
    SetCurrentShader(previousCurrent);
    // Written on failure as well, so the caller can tell which shader was at fault. It is empty if
    // the text failed before its name was read.
    if (reportedName != nullptr)
        *reportedName = shaderName;
    if (!succeeded)
        return nullptr;
    return shader;
}
