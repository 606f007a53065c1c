// QuarnEngine.GL as scripts use it, on the OpenGL device of Mesa's software rasterizer.

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestDevice.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"

#include <array>
#include <cstdlib>

namespace
{
class GLBindingsTest : public BindingScriptsTest
{
protected:
    static void SetUpTestSuite()
    {
        BindingScriptsTest::SetUpTestSuite();
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("LP_NUM_THREADS", "2", 1);
        s_HasDevice = GLTestDevice::Create();
    }
    static void TearDownTestSuite()
    {
        GLTestDevice::Destroy();
        gGraphicsCaps = GraphicsCaps();
        BindingScriptsTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        BindingScriptsTest::SetUp();
        ASSERT_TRUE(s_HasDevice);
        GLTestDevice::Device().SetViewport(0, 0, kGLTestWindowSize, kGLTestWindowSize);
    }

    std::array<int, 3> Pixel(int x, int y)
    {
        std::uint8_t rgba[4] = {};
        GLTestDevice::Device().ReadPixels(x, y, 1, 1, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

    static bool s_HasDevice;
};
bool GLBindingsTest::s_HasDevice = false;

TEST_F(GLBindingsTest, ScriptsClearAndDrawInPixelsAndInTheUnitSquare)
{
    Call("Drawing", "DrawQuadAndTriangle");
    const std::array<int, 3> red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
    EXPECT_EQ(Pixel(10, 10), red);
    EXPECT_EQ(Pixel(20, 60), red);
    // The triangle's right angle is at the lower right corner.
    EXPECT_EQ(Pixel(60, 4), green);
    EXPECT_EQ(Pixel(40, 20), blue);
    EXPECT_EQ(Pixel(60, 60), blue);
}

TEST_F(GLBindingsTest, BeginAcceptsTheFourScriptModes)
{
    for (int mode : {1, 4, 5, 7})
        EXPECT_EQ(CallForString("Drawing", "BeginWithMode", {&mode}), "begun") << mode;
    for (int mode : {0, 2, 3, 6, 8, -1})
        EXPECT_EQ(CallForString("Drawing", "BeginWithMode", {&mode}), "Invalid mode for GL.Begin") << mode;
}

TEST_F(GLBindingsTest, ViewportRoundsHalvesAwayFromZero)
{
    float x = 10.5f, y = -2.5f, width = 99.4f, height = 50.5f;
    Call("Drawing", "SetViewport", {&x, &y, &width, &height});
    int viewport[4] = {};
    GLTestDevice::Device().GetViewport(viewport);
    EXPECT_EQ(viewport[0], 11);
    EXPECT_EQ(viewport[1], -3);
    EXPECT_EQ(viewport[2], 99);
    EXPECT_EQ(viewport[3], 51);
}

TEST_F(GLBindingsTest, ModelviewRoundTripsThroughPushAndPop)
{
    EXPECT_EQ(CallForString("Drawing", "ModelviewRoundTrip"), "4,1|1");
}

TEST_F(GLBindingsTest, PixelMatrixWithoutACameraChangesNothing)
{
    Matrix4x4f before, after;
    GLTestDevice::Device().GetModelviewMatrix(before);
    Call("Drawing", "LoadCameraPixelMatrix");
    GLTestDevice::Device().GetModelviewMatrix(after);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(before[i], after[i]);
}
} // namespace
