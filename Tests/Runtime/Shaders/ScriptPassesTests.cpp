// Script passes through test scripting hooks: which messages reach the script object and
// when, what their answers decide, the objects handed to the script, and the script
// object's life with its pass.

#include "External/vexil/Library/ShaderPassKinds.h"
#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/pass.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptPasses.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// What the test scripting saw and how its script answers.
struct FakeScripting
{
    // Class names asked for, including those for which no object could be made.
    std::vector<std::string> created;
    std::vector<std::string> messages;
    // Instance ID of the material at each hand-over, 0 when there is none.
    std::vector<std::int32_t> materials;
    std::int32_t lastObject = 0;
    // Messages the script has, with their answers.
    std::map<std::string, bool> answers;
    bool fieldsFit = true;
    bool classExists = true;
};

// The hooks capture nothing and reach their recorder through this one shared instance, so SetUp
// must reset it before each test.
FakeScripting& Scripting()
{
    static FakeScripting scripting;
    return scripting;
}

// Pass 0 is the script pass. The ordinary pass 1 gives the tests something to apply after it,
// which is what sets off the cleanup message.
constexpr const char* kScriptShaderText =
    R"(Shader "Test/Script" { SubShader { ScriptPass { ScriptName "PassScript" } Pass { } } })";

class ScriptPassTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        Scripting() = FakeScripting();
        ScriptPassScripting hooks;
        // The request is recorded before the class check, so failed attempts count too. An answer
        // of 0 means that no object was made.
        hooks.createScriptObject = [](const std::string& className) -> std::int32_t {
            Scripting().created.push_back(className);
            if (!Scripting().classExists)
                return 0;
            // A test texture plays the script object; its ID is kept so that a test can check its
            // hide flags and its end.
            Scripting().lastObject = CreateTestObject<TestTexture>()->GetInstanceID();
            return Scripting().lastObject;
        };
        hooks.setPassObjects = [](std::int32_t, Object* material, Object* renderer) {
            Scripting().materials.push_back(material != nullptr ? material->GetInstanceID() : 0);
            EXPECT_EQ(renderer, nullptr);
            return Scripting().fieldsFit;
        };
        // A message is recorded even if the script lacks it. The answer has three values, because
        // a missing method and one that returns false lead to different results in IsSupported.
        hooks.sendMessage = [](std::int32_t, const char* message) {
            Scripting().messages.push_back(message);
            auto found = Scripting().answers.find(message);
            if (found == Scripting().answers.end())
                return static_cast<int>(kScriptPassMissing);
            return static_cast<int>(found->second ? kScriptPassTrue : kScriptPassFalse);
        };
        SetScriptPassScripting(hooks);
    }

    void TearDown() override
    {
        SetScriptPassScripting({});
        GraphicsTest::TearDown();
    }

    // Needs a shader that has parsed kScriptShaderText, where the script pass comes first.
    Pass& ScriptPassOf(Shader& shader) { return *shader.GetParsedShader()->GetSubShaders()[0]->GetPasses()[0]; }
};

TEST_F(ScriptPassTest, TheScriptsAnswersDecideSupportAndDrawing)
{
    const struct
    {
        std::map<std::string, bool> answers;
        bool supported;
        bool draws;
    } cases[] = {
        // Without "OnIsSupported" the pass is supported; without "OnApply" it never draws.
        {{}, true, false},
        {{{"OnIsSupported", true}, {"OnApply", true}}, true, true},
        {{{"OnIsSupported", false}, {"OnApply", false}}, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.answers.size() << " answers");
        Scripting().answers = c.answers;
        // The pass is built directly, without a shader or a parse, so only the script's answers
        // decide the outcome.
        ScriptPass pass{PassState()};
        pass.scriptName = "PassScript";
        EXPECT_EQ(pass.IsSupported(), c.supported);
        EXPECT_EQ(pass.ApplyPass(), c.draws);
    }
    // A subshader whose script pass is unsupported is dropped.
    Shader* shader = Create<Shader>();
    // The answers of the last row still hold, so "OnIsSupported" is false here. The ordinary pass
    // beside the script pass does not save the subshader.
    shader->SetScriptText(kScriptShaderText);
    EXPECT_FALSE(shader->IsSupported());
}

TEST_F(ScriptPassTest, MessagesArriveWithTheMaterialAndCleanupWaitsForTheNextPass)
{
    // "OnBecameInvisible" is left out on purpose of the answers, yet it is still expected among
    // the messages below, since sending does not depend on the script having it.
    Scripting().answers = {{"OnApply", true}, {"OnCleanup", true}, {"OnBecameVisible", true}};
    Shader* shader = Create<Shader>();
    shader->SetScriptText(kScriptShaderText);
    ASSERT_TRUE(shader->IsSupported());
    Material* material = Material::CreateWithShader(shader, 0);
    // CreateWithShader bypasses the fixture's Create, so the ID is added to the fixture's list by
    // hand.
    m_Objects.push_back(material->GetInstanceID());
    // The support check and the making of the material may already have called the hooks; only
    // what follows is to be counted.
    Scripting().messages.clear();
    Scripting().materials.clear();

    EXPECT_TRUE(material->SetPass(0));
    EXPECT_EQ(Scripting().messages, (std::vector<std::string>{"OnApply"}));
    EXPECT_TRUE(HasPendingPassCallback());
    // Applying the ordinary pass runs the pending callback, which sends "OnCleanup" for the pass
    // before it.
    material->SetPass(1);
    EXPECT_EQ(Scripting().messages, (std::vector<std::string>{"OnApply", "OnCleanup"}));
    EXPECT_FALSE(HasPendingPassCallback());
    ScriptPassOf(*shader).BecameVisible();
    ScriptPassOf(*shader).BecameInvisible();
    EXPECT_EQ(Scripting().messages,
              (std::vector<std::string>{"OnApply", "OnCleanup", "OnBecameVisible", "OnBecameInvisible"}));
    // Four messages, four hand-overs: the material is set on the script object anew for each
    // message, even those sent outside of drawing.
    EXPECT_EQ(Scripting().materials, std::vector<std::int32_t>(4, material->GetInstanceID()));

    // One object for the pass's whole life, hidden, destroyed with the pass.
    EXPECT_EQ(Scripting().created, std::vector<std::string>{"PassScript"});
    Object* scriptObject = DereferencePPtr(Scripting().lastObject);
    ASSERT_NE(scriptObject, nullptr);
    // 13 is 1 | 4 | 8.
    EXPECT_EQ(scriptObject->GetHideFlags(), 13);
    DestroySingleObject(material);
    // The material is already destroyed, so its ID leaves the list.
    m_Objects.pop_back();
    DestroySingleObject(shader);
    EXPECT_EQ(DereferencePPtr(Scripting().lastObject), nullptr);
}

TEST_F(ScriptPassTest, AScriptThatCannotBePreparedLeavesThePassUnsupported)
{
    const struct
    {
        bool classExists;
        bool fieldsFit;
    } cases[] = {
        // Making the object is retried at each preparation.
        {false, true},
        // Fields that cannot hold the material and renderer.
        {true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "class " << c.classExists << " fields " << c.fieldsFit);
        Scripting() = FakeScripting();
        Scripting().classExists = c.classExists;
        Scripting().fieldsFit = c.fieldsFit;
        Scripting().answers = {{"OnIsSupported", true}, {"OnApply", true}};
        ScriptPass pass{PassState()};
        pass.scriptName = "PassScript";
        EXPECT_FALSE(pass.IsSupported());
        EXPECT_FALSE(pass.IsSupported());
        EXPECT_FALSE(pass.ApplyPass());
        EXPECT_TRUE(Scripting().messages.empty());
        // Two calls of IsSupported and one of ApplyPass each prepare the pass. With the class
        // missing that makes three attempts; once an object exists it is kept, even if its fields
        // do not fit, so there is one.
        EXPECT_EQ(Scripting().created.size(), c.classExists ? 1u : 3u);
    }
}
} // namespace
