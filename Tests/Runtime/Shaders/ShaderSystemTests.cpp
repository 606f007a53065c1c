#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

TEST(ShaderSystemTest, StartsOnceAndStartsAfreshAfterItsCleanup)
{
    // The engine cleans up after every object is gone; other tests may have left the
    // default shader and the system running.
    EnsureShaderTestClasses();
    DestroySingleObject(Shader::GetDefault());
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
