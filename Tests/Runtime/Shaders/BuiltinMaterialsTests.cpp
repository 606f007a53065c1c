/*
 * Checks that each listed built-in material is created on request, cached, and created afresh once
 * it has been destroyed. One loop takes every table row through that cycle, and the order matters:
 * the cached pointer is compared before anything is destroyed.
 */
#include "Runtime/Shaders/BuiltinMaterials.h"

#include "External/vexil/Library/intshader.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class BuiltinMaterialsTest : public GraphicsTest
{
};

struct BuiltinCase
{
    BuiltinMaterial which;
    const char* shaderName;
    int passCount;
};

// The pass count is part of the check because a text that failed to parse would show up as the
// error shader with its two passes.
const BuiltinCase kBuiltinCases[] = {
    {BuiltinMaterial::kBlitCopy, "Hidden/BlitCopy", 1},
    {BuiltinMaterial::kFlare, "__Builtin/Flare", 1},
    {BuiltinMaterial::kHalo, "__Builtin/Halo", 1},
    {BuiltinMaterial::kGUITexture, "__GUI_TEXTURE_SHADER", 1},
    {BuiltinMaterial::kGUITextureClip, "__GUI_SHADER_TEXTURECLIP", 1},
    {BuiltinMaterial::kGUIClippedText, "__GUI_SHADER_TEXTURECLIP_TEXT", 1},
};

TEST_F(BuiltinMaterialsTest, EachIsAHiddenMaterialOfItsOwnTextMadeOnceAndAgainAfterItDied)
{
    for (const BuiltinCase& test : kBuiltinCases)
    {
        SCOPED_TRACE(test.shaderName);
        Material* material = GetBuiltinMaterial(test.which);
        ASSERT_NE(material, nullptr);
        Shader* shader = material->GetShaderPPtr().Resolve();
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(material->GetHideFlags(), 13);
        EXPECT_EQ(shader->GetHideFlags(), 13);
        EXPECT_EQ(shader->GetDeclaredName(), test.shaderName);
        // Parsed from its text, not the error shader's two passes.
        EXPECT_NE(shader->GetParsedShader(), GetErrorShader());
        EXPECT_EQ(material->GetPassCount(), test.passCount);
        EXPECT_EQ(GetBuiltinMaterial(test.which), material);

        // The ID is saved while the material still exists. A new object could reuse the old
        // address, so IDs are compared instead of pointers.
        const std::int32_t first = material->GetInstanceID();
        DestroySingleObject(material);
        DestroySingleObject(shader);
        Material* again = GetBuiltinMaterial(test.which);
        ASSERT_NE(again, nullptr);
        EXPECT_NE(again->GetInstanceID(), first);
        Shader* againShader = again->GetShaderPPtr().Resolve();
        // These objects did not come from Create, so TearDown does not know them and the test
        // destroys them itself.
        DestroySingleObject(again);
        DestroySingleObject(againShader);
    }
    EXPECT_EQ(GetBuiltinMaterial(BuiltinMaterial::kCount), nullptr);
}
} // namespace
