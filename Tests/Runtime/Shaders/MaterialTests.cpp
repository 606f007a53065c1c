/*
 * Tests materials from creation to destruction: ownership of the property sheet, render queues,
 * property setters, instantiation, pass setup, storage and damaged references. A material keeps
 * saved values, which persist, and a property sheet, which is built from them and the shader and
 * can be thrown away and rebuilt. Many tests therefore change the shader or rebuild the sheet and
 * look at what survives. The record of the last set pass is global, and several tests destroy
 * objects to see that it lets go of them.
 */
#include "Runtime/Shaders/Material.h"

#include "External/vexil/Library/intshader.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Serialize/TransferFunctions/PPtrRemapTransfer.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
int MaterialPropertyId(const char* text)
{
    return FastPropertyName(text).GetIndex();
}

// Two passes and the Transparent queue set this shader apart from the opaque one below, so pass
// counts and queue numbers reveal which shader a material is using.
constexpr const char* kTransparentText = R"(Shader "Test/Transparent" {
    Properties {
        _Color ("Color", Color) = (1, 1, 1, 1)
        _Shininess ("Shininess", Range (0, 1)) = 0.5
        _MainTex ("Base", 2D) = "white" {}
    }
    SubShader { Tags { "Queue" = "Transparent" "RenderType" = "Glass" } Pass { } Pass { } } })";

// Having no queue tag, this shader gives queue 2000. Its _Shininess default of 0.1 differs from
// the 0.5 above, so a kept value can be told from a fresh default.
constexpr const char* kOpaqueText = R"(Shader "Test/Opaque" {
    Properties { _Shininess ("Shininess", Float) = 0.1 }
    SubShader { Pass { } } })";

// A sheet that counts its frees in the counter it was given.
class CountingSheet : public PropertySheet
{
public:
    // The counter is held by reference and raised in the destructor, so it must outlive the sheet.
    explicit CountingSheet(int& freed) : m_Freed(freed) {}
    ~CountingSheet() override { ++m_Freed; }

private:
    int& m_Freed;
};

class MaterialTest : public GraphicsTest
{
protected:
    Shader* MakeShader(const char* text)
    {
        Shader* shader = Create<Shader>();
        shader->SetScriptText(text);
        return shader;
    }
    Material* MakeMaterial(Shader* shader)
    {
        Material* material = Material::CreateWithShader(shader, 0);
        m_Objects.push_back(material->GetInstanceID());
        return material;
    }
};

TEST_F(MaterialTest, FreesItsSheetWhenReleasedReplacedOrDestroyed)
{
    int freed = 0;
    // Made without Create because the test destroys the material itself and counts the sheet freed
    // with it.
    Material* material = CreateTestObject<Material>();
    material->SetPropertySheet(std::make_unique<CountingSheet>(freed));
    material->ReleaseProperties();
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(material->GetPropertySheet(), nullptr);
    material->SetPropertySheet(std::make_unique<CountingSheet>(freed));
    // Replacing a sheet frees the one before it, which brings the count to 2; the sheet just set
    // is freed with the material as the third.
    material->SetPropertySheet(std::make_unique<CountingSheet>(freed));
    EXPECT_EQ(freed, 2);
    DestroySingleObject(material);
    EXPECT_EQ(freed, 3);
}

TEST_F(MaterialTest, AScriptQueueOutlivesShaderChangesWhileOthersFollowTheShader)
{
    Shader* transparent = MakeShader(kTransparentText);
    Shader* opaque = MakeShader(kOpaqueText);
    Material* material = MakeMaterial(transparent);
    EXPECT_STREQ(material->GetName(), "Test/Transparent");
    EXPECT_EQ(material->GetRenderQueue(), 3000);
    material->SetShader(opaque);
    EXPECT_EQ(material->GetRenderQueue(), 2000);
    material->SetShader(transparent);
    material->SetCustomRenderQueue(2500);
    EXPECT_EQ(material->GetRenderQueue(), 2500);
    // The raw queue carries a marker bit for a value set by script. GetRenderQueue leaves the bit
    // out, and the later shader changes do not overwrite a marked queue.
    EXPECT_EQ(material->GetRawRenderQueue(), 2500u | Material::kCustomQueueBit);
    material->SetShader(opaque);
    EXPECT_EQ(material->GetRenderQueue(), 2500);
    // Even without a shader the script's queue holds.
    material->SetShader(nullptr);
    EXPECT_EQ(material->GetRenderQueue(), 2500);
}

TEST_F(MaterialTest, SettersChangeSavedValuesOnlyWhenSavedAndUnsavedValuesLastUntilTheSheetIsRebuilt)
{
    Shader* transparent = MakeShader(kTransparentText);
    Shader* opaque = MakeShader(kOpaqueText);
    Material* material = MakeMaterial(transparent);
    QuarnPropertySheet& saved = material->GetSavedProperties();
    EXPECT_EQ(saved.m_Floats[FastPropertyName("_Shininess")], 0.5f) << "the shader's defaults are saved";

    material->SetFloat(MaterialPropertyId("_Shininess"), 0.75f);
    // The shader declares no such property, so the value goes into the sheet alone and nothing is
    // added to the saved values.
    material->SetFloat(MaterialPropertyId("_Undeclared"), 4.0f);
    material->SetColor(MaterialPropertyId("_Color"), {0.5f, 0.25f, 0.0f, 1.0f});
    // Index 2 is blue: it goes from 0 to 0.125 while green keeps its 0.25.
    material->SetColorIndexed(MaterialPropertyId("_Color"), 2, 0.125f);
    material->SetTextureScale(MaterialPropertyId("_MainTex"), {2.0f, 3.0f});
    material->SetTextureOffset(MaterialPropertyId("_MainTex"), {0.5f, 0.0f});
    // Components 0 and 1 are the scale and 2 and 3 the offset, so index 3 changes the offset's y
    // from 0 to 0.25 and leaves the scale at (2, 3).
    material->SetTextureScaleOffsetComponent(MaterialPropertyId("_MainTex"), 3, 0.25f);
    EXPECT_EQ(saved.m_Floats[FastPropertyName("_Shininess")], 0.75f);
    // Uses count because operator[] on a standard map would insert the very entry whose absence is
    // being checked.
    EXPECT_EQ(saved.m_Floats.count(FastPropertyName("_Undeclared")), 0u);
    EXPECT_EQ(saved.m_Colors[FastPropertyName("_Color")].b, 0.125f);
    EXPECT_EQ(material->GetFloat(MaterialPropertyId("_Undeclared")), 4.0f);
    EXPECT_EQ(material->GetColor(MaterialPropertyId("_Color")).g, 0.25f);
    EXPECT_EQ(material->GetTextureScale(MaterialPropertyId("_MainTex")).y, 3.0f);
    EXPECT_EQ(material->GetTextureOffset(MaterialPropertyId("_MainTex")).y, 0.25f);
    // A property that was never set answers with a neutral value: scale 1 here, the identity
    // matrix further down and 0 for a float.
    EXPECT_EQ(material->GetTextureScale(MaterialPropertyId("_Absent")).x, 1.0f);

    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.Get(0, 3) = 5.0f;
    material->SetMatrix(MaterialPropertyId("_Projector"), matrix);
    EXPECT_EQ(material->GetMatrix(MaterialPropertyId("_Projector")).Get(0, 3), 5.0f);
    EXPECT_EQ(material->GetMatrix(MaterialPropertyId("_NoMatrix")).Get(1, 1), 1.0f);

    // Rebuilding (here by a shader change) keeps saved values and loses the others.
    material->SetShader(opaque);
    EXPECT_EQ(material->GetFloat(MaterialPropertyId("_Undeclared")), 0.0f);
    // The saved 0.75 wins over the new shader's default of 0.1.
    EXPECT_EQ(material->GetFloat(MaterialPropertyId("_Shininess")), 0.75f);
    EXPECT_FALSE(material->HasProperty(MaterialPropertyId("_Projector")));
}

TEST_F(MaterialTest, TexturesOfTheWrongKindAreClearedWithAnErrorWhenTheSheetIsBuilt)
{
    Shader* shader = MakeShader(kTransparentText);
    Material* material = MakeMaterial(shader);
    auto* cube = Create<Cubemap>();
    // Writing to the saved values directly avoids SetTexture, so the cube map in a 2D slot is
    // first noticed when BuildProperties runs.
    material->GetSavedProperties().GetOrCreateTexEnv(FastPropertyName("_MainTex")).m_Texture = PPtr<Texture>(cube);
    Messages().clear();
    material->BuildProperties();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("The material had textures of the wrong type assigned. Texture bindings cleared"),
              std::string::npos);
    EXPECT_EQ(material->GetTexture(MaterialPropertyId("_MainTex")), nullptr);

    // The saved texture is what GetTexture answers, not a static one in the sheet.
    auto* texture = Create<TestTexture>();
    material->SetTexture(MaterialPropertyId("_MainTex"), texture);
    EXPECT_EQ(material->GetTexture(MaterialPropertyId("_MainTex")), texture);
    // Only the sheet's entry is cleared here; GetTexture still answers from the saved values.
    material->GetProperties().SetTexture(MaterialPropertyId("_MainTex"), nullptr);
    EXPECT_EQ(material->GetTexture(MaterialPropertyId("_MainTex")), texture);
}

TEST_F(MaterialTest, InstantiatingCopiesOncePerOwnerAndReportsItOutsidePlayMode)
{
    Shader* shader = MakeShader(kTransparentText);
    Material* shared = MakeMaterial(shader);
    shared->SetName("Glass");
    shared->SetCustomRenderQueue(2100);
    shared->SetFloat(MaterialPropertyId("_Shininess"), 0.9f);
    // The owner only lends its instance ID to the copy, so another material serves the purpose.
    Material* owner = Create<Material>();

    Messages().clear();
    SetWorldPlaying(false);
    Material* copy = GetInstantiatedMaterial(shared, owner, false);
    ASSERT_NE(copy, nullptr);
    m_Objects.push_back(copy->GetInstanceID());
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_STREQ(copy->GetName(), "Glass (Instance)");
    EXPECT_EQ(copy->GetOwner(), owner->GetInstanceID());
    // The raw values are compared so that the script marker must be copied along with the 2100.
    EXPECT_EQ(copy->GetRawRenderQueue(), shared->GetRawRenderQueue());
    EXPECT_EQ(copy->GetFloat(MaterialPropertyId("_Shininess")), 0.9f);
    EXPECT_NE(copy->GetPropertySheet(), shared->GetPropertySheet());
    // A copy that already belongs to this owner is returned as it is, which keeps repeated calls
    // from piling up copies. Without an owner the shared material itself comes back.
    EXPECT_EQ(GetInstantiatedMaterial(copy, owner, false), copy);
    EXPECT_EQ(GetInstantiatedMaterial(shared, nullptr, false), shared);

    Messages().clear();
    // A different owner gets a copy of its own, and passing true suppresses the message that the
    // first copy logged.
    Material* silent = GetInstantiatedMaterial(shared, shader, true);
    m_Objects.push_back(silent->GetInstanceID());
    EXPECT_TRUE(Messages().empty());
    // Both copies are linked to the shader, so its changes reach them.
    shader->SetMaximumLOD(100);
    EXPECT_EQ(GetInstantiatedMaterial(nullptr, nullptr, false), nullptr) << "no built-in resources here";
}

TEST_F(MaterialTest, SetPassRecordsWhatItAppliedAndFallsBackToTheErrorShader)
{
    Shader* shader = MakeShader(kTransparentText);
    Material* material = MakeMaterial(shader);
    EXPECT_EQ(material->GetPassCount(), 2);
    EXPECT_TRUE(material->SetPass(1));
    EXPECT_EQ(GetLastSetPass().material, material);
    EXPECT_EQ(GetLastSetPass().shader, shader);
    EXPECT_EQ(GetLastSetPass().pass, 1);
    // Setting a pass also makes the material's sheet the active one of the parsed shader.
    EXPECT_EQ(shader->GetParsedShader()->GetActiveSheet(), material->GetPropertySheet());
    // The shader has passes 0 and 1, so index 2 is refused.
    EXPECT_FALSE(material->SetPass(2));
    EXPECT_EQ(material->GetTag("RenderType", false, "none"), "Glass");
    EXPECT_EQ(material->GetTag("Missing", false, "none"), "none");

    // A material without a shader draws with the default one, whose parsed form is the error
    // shader; tag queries then return the fallback text.
    Material* bare = Create<Material>();
    EXPECT_TRUE(bare->SetPass(0));
    EXPECT_EQ(GetLastSetPass().shader, Shader::GetDefault());
    EXPECT_EQ(GetCurrentShaderObject(), Shader::GetDefault());
    EXPECT_EQ(Shader::GetDefault()->GetParsedShader(), GetErrorShader());
    EXPECT_EQ(bare->GetTag("RenderType", false, "none"), "none");
    EXPECT_FALSE(bare->NeedsScreenCopy());

    // The shader passed in replaces the material's own for this call, and the record names the one
    // actually used.
    EXPECT_TRUE(bare->SetPassWithShader(0, shader, 0));
    EXPECT_EQ(GetLastSetPass().shader, shader);
    // Destroying the recorded material has to clear its pointer from the global record, or later
    // readers would follow a dangling one.
    DestroySingleObject(bare);
    EXPECT_EQ(GetLastSetPass().material, nullptr);

    // A shader that goes away leaves the record too, so the record never points at it.
    Shader* passing = CreateTestObject<Shader>();
    passing->SetScriptText(kOpaqueText);
    EXPECT_TRUE(material->SetPassWithShader(0, passing, 0));
    DestroySingleObject(passing);
    EXPECT_EQ(GetLastSetPass().shader, nullptr);
    EXPECT_EQ(GetLastSetPass().material, material);
}

TEST_F(MaterialTest, SetPassFollowsTheShaderAcrossChangesAndItsDestruction)
{
    Shader* first = MakeShader(kTransparentText);
    Material* material = MakeMaterial(first);
    EXPECT_TRUE(material->SetPass(1));
    EXPECT_EQ(GetLastSetPass().shader, first);

    Shader* second = CreateTestObject<Shader>();
    second->SetScriptText(kOpaqueText);
    material->SetShader(second);
    // Pass 1 was valid for the first shader, but the second has a single pass. The refusal shows
    // that the index is checked against the current shader.
    EXPECT_FALSE(material->SetPass(1));
    EXPECT_TRUE(material->SetPass(0));
    EXPECT_EQ(GetLastSetPass().shader, second);

    // A shader that dies leaves the material on the default shader.
    DestroySingleObject(second);
    // Pass 1 is valid again because the error shader has two passes, unlike the shader that was
    // just destroyed.
    EXPECT_TRUE(material->SetPass(1));
    EXPECT_EQ(GetLastSetPass().shader, Shader::GetDefault());
}

TEST_F(MaterialTest, ShadersThatGrabTheScreenAskForAScreenCopy)
{
    // The callback is a lambda without captures, so it can only reach a counter with static
    // storage. The reset on entry keeps repeated runs in one process independent.
    static int requests = 0;
    requests = 0;
    // Grab passes need render textures.
    const GraphicsCaps savedCaps = gGraphicsCaps;
    // The capabilities are set before the shader text is given, so the grab pass is supported from
    // the moment the shader is parsed.
    gGraphicsCaps.hasRenderToTexture = true;
    gGraphicsCaps.hasRenderToRectTexture = true;
    SetScreenCopyRequestCallback([] { ++requests; });
    Shader* grabbing = MakeShader(R"(Shader "Test/Grab" { SubShader { GrabPass { } Pass { } } })");
    Material* material = MakeMaterial(MakeShader(kOpaqueText));
    EXPECT_FALSE(material->NeedsScreenCopy());
    material->SetShader(grabbing);
    EXPECT_TRUE(material->NeedsScreenCopy());
    // The opaque shader asked for nothing, so the single request comes from the grabbing one.
    EXPECT_EQ(requests, 1);
    SetScreenCopyRequestCallback(nullptr);
    gGraphicsCaps = savedCaps;
}

TEST_F(MaterialTest, StoredMaterialsRoundTripAndOlderVersionsKeepNoSavedValues)
{
    Shader* shader = MakeShader(kTransparentText);
    Material* source = MakeMaterial(shader);
    source->SetFloat(MaterialPropertyId("_Shininess"), 0.25f);
    const Bytes native = WriteObjectNative(*source);
    TypeTree tree = ObjectTreeOf(*source);
    EXPECT_EQ(tree.version, 3);
    // Reader 0 takes the native bytes, 1 the byte-swapped ones, and 2 and 3 read through a stored
    // type tree that claims version 3 and version 2. The data is the same each time, so only the
    // claimed version can cause the different result of reader 3.
    for (int reader = 0; reader < 4; ++reader)
    {
        SCOPED_TRACE(reader);
        Material* read = Create<Material>();
        if (reader == 0)
            ReadObjectStreamed<FastBinaryRead>(native, *read);
        else if (reader == 1)
            ReadObjectStreamed<FastBinaryReadSwapped>(SwapStoredBytes(tree, native), *read);
        else
        {
            TypeTree stored = tree;
            stored.version = reader == 2 ? 3 : 2;
            ReadObjectSafe(stored, native, *read, 0);
        }
        read->AwakeAfterLoad(AwakeMode::FromFile);
        EXPECT_EQ(read->GetShader(), shader);
        // Loading leaves the sheet unbuilt; the values are still available to GetFloat below.
        EXPECT_EQ(read->GetPropertySheet(), nullptr);
        // Version 2 data yields no saved floats, so _Shininess falls back to the shader's default
        // of 0.5. The other readers bring back the stored 0.25.
        EXPECT_EQ(read->GetSavedProperties().m_Floats.size(), reader == 3 ? 0u : 1u);
        EXPECT_EQ(read->GetFloat(MaterialPropertyId("_Shininess")), reader == 3 ? 0.5f : 0.25f);
    }
}

// Gives every reference the walk visits one instance ID.
class ReferenceReplacer : public PPtrRemapFunctor
{
public:
    explicit ReferenceReplacer(std::int32_t replacement) : m_Replacement(replacement) {}
    // Ignores what the reference pointed to, so references of every type end up naming the same
    // object.
    std::int32_t Remap(std::int32_t, std::uint32_t) override { return m_Replacement; }

private:
    std::int32_t m_Replacement;
};

TEST_F(MaterialTest, ReferencesToObjectsOfAnotherClassResolveToNone)
{
    Shader* shader = MakeShader(kTransparentText);
    Material* material = MakeMaterial(shader);
    material->SetTexture(MaterialPropertyId("_MainTex"), Create<TestTexture>());
    // Damaged data: the shader and the saved texture both name a material.
    Material* other = Create<Material>();
    ReferenceReplacer replacer(other->GetInstanceID());
    PPtrRemapTransfer walk(replacer, true);
    // The walk rewrites the IDs in place without checking classes. That leaves the shader
    // reference naming a material, as the assertion below confirms before the rest relies on it.
    material->VirtualTransfer(walk);
    ASSERT_EQ(material->GetShaderPPtr().GetInstanceID(), other->GetInstanceID());

    // The ID belongs to a living object of the wrong class, so the lookup has to compare classes
    // and not just existence before falling back to the default shader.
    EXPECT_EQ(material->GetShader(), Shader::GetDefault());
    material->BuildProperties();
    EXPECT_EQ(material->GetTexture(MaterialPropertyId("_MainTex")), nullptr);
    EXPECT_FALSE(material->NeedsScreenCopy());
    EXPECT_TRUE(material->SetPass(0)) << "the error shader draws";
}

TEST_F(MaterialTest, TheDefaultMaterialIsMadeOnceAndHidden)
{
    Material* material = GetDefaultMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetHideFlags(), 13);
    EXPECT_EQ(GetDefaultMaterial(), material);
    // The default material was not made through Create, so the test destroys it here instead of
    // leaving it to TearDown.
    DestroySingleObject(material);
}
} // namespace
