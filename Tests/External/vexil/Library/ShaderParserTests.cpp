/*
 * Feeds shader texts to ParseShader and checks either the IntShader it returns, down to
 * subshaders, passes, stages and property sheets, or the null result together with the logged
 * errors. The fixture adds a table of already parsed shaders, which Fallback and UsePass reach
 * through a globally installed finder function. Log, finder, special pass handler and log callback
 * are shared state, so tests clear or restore what they change before the next check relies on it.
 * Render queues are read only after the shader has chosen its active subshader.
 */
#include "External/vexil/Library/ShaderParser.h"
#include "External/vexil/Library/ShaderPassKinds.h"
#include "External/vexil/Library/VexilErrors.h"
#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/pass.h"
#include "Tests/External/vexil/Library/VexilTestEnvironment.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// The table and the finder are static and outlive a single test, so TearDown has to reset both.
// Log entries pile up within a test; cases that expect an exact list clear them first.
class ShaderParserTest : public VexilTest
{
protected:
    void TearDown() override
    {
        // The finder goes first, so nothing can look up shaders while the table is emptied. The
        // shaders are destroyed before the base class takes down the environment they were parsed
        // in.
        SetParsedShaderFinder(nullptr);
        Table().clear();
        VexilTest::TearDown();
    }

    // The parsed shaders fallbacks and use-passes find, by name.
    static std::map<std::string, std::unique_ptr<IntShader>>& Table()
    {
        static std::map<std::string, std::unique_ptr<IntShader>> table;
        return table;
    }
    // Static because the finder is installed as a plain function without a fixture object. The
    // returned pointer is borrowed and the table stays the owner. Every shader found reports the
    // same ID, 1000, and a miss reports 0 with a null pointer.
    static IntShader* FindInTable(const std::string& name, int& instanceID)
    {
        auto found = Table().find(name);
        instanceID = found != Table().end() ? 1000 : 0;
        return found != Table().end() ? found->second.get() : nullptr;
    }
    // The text is parsed before the finder is installed, so the first shader added cannot borrow
    // from others. A failed ASSERT here leaves only this helper, not the calling test.
    void AddToTable(const std::string& name, const char* text)
    {
        Table()[name] = ParseShader(text);
        ASSERT_NE(Table()[name], nullptr) << text;
        SetParsedShaderFinder(&FindInTable);
    }

    std::vector<std::string> Errors() const
    {
        std::vector<std::string> errors;
        for (const LoggedEntry& entry : LoggedEntries())
            errors.push_back(entry.message);
        return errors;
    }
};

// The smallest text that parses: a subshader without a pass is already a syntax error.
const char* const kMinimal = "Shader \"Test/Min\" { SubShader { Pass { } } }";

TEST_F(ShaderParserTest, TextsThatAreNotTheGrammarFailWithOneSyntaxError)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // Each message names the shader, the token the parser stopped at and its line. The empty text
    // has neither name nor token, which leaves the two gaps in the last message. ZTest Off and
    // AlphaTest Always fail because the lexer hands out plain identifiers there, and an
    // unterminated comment is reported with its opening characters as the token.
    const Case cases[] = {
        {"Shader \"Test/Foo\" {\n SubShader {\n Pas { } } }", "Syntax error in Test/Foo: Pas at line 3"},
        {"Shader \"A\" { SubShader { } }", "Syntax error in A: } at line 1"},
        {"Shader \"A\" { SubShader { Pass { SetTexture [_M] Lighting On } } }", "Syntax error in A: Lighting at line 1"},
        {"Shader \"A\" { SubShader { Pass { ZTest Off } } }", "Syntax error in A: Off at line 1"},
        {"Shader \"A\" { SubShader { Pass { AlphaTest Always 0.5 } } }", "Syntax error in A: Always at line 1"},
        {"Shader \"A\" { SubShader { Pass { } } } extra", "Syntax error in A: extra at line 1"},
        {"Shader \"A\" { SubShader { Pass { } } /* open", "Syntax error in A: /* at line 1"},
        {"Shader \"A\" { SubShader { Pass { BindChannels { } } } }", "Syntax error in A: } at line 1"},
        {"Shader \"A\" { SubShader { Pass { Tags { \"a\" = b } } } }", "Syntax error in A: b at line 1"},
        {"", "Syntax error in :  at line 1"},
    };
    for (const Case& c : cases)
    {
        LoggedEntries().clear();
        EXPECT_EQ(ParseShader(c.text), nullptr) << c.text;
        // Comparing the whole list also proves that a failed parse logs a single error and no
        // follow-ups.
        EXPECT_EQ(Errors(), std::vector<std::string>{std::string("Vexil error: ") + c.error}) << c.text;
        // A failure must release the parser's global state as well, since a parse that still
        // counts as running makes the next one be refused.
        EXPECT_FALSE(IsParsingShader());
        EXPECT_EQ(GetCurrentShader(), nullptr);
    }
}

// Both texts give no shader; Fallback Off only silences the error.
TEST_F(ShaderParserTest, AShaderWithoutSubshadersFailsUnlessItSaysFallbackOff)
{
    EXPECT_EQ(ParseShader("Shader \"Empty\" { }"), nullptr);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Vexil error: Shader 'Empty': no subshaders can run on this graphics card"});
    LoggedEntries().clear();
    EXPECT_EQ(ParseShader("Shader \"Empty\" { Fallback Off }"), nullptr);
    EXPECT_TRUE(LoggedEntries().empty());
}

// Settings flow from Category to SubShader to Pass, and a pass overrides what it names itself: the
// Category's Cull Front arrives in the subshader as 1 and the pass turns it into 0, while ZWrite
// Off passes through untouched. Names are stored in upper case.
TEST_F(ShaderParserTest, StateIsInheritedAlongTheNesting)
{
    std::unique_ptr<IntShader> shader = ParseShader(R"(
        Shader "Test/State" {
            Category {
                Cull Front ZWrite Off Blend SrcAlpha OneMinusSrcAlpha
                Tags { "LightMode" = "Vertex" "Queue" = "Transparent+1" }
                SubShader {
                    LOD 300
                    Name "outer"
                    Pass { Name "base" Tags { "LightMode" = "Pixel" "Extra" = "x" } AlphaTest Greater 0.5 AlphaTest Off
                           Cull Off Blend Off ColorMask RGB Lighting On Offset -1, [_Units] }
                }
            }
        })");
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(shader->GetSubShaders().size(), 1u);
    SubShader& subShader = *shader->GetSubShaders()[0];
    EXPECT_EQ(subShader.lod, 300);
    EXPECT_EQ(subShader.name, "OUTER");
    EXPECT_EQ(subShader.cullMode, 1);
    ASSERT_EQ(subShader.GetPasses().size(), 1u);
    const Pass& pass = *subShader.GetPasses()[0];
    EXPECT_EQ(pass.name, "BASE");
    EXPECT_EQ(pass.cullMode, 0);
    EXPECT_EQ(pass.depthWrite, 0);
    // Blend Off is stored as the factor pair 1 and 0, replacing the inherited SrcAlpha and
    // OneMinusSrcAlpha.
    EXPECT_EQ(pass.blendSource, 1);
    EXPECT_EQ(pass.blendDestination, 0);
    // AlphaTest Off resets only the comparison; the reference 0.5 from the earlier AlphaTest
    // Greater remains.
    EXPECT_EQ(pass.alphaCompare, 0);
    EXPECT_EQ(pass.alphaReference.Resolve(), 0.5f);
    EXPECT_EQ(pass.colorMask, 14);
    EXPECT_TRUE(pass.lighting);
    // Each offset component is a literal or a property reference on its own, so -1 and [_Units]
    // can be mixed in one statement.
    EXPECT_EQ(pass.depthOffsetFactor.value, -1.0f);
    EXPECT_TRUE(pass.depthOffsetUnits.isProperty);
    // Tags merge without replacing inherited ones.
    EXPECT_EQ(pass.GetTags().at("LIGHTMODE"), "Vertex");
    // Tag names are found regardless of case, here Extra through extra. LightMode stays Vertex
    // from the Category although the pass says Pixel.
    EXPECT_EQ(pass.GetTags().at("extra"), "x");
    // The queue belongs to the active subshader, so that has to be chosen before it is read.
    // Transparent+1 gives 3000 + 1 = 3001.
    shader->UpdateActiveSubShader();
    EXPECT_EQ(shader->GetRenderQueue(), 3001);
}

// Seven properties are declared; the one marked Static goes to separate declarations and a
// separate sheet, which leaves six in the ordinary list and shifts _Proj to index 5.
TEST_F(ShaderParserTest, PropertiesBecomeDeclarationsAndTheDefaultSheet)
{
    std::unique_ptr<IntShader> shader = ParseShader(R"(
        Shader "Test/Properties" {
            Properties {
                _Color ("Main Color", Color) = (1, 0.5, 0.25)
                _Shift ("Shift", Vector) = (1, 2, 3, 4)
                _Gloss ("Gloss", Float) = 2
                _Blend ("Blend", Range (0, 1)) = 0.5
                _MainTex ("Base", 2D) = "white" { TexGen SphereMap LightmapMode }
                _Cube ("Cube", Static Cube) = "" { Matrix { Scale (2, 3, 4) Translate (1, 0, 0) Scale (5, 3, 4) } }
                _Proj ("Proj", Rect) = "black" { Matrix [_Projector] }
            }
            SubShader { Pass { } }
        })");
    ASSERT_NE(shader, nullptr);
    const PropertyDeclarations& declarations = shader->GetDeclarations();
    ASSERT_EQ(declarations.size(), 6u);
    EXPECT_EQ(declarations[0]->kind, PropertyDeclaration::kColor);
    // A color given with three components gets 1 as its fourth.
    EXPECT_EQ(declarations[0]->values[3], 1.0f);
    EXPECT_EQ(declarations[3]->kind, PropertyDeclaration::kRange);
    // A range keeps its default first, then its limits: Range (0, 1) with 0.5 becomes 0.5, 0, 1.
    EXPECT_EQ((std::vector<float>(declarations[3]->values, declarations[3]->values + 3)),
              (std::vector<float>{0.5f, 0, 1}));
    const TextureDefault& mainTex = *declarations[4]->textureDefault;
    EXPECT_EQ(mainTex.declaredDimension, 2);
    EXPECT_EQ(mainTex.defaultTextureName, PropertyID("white"));
    EXPECT_EQ(mainTex.texGen, 1);
    EXPECT_TRUE(mainTex.lightmap);
    const TextureDefault& projector = *declarations[5]->textureDefault;
    // A matrix taken from a property is kept by name, and hasMatrix is set for it as well.
    EXPECT_EQ(projector.matrixProperty, PropertyID("_Projector"));
    EXPECT_TRUE(projector.hasMatrix);

    ASSERT_EQ(shader->GetStaticDeclarations().size(), 1u);
    const Matrix4x4f& cubeMatrix = shader->GetStaticDeclarations()[0]->textureDefault->matrix;
    // Scale and Translate write their own matrix elements instead of multiplying. The second Scale
    // replaces the first, giving 5 and not 2 * 5 = 10, and the translation stays 1 although a
    // scale follows it.
    EXPECT_EQ(cubeMatrix.Get(0, 0), 5.0f);
    EXPECT_EQ(cubeMatrix.Get(1, 1), 3.0f);
    EXPECT_EQ(cubeMatrix.Get(0, 3), 1.0f);

    // The default sheet holds the declared values ready for lookup by property, with the color's
    // fourth component already filled in.
    PropertySheet& sheet = shader->GetDefaultSheet();
    EXPECT_EQ(sheet.GetVectors().at(PropertyID("_Color")), (Vector4f{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(sheet.GetFloats().at(PropertyID("_Gloss")), 2.0f);
    EXPECT_EQ(sheet.FindTexEnv(PropertyID("_MainTex"))->GetTexGen(), 1);
    EXPECT_TRUE(sheet.FindTexEnv(PropertyID("_MainTex"))->UsesGlobalOverride());
    EXPECT_NE(shader->GetStaticSheet().FindTexEnv(PropertyID("_Cube")), nullptr);
}

TEST_F(ShaderParserTest, TextureStagesAssembleTheirCombinerWords)
{
    struct Case
    {
        const char* combine;
        std::uint32_t color;
        std::uint32_t alpha;
    };
    // Read the words byte by byte from the top: scale, first source, operation, second source.
    // Texture * Primary Double is 02 for the doubling, 01 for Texture, 01 for the product and 03
    // for Primary. Alpha adds 4 to a source and One - adds 8, so One - Texture is 09. Three-source
    // forms put the middle source into the operation byte: Lerp (Constant) gives 80 + 02 = 82 in
    // hexadecimal. Without a comma the alpha word equals the color word.
    const Case cases[] = {
        {"Combine Texture", 0x01010000u, 0x01010000u},
        {"Combine Texture * Primary Double", 0x02010103u, 0x02010103u},
        {"Combine Previous + Texture, Texture Quad", 0x01000201u, 0x04050004u},
        {"Combine One - Texture +- Constant", 0x01090302u, 0x01090302u},
        {"Combine Texture - Previous", 0x01010400u, 0x01010400u},
        {"Combine Texture Dot3 Primary", 0x01010603u, 0x01010603u},
        {"Combine Texture Dot3RGBA Primary", 0x01010703u, 0x01010703u},
        {"Combine Texture Lerp (Constant) Previous", 0x01018200u, 0x01018200u},
        {"Combine Texture * Constant + Previous", 0x0101A200u, 0x0101A200u},
        {"Combine Texture * Constant +- Previous", 0x0101C200u, 0x0101C200u},
        {"Combine Texture * Constant - Previous Alpha", 0x0101E204u, 0x0101E204u},
    };
    for (const Case& c : cases)
    {
        // Every case is followed by a three-component constant color and a matrix property, and by
        // a second stage without a block, so the loop also covers the filled-in fourth component
        // and the stage defaults.
        const std::string text = std::string("Shader \"S\" { SubShader { Pass { SetTexture [_MainTex] { ") +
                                 c.combine + " ConstantColor (1, 1, 1) Matrix [_M] } SetTexture [_Detail] } } }";
        std::unique_ptr<IntShader> shader = ParseShader(text);
        ASSERT_NE(shader, nullptr) << c.combine;
        const Pass& pass = *shader->GetSubShaders()[0]->GetPasses()[0];
        ASSERT_EQ(pass.stages.size(), 2u);
        EXPECT_EQ(pass.stages[0].colorCombiner, c.color) << c.combine;
        EXPECT_EQ(pass.stages[0].alphaCombiner, c.alpha) << c.combine;
        EXPECT_TRUE(pass.stages[0].hasConstantColor);
        EXPECT_EQ(pass.stages[0].constantColor.components[3].value, 1.0f);
        EXPECT_EQ(pass.stages[0].matrixProperty, PropertyID("_M"));
        EXPECT_EQ(pass.stages[1].textureProperty, PropertyID("_Detail"));
        // A stage without a block does not equal one that says Combine Texture: the color word is
        // the same, but the alpha word names the alpha sources, 1 + 4 = 5 and 0 + 4 = 4.
        EXPECT_EQ(pass.stages[1].colorCombiner, 0x01010000u);
        EXPECT_EQ(pass.stages[1].alphaCombiner, 0x01050004u);
    }
}

TEST_F(ShaderParserTest, PassKindsCarryTheirOptions)
{
    // Grab and off-screen passes need render textures of any size.
    gGraphicsCaps.hasRenderToTexture = true;
    gGraphicsCaps.hasRenderToRectTexture = true;
    // Without the shader library's handler a script pass needs no script to be supported.
    SpecialPassHandler* handler = GetSpecialPassHandler();
    SetSpecialPassHandler(nullptr);
    std::unique_ptr<IntShader> shader = ParseShader(R"(
        Shader "Test/Kinds" {
            SubShader {
                GrabPass { TextureSize 99999999999 Name "grab" TextureName "_Behind" }
                OffscreenPass { TextureScale 0.25 ClearColor (1, 0, 0, 1) ClearDepth BorderScale [_Border] Lighting On }
                ScriptPass { ScriptName "First" ScriptName "Glow" }
                Pass { }
            }
        })");
    // Put back right after the parse and ahead of the first ASSERT, which would leave the function
    // on failure and keep the global handler unset for later tests.
    SetSpecialPassHandler(handler);
    ASSERT_NE(shader, nullptr);
    const std::vector<Pass*>& passes = shader->GetSubShaders()[0]->GetPasses();
    ASSERT_EQ(passes.size(), 4u);
    const auto* grab = dynamic_cast<const GrabPass*>(passes[0]);
    ASSERT_NE(grab, nullptr);
    // Sizes beyond an int saturate.
    EXPECT_EQ(grab->textureSize, 2147483647);
    EXPECT_EQ(grab->name, "GRAB");
    EXPECT_EQ(grab->textureProperty, PropertyID("_Behind"));
    const auto* offscreen = dynamic_cast<const OffscreenPass*>(passes[1]);
    ASSERT_NE(offscreen, nullptr);
    // With TextureScale given, the fixed size stays 0.
    EXPECT_EQ(offscreen->textureSize, 0);
    EXPECT_EQ(offscreen->textureScale, 0.25f);
    EXPECT_TRUE(offscreen->clearsColor);
    EXPECT_TRUE(offscreen->clearsDepth);
    EXPECT_TRUE(offscreen->borderScale.isProperty);
    // Ordinary pass state such as Lighting is accepted between the options of a special pass.
    EXPECT_TRUE(offscreen->lighting);
    const auto* script = dynamic_cast<const ScriptPass*>(passes[2]);
    ASSERT_NE(script, nullptr);
    // ScriptName may be repeated and the last one counts.
    EXPECT_EQ(script->scriptName, "Glow");
    EXPECT_TRUE(shader->GetSubShaders()[0]->GetPasses()[2]->IsScriptPass());
    // Copies keep their kind and options.
    std::unique_ptr<Pass> copy(passes[1]->Clone());
    // The cast to a reference throws if the copy has lost its derived type, so this line checks
    // the kind as well as the option.
    EXPECT_EQ(dynamic_cast<OffscreenPass&>(*copy).textureScale, 0.25f);
}

// The parser's own message takes the place of the offending token in the usual syntax error,
// followed by the line.
TEST_F(ShaderParserTest, AScriptPassWithoutScriptNameFailsTheParse)
{
    EXPECT_EQ(ParseShader("Shader \"S\" {\n SubShader { ScriptPass { } } }"), nullptr);
    EXPECT_EQ(Errors(),
              std::vector<std::string>{"Vexil error: Syntax error in S: No ScriptName given in ScriptPass at line 2"});
}

// The blocks are never closed, so this text would fail at its end anyway. What proves the bound is
// that the error names Category, the token that went one level too deep, and not the empty token
// at the end of the text.
TEST_F(ShaderParserTest, NestingBeyondTheBoundIsASyntaxError)
{
    std::string text = "Shader \"Deep\" { ";
    for (int i = 0; i < kMaxShaderBlockNesting + 10; ++i)
        text += "Category { ";
    EXPECT_EQ(ParseShader(text), nullptr);
    ASSERT_EQ(LoggedEntries().size(), 1u);
    // rfind with position 0 tests for a prefix, which leaves the rest of the message open.
    EXPECT_EQ(LoggedEntries()[0].message.rfind("Vexil error: Syntax error in Deep: Category at line 1", 0), 0u);
}

TEST_F(ShaderParserTest, ANestedParseIsRefused)
{
    // Static because the callback is a lambda without captures and can reach only variables with
    // static storage.
    static int nestedResults = 0;
    // A report made while the parse runs tries a second parse, once.
    SetLogPreprocessCallback([](const std::string&, std::string&, int, std::string&, int&, int, Object*) {
        static bool tried = false;
        if (IsParsingShader() && !tried)
        {
            // Set before the inner call, since a refused parse may report as well and would enter
            // this callback again.
            tried = true;
            if (ParseShader(kMinimal) == nullptr)
                ++nestedResults;
        }
    });
    // Oops raises a syntax error while the outer parse still counts as running, and that report
    // triggers the callback.
    EXPECT_EQ(ParseShader("Shader \"S\" { Oops }"), nullptr);
    EXPECT_EQ(nestedResults, 1);
    SetLogPreprocessCallback(nullptr);
    // The refusal lasts only as long as the outer parse; the same text that was just turned down
    // now succeeds.
    EXPECT_NE(ParseShader(kMinimal), nullptr);
}

TEST_F(ShaderParserTest, InvalidChannelBindingsFailTheParseAndOthersAreBound)
{
    EXPECT_EQ(ParseShader("Shader \"S\" { SubShader { Pass { BindChannels { Bind \"Normal\", vertex } } } }"),
              nullptr);
    // The message gives the source name in upper case and the target as its number; vertex is 1,
    // as in the lexer tests.
    EXPECT_EQ(Errors(), std::vector<std::string>{"Vexil error: Invalid channel binding (NORMAL to 1)"});

    std::unique_ptr<IntShader> shader = ParseShader(R"(
        Shader "S" { SubShader { Pass { BindChannels { Bind "texcoord1", texcoord Bind "vertex", vertex }
                                        SetTexture [_A] SetTexture [_B] } } })");
    ASSERT_NE(shader, nullptr);
    ChannelAssigns& channels = shader->GetSubShaders()[0]->GetPasses()[0]->channels;
    // -1 marks a target that has no source.
    EXPECT_EQ(channels.GetSourceForTarget(4), -1);
    // Without declared environments the texture-coordinate shorthand expands to nothing.
    EXPECT_EQ(channels.GetSourceForTarget(5), -1);
    EXPECT_EQ(channels.GetSourceForTarget(1), 0);

    std::unique_ptr<IntShader> lit =
        ParseShader("Shader \"S\" { SubShader { Pass { Lighting On SetTexture [_MainTex] } } }");
    ASSERT_NE(lit, nullptr);
    ChannelAssigns& defaults = lit->GetSubShaders()[0]->GetPasses()[0]->channels;
    // A pass without BindChannels still receives bindings: target 1 reads source 0, target 3 reads
    // source 1 and target 5 reads source 3.
    EXPECT_EQ(defaults.GetSourceForTarget(1), 0);
    EXPECT_EQ(defaults.GetSourceForTarget(3), 1);
    EXPECT_EQ(defaults.GetSourceForTarget(5), 3);
}

TEST_F(ShaderParserTest, FallbacksAndUsePassesBorrowFromOtherShaders)
{
    // Names are stored in upper case, so Base and base both become BASE and a single UsePass for
    // Other/BASE matches two passes.
    AddToTable("Other", R"(Shader "Other" { SubShader { Tags { "Queue" = "Overlay-1000" } Pass { Name "Base" }
                                            Pass { Name "Add" } Pass { Name "base" } } })");
    std::unique_ptr<IntShader> shader = ParseShader(R"(
        Shader "User" {
            SubShader { LOD 300 UsePass "Other/BASE" Pass { } }
            SubShader { LOD 200 Pass { } }
            Fallback "Other"
        })");
    ASSERT_NE(shader, nullptr);
    // Two subshaders of its own plus the one Other contributes as fallback, appended last.
    ASSERT_EQ(shader->GetSubShaders().size(), 3u);
    const SubShader& first = *shader->GetSubShaders()[0];
    // Two proxies for the BASE passes come first, in the order of the text, then the subshader's
    // own pass.
    ASSERT_EQ(first.GetPasses().size(), 3u);
    EXPECT_EQ(first.GetPassCount(), 3);
    const auto* proxy = dynamic_cast<const UsePassProxy*>(first.GetPasses()[0]);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->name, "BASE");
    // The proxy points at the very pass in Other, not at a copy, and holds a reference to it: one
    // count for the owning subshader and one for the proxy make 2.
    EXPECT_EQ(&proxy->GetReferenced(), Table()["Other"]->GetSubShaders()[0]->GetPasses()[0]);
    EXPECT_EQ(proxy->GetReferenced().GetRefCount(), 2);
    EXPECT_EQ(first.GetPasses()[1]->name, "BASE");
    // Repeated IDs are kept, and both are the 1000 that FindInTable hands out.
    EXPECT_EQ(shader->GetDependencies(), (std::vector<int>{1000, 1000}));

    // LOD choice: the first subshader within the limit, else the last.
    shader->SetMaximumLOD(250);
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 1);
    // With 250 the 300 subshader is over the limit and 200 fits, hence index 1 above. With 50 both
    // are over it, so the last one, borrowed from Other, is used; its tag Overlay-1000 gives 4000
    // - 1000 = 3000.
    shader->SetMaximumLOD(50);
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 2);
    EXPECT_EQ(shader->GetRenderQueue(), 3000);

    std::string printed;
    {
        CapturedOutput console;
        // A fallback that cannot be found does not fail the parse, as the shader has a usable
        // subshader of its own; the notice goes to the console.
        std::unique_ptr<IntShader> orphan = ParseShader(R"(Shader "Orphan" { SubShader { Pass { } } Fallback "Gone" })");
        EXPECT_NE(orphan, nullptr);
        std::fflush(stdout);
        printed = console.Text();
    }
    EXPECT_EQ(printed, "Shader 'Orphan': fallback shader 'Gone' not found\n");

    // Pass names are compared exactly with the upper-cased names the parser stored.
    std::unique_ptr<IntShader> lowerCase = ParseShader(R"(Shader "S" { SubShader { UsePass "Other/base" } Fallback "Other" })");
    ASSERT_NE(lowerCase, nullptr);
    // The UsePass matched nothing and its subshader was dropped for lack of passes, so the one
    // left is the fallback's.
    EXPECT_EQ(lowerCase->GetSubShaders().size(), 1u);

    LoggedEntries().clear();
    std::unique_ptr<IntShader> noSlash = ParseShader(R"(Shader "S" { SubShader { UsePass "NoSlash" } Fallback "Other" })");
    ASSERT_NE(noSlash, nullptr);
    EXPECT_EQ(noSlash->GetSubShaders().size(), 1u);
    // A UsePass without a slash is logged, yet the parse carries on and the fallback still
    // supplies a subshader.
    EXPECT_EQ(Errors(), std::vector<std::string>{"Vexil error: UsePass: unable to separate shader/passname part in 'NoSlash'"});
}

TEST_F(ShaderParserTest, TagsQueuesAndLightModes)
{
    struct Case
    {
        const char* tags;
        int queue;
        int lightMode;
        int lightTexCount;
        const char* error;
    };
    // Queue tags are a base name in any case plus an optional offset: Transparent-10 is 3000 - 10
    // = 2990, and an unknown name falls back to 2000. Each LightTexCount digit sets the bit of its
    // value, so 012 gives 1 + 2 + 4 = 7, 2 gives 4, and the rejected 3 sets nothing and leaves 0.
    // Without the tag all three bits are set.
    const Case cases[] = {
        {"", 2000, 1, 7, nullptr},
        {"\"Queue\" = \"geometry\" \"LightMode\" = \"pixel\"", 2000, 4, 7, nullptr},
        {"\"Queue\" = \"Transparent-10\" \"LightTexCount\" = \"012\"", 2990, 1, 7, nullptr},
        {"\"Queue\" = \"Opaque\"", 2000, 1, 7, "Undefined Queue: 'Opaque'"},
        {"\"Queue\" = \"GeometryX\"", 2000, 1, 7, "Undefined Queue: 'GeometryX'"},
        {"\"LightMode\" = \"Sideways\"", 2000, 2, 7, "Invalid lightMode: Sideways"},
        {"\"LightTexCount\" = \"2\"", 2000, 1, 4, nullptr},
        {"\"LightTexCount\" = \"3\"", 2000, 1, 0, "Invalid character in LightTexCount - must be 0, 1, or 2"},
    };
    for (const Case& c : cases)
    {
        const std::string text = std::string("Shader \"S\" { SubShader { Tags { ") + c.tags + " } Pass { } } }";
        std::unique_ptr<IntShader> shader = ParseShader(text);
        ASSERT_NE(shader, nullptr) << c.tags;
        // Cleared after the parse, so the entries counted below come from choosing the subshader
        // and reading its tags: a bad tag value does not fail the parse.
        LoggedEntries().clear();
        shader->UpdateActiveSubShader();
        EXPECT_EQ(shader->GetRenderQueue(), c.queue) << c.tags;
        const Pass& pass = *shader->GetSubShaders()[0]->GetPasses()[0];
        EXPECT_EQ(pass.GetLightMode(), c.lightMode) << c.tags;
        EXPECT_EQ(pass.GetLightTexCount(), c.lightTexCount) << c.tags;
        if (c.error == nullptr)
            EXPECT_TRUE(LoggedEntries().empty()) << c.tags;
        else
        {
            // One entry per bad tag; the file field tells whether the shader or the pass reported
            // it, and either is accepted.
            ASSERT_EQ(LoggedEntries().size(), 1u) << c.tags;
            EXPECT_EQ(LoggedEntries()[0].message, c.error);
            EXPECT_TRUE(LoggedEntries()[0].file == "intshader" || LoggedEntries()[0].file == "pass");
        }
    }
}
} // namespace
