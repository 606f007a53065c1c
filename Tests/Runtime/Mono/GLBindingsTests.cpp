// QuarnEngine.GL as scripts use it, on the OpenGL device of Mesa's software rasterizer, and
// where the devices' conventions differ on the Direct3D 9 reference device too.

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Tests/Runtime/GfxDevice/PixelDevices.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestDevice.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"

#include <array>
#include <cstdlib>
#include <vector>

namespace
{
class GLBindingsTest : public BindingScriptsTest
{
protected:
    static void SetUpTestSuite()
    {
        BindingScriptsTest::SetUpTestSuite();
        UseSoftwareOffscreenGL();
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

// The pixel matrix of scripts on both devices: the one whose pixel centres lie on the
// integer grid moves it by half a pixel, upwards or downwards as the rows run.
class GLBindingsOnDeviceTest : public BindingScriptsTest, public ::testing::WithParamInterface<PixelDevice>
{
protected:
    static void SetUpTestSuite()
    {
        BindingScriptsTest::SetUpTestSuite();
        UseSoftwareOffscreenGL();
    }
    static void TearDownTestSuite()
    {
        ReleasePixelDevice();
        BindingScriptsTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        BindingScriptsTest::SetUp();
        ASSERT_TRUE(UsePixelDevice(GetParam()));
        RestorePixelTarget();
    }
    void TearDown() override { ExpectNoRefusedCalls(); }
};

// Through `GL.LoadPixelMatrix` and through the GUI's pixel matrix, whose rows the GUI
// counts downwards.
TEST_P(GLBindingsOnDeviceTest, APixelMatrixDrawsATextureTexelForTexelEitherWayUp)
{
    constexpr int size = kPixelTargetSize;
    for (const bool gui : {false, true})
    {
        for (const bool downwards : {false, true})
        {
            SCOPED_TRACE(testing::Message() << (gui ? "GUI, " : "GL, ") << (downwards ? "downwards" : "upwards"));
            float left = 0, right = size, bottom = downwards ? size : 0, top = downwards ? 0 : size;
            bool guiArgument = gui;
            Call("Drawing", "DrawPatternInPixels", {&left, &right, &bottom, &top, &guiArgument});
            const std::vector<std::uint8_t> rgba = ReadPixelRect(0, 0, size, size);
            ASSERT_EQ(rgba.size(), static_cast<std::size_t>(size * size * 4));
            int wrong = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                {
                    // The script's texel colours; rows counted downwards turn the picture over.
                    // The GUI's matrix measures from the top edge to the bottom one, so the
                    // same four values run its rows the other way.
                    const int row = downwards != gui ? size - 1 - y : y;
                    const int expected[3] = {x * 40 % 256, (row * 72 + 16) % 256, ((x + 2 * row) * 56 + 8) % 256};
                    const std::uint8_t* pixel = &rgba[static_cast<std::size_t>((y * size + x) * 4)];
                    for (int c = 0; c < 3; ++c)
                        if (std::abs(pixel[c] - expected[c]) > 2 && wrong++ == 0)
                            ADD_FAILURE() << "first at (" << x << ", " << y << ") channel " << c << ": "
                                          << int(pixel[c]) << " instead of " << expected[c];
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}
INSTANTIATE_PIXEL_DEVICE_SUITE(GLBindingsOnDeviceTest);
} // namespace
