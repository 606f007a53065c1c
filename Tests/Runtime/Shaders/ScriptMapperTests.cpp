/*
 * Checks how shaders are looked up by name through the script mapper: exact matches, old built-in
 * names, the winner among shaders that share a name, reading back a map that stores one object
 * twice, and parsing on demand after an unload. The fixture makes a new mapper for each test and
 * puts it in its manager slot, so that free functions such as FindParsedShader reach the same
 * mapper that AddShader fills.
 */
#include "Runtime/Shaders/ScriptMapper.h"

#include "External/vexil/Library/intshader.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// Hide flags of the objects of the built-in resource file.
constexpr int kBuiltinHideFlags = 1 | 4 | 8;

// The stored layout of a name map written from a list, so that an object may occur twice.
struct StoredNameMap
{
    static const char* GetTypeString() { return "NameToObjectMap"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The pairs go out under the type name "map", so the reader sees an ordinary map while
        // list order and repeated keys survive.
        transfer.TransferWithTypeString(entries, "m_ObjectToName", "map");
    }
    std::vector<std::pair<PPtr<Shader>, std::string>> entries;
};

class ScriptMapperTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        m_Mapper = Create<ScriptMapper>();
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
    }
    void TearDown() override
    {
        // The slot is emptied before the base tear-down, so the manager context does not go on
        // naming this test's mapper.
        SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        GraphicsTest::TearDown();
    }
    // The name serves both as the name declared in the text and as the map entry. Hide flags of 0
    // make a game shader, kBuiltinHideFlags a built-in one.
    Shader* AddShader(const std::string& name, int hideFlags = 0)
    {
        Shader* shader = Create<Shader>();
        shader->SetScriptText("Shader \"" + name + "\" { SubShader { Pass { } } }");
        shader->SetHideFlags(hideFlags);
        m_Mapper->GetShaders().Add(shader, name);
        return shader;
    }

    ScriptMapper* m_Mapper = nullptr;
};

TEST_F(ScriptMapperTest, TheScriptMapperIsTheManagerOfSlotFour)
{
    EXPECT_EQ(ClassIDFromName("ScriptMapper"), 94);
    EXPECT_TRUE(Object::IsDerivedFromClassID(94, 6));
    EXPECT_EQ(GetScriptMapper(), m_Mapper);
    SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
    // The getter follows the slot: once that is emptied it gives null, not a remembered mapper.
    EXPECT_EQ(GetScriptMapper(), nullptr);
}

TEST_F(ScriptMapperTest, NamesAreFoundExactlyAndOldBuiltinNamesAreConsultedOnce)
{
    Shader* specular = AddShader("Specular");
    Shader* transparent = AddShader("Transparent/Diffuse");
    Shader* builtinDiffuse = AddShader("Diffuse", kBuiltinHideFlags);
    // A leading space can mark an old name: " Glossy" leads to "Specular", but "Glossy" finds
    // nothing. Old names are case-sensitive too, so "alpha/diffuse" misses while "Alpha/Diffuse"
    // leads to "Transparent/Diffuse".
    const struct
    {
        const char* name;
        Shader* found;
    } cases[] = {
        {"Specular", specular},
        {" Glossy", specular},
        {"Glossy", nullptr},
        {"Alpha/Diffuse", transparent},
        {"alpha/diffuse", nullptr},
        {"specular", nullptr},
        {" Diffuse", builtinDiffuse},
        // The old name's new name is missing: nothing, without a second look-up.
        {" Bumped", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_Mapper->FindShader(c.name), c.found) << '"' << c.name << '"';

    // A game shader of a built-in's name wins over it, whichever instance ID is larger.
    Shader* gameDiffuse = AddShader("Diffuse");
    EXPECT_EQ(m_Mapper->FindShader("Diffuse"), gameDiffuse);
    // With built-ins made both before and after the game shader, the result cannot depend on the
    // order of creation.
    AddShader("Diffuse", kBuiltinHideFlags);
    EXPECT_EQ(m_Mapper->FindShader("Diffuse"), gameDiffuse);
    // Of several game shaders the last in instance-ID order wins; dead ones are skipped.
    Shader* otherDiffuse = AddShader("Diffuse");
    // The expected winner is worked out from the IDs, since the order of creation need not be
    // their order.
    Shader* last = otherDiffuse->GetInstanceID() > gameDiffuse->GetInstanceID() ? otherDiffuse : gameDiffuse;
    Shader* first = last == otherDiffuse ? gameDiffuse : otherDiffuse;
    EXPECT_EQ(m_Mapper->FindShader(" Diffuse"), last);
    DestroySingleObject(last);
    // The other game shader takes over, still ahead of the two built-ins.
    EXPECT_EQ(m_Mapper->FindShader("Diffuse"), first);
}

TEST_F(ScriptMapperTest, ReadingKeepsTheFirstNameOfAnObjectStoredTwice)
{
    Shader* first = Create<Shader>();
    Shader* second = Create<Shader>();
    StoredNameMap stored;
    // Three entries name two objects. "Again" repeats the key of "First", so reading leaves two
    // entries and "Again" is not a name that can be found.
    stored.entries = {{PPtr<Shader>(second), "Second"}, {PPtr<Shader>(first), "First"}, {PPtr<Shader>(first), "Again"}};
    NameToObjectMap<Shader> map;
    ReadStreamed<FastBinaryRead>(WriteNative(stored), map);
    ASSERT_EQ(map.GetObjectToName().size(), 2u);
    EXPECT_EQ(map.FindByName("First"), first);
    EXPECT_EQ(map.FindByName("Second"), second);
    EXPECT_EQ(map.FindByName("Again"), nullptr);

    EXPECT_TRUE(map.Remove(first->GetInstanceID()));
    EXPECT_FALSE(map.Remove(first->GetInstanceID()));
    EXPECT_EQ(map.FindByName("First"), nullptr);
    EXPECT_EQ(map.GetObjectToName().size(), 1u);
}

TEST_F(ScriptMapperTest, ParsedShadersAreFoundByNameAndPendingOnesParsedAgain)
{
    Shader* shader = AddShader("Test/Found");
    // Starting at -1 shows that a miss writes 0 to the ID and does not leave it alone.
    std::int32_t instanceID = -1;
    EXPECT_EQ(FindParsedShader("Test/Missing", &instanceID), nullptr);
    EXPECT_EQ(instanceID, 0);

    std::vector<std::int32_t> shaders;
    Shader::UnloadAllParsedShaders(shaders);
    ASSERT_TRUE(shader->IsParsePending());
    // The look-up itself parses the pending shader, so the caller gets the real parse and not the
    // error shader.
    IntShader* parsed = FindParsedShader("Test/Found", &instanceID);
    EXPECT_EQ(instanceID, shader->GetInstanceID());
    EXPECT_FALSE(shader->IsParsePending());
    EXPECT_NE(parsed, GetErrorShader());
    EXPECT_EQ(parsed, shader->GetParsedShader());
    Shader::ReloadShaders(shaders);
}
} // namespace
