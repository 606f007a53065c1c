/*
 * Checks a sheet of saved floats, colours and texture entries: its byte layout, its behaviour
 * under three readers, and how values move between it and other sheets. The saved sheet is keyed
 * by FastPropertyName and the runtime PropertySheet by that name's integer index, so SavedName and
 * SavedId called with one text address the same property on both sides. Indexing a saved map
 * creates a missing entry, which is why the tests check sizes first or use count to ask whether a
 * name is there.
 */
#include "Runtime/Shaders/QuarnPropertySheet.h"

#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/ShaderParser.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
// Key for the maps of a QuarnPropertySheet.
FastPropertyName SavedName(const char* text)
{
    return FastPropertyName(text);
}

// Key for a runtime PropertySheet, which takes the index of the name instead of the name object.
int SavedId(const char* text)
{
    return FastPropertyName(text).GetIndex();
}

// The stored layout of a saved sheet written from lists, so that a name may occur twice.
struct StoredSheet
{
    // Uses the type name of the sheet whose bytes it imitates.
    static const char* GetTypeString() { return "QuarnPropertySheet"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The stream carries no field names, so the order has to be textures, floats, colours, as
        // in the real sheet. The explicit "map" describes these lists of pairs as the maps they
        // imitate.
        transfer.TransferWithTypeString(texEnvs, "m_TexEnvs", "map");
        transfer.TransferWithTypeString(floats, "m_Floats", "map");
        transfer.TransferWithTypeString(colors, "m_Colors", "map");
    }
    // Vectors keep duplicates and their order, which the maps of the real sheet cannot hold.
    std::vector<std::pair<FastPropertyName, QuarnTexEnv>> texEnvs;
    std::vector<std::pair<FastPropertyName, float>> floats;
    std::vector<std::pair<FastPropertyName, ColorRGBAf>> colors;
};

class QuarnPropertySheetTest : public GraphicsTest
{
};

TEST_F(QuarnPropertySheetTest, AFiveByteNameIsStoredAsItsLengthItsBytesAndThreeZeroBytes)
{
    QuarnPropertySheet sheet;
    // With one float set, the texture and colour maps stay empty and are written as bare zero
    // counts.
    sheet.m_Floats[SavedName("_Glow")] = 0.5f;
    const Bytes bytes = WriteNative(sheet);
    const float half = 0.5f;
    // Reads as texture count 0, float count 1, name length 5, the five characters, then three
    // zeros that bring 5 bytes up to 8, so the float starts on a multiple of four. The counts are
    // spelled low byte first.
    Bytes expected = {0, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, '_', 'G', 'l', 'o', 'w', 0, 0, 0};
    const auto* halfBytes = reinterpret_cast<const std::uint8_t*>(&half);
    expected.insert(expected.end(), halfBytes, halfBytes + 4);
    // The colour count, zero, ends the data: 20 + 4 + 4 = 28 bytes in all.
    expected.insert(expected.end(), {0, 0, 0, 0});
    EXPECT_EQ(bytes, expected);
}

TEST_F(QuarnPropertySheetTest, EveryReaderKeepsTheFirstOfTwoEntriesOfOneName)
{
    StoredSheet stored;
    QuarnTexEnv env;
    env.m_Scale = {2.0f, 3.0f};
    env.m_Offset = {0.25f, 0.5f};
    stored.texEnvs = {{SavedName("_MainTex"), env}};
    // The two values of the repeated name differ, so the result tells which entry won: 0.7 if the
    // first is kept, 0.1 if a later one overwrites it.
    stored.floats = {{SavedName("_Shininess"), 0.7f}, {SavedName("_Shininess"), 0.1f}, {SavedName("_Cutoff"), 0.5f}};
    stored.colors = {{SavedName("_Color"), {1.0f, 0.5f, 0.25f, 1.0f}}, {SavedName("_Color"), {0.0f, 0.0f, 0.0f, 0.0f}}};
    const Bytes native = WriteNative(stored);
    // The tree comes from the real sheet while the bytes come from StoredSheet. Swapping and safe
    // reading walk those bytes by this tree, so the two layouts must agree.
    const TypeTree tree = TreeOf<QuarnPropertySheet>();
    EXPECT_EQ(tree.version, 2);

    // Reader 0 takes the native bytes, reader 1 the same bytes with their order swapped, and
    // reader 2 matches the native bytes against the type tree.
    for (int reader = 0; reader < 3; ++reader)
    {
        SCOPED_TRACE(reader);
        QuarnPropertySheet sheet;
        // An entry held before the read must be gone afterwards; if reading merely added to the
        // maps, the size below would be 3 instead of 2.
        sheet.m_Floats[SavedName("_Stale")] = 9.0f;
        if (reader == 0)
            ReadStreamed<FastBinaryRead>(native, sheet);
        else if (reader == 1)
            ReadStreamed<FastBinaryReadSwapped>(SwapStoredBytes(tree, native), sheet);
        else
            ReadSafe(tree, native, sheet);
        // The size has to be checked before indexing, because indexing a missing name would add it
        // and hide the loss.
        ASSERT_EQ(sheet.m_Floats.size(), 2u);
        EXPECT_EQ(sheet.m_Floats[SavedName("_Shininess")], 0.7f);
        EXPECT_EQ(sheet.m_Floats[SavedName("_Cutoff")], 0.5f);
        ASSERT_EQ(sheet.m_Colors.size(), 1u);
        // Green is 0.5 in the first stored colour and 0 in the second.
        EXPECT_EQ(sheet.m_Colors[SavedName("_Color")].g, 0.5f);
        ASSERT_EQ(sheet.m_TexEnvs.size(), 1u);
        const QuarnTexEnv& read = sheet.m_TexEnvs[SavedName("_MainTex")];
        EXPECT_EQ(read.m_Scale.y, 3.0f);
        EXPECT_EQ(read.m_Offset.x, 0.25f);
        EXPECT_EQ(read.rotation, 0.0f);
    }
}

TEST_F(QuarnPropertySheetTest, AddingMissingValuesKeepsTheValuesAlreadyHeld)
{
    QuarnPropertySheet mine;
    // Both sheets hold _Shininess and _MainTex with different values; _Cutoff, _Color and _BumpMap
    // exist in the other sheet alone.
    mine.m_Floats[SavedName("_Shininess")] = 0.2f;
    mine.GetOrCreateTexEnv(SavedName("_MainTex")).m_Scale = {4.0f, 4.0f};
    QuarnPropertySheet other;
    other.m_Floats[SavedName("_Shininess")] = 0.9f;
    other.m_Floats[SavedName("_Cutoff")] = 0.5f;
    other.m_Colors[SavedName("_Color")] = {1.0f, 0.0f, 0.0f, 1.0f};
    QuarnTexEnv& bump = other.GetOrCreateTexEnv(SavedName("_BumpMap"));
    bump.pivot = {0.5f, 0.5f};
    bump.rotation = 45.0f;
    other.GetOrCreateTexEnv(SavedName("_MainTex")).m_Scale = {1.0f, 1.0f};

    mine.AddMissingFrom(other);
    EXPECT_EQ(mine.m_Floats[SavedName("_Shininess")], 0.2f);
    EXPECT_EQ(mine.m_Floats[SavedName("_Cutoff")], 0.5f);
    EXPECT_EQ(mine.m_Colors[SavedName("_Color")].r, 1.0f);
    // A texture entry is kept or taken as a whole: the scale stays 4 although the other sheet has
    // 1, while the missing _BumpMap arrives with its pivot and rotation.
    EXPECT_EQ(mine.m_TexEnvs[SavedName("_MainTex")].m_Scale.x, 4.0f);
    EXPECT_EQ(mine.m_TexEnvs[SavedName("_BumpMap")].rotation, 45.0f);
    EXPECT_EQ(mine.m_TexEnvs[SavedName("_BumpMap")].pivot.y, 0.5f);

    // Assigning replaces everything; assigning itself changes nothing.
    QuarnPropertySheet copy;
    copy.m_Floats[SavedName("_Gone")] = 1.0f;
    copy.Assign(other);
    EXPECT_EQ(copy.m_Floats.count(SavedName("_Gone")), 0u);
    EXPECT_EQ(copy.m_Floats[SavedName("_Shininess")], 0.9f);
    // Clearing the target before copying would empty the sheet here; the two floats must survive.
    copy.Assign(copy);
    EXPECT_EQ(copy.m_Floats.size(), 2u);
}

TEST_F(QuarnPropertySheetTest, ValuesMissingFromARuntimeSheetAreTakenWithScaleAndOffsetFromItsMatrix)
{
    PropertySheet runtime;
    runtime.SetFloat(SavedId("_Cutoff"), 0.3f);
    runtime.SetVector(SavedId("_Color"), {0.1f, 0.2f, 0.3f, 0.4f});
    runtime.GetOrCreateTexEnv(SavedId("_MainTex"));
    // The four numbers all differ, so mixing up the axes, or scale with offset, would show.
    runtime.SetTextureScale(SavedId("_MainTex"), 2.0f, 5.0f);
    runtime.SetTextureOffset(SavedId("_MainTex"), 0.25f, 0.75f);

    QuarnPropertySheet saved;
    saved.m_Floats[SavedName("_Cutoff")] = 0.9f;
    saved.AddMissingFromPropertySheet(runtime);
    // The saved 0.9 wins over the runtime 0.3, since the name was already present.
    EXPECT_EQ(saved.m_Floats[SavedName("_Cutoff")], 0.9f);
    // The fourth component of the runtime vector becomes the alpha of the saved colour.
    EXPECT_EQ(saved.m_Colors[SavedName("_Color")].a, 0.4f);
    const QuarnTexEnv& env = saved.m_TexEnvs[SavedName("_MainTex")];
    EXPECT_FLOAT_EQ(env.m_Scale.x, 2.0f);
    EXPECT_FLOAT_EQ(env.m_Scale.y, 5.0f);
    EXPECT_FLOAT_EQ(env.m_Offset.x, 0.25f);
    EXPECT_FLOAT_EQ(env.m_Offset.y, 0.75f);
    // The runtime entry had no texture, which is saved as a reference with instance ID 0.
    EXPECT_EQ(env.m_Texture.GetInstanceID(), 0);
}

TEST_F(QuarnPropertySheetTest, SavedTexturesOfTheWrongDimensionAreClearedUnlessTheDeclarationTakesAny)
{
    // The default sheet of a parsed shader carries the declared dimension of each texture
    // property, against which the saved references are checked.
    std::unique_ptr<IntShader> parsed = ParseShader(R"(Shader "Dims" {
        Properties { _Flat ("Flat", 2D) = "white" {} _Either ("Either", Any) = "" {} _Sky ("Sky", Cube) = "" {} }
        SubShader { Pass { } } })");
    ASSERT_NE(parsed, nullptr);
    auto* cube = Create<Cubemap>();
    auto* flat = Create<TestTexture>();

    QuarnPropertySheet saved;
    // The same cube map goes into all three declared names, so the declaration alone decides: 2D
    // rejects it, Any and Cube accept it.
    saved.GetOrCreateTexEnv(SavedName("_Flat")).m_Texture = PPtr<Texture>(cube);
    saved.GetOrCreateTexEnv(SavedName("_Either")).m_Texture = PPtr<Texture>(cube);
    saved.GetOrCreateTexEnv(SavedName("_Sky")).m_Texture = PPtr<Texture>(cube);
    // A reference that resolves to nothing is left alone.
    saved.GetOrCreateTexEnv(SavedName("_Gone")).m_Texture.SetInstanceID(987654);
    // The result is true when a reference was cleared; the second call further down, with a
    // fitting texture, returns false.
    EXPECT_TRUE(saved.CheckTextureDimensions(parsed->GetDefaultSheet()));
    EXPECT_EQ(saved.m_TexEnvs[SavedName("_Flat")].m_Texture.GetInstanceID(), 0);
    EXPECT_EQ(saved.m_TexEnvs[SavedName("_Either")].m_Texture.Resolve(), cube);
    EXPECT_EQ(saved.m_TexEnvs[SavedName("_Sky")].m_Texture.Resolve(), cube);
    EXPECT_EQ(saved.m_TexEnvs[SavedName("_Gone")].m_Texture.GetInstanceID(), 987654);

    saved.GetOrCreateTexEnv(SavedName("_Flat")).m_Texture = PPtr<Texture>(flat);
    EXPECT_FALSE(saved.CheckTextureDimensions(parsed->GetDefaultSheet()));
    EXPECT_EQ(saved.m_TexEnvs[SavedName("_Flat")].m_Texture.Resolve(), flat);

    // Only names the runtime sheet holds a texture for stay.
    saved.RemoveTexEnvsNotIn(parsed->GetDefaultSheet());
    EXPECT_EQ(saved.m_TexEnvs.size(), 3u);
    EXPECT_EQ(saved.m_TexEnvs.count(SavedName("_Gone")), 0u);
}

TEST_F(QuarnPropertySheetTest, OnlyNamesTheRuntimeSheetDefinesReceiveSavedValues)
{
    PropertySheet runtime;
    // These three calls define the names; what the saved sheet holds beyond them must not create
    // new runtime properties.
    runtime.SetFloat(SavedId("_Cutoff"), 0.5f);
    runtime.SetVector(SavedId("_Color"), {1.0f, 1.0f, 1.0f, 1.0f});
    runtime.GetOrCreateTexEnv(SavedId("_MainTex"));
    auto* texture = Create<TestTexture>();

    QuarnPropertySheet saved;
    saved.m_Floats[SavedName("_Cutoff")] = 0.25f;
    saved.m_Floats[SavedName("_Undeclared")] = 7.0f;
    saved.m_Colors[SavedName("_Color")] = {0.5f, 0.25f, 0.125f, 1.0f};
    saved.m_Colors[SavedName("_OtherColor")] = {1.0f, 0.0f, 0.0f, 1.0f};
    QuarnTexEnv& env = saved.GetOrCreateTexEnv(SavedName("_MainTex"));
    env.m_Texture = PPtr<Texture>(texture);
    env.m_Scale = {2.0f, 2.0f};
    env.m_Offset = {0.5f, 0.0f};
    saved.GetOrCreateTexEnv(SavedName("_Detail"));

    saved.AssignDefinedPropertiesTo(runtime);
    EXPECT_EQ(*runtime.GetFloats().Find(SavedId("_Cutoff")), 0.25f);
    EXPECT_EQ(runtime.GetFloats().Find(SavedId("_Undeclared")), nullptr);
    EXPECT_EQ(runtime.GetVectors().Find(SavedId("_Color"))->y, 0.25f);
    EXPECT_EQ(runtime.GetVectors().Find(SavedId("_OtherColor")), nullptr);
    EXPECT_EQ(runtime.FindTexEnv(SavedId("_Detail")), nullptr);
    const TexEnv* bound = runtime.FindTexEnv(SavedId("_MainTex"));
    ASSERT_NE(bound, nullptr);
    // The runtime entry stores the texture as an instance ID, so IDs are compared, not pointers.
    EXPECT_EQ(bound->GetTexture(), texture->GetInstanceID());
    // In this array index 0 holds the x scale and index 2 the x offset.
    EXPECT_FLOAT_EQ(bound->GetScaleOffset()[0], 2.0f);
    EXPECT_FLOAT_EQ(bound->GetScaleOffset()[2], 0.5f);
}
} // namespace
