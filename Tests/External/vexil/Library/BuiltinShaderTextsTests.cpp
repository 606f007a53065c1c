/*
 * Parses the shader texts built into the library and checks what comes out: the passes in each
 * subshader, chosen state values of a few passes, and the shaders and default state that
 * EnsureShaderSystem sets up. The graphics capabilities and the installed default state are shared
 * by all parses, so they must be set before the ParseShader call they are meant to affect. The
 * last test uses a shader of its own to pin down how a pass is found by its light mode.
 */
#include "External/vexil/Library/BuiltinShaderTexts.h"
#include "External/vexil/Library/PassState.h"
#include "External/vexil/Library/ShaderParser.h"
#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/pass.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Tests/External/vexil/Library/VexilTestEnvironment.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using BuiltinShaderTextsTest = VexilTest;

// One entry for each subshader the parse kept, in order: {1, 3} is a subshader of one pass
// followed by one of three.
std::vector<std::size_t> PassCounts(const IntShader& shader)
{
    std::vector<std::size_t> counts;
    for (const auto& subShader : shader.GetSubShaders())
        counts.push_back(subShader->GetPasses().size());
    return counts;
}

TEST_F(BuiltinShaderTextsTest, EveryTextParsesWithItsSubshadersAndPasses)
{
    const std::map<std::string, std::vector<std::size_t>> expected = {
        {"Default", {2}},
        {"__BaseState__", {1}},
        {"Hidden/BlitCopy", {1}},
        {"__Builtin/Flare", {1}},
        {"__Builtin/Halo", {1}},
        {"__GUI_TEXTURE_SHADER", {1}},
        {"__GUI_SHADER_TEXTURECLIP", {1, 3}},
        {"__GUI_SHADER_TEXTURECLIP_TEXT", {1, 3}},
    };
    // The count catches a text added or removed. A renamed text fails too, since expected.at()
    // throws on a name the table lacks.
    ASSERT_EQ(GetBuiltinShaderTexts().size(), 8u);
    for (const BuiltinShaderText& builtin : GetBuiltinShaderTexts())
    {
        std::unique_ptr<IntShader> shader = ParseShader(builtin.text);
        ASSERT_NE(shader, nullptr) << builtin.name;
        EXPECT_EQ(PassCounts(*shader), expected.at(builtin.name)) << builtin.name;
    }
    EXPECT_TRUE(LoggedEntries().empty());
}

TEST_F(BuiltinShaderTextsTest, WithOneTextureUnitTheClipShadersKeepTheirThreePassSubshader)
{
    // The capability has to be set before parsing, because the parse drops the subshaders that
    // don't fit: {1, 3} in the table above becomes {3} here.
    gGraphicsCaps.maxTexUnits = 1;
    for (const char* name : {"__GUI_SHADER_TEXTURECLIP", "__GUI_SHADER_TEXTURECLIP_TEXT"})
    {
        std::unique_ptr<IntShader> shader = ParseShader(FindBuiltinShaderText(name));
        ASSERT_NE(shader, nullptr) << name;
        EXPECT_EQ(PassCounts(*shader), std::vector<std::size_t>{3}) << name;
    }
}

TEST_F(BuiltinShaderTextsTest, TheFeatureTextsSayWhatTheyDraw)
{
    std::unique_ptr<IntShader> flare = ParseShader(FindBuiltinShaderText("__Builtin/Flare"));
    ASSERT_NE(flare, nullptr);
    const Pass& flarePass = *flare->GetSubShaders()[0]->GetPasses()[0];
    EXPECT_EQ(flarePass.blendSource, 1);
    EXPECT_EQ(flarePass.blendDestination, 1);
    EXPECT_EQ(flarePass.colorMask, 14);
    EXPECT_EQ(flarePass.stages[0].colorCombiner, 0x01000101u);
    EXPECT_EQ(flarePass.channels.GetSourceForTarget(5), 3);

    std::unique_ptr<IntShader> gui = ParseShader(FindBuiltinShaderText("__GUI_TEXTURE_SHADER"));
    ASSERT_NE(gui, nullptr);
    const Pass& guiPass = *gui->GetSubShaders()[0]->GetPasses()[0];
    EXPECT_EQ(guiPass.stages[0].colorCombiner, 0x02030101u);
    EXPECT_EQ(guiPass.stages[0].alphaCombiner, 0x02070105u);
    // The texture-coordinate shorthand became unit 0's coordinates.
    EXPECT_EQ(guiPass.channels.GetSourceForTarget(4), -1);
    // Source 3 now feeds target 5, while the -1 for target 4 means that nothing is bound there.
    EXPECT_EQ(guiPass.channels.GetSourceForTarget(5), 3);
}

TEST_F(BuiltinShaderTextsTest, EnsureShaderSystemInstallsTheBaseStateAndTheErrorShader)
{
    EnsureShaderSystem();
    ASSERT_NE(GetErrorShader(), nullptr);
    ASSERT_NE(GetErrorShaderSheet(), nullptr);
    EXPECT_EQ(PassCounts(*GetErrorShader()), std::vector<std::size_t>{2});
    const PassState& base = GetDefaultPassState();
    // A plain PassState has fog mode 0. Here -1 goes with a mode read from a property, so it can
    // only be known when the state is applied.
    EXPECT_EQ(base.fogMode, -1);
    EXPECT_TRUE(base.fogModeValue.isProperty);
    EXPECT_EQ(base.fogColor.vectorProperty, PropertyID("_FogColor"));
    EXPECT_EQ(base.name, "");
    EXPECT_TRUE(base.channels.IsEmpty());

    // Every later parse starts from it.
    std::unique_ptr<IntShader> shader = ParseShader("Shader \"S\" { SubShader { Pass { } } }");
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetSubShaders()[0]->GetPasses()[0]->fogMode, -1);

    // A second call does nothing.
    IntShader* errorShader = GetErrorShader();
    // The pointers are compared, not the contents, so a second error shader equal to the first
    // would still fail.
    EnsureShaderSystem();
    EXPECT_EQ(GetErrorShader(), errorShader);
}

TEST_F(BuiltinShaderTextsTest, FindPassByLightModeLooksThroughEverySubshader)
{
    std::unique_ptr<IntShader> shader = ParseShader(R"(
        Shader "S" {
            SubShader { Pass { Tags { "LightMode" = "Pixel" } } }
            SubShader { Pass { } Pass { Tags { "LightMode" = "shadowcaster" } } Pass { Tags { "LightMode" = "ShadowCaster" } } }
        })");
    ASSERT_NE(shader, nullptr);
    // Two passes of the second subshader match. The lower-case "shadowcaster" comes first and is
    // the one returned, so case doesn't matter and the first match wins.
    EXPECT_EQ(FindPassByLightMode(*shader, kLightModeShadowCaster), shader->GetSubShaders()[1]->GetPasses()[1]);
    EXPECT_EQ(FindPassByLightMode(*shader, kLightModePixel), shader->GetSubShaders()[0]->GetPasses()[0]);
    EXPECT_EQ(FindPassByLightMode(*shader, kLightModeShadowCollector), nullptr);
}
} // namespace
