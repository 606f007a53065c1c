#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

TEST(ShaderSystemTest, StartsOnceAndStartsAfreshAfterItsCleanup)
{
    // Other tests may have left the system running.
    EnsureShaderTestClasses();
    CleanupShaderSystem();
    EXPECT_FALSE(IsShaderSystemInitialized());
    InitializeShaderSystem();
    InitializeShaderSystem();
    EXPECT_TRUE(IsShaderSystemInitialized());
    CleanupShaderSystem();
    EXPECT_FALSE(IsShaderSystemInitialized());
    InitializeShaderSystem();
    EXPECT_TRUE(IsShaderSystemInitialized());
    CleanupShaderSystem();
}

// Static property names of the engine keep their identifiers for the whole process: a
// later start must not give the same identifier to another name.
TEST(ShaderSystemTest, PropertyIdentifiersHeldAcrossItsCleanupNameTheSameProperties)
{
    EnsureShaderTestClasses();
    InitializeShaderSystem();
    const FastPropertyName held("_TestNameHeldAcrossCleanup");
    CleanupShaderSystem();
    InitializeShaderSystem();
    const FastPropertyName first("_TestNameFirstAfterCleanup");
    EXPECT_NE(first.index, held.index);
    EXPECT_STREQ(held.GetName(), "_TestNameHeldAcrossCleanup");
    EXPECT_EQ(FastPropertyName("_TestNameHeldAcrossCleanup").index, held.index);
    CleanupShaderSystem();
}

TEST(ShaderTest, TheDefaultShaderIsOneHiddenShaderMadeOnFirstRequest)
{
    EnsureShaderTestClasses();
    EXPECT_EQ(ClassIDFromName("Shader"), 48);
    EXPECT_TRUE(Object::IsDerivedFromClassID(48, 49));

    Shader* shader = Shader::GetDefault();
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetHideFlags(), 13);
    EXPECT_EQ(shader->GetScriptText(), "");
    EXPECT_EQ(Shader::GetDefault(), shader);

    // Shutdown destroys every object; a later start makes a new one.
    DestroySingleObject(shader);
    Shader* again = Shader::GetDefault();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->GetInstanceID(), 0);
    DestroySingleObject(again);
}

typedef GraphicsTest ShaderSystemWithADevice;

TEST_F(ShaderSystemWithADevice, TheDefaultShaderGoesWithTheSystemWhoseErrorShaderItHolds)
{
    Shader* before = Shader::GetDefault();
    ASSERT_NE(before, nullptr);
    ASSERT_NE(GetErrorShader(), nullptr);
    EXPECT_EQ(before->GetParsedShader(), GetErrorShader());
    const std::int32_t beforeID = before->GetInstanceID();

    CleanupShaderSystem();
    EXPECT_EQ(dynamic_instanceID_cast<Shader>(beforeID), nullptr);

    // The next default shader starts the system again and holds its new error shader.
    Shader* after = Shader::GetDefault();
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after->GetInstanceID(), beforeID);
    ASSERT_NE(GetErrorShader(), nullptr);
    EXPECT_EQ(after->GetParsedShader(), GetErrorShader());
    Material* material = Material::CreateWithShader(after, 0);
    EXPECT_EQ(material->GetPassCount(), 2) << "the error shader draws its two passes";
    DestroySingleObject(material);
}
