// Grab and off-screen passes: the pass textures they take by slot, the copy of the target
// a grab pass publishes with its projection, and the cleared texture an off-screen pass
// draws into and publishes before the next pass. Cameras and image filters are test hooks.

#include "External/vexil/Library/ShaderPassKinds.h"
#include "External/vexil/Library/TexEnv.h"
#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/RenderRegistry/VisibleRecords.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/OffScreenPasses.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Stands in for the object being drawn. Only its transform matters here: a test sets world, and
// the projection published by a pass is built from it. The other overrides merely make the class
// concrete.
class TestRenderer : public BaseRenderer
{
public:
    void Render(int) override {}
    // The inverse is identity whatever world holds, so nothing that depends on a true inverse can
    // be checked with this renderer.
    void GetWorldMatrixAndInverse(Matrix4x4f& matrix, Matrix4x4f& inverse) override
    {
        matrix = world;
        inverse.SetIdentity();
    }
    void GetWorldMatrix(Matrix4x4f& matrix) override { matrix = world; }
    void GetWorldAABB(AABB&) override {}
    void GetLocalAABB(AABB&) override {}
    void UpdateVisibleRecord(VisibleRecord&, int) override {}
    int GetLayer() override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }

    Matrix4x4f world;
};

// Reports itself enabled and without a target texture. The tests write the three public fields,
// and the hooks installed in SetUp hand them to the passes.
class TestCamera : public RenderManagerCamera
{
public:
    bool GetEnabled() const override { return true; }
    float GetDepth() const override { return 0.0f; }
    bool HasTargetTexture() const override { return false; }
    Rectf GetPixelRect() const override { return {0.0f, 0.0f, 640.0f, 480.0f}; }
    void Cull(bool) override {}
    void Render(int, Shader*, const std::string&) override {}
    void UpdateImplicitAspect() override {}

    Matrix4x4f projection;
    Matrix4x4f worldToCamera;
    RenderTexture* imageFilterTarget = nullptr;
};

// Holds instance IDs rather than pointers, so a recorded call can be compared without touching the
// textures. An ID of 0 stands for a null texture.
struct BlitCall
{
    int source;
    int destination;
    bool operator==(const BlitCall&) const = default;
};

// One list for the whole process, because the blit hook captures nothing and has to reach it from
// outside the fixture. It outlives each test, so SetUp empties it.
std::vector<BlitCall>& Blits()
{
    static std::vector<BlitCall> blits;
    return blits;
}

int IDOf(const RenderTexture* texture)
{
    return texture != nullptr ? texture->GetInstanceID() : 0;
}

int PropertyID(const char* name)
{
    return FastPropertyName(name).GetIndex();
}

// Gives each test a fresh buffer manager, hooks that record instead of drawing, and a renderer and
// camera with known matrices. No record or camera is current until BeginDrawing is called.
class TexturePassTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // The capabilities are a global, so they are copied before the two flags are forced on,
        // and TearDown puts the copy back for later tests.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.hasRenderToTexture = true;
        gGraphicsCaps.hasRenderToRectTexture = true;
        InitializeRenderBufferManager();
        Blits().clear();
        TexturePassCameraHooks hooks;
        // Records the request and copies no pixels. The tests can therefore check which textures
        // are involved, but not what the copy contains.
        hooks.blit = [](RenderTexture* source, RenderTexture* destination) {
            Blits().push_back({IDOf(source), IDOf(destination)});
        };
        // The casts in this hook and the next are unchecked, so the current camera must be a
        // TestCamera whenever a pass runs.
        hooks.imageFilterTarget = [](RenderManagerCamera& camera) {
            return static_cast<TestCamera&>(camera).imageFilterTarget;
        };
        hooks.cameraMatrices = [](RenderManagerCamera& camera, Matrix4x4f& projection, Matrix4x4f& worldToCamera) {
            projection = static_cast<TestCamera&>(camera).projection;
            worldToCamera = static_cast<TestCamera&>(camera).worldToCamera;
        };
        SetTexturePassCameraHooks(hooks);

        // Object origin at world (1, 0, 0), the camera 2 in front of the world origin,
        // half-size projection: the object origin lands on clip (0.5, 0, -1).
        m_Renderer.world.SetTranslate({1.0f, 0.0f, 0.0f});
        // The object's origin goes from world (1, 0, 0) to (1, 0, -2) in camera space, and the
        // scale of 0.5 then gives (0.5, 0, -1).
        m_Camera.worldToCamera.SetTranslate({0.0f, 0.0f, -2.0f});
        m_Camera.projection.SetScale({0.5f, 0.5f, 0.5f});
    }

    // Undoes SetUp from the users down to what they use. The current record and camera point at
    // members of this fixture, so they are dropped first. The pass slots and the active target are
    // released while the buffer manager still exists, and only then is it cleaned up and
    // destroyed. The base class goes last because m_RenderManager is needed above.
    void TearDown() override
    {
        SetCurrentVisibleRecord(nullptr);
        m_RenderManager->SetCurrentCamera(nullptr);
        SetTexturePassCameraHooks({});
        ResetOffScreenPassTextures();
        RenderTexture::SetActive(nullptr, -1, 0);
        GetRenderBufferManager()->Cleanup();
        CleanupRenderBufferManager();
        gGraphicsCaps = m_SavedCaps;
        GraphicsTest::TearDown();
    }

    // As a camera's render loop does while it draws the test renderer.
    void BeginDrawing()
    {
        // The record refers to the scene node inside m_Renderer. Both are fixture members, so the
        // pointers stay good until TearDown clears them.
        m_Record.sceneNode = &m_Renderer.GetSceneNode();
        SetCurrentVisibleRecord(&m_Record);
        m_RenderManager->SetCurrentCamera(&m_Camera);
    }

    // The size must be set before the texture is made active, since scaled pass textures are
    // measured against the active target.
    RenderTexture* MakeTarget(int width, int height)
    {
        RenderTexture* texture = Create<RenderTexture>();
        texture->SetWidth(width);
        texture->SetHeight(height);
        return texture;
    }

    // A shader text that fails to parse yields the error shader, so the check names the offending
    // text here instead of leaving a puzzling mismatch later. It is an EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    Shader* MakeShader(const char* text)
    {
        Shader* shader = Create<Shader>();
        shader->SetScriptText(text);
        EXPECT_NE(shader->GetParsedShader(), GetErrorShader()) << text;
        return shader;
    }

    // The result may be null when nothing was published under the name, so callers check it before
    // dereferencing.
    static TexEnv* GlobalTexEnv(const char* name)
    {
        return GetGlobalPropertySheet(0)->FindTexEnv(PropertyID(name));
    }

    // The environment maps the object's origin and (0, 2, 0) through bias × projection ×
    // world-to-camera × object-to-world: clip x 0.5 and y 0 or 1 become 0.75 and 0.5 or 1.
    static void ExpectProjectedOntoTheCamera(const TexEnv& environment)
    {
        const Vector3f origin = environment.GetMatrix().MultiplyPoint3({0.0f, 0.0f, 0.0f});
        const Vector3f up = environment.GetMatrix().MultiplyPoint3({0.0f, 2.0f, 0.0f});
        EXPECT_FLOAT_EQ(origin.x, 0.75f);
        EXPECT_FLOAT_EQ(origin.y, 0.5f);
        // Depth goes through the same bias as x and y: clip z -1 becomes -1 * 0.5 + 0.5 = 0.
        EXPECT_FLOAT_EQ(origin.z, 0.0f);
        EXPECT_FLOAT_EQ(up.x, 0.75f);
        EXPECT_FLOAT_EQ(up.y, 1.0f);
        EXPECT_EQ(environment.GetTexGen(), 2);
    }

    GraphicsCaps m_SavedCaps;
    TestRenderer m_Renderer;
    VisibleRecord m_Record;
    TestCamera m_Camera;
};

TEST_F(TexturePassTest, PassTexturesTakeTheirOwnSizeOrAScaledTargetSize)
{
    const struct
    {
        // A textureSize of 0 leaves the size to textureScale times the active target. Any other
        // value wins over the scale and gives a square, as the 256 row shows with its scale of
        // 0.5.
        int targetWidth, targetHeight;
        int textureSize;
        float textureScale;
        int width, height;
    } cases[] = {
        {640, 480, 0, 0.5f, 320, 240},
        // 213.45 and 159.84 round to the nearest integer.
        {641, 480, 0, 0.333f, 213, 160},
        {640, 480, 256, 0.5f, 256, 256},
        // Halves round away from zero.
        {5, 3, 0, 0.5f, 3, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.targetWidth << " x " << c.targetHeight << " size " << c.textureSize
                                        << " scale " << c.textureScale);
        RenderTexture::SetActive(MakeTarget(c.targetWidth, c.targetHeight), -1, 0);
        GrabPass pass{PassState()};
        pass.textureSize = c.textureSize;
        pass.textureScale = c.textureScale;
        RenderTexture* texture = GetPassTexture(pass);
        ASSERT_NE(texture, nullptr);
        // The 5 x 3 row pins the rounding: 2.5 must become 3, where rounding halves to even would
        // give 2. Its height, 1.5, gives 2 under both rules.
        EXPECT_EQ(texture->GetWidth(), c.width);
        EXPECT_EQ(texture->GetHeight(), c.height);
        EXPECT_EQ(texture->GetDepthFormat(), 2);
        EXPECT_EQ(texture->GetColorFormat(), 0);
        EXPECT_FALSE(texture->GetIsPowerOfTwo());
        EXPECT_FALSE(texture->GetIsCubemap());
    }
}

TEST_F(TexturePassTest, GrabPassesShareOneSlotAndOffscreenPassesAnother)
{
    GrabPass small{PassState()};
    small.textureSize = 64;
    GrabPass large{PassState()};
    large.textureSize = 128;
    OffscreenPass offscreen{PassState()};
    offscreen.textureSize = 64;

    RenderTexture* first = GetPassTexture(small);
    // Asking again with the same size must return the texture already in the slot, not take
    // another from the manager.
    EXPECT_EQ(GetPassTexture(small), first);
    RenderTexture* offscreenTexture = GetPassTexture(offscreen);
    EXPECT_NE(offscreenTexture, first);
    // Another size in the same slot gives the first texture back.
    RenderTexture* second = GetPassTexture(large);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetWidth(), 128);
    // The 64-texel grab texture went back to the manager and is the one free. The 128-texel grab
    // texture and the off-screen one are the two taken.
    EXPECT_EQ(GetRenderBufferManager()->GetFreeCount(), 1);
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 2);
    // Replacing the grab texture must leave the off-screen slot alone.
    EXPECT_EQ(GetPassTexture(offscreen), offscreenTexture);
}

TEST_F(TexturePassTest, AGrabPassOutsideARenderLoopDoesNothing)
{
    Shader* shader = MakeShader(R"(Shader "Test/Grab" { SubShader { GrabPass { } Pass { } } })");
    // A target is active, so the missing record and camera are what stop the pass, not the lack of
    // something to copy.
    RenderTexture::SetActive(MakeTarget(64, 64), -1, 0);
    EXPECT_FALSE(shader->SetPass(0, 0));
    EXPECT_TRUE(Blits().empty());
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0);
    const TexEnv* environment = GlobalTexEnv("_GrabTexture");
    // An absent environment and one without a texture both count as nothing published.
    EXPECT_TRUE(environment == nullptr || environment->GetTexture() == 0);
}

TEST_F(TexturePassTest, AGrabPassCopiesTheTargetAndPublishesItProjectedOntoTheObject)
{
    Shader* shader = MakeShader(
        R"(Shader "Test/Grab" { SubShader { GrabPass { TextureScale 0.5 BorderScale 2 } Pass { } } })");
    RenderTexture* target = MakeTarget(640, 480);
    RenderTexture::SetActive(target, -1, 0);
    BeginDrawing();

    // False means there is nothing to draw for this pass: the grab is finished inside SetPass. An
    // off-screen pass returns true instead.
    EXPECT_FALSE(shader->SetPass(0, 0));
    EXPECT_EQ(RenderTexture::GetActive(), target);
    ASSERT_EQ(Blits().size(), 1u);
    EXPECT_EQ(Blits()[0].source, target->GetInstanceID());
    // The record holds only an ID, so the texture is looked up again, and the cast gives null if
    // the ID is not a render texture.
    RenderTexture* copy = dynamic_instanceID_cast<RenderTexture>(Blits()[0].destination);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetWidth(), 320);
    EXPECT_EQ(copy->GetHeight(), 240);

    // Border scale 2 on a 320-texel-wide copy.
    EXPECT_FLOAT_EQ(GetGlobalPropertySheet(0)->GetFloats().at(PropertyID("_BorderSize")), 64.0f);
    const TexEnv* environment = GlobalTexEnv("_GrabTexture");
    ASSERT_NE(environment, nullptr);
    EXPECT_EQ(environment->GetTexture(), copy->GetInstanceID());
    // The scale carries the copy's size in texels, 320 x 240, not the size of the target it was
    // taken from.
    EXPECT_FLOAT_EQ(environment->GetScaleOffset()[0], 320.0f);
    EXPECT_FLOAT_EQ(environment->GetScaleOffset()[1], 240.0f);
    ExpectProjectedOntoTheCamera(*environment);
}

TEST_F(TexturePassTest, AGrabPassOfTheScreenCopiesTheCamerasImageFilterTargetUnderItsOwnName)
{
    Shader* shader = MakeShader(
        R"(Shader "Test/Grab" { SubShader { GrabPass { TextureSize 32 TextureName "_Behind" } Pass { } } })");
    // No target is made active here, so the source has to come from the camera through the
    // imageFilterTarget hook.
    m_Camera.imageFilterTarget = MakeTarget(640, 480);
    BeginDrawing();

    EXPECT_FALSE(shader->SetPass(0, 0));
    // The grab must not leave its own texture active; null was active before and has to be so
    // afterwards.
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    ASSERT_EQ(Blits().size(), 1u);
    EXPECT_EQ(Blits()[0].source, m_Camera.imageFilterTarget->GetInstanceID());
    const TexEnv* environment = GlobalTexEnv("_Behind");
    ASSERT_NE(environment, nullptr);
    EXPECT_EQ(environment->GetTexture(), Blits()[0].destination);
    // No border scale: none.
    EXPECT_FLOAT_EQ(GetGlobalPropertySheet(0)->GetFloats().at(PropertyID("_BorderSize")), 0.0f);
}

TEST_F(TexturePassTest, AnOffscreenPassDrawsIntoAClearedTextureAndPublishesItBeforeTheNextPass)
{
    const struct
    {
        const char* options;
        // The second clear is issued even without options, with both flags false so that it clears
        // nothing. ClearColor and ClearDepth switch the flags on and supply the colour.
        ClearCall secondClear; // target filled in below
    } cases[] = {
        // The fixed first clear alone decides the texture's content.
        {"", {false, false, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0}},
        {"ClearColor (0, 0.5, 1, 1) ClearDepth", {true, true, 0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.options);
        const std::string text =
            std::string(R"(Shader "Test/Offscreen" { SubShader { OffscreenPass { TextureSize 16 )") + c.options +
            " } Pass { } } }";
        Shader* shader = MakeShader(text.c_str());
        RenderTexture* target = MakeTarget(64, 64);
        RenderTexture::SetActive(target, -1, 0);
        BeginDrawing();
        // Drops clears recorded before this point, including those of the previous case, so that
        // the exact comparison below sees only this pass.
        m_Device->RemoveCalls("Clear");

        EXPECT_TRUE(shader->SetPass(0, 0));
        RenderTexture* drawnInto = RenderTexture::GetActive();
        ASSERT_NE(drawnInto, nullptr);
        EXPECT_NE(drawnInto, target);
        EXPECT_EQ(drawnInto->GetWidth(), 16);
        // The surface is known only once the pass has made its texture active, which is why the
        // table leaves the target at 0 and it is filled in here. Both clears must hit this
        // surface, not the original target.
        const int surface = m_Device->SurfaceTextureID(m_Device->active);
        ClearCall second = c.secondClear;
        second.target = surface;
        EXPECT_EQ(m_Device->Clears(),
                  (std::vector<ClearCall>{{true, true, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, surface}, second}));
        EXPECT_EQ(m_Device->projection, m_Camera.projection);
        EXPECT_EQ(m_Device->modelview, m_Camera.worldToCamera);
        // Restoring the target and publishing the texture are put off until the geometry has been
        // drawn, so a callback stays pending between the two SetPass calls.
        EXPECT_TRUE(HasPendingPassCallback());

        // The next pass finds the target restored and the texture published.
        EXPECT_TRUE(shader->SetPass(0, 1));
        EXPECT_EQ(RenderTexture::GetActive(), target);
        EXPECT_FALSE(HasPendingPassCallback());
        const TexEnv* environment = GlobalTexEnv("_OffScreenTexture");
        ASSERT_NE(environment, nullptr);
        EXPECT_EQ(environment->GetTexture(), drawnInto->GetInstanceID());
        ExpectProjectedOntoTheCamera(*environment);
    }
}
} // namespace
