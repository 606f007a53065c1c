/*
 * Checks how a texture environment builds its matrix, follows the texture it refers to and sends
 * itself to the device. The matrix tests read results through Map, the list tests compare a
 * texture's user list through Users, and the application tests read the calls logged by the
 * recording device that the fixture creates in SetUp. That log only grows, so a test clears it
 * before the applications it counts next. The current shader, the builtin default, the override
 * and the capabilities are global, so the tests that set them reset them at their end.
 */
#include "External/vexil/Library/TexEnv.h"
#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureStage.h"
#include "Runtime/Graphics/BuiltinDefaultTextures.h"
#include "Tests/External/vexil/Library/VexilTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{

// The texture-space point the environment's own matrix maps (x, y) to.
std::pair<float, float> Map(const TexEnv& environment, float x, float y)
{
    const Matrix4x4f& m = environment.GetMatrix();
    // Get takes row, then column. The point is taken with z = 0 and w = 1, so column 2 drops out
    // and column 3 is the translation.
    return {m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 3), m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 3)};
}

std::vector<TexEnv*> Users(Texture& texture)
{
    std::vector<TexEnv*> users;
    // Keeps the order of the list, which the tests compare too. The downcast holds because the
    // users linked here are texture environments.
    for (TextureUser& user : texture.GetTextureUsers())
        users.push_back(static_cast<TexEnv*>(&user));
    return users;
}

using TexEnvTest = VexilTest;

TEST_F(TexEnvTest, ScaleAndOffsetWithinTheToleranceAreStoredExactlyAndKeepTheIdentity)
{
    TexEnv environment;
    environment.SetScale(1.0000005f, 1.0f);
    EXPECT_TRUE(environment.IsIdentity());
    // Exact equality shows that 1.0000005 was replaced by 1 when stored, not merely treated as
    // close enough by IsIdentity.
    EXPECT_EQ(environment.GetScaleOffset()[0], 1.0f);
    environment.SetOffset(0.0000005f, -0.0000005f);
    EXPECT_TRUE(environment.IsIdentity());
    EXPECT_EQ(environment.GetScaleOffset()[2], 0.0f);
    environment.SetPivot(0.5f, 0.5f);
    // With the pivot away from the origin a real rotation would also move the origin, so this
    // checks that a tiny angle counts as none.
    environment.SetRotation(0.0000001f);
    EXPECT_TRUE(environment.IsIdentity());
    environment.SetOffset(0.25f, 0.0f);
    EXPECT_FALSE(environment.IsIdentity());
    // Scale 1 and no real rotation leave only the offset, so the origin lands on (0.25, 0). The
    // value is exact in binary, which allows the exact comparison.
    EXPECT_EQ(Map(environment, 0, 0), std::make_pair(0.25f, 0.0f));
    environment.ResetTransform();
    EXPECT_TRUE(environment.IsIdentity());
    EXPECT_TRUE(environment.GetMatrix().IsIdentity(1e-6f));
}

TEST_F(TexEnvTest, RotationTurnsAboutThePivot)
{
    TexEnv environment;
    environment.SetPivot(0.5f, 0.5f);
    environment.SetRotation(90.0f);
    EXPECT_FALSE(environment.IsIdentity());
    // The pivot is the fixed point of the rotation, whatever the angle.
    auto [cx, cy] = Map(environment, 0.5f, 0.5f);
    EXPECT_NEAR(cx, 0.5f, 1e-6f);
    EXPECT_NEAR(cy, 0.5f, 1e-6f);
    // Relative to the pivot the point is (0.5, 0). It turns to (0, -0.5), which gives (0.5, 0)
    // after the pivot is added back, so a positive angle takes +x to -y.
    auto [x, y] = Map(environment, 1.0f, 0.5f);
    EXPECT_NEAR(x, 0.5f, 1e-6f);
    EXPECT_NEAR(y, 0.0f, 1e-6f);
    // One component without rotation writes only its matrix element.
    TexEnv plain;
    // Components 0 and 1 are the scale and 2 and 3 the offset, so component 3 ends up in row 1 of
    // the translation column.
    plain.SetScaleOffsetComponent(3, 0.75f);
    EXPECT_FALSE(plain.IsIdentity());
    EXPECT_EQ(plain.GetMatrix().Get(1, 3), 0.75f);
    EXPECT_EQ(plain.GetMatrix().Get(0, 0), 1.0f);
}

TEST_F(TexEnvTest, TexturesKeepTheirUsersUpToDate)
{
    VexilTestTexture* texture = CreateTexture(2);
    // Set before any environment is attached, so the values found below must have been fetched by
    // SetTexture itself.
    texture->SetUVScale(0.5f, 0.25f);
    texture->GetSettings().m_MipBias = -1.0f;
    TexEnv first;
    first.SetTexture(texture->GetInstanceID(), texture->GetInstanceID(), 2);
    EXPECT_EQ(first.uvScale[0], 0.5f);
    EXPECT_EQ(first.mipBias, -1.0f);
    TexEnv second;
    second.SetTexture(texture->GetInstanceID(), texture->GetInstanceID(), 2);
    {
        // A copy joins just before its source.
        TexEnv copy(first);
        // A copy shares the texture but not the identity: it gets its own ID and counts its
        // changes from 0.
        EXPECT_NE(copy.GetUniqueID(), first.GetUniqueID());
        EXPECT_EQ(copy.GetChangeCounter(), 0);
        EXPECT_EQ(Users(*texture), (std::vector<TexEnv*>{&copy, &first, &second}));
    }
    // The copy's destructor took it out of the list, and the order of the others did not change.
    EXPECT_EQ(Users(*texture), (std::vector<TexEnv*>{&first, &second}));

    // Only differences from this value are checked, since the setup above has already changed the
    // environment.
    const int counter = second.GetChangeCounter();
    texture->SetUVScale(1.0f, 0.5f);
    EXPECT_EQ(second.uvScale[1], 0.5f);
    EXPECT_EQ(second.GetChangeCounter(), counter + 1);
    // Writing the field tells nobody. ApplySettings is the step that passes the new bias to the
    // users and counts as their second change.
    texture->GetSettings().m_MipBias = 2.0f;
    texture->ApplySettings();
    EXPECT_EQ(first.mipBias, 2.0f);
    EXPECT_EQ(second.GetChangeCounter(), counter + 2);

    // A raw device texture and a reset leave the list.
    first.SetTextureID(99, 1, 1);
    // Only the link to the texture is gone: the environment still reports the instance ID it was
    // given earlier.
    EXPECT_EQ(first.GetTexture(), texture->GetInstanceID());
    second.Reset();
    // The two texture updates brought the counter to +2, and Reset adds two more.
    EXPECT_EQ(second.GetChangeCounter(), counter + 4);
    EXPECT_TRUE(texture->GetTextureUsers().empty());

    // A destroyed texture leaves its users with its instance ID, unlinked.
    TexEnv third;
    third.SetTexture(texture->GetInstanceID(), texture->GetInstanceID(), 2);
    // Read before the destruction, because the texture pointer must not be used afterwards.
    const int instanceID = texture->GetInstanceID();
    DestroySingleObject(texture);
    // The only texture of this test is gone already, so TearDown must not be left with its ID.
    m_Objects.clear();
    EXPECT_FALSE(third.userNode.IsInList());
    EXPECT_EQ(third.GetTexture(), instanceID);
}

TEST_F(TexEnvTest, NoDeviceTextureTakesTheGlobalTextureOfTheDefaultName)
{
    VexilTestTexture* black = CreateTexture(2);
    GetGlobalPropertySheet(0)->SetTexture(PropertyID("black"), black);
    TextureDefault declaration;
    declaration.defaultTextureName = PropertyID("black");
    TexEnv environment(declaration);
    // With neither an instance ID nor a device texture, the declared default name decides what is
    // bound.
    environment.SetTexture(0, 0, 2);
    EXPECT_EQ(environment.GetDeviceTexture(), black->GetInstanceID());
    // The fallback fills in the device texture only. The environment's own texture stays unset.
    EXPECT_EQ(environment.GetTexture(), 0);
}

TEST_F(TexEnvTest, AnUnchangedEnvironmentCostsAUnitSelectionAndAVectorStore)
{
    VexilTestTexture* texture = CreateTexture(2);
    TexEnv environment;
    environment.SetTexture(texture->GetInstanceID(), texture->GetInstanceID(), 2);
    environment.SetScale(2, 3);
    const float zero[4] = {};
    // Registers vector parameter 5, the index handed to ApplyTexture below. It starts at zero so
    // that a stored scale can be told from the initial value.
    m_Device->AddBuiltinVectorParam(0, 0, 5, zero);

    environment.ApplyTexture(0, 5);
    ASSERT_EQ(m_Device->calls.size(), 3u);
    const float id = float(texture->GetInstanceID());
    EXPECT_EQ(m_Device->calls[0], (GfxDeviceCall{"SetTexture", {0, id, 2, 1}}));
    // Reads as unit 0, dimension 2, identity flag 0 at index 3, vector parameter 5, then scale (2,
    // 3) and offset (0, 0).
    EXPECT_EQ(m_Device->calls[1], (GfxDeviceCall{"SetTextureTransform", {0, 2, 0, 0, 5, 2, 3, 0, 0}}));
    EXPECT_EQ(m_Device->calls[2], (GfxDeviceCall{"SetTextureBias", {0, 0}}));

    // The unchanged environment stores the vector it sent last itself.
    m_Device->calls.clear();
    environment.ApplyTexture(0, 5);
    EXPECT_TRUE(m_Device->calls.empty());
    // Element 1 of the stored vector is the y scale, 3. It has to be there even though no device
    // call was made.
    EXPECT_EQ(m_Device->builtInVectorParams[0].value[1], 3.0f);

    // Another unit, or a change, sends everything again.
    m_Device->calls.clear();
    environment.ApplyTexture(1, -1);
    environment.SetTexGen(1);
    environment.ApplyTexture(1, -1);
    // Three calls for the move to unit 1 and three more after SetTexGen, although the unit stayed
    // the same the second time.
    EXPECT_EQ(m_Device->calls.size(), 6u);

    // Units beyond the device's records are refused.
    m_Device->calls.clear();
    // The count itself is the first index past the end, and -1 below is the one before the start.
    environment.ApplyTexture(kMaxSupportedTextureUnits, -1);
    environment.ApplyTexture(-1, -1);
    EXPECT_TRUE(m_Device->calls.empty());
}

TEST_F(TexEnvTest, AMatrixPropertyIsSentOnEveryApplication)
{
    IntShader shader;
    // ResolveTexEnv finds the stage's properties through the current shader, so the shader is set
    // before the call.
    SetCurrentShader(&shader);
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.Get(0, 3) = 0.5f;
    shader.GetDefaultSheet().SetMatrix(PropertyID("_Projector"), matrix);

    PropertySheet& sheet = shader.GetDefaultSheet();
    sheet.SetTexture(PropertyID("_MainTex"), CreateTexture(2));
    TextureStage stage;
    stage.textureProperty = PropertyID("_MainTex");
    stage.matrixProperty = PropertyID("_Projector");
    TexEnv& environment = ResolveTexEnv(stage);
    // The result is the sheet's own environment, not a copy, so the matrix property set on it
    // stays there.
    EXPECT_EQ(&environment, sheet.FindTexEnv(PropertyID("_MainTex")));
    EXPECT_EQ(environment.GetMatrixProperty(), PropertyID("_Projector"));
    // The second round changes nothing, yet must send all three calls again: a matrix property
    // rules out the shortcut for unchanged environments.
    for (int i = 0; i < 2; ++i)
    {
        m_Device->calls.clear();
        environment.ApplyTexture(0, -1);
        ASSERT_EQ(m_Device->calls.size(), 3u) << i;
        // The environment's own scale and offset are the identity. The flag is 0 because the
        // matrix comes from the property, with its 0.5 translation.
        EXPECT_EQ(m_Device->calls[1].values[3], 0.0f) << "identity flag";
        EXPECT_EQ(m_Device->lastTextureMatrix.Get(0, 3), 0.5f);
    }
    // The shader is a local object, so the global pointer to it must be cleared before it is
    // destroyed.
    SetCurrentShader(nullptr);
}

TEST_F(TexEnvTest, WithoutATextureTheBuiltinDefaultOfTheDeclaredDimensionIsBound)
{
    SetBuiltinDefaultTexture(2, 4242);
    TextureDefault declaration;
    declaration.declaredDimension = 2;
    // Differs from the declared dimension on purpose, so that the result shows which of the two
    // picks the default.
    declaration.initialDimension = 6;
    TexEnv environment(declaration);
    environment.ApplyTexture(0, -1);
    ASSERT_FALSE(m_Device->calls.empty());
    EXPECT_EQ(m_Device->calls[0], (GfxDeviceCall{"SetTexture", {0, 4242, 2, 1}}));
    EXPECT_EQ(environment.GetTextureDimension(), 2);
    // Never skipped: the default may change underneath.
    m_Device->calls.clear();
    environment.ApplyTexture(0, -1);
    EXPECT_EQ(m_Device->calls.size(), 3u);
    SetBuiltinDefaultTexture(2, 0);
}

TEST_F(TexEnvTest, TheGlobalOverrideScalesAndOffsetsEnvironmentsThatUseIt)
{
    TextureDefault declaration;
    // This flag is what makes the environment take part in the global override.
    declaration.lightmap = true;
    TexEnv environment(declaration);
    environment.SetTexture(0, 31, 2);
    // The vector holds scale (2, 2) and offset (0.5, 0), and texture 77 takes the place of the
    // environment's own 31.
    SetGlobalTextureOverride({2, 2, 0.5f, 0}, 77);
    environment.ApplyTexture(0, -1);
    ASSERT_EQ(m_Device->calls.size(), 3u);
    EXPECT_EQ(m_Device->calls[0], (GfxDeviceCall{"SetTexture", {0, 77, 2, 1}}));
    EXPECT_EQ(m_Device->calls[1], (GfxDeviceCall{"SetTextureTransform", {0, 2, 0, 0, -1, 2, 2, 0.5f, 0}}));
    EXPECT_EQ(m_Device->lastTextureMatrix.Get(0, 3), 0.5f);
    ClearGlobalTextureOverride();
    m_Device->calls.clear();
    // The environment itself has not changed since the last application, but ending the override
    // must still send everything, now with its own texture and the identity.
    environment.ApplyTexture(0, -1);
    ASSERT_EQ(m_Device->calls.size(), 3u);
    EXPECT_EQ(m_Device->calls[0], (GfxDeviceCall{"SetTexture", {0, 31, 2, 1}}));
    EXPECT_EQ(m_Device->calls[1].values[3], 1.0f) << "identity flag";
}

TEST_F(TexEnvTest, LightTexturesNeedTheirCapabilities)
{
    struct Case
    {
        const char* property;
        int dimension;
        bool volume, cube, rectangle, projected;
        bool expected;
    };
    // In the first three rows only the capability for the given dimension is missing: cube for 4,
    // volume for 3, rectangle for 5. The fourth row has nothing but cube support and passes, so
    // _MainTex needs no projected textures. The last two rows lack only projected textures, which
    // both light textures require.
    const Case cases[] = {
        {"_MainTex", 4, true, false, true, true, false},
        {"_MainTex", 3, false, true, true, true, false},
        {"_MainTex", 5, true, true, false, true, false},
        {"_MainTex", 4, false, true, false, false, true},
        {"_LightTexture0", 2, true, true, true, true, true},
        {"_LightTexture0", 2, true, true, true, false, false},
        {"_LightTextureB0", 2, true, true, true, false, false},
    };
    // The capabilities are one global structure, so the whole of it is saved and restored.
    const GraphicsCaps saved = gGraphicsCaps;
    for (const Case& c : cases)
    {
        gGraphicsCaps.has3DTexture = c.volume;
        gGraphicsCaps.hasCubeMap = c.cube;
        gGraphicsCaps.hasTextureRect = c.rectangle;
        gGraphicsCaps.hasProjectedTextures = c.projected;
        TextureStage stage;
        stage.textureProperty = PropertyID(c.property);
        EXPECT_EQ(CheckTexEnvLightTexture(stage, c.dimension), c.expected) << c.property << " " << c.dimension;
    }
    gGraphicsCaps = saved;
}
} // namespace
