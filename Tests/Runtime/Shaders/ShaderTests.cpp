/*
 * Takes shaders through their life: parsing text or resting on the shared error shader, naming,
 * applying passes, handing static values to materials, choosing a subshader by level of detail,
 * unloading and reloading, saving, and leaving the script mapper when destroyed. MakeShader parses
 * a text, and the tests then compare the parsed form with what the shader, its materials and the
 * graphics state report. The current pass, the manager slots and the global maximum level of
 * detail are shared by the whole process, so tests that fill a slot or lower the global limit put
 * it back before they end.
 */
#include "Runtime/Shaders/Shader.h"

#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/pass.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/Behaviours/BuildSettings.h"
#include "Runtime/Serialize/TransferFunctions/PPtrRemapTransfer.h"
#include "Runtime/Shaders/CGProgram.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{
int ShaderPropertyId(const char* text)
{
    return FastPropertyName(text).GetIndex();
}

// One ordinary property and three static ones. Parsing puts "_Color" in the default sheet, and
// "_Power" and "_Ramp" in the static sheet.
constexpr const char* kStaticText = R"(Shader "Test/Statics" {
    Properties {
        _Color ("Color", Color) = (1, 0, 0, 1)
        _Tint ("Tint", Static Color) = (0, 1, 0, 1)
        _Power ("Power", Static Float) = 3
        _Ramp ("Ramp", Static 2D) = "white" {}
    }
    SubShader { Pass { } } })";

// The two subshaders differ in level of detail, queue and number of passes, so a test can tell
// from a queue or a valid pass index which one is in use.
constexpr const char* kLodText = R"(Shader "Test/Lod" {
    SubShader { LOD 300 Tags { "Queue" = "Transparent" } Pass { } Pass { } }
    SubShader { LOD 100 Tags { "Queue" = "Overlay" } Pass { } } })";

// Records every reference the walk visits with its field flags and answers 0.
class RecordingRemapper : public PPtrRemapFunctor
{
public:
    std::int32_t Remap(std::int32_t instanceID, std::uint32_t fieldFlags) override
    {
        visited.push_back({instanceID, static_cast<std::int32_t>(fieldFlags)});
        // Whatever is returned here replaces a stored reference, so 0 clears it; the reload test
        // relies on this to tell stored fields from those that are only visited.
        return 0;
    }
    std::vector<std::vector<std::int32_t>> visited;
};

class ShaderObjectTest : public GraphicsTest
{
protected:
    // The result of the parse is not checked here. A test that depends on it asks IsSupported or
    // SetScriptText itself.
    Shader* MakeShader(const char* text)
    {
        Shader* shader = Create<Shader>();
        shader->SetScriptText(text);
        return shader;
    }
};

TEST_F(ShaderObjectTest, ShadersAreMadeOnTheErrorShaderAndSupportedOnlyWhenTheirTextParses)
{
    EXPECT_EQ(ClassIDFromName("CGProgram"), 109);
    EXPECT_TRUE(Object::IsDerivedFromClassID(109, 49));
    Shader* shader = Create<Shader>();
    IntShader* errorShader = GetErrorShader();
    ASSERT_NE(errorShader, nullptr);
    // Comparing pointers shows that the error shader is shared and not copied for each shader.
    EXPECT_EQ(shader->GetParsedShader(), errorShader);
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(Create<Shader>()->GetParsedShader(), errorShader) << "a second shader parses nothing anew";

    EXPECT_TRUE(shader->SetScriptText(kLodText));
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_EQ(shader->GetDeclaredName(), "Test/Lod");
    EXPECT_EQ(std::string(shader->GetName()), "Test/Lod");

    Messages().clear();
    // "Sideways" is no cull mode, so the parse fails. The shader then drops its earlier good parse
    // of "Test/Lod" and goes back to the error shader.
    EXPECT_FALSE(shader->SetScriptText("Shader \"Broken\" { SubShader { Pass { Cull Sideways } } }"));
    EXPECT_EQ(shader->GetParsedShader(), errorShader);
    EXPECT_FALSE(Messages().empty()) << "the parser reports why";
    // The error shader still draws.
    EXPECT_TRUE(shader->SetPass(0, 0));
}

TEST_F(ShaderObjectTest, NamesComeFromTheStoredFieldForDataOlderThanTwoOneAlphaOne)
{
    struct Case
    {
        const char* version;
        const char* name;
    };
    // "2.1a1" is the boundary itself and already uses the declared name; "2.0.2f1" lies just below
    // it and uses the stored one.
    const Case cases[] = {{"2.0.2f1", "stored"}, {"2.1a1", "Test/Lod"}, {"2.6.1f3", "Test/Lod"}};
    Shader* shader = MakeShader(kLodText);
    // The stored name must differ from the declared one, or the rows could not tell them apart.
    shader->SetName("stored");
    auto* settings = Create<BuildSettings>();
    SetManagerInContext(ManagerContext::kBuildSettings, settings);
    for (const Case& c : cases)
    {
        settings->m_Version = c.version;
        settings->AwakeAfterLoad(AwakeMode::FromFile);
        EXPECT_STREQ(shader->GetName(), c.name) << c.version;
    }
    SetManagerInContext(ManagerContext::kBuildSettings, nullptr);
}

TEST_F(ShaderObjectTest, SetPassAppliesOnlyPassesInsideTheParsedShader)
{
    Shader* shader = MakeShader(kLodText);
    // Both shaders have the same text, so only the identity of the current shader object can tell
    // them apart.
    Shader* other = MakeShader(kLodText);
    // Subshader 0 has two passes and subshader 1 has one, so (0, 2), (1, 1) and (2, 0) are each
    // one past the end.
    const struct
    {
        int subShader;
        int pass;
        bool applied;
    } cases[] = {{0, 0, true}, {0, 1, true}, {1, 0, true}, {0, 2, false}, {1, 1, false}, {2, 0, false}, {-1, 0, false},
                 {0, -1, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.subShader << ", " << c.pass);
        // Making the other shader current first shows that a refused call leaves the current
        // shader as it was.
        other->SetPass(0, 0);
        EXPECT_EQ(shader->SetPass(c.subShader, c.pass), c.applied);
        EXPECT_EQ(GetCurrentShaderObject(), c.applied ? shader : other);
        if (c.applied)
        {
            EXPECT_EQ(GetCurrentSubShaderIndex(), c.subShader);
            EXPECT_EQ(GetCurrentPass(), shader->GetParsedShader()->GetSubShaders()[c.subShader]->GetPasses()[c.pass]);
        }
    }
    // A pending pass callback runs once, at the next application.
    int runs = 0;
    SetPendingPassCallback([&runs] { ++runs; });
    // A refused application does not count: the callback stays pending until a pass is really
    // applied.
    EXPECT_FALSE(shader->SetPass(5, 0));
    EXPECT_EQ(runs, 0);
    shader->SetPass(0, 0);
    shader->SetPass(0, 0);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(HasPendingPassCallback());
    // The dying current shader clears the current shader object.
    DestroySingleObject(shader);
    EXPECT_EQ(GetCurrentShaderObject(), nullptr);
}

TEST_F(ShaderObjectTest, ShadowPassesAreFoundByLightModeAndAppliedWithTheGivenSheet)
{
    // The caster sits in the second subshader and its tag value is in lower case, so the search
    // must go past the first subshader and ignore case.
    Shader* shader = MakeShader(R"(Shader "Test/Shadows" {
        Properties { _Cutoff ("Cutoff", Float) = 0.5 }
        SubShader { Pass { } }
        SubShader { Pass { Tags { "LightMode" = "shadowcaster" } AlphaTest Greater [_Cutoff] } } })");
    Pass* caster = shader->GetShadowCasterPass();
    ASSERT_NE(caster, nullptr);
    EXPECT_EQ(caster, shader->GetParsedShader()->GetSubShaders()[1]->GetPasses()[0]);
    EXPECT_EQ(shader->GetShadowCollectorPass(), nullptr);
    // Without a matching pass, applying reports false and needs no sheet.
    EXPECT_FALSE(shader->ApplyShadowCollectorPass(nullptr));

    PropertySheet sheet;
    sheet.SetFloat(ShaderPropertyId("_Cutoff"), 0.25f);
    // The given sheet wins over the declared default: the cutoff reads 0.25, not 0.5.
    EXPECT_TRUE(shader->ApplyShadowCasterPass(&sheet));
    EXPECT_EQ(GetCurrentShaderObject(), shader);
    EXPECT_EQ(GetCurrentPass(), caster);
    EXPECT_EQ(GetCurrentShaderFloat(ShaderPropertyId("_Cutoff")), 0.25f);
    EXPECT_TRUE(shader->ApplyShadowCasterPass(nullptr));
    EXPECT_EQ(GetCurrentShaderFloat(ShaderPropertyId("_Cutoff")), 0.5f) << "the shader's defaults";
}

TEST_F(ShaderObjectTest, StaticColoursReachMaterialsOnlyWhenSavedWhileFloatsAndTexturesAlwaysDo)
{
    Shader* shader = MakeShader(kStaticText);
    Material* material = Create<Material>();
    material->SetShader(shader);
    // Linking enters the material among the shader's users. The static setters below are called on
    // the shader, yet their effect shows in this material.
    ASSERT_EQ(&*shader->GetMaterialUsers().begin(), material);
    // Static values are copied into the material's sheet when it is linked.
    EXPECT_EQ(material->GetFloat(ShaderPropertyId("_Power")), 3.0f);
    EXPECT_EQ(material->GetColor(ShaderPropertyId("_Tint")).g, 1.0f);

    // The new blue reaches the material, but the shader's own static sheet keeps the declared
    // green.
    shader->SetStaticColor(ShaderPropertyId("_Tint"), {0.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_EQ(material->GetColor(ShaderPropertyId("_Tint")).b, 1.0f);
    EXPECT_EQ(shader->GetStaticColor(ShaderPropertyId("_Tint")).g, 1.0f) << "the declared value";
    // No material has saved this colour, so setting it adds nothing. The float of the same kind
    // below is added.
    shader->SetStaticColor(ShaderPropertyId("_Unsaved"), {1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_FALSE(material->HasProperty(ShaderPropertyId("_Unsaved")));

    shader->SetStaticFloat(ShaderPropertyId("_Power"), 8.0f);
    shader->SetStaticFloat(ShaderPropertyId("_UnsavedFloat"), 2.0f);
    EXPECT_EQ(material->GetFloat(ShaderPropertyId("_Power")), 8.0f);
    EXPECT_EQ(material->GetFloat(ShaderPropertyId("_UnsavedFloat")), 2.0f);
    EXPECT_EQ(shader->GetStaticFloat(ShaderPropertyId("_Power")), 3.0f);

    auto* texture = Create<TestTexture>();
    // Unlike a colour or a float, a texture also replaces the shader's own static value.
    shader->SetStaticTexture(ShaderPropertyId("_Ramp"), texture);
    EXPECT_EQ(shader->GetStaticTexture(ShaderPropertyId("_Ramp")), texture);
    EXPECT_EQ(material->GetProperties().FindTexEnv(ShaderPropertyId("_Ramp"))->GetTexture(), texture->GetInstanceID());
    // The material's own saved texture is unchanged.
    EXPECT_EQ(material->GetTexture(ShaderPropertyId("_Ramp")), nullptr);
}

TEST_F(ShaderObjectTest, LevelOfDetailRefreshesTheQueuesOfMaterialsWithoutACustomQueue)
{
    Shader* shader = MakeShader(kLodText);
    Material* follows = Create<Material>();
    Material* custom = Create<Material>();
    follows->SetShader(shader);
    custom->SetShader(shader);
    custom->SetCustomRenderQueue(2500);
    // 3000 is the queue "Transparent" of the first subshader, usable while no limit is set.
    EXPECT_EQ(follows->GetRenderQueue(), 3000);

    // A limit of 200 rules out the subshader at 300 and leaves the one at 100, whose "Overlay"
    // queue is 4000. The material with a custom queue keeps 2500.
    shader->SetMaximumLOD(200);
    EXPECT_EQ(shader->GetMaximumLOD(), 200);
    EXPECT_EQ(follows->GetRenderQueue(), 4000);
    EXPECT_EQ(custom->GetRenderQueue(), 2500);
    // -1 lifts the shader's own limit, so the first subshader is chosen again.
    shader->SetMaximumLOD(-1);
    EXPECT_EQ(follows->GetRenderQueue(), 3000);

    Shader::SetGlobalMaximumLOD(150);
    EXPECT_EQ(Shader::GetGlobalMaximumLOD(), 150);
    EXPECT_EQ(follows->GetRenderQueue(), 4000);
    // The global limit outlives this test, so it must be lifted again; otherwise later tests would
    // choose other subshaders.
    Shader::SetGlobalMaximumLOD(INT_MAX);
    EXPECT_EQ(follows->GetRenderQueue(), 3000);
    // The raw value carries a marker bit beside the number, which GetRenderQueue leaves out.
    EXPECT_EQ(custom->GetRawRenderQueue(), 2500u | Material::kCustomQueueBit);
}

TEST_F(ShaderObjectTest, ReloadingHoldsTheErrorShaderUntilEachNewParseAndParsesFallbacksOnDemand)
{
    auto* mapper = Create<ScriptMapper>();
    SetManagerInContext(ManagerContext::kScriptMapper, mapper);
    Shader* user = MakeShader(R"(Shader "User" { SubShader { Pass { } } Fallback "Base" })");
    Shader* base = MakeShader(R"(Shader "Base" { SubShader { Tags { "Kind" = "Base" } Pass { } } })");
    mapper->GetShaders().Add(base, "Base");
    // The first parse ran before "Base" was in the mapper, so the same text is parsed again now
    // that the fall-back can be found.
    user->SetScriptText(user->GetScriptText());
    // The fall-back's subshader follows the user's own.
    ASSERT_TRUE(user->IsSupported());
    // Index 0 is the user's own subshader and 1 the one borrowed from "Base". The tag's name is
    // matched without regard to case.
    EXPECT_EQ(user->FindSubShaderWithTag("kind", "Base"), 1);

    std::vector<std::int32_t> shaders;
    // Unloading fills the list with the IDs of the shaders that ReloadShaders must later parse
    // again.
    Shader::UnloadAllParsedShaders(shaders);
    EXPECT_EQ(user->GetParsedShader(), GetErrorShader());
    EXPECT_EQ(base->GetParsedShader(), GetErrorShader());
    EXPECT_TRUE(user->IsParsePending());
    EXPECT_TRUE(base->IsParsePending());

    // The user comes first in the list; its fall-back is parsed when it is reached.
    Shader::ReloadShaders(shaders);
    EXPECT_TRUE(user->IsSupported());
    EXPECT_TRUE(base->IsSupported());
    EXPECT_FALSE(base->IsParsePending());
    EXPECT_EQ(user->FindSubShaderWithTag("kind", "Base"), 1);
    // The fall-back is recorded as a dependency by its instance ID, once, though the walk below
    // visits it twice.
    EXPECT_EQ(user->GetParsedShader()->GetDependencies(), std::vector<int>{base->GetInstanceID()});

    Shader::ReloadAllShaders();
    EXPECT_TRUE(user->IsSupported());

    // The reference walk visits saved textures, the borrowed shaders and the fall-back;
    // only the saved references are stored fields that take what the walk gives back.
    auto* texture = Create<TestTexture>();
    user->GetDefaultProperties().GetOrCreateTexEnv(FastPropertyName("_Walked")).m_Texture = PPtr<Texture>(texture);
    RecordingRemapper remapper;
    PPtrRemapTransfer walk(remapper, true);
    user->VirtualTransfer(walk);
    const std::int32_t baseID = base->GetInstanceID();
    const std::vector<std::vector<std::int32_t>> expected = {{texture->GetInstanceID(), 0}, {baseID, 1}, {baseID, 1}};
    EXPECT_EQ(remapper.visited, expected);
    // The remapper answered 0, and this saved reference took it.
    EXPECT_EQ(user->GetDefaultProperties().m_TexEnvs[FastPropertyName("_Walked")].m_Texture.GetInstanceID(), 0);
    // The dependency list ignores the same answer and still names the fall-back.
    EXPECT_EQ(user->GetParsedShader()->GetDependencies(), std::vector<int>{baseID});
    SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
}

TEST_F(ShaderObjectTest, SavedSheetsRoundTripThroughEveryReader)
{
    Shader* source = MakeShader(kStaticText);
    EXPECT_EQ(source->GetDefaultProperties().m_Colors.count(FastPropertyName("_Color")), 1u);
    EXPECT_EQ(source->GetStaticProperties().m_Floats.count(FastPropertyName("_Power")), 1u);
    // The saved colour must differ from the declared (1, 0, 0, 1): a blue of 0.75 after loading
    // proves that parsing the text again did not overwrite it with 0.
    source->GetDefaultProperties().m_Colors[FastPropertyName("_Color")] = {0.25f, 0.5f, 0.75f, 1.0f};
    const Bytes native = WriteObjectNative(*source);
    const TypeTree tree = ObjectTreeOf(*source);
    // The three readers take the native bytes, the same bytes swapped, and the native bytes guided
    // by the type tree.
    for (int reader = 0; reader < 3; ++reader)
    {
        SCOPED_TRACE(reader);
        Shader* read = Create<Shader>();
        if (reader == 0)
            ReadObjectStreamed<FastBinaryRead>(native, *read);
        else if (reader == 1)
            ReadObjectStreamed<FastBinaryReadSwapped>(SwapStoredBytes(tree, native), *read);
        else
            ReadObjectSafe(tree, native, *read, 0);
        // Reading fills the stored fields; the shader is asked for its parsed state only after
        // this call.
        read->AwakeAfterLoad(AwakeMode::FromFile);
        EXPECT_TRUE(read->IsSupported());
        EXPECT_EQ(read->GetScriptText(), kStaticText);
        EXPECT_EQ(read->GetDefaultProperties().m_Colors[FastPropertyName("_Color")].b, 0.75f);
        EXPECT_EQ(read->GetStaticProperties().m_TexEnvs.count(FastPropertyName("_Ramp")), 1u);
    }
}

TEST_F(ShaderObjectTest, DestroyingARunTimeShaderRemovesItsNamesFromTheScriptMapper)
{
    auto* mapper = Create<ScriptMapper>();
    SetManagerInContext(ManagerContext::kScriptMapper, mapper);
    Shader* runtime = MakeShader(kLodText);
    Shader* fromFile = MakeShader(kLodText);
    // Persistent marks the shader as coming from a file, which is the only difference between the
    // two that matters here.
    fromFile->SetIsPersistent(true);
    mapper->GetShaders().Add(runtime, "Runtime");
    mapper->GetShaders().Add(fromFile, "FromFile");
    DestroySingleObject(runtime);
    DestroySingleObject(fromFile);
    // Only the run-time shader's entry is removed. The entry of the persistent one stays although
    // its object is gone, so a reader of the map must expect entries of dead objects.
    EXPECT_EQ(mapper->GetShaders().GetObjectToName().size(), 1u);
    EXPECT_EQ(mapper->GetShaders().GetObjectToName().begin()->second, "FromFile");
    SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
}
} // namespace
