/*
 * Exercises the life of OpenGL contexts: activation, sharing, release and destruction, and the
 * choice of a window's pixel format. Two things are tracked apart: the context that SDL has
 * current, and the handle recorded by SetCurrentGraphicsContext. The master context backs both,
 * since releasing or destroying another current context falls back to it. The fixture makes one
 * device for the suite, while the last two tests run without the fixture and manage the device
 * themselves.
 */
#include "PlatformDependent/Win/SdlMessageSource.h"
#include "PlatformDependent/Win/opengl/GLContextWin.h"
#include "PlatformDependent/WinPlayer/WindowClass.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLContext.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextHandle.h"
#include "Tests/Runtime/GfxDevice/opengl/GLCallCounter.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestDevice.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <iterator>

namespace
{
class GLContexts : public testing::Test
{
protected:
    static void SetUpTestSuite() { GLTestDevice::Create(); }
    static void TearDownTestSuite() { GLTestDevice::Destroy(); }
    // Tests leave different contexts current, so each one starts by making the window's context
    // both active and recorded.
    void SetUp() override
    {
        ASSERT_NE(GLTestDevice::WindowContext(), nullptr);
        ActivateGraphicsContext(GLTestDevice::WindowContext(), 0);
        SetCurrentGraphicsContext(GLTestDevice::WindowContext());
    }
};

TEST_F(GLContexts, TheMasterIsAHiddenWindowOfItsClassSharingTheContextSet)
{
    GraphicsContextHandle* master = MasterGraphicsContext();
    ASSERT_NE(master, nullptr);
    EXPECT_TRUE(IsMessageWindow(master->window));
    SDL_Window* window = static_cast<SDL_Window*>(GetSdlWindow(master->window));
    EXPECT_STREQ(SDL_GetWindowTitle(window), "QuarnHiddenWindow");
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    EXPECT_TRUE((SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN) != 0);
    WindowClass windowClass;
    ASSERT_TRUE(FindWindowClass("QuarnMasterCtxClass", windowClass));
    EXPECT_EQ(windowClass.procedure(master->window, kMessageEraseBackground, 0, 0), 1);
    EXPECT_EQ(windowClass.procedure(master->window, kMessagePaint, 0, 0), 0);
    EXPECT_EQ(GetGraphicsContexts().count(master), 1u);
    EXPECT_EQ(GetGraphicsContexts().count(GLTestDevice::WindowContext()), 1u);
    // Exactly the master and the window's context, which holds only while tests that make further
    // contexts also get rid of them.
    EXPECT_EQ(GetGraphicsContexts().size(), 2u);
}

TEST_F(GLContexts, WindowContextsShareTheMastersObjects)
{
    ActivateGraphicsContext(MasterGraphicsContext(), 0);
    GLuint texture = 0;
    gGL.glGenTextures(1, &texture);
    // A name from glGenTextures is not a texture until it is first bound; without this glIsTexture
    // would give false even in a sharing context.
    gGL.glBindTexture(GL_TEXTURE_2D, texture);
    ActivateGraphicsContext(GLTestDevice::WindowContext(), 0);
    EXPECT_EQ(gGL.glIsTexture(texture), GL_TRUE);
    gGL.glDeleteTextures(1, &texture);
}

// The same depth state is set three times. The first fills the cache, the second makes no call
// because activation kept the cache, and the third reaches OpenGL again because activation without
// the flag dropped it.
TEST_F(GLContexts, ActivatingKeepingStateMakesNoCallsAndKeepsTheCache)
{
    GfxDeviceGL& device = GLTestDevice::Device();
    device.SetDepthState(kDepthWriteOn, kFuncLess);
    GLCallCounter counter;
    ActivateGraphicsContext(GLTestDevice::WindowContext(), kGLContextActivateKeepState);
    EXPECT_EQ(counter.TotalGLCalls(), 0);
    device.SetDepthState(kDepthWriteOn, kFuncLess);
    EXPECT_EQ(counter.TotalGLCalls(), 0);

    ActivateGraphicsContext(GLTestDevice::WindowContext(), 0);
    // -1 matches no depth function, so the next SetDepthState cannot be skipped.
    EXPECT_EQ(device.GetCachedState().depthFunc, -1);
    // Drops whatever the activation itself has called, so that the counts below belong to
    // SetDepthState alone.
    counter.Reset();
    device.SetDepthState(kDepthWriteOn, kFuncLess);
    EXPECT_EQ(counter.Calls(kGLEntry_glDepthFunc), 1);
    EXPECT_EQ(counter.Calls(kGLEntry_glDepthMask), 1);
}

TEST_F(GLContexts, AFailedActivationIsLoggedAndKeepsTheOldContext)
{
    GraphicsContextHandle broken;
    broken.deviceContext = GLTestDevice::Window();
    // No real context: the made-up address fails to activate and appears in the log in
    // hexadecimal.
    broken.renderContext = reinterpret_cast<void*>(0xdead0);
    CapturedOutput output;
    ActivateGraphicsContext(&broken, kGLContextActivateKeepState);
    const std::string log = output.Text();
    // rfind from position 0 can match only at the start, so this means "begins with".
    EXPECT_EQ(log.rfind("GLContext: failed to activate dead0: ", 0), 0u) << log;
    EXPECT_EQ(SDL_GL_GetCurrentContext(), GLTestDevice::WindowContext()->renderContext);
}

// DestroyGraphicsContext refuses the master with a logged assertion and leaves the handle as it
// was. A null handle is accepted, but it needs a variable because the function takes a reference.
TEST_F(GLContexts, TheMasterIsDestroyedOnlyAsTheMaster)
{
    GraphicsContextHandle* master = MasterGraphicsContext();
    CapturedOutput output;
    DestroyGraphicsContext(master);
    EXPECT_EQ(master, MasterGraphicsContext());
    EXPECT_NE(output.Text().find("MasterGraphicsContext () == contextHandle"), std::string::npos);
    EXPECT_NE(output.Text().find("Runtime\\GfxDevice\\opengl\\GLContext Line: 104"), std::string::npos)
        << output.Text();
    GraphicsContextHandle* none = nullptr;
    DestroyGraphicsContext(none);
    EXPECT_EQ(PresentContextGL(nullptr), 0);
}

TEST_F(GLContexts, ReleasingTheMasterKeepsIt)
{
    SetCurrentGraphicsContext(MasterGraphicsContext());
    const size_t contexts = GetGraphicsContexts().size();
    ReleaseCurrentGraphicsContext();
    EXPECT_EQ(GetCurrentGraphicsContext(), MasterGraphicsContext());
    EXPECT_EQ(GetGraphicsContexts().size(), contexts);
}

TEST_F(GLContexts, ASecondContextOfAWindowSkipsTheFormatChoiceAndIsReleasedToTheMaster)
{
    int samples = -1;
    GraphicsContextHandle* second =
        GLContext(GLTestDevice::Window(), kGLTestWindowSize, kGLTestWindowSize, 4, samples);
    ASSERT_NE(second, nullptr);
    // Four samples were asked for, but this window already has its format, so none are chosen and
    // 0 is reported.
    EXPECT_EQ(samples, 0);
    EXPECT_EQ(GetCurrentGraphicsContext(), second);
    EXPECT_EQ(GetGraphicsContexts().count(second), 1u);
    ReleaseCurrentGraphicsContext();
    EXPECT_EQ(GetCurrentGraphicsContext(), MasterGraphicsContext());
    // The handle is gone by now; its address serves only as a key to look up and is not followed.
    EXPECT_EQ(GetGraphicsContexts().count(second), 0u);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), MasterGraphicsContext()->renderContext);
}

// A window's format chosen by attributes has the 8 alpha bits they ask for, so its back
// buffer is read as it is stored.
TEST_F(GLContexts, AWindowsFormatChosenByAttributesHasEightAlphaBits)
{
    GLint alphaBits = -1;
    gGL.glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    EXPECT_EQ(alphaBits, 8);
}

TEST_F(GLContexts, DestroyingTheCurrentWindowContextMakesTheMasterCurrent)
{
    int samples = 0;
    GraphicsContextHandle* extra = GLContext(GLTestDevice::Window(), kGLTestWindowSize, kGLTestWindowSize, 0, samples);
    ASSERT_NE(extra, nullptr);
    DestroyGraphicsContext(extra);
    EXPECT_EQ(extra, nullptr);
    EXPECT_EQ(GetCurrentGraphicsContext(), MasterGraphicsContext());
}

// Not a GLContexts test, as that fixture would create the device and with it a master.
TEST(GLContextWithoutMaster, ActivatingTheMissingMasterIsAnError)
{
    CapturedOutput output;
    ActivateMasterGraphicsContext();
    EXPECT_NE(output.Text().find("!ctx.IsValid()"), std::string::npos);
    EXPECT_NE(output.Text().find("Runtime\\GfxDevice\\opengl\\GLContext Line: 270"), std::string::npos);
}

TEST(GLContextPixelFormat, SamplesComeNearestToTheLevelThatFitsVideoMemory)
{
    // A window of its own: the format is chosen once per window.
    GLTestDevice::Create();
    // SDL counts initialisations of a subsystem, so the quit two lines below takes back only this
    // one.
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    void* window = CreateMessageWindow("formats", 16, 16, [](void*, unsigned, std::uintptr_t, std::intptr_t) -> std::intptr_t { return 0; }, true);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ASSERT_NE(window, nullptr);
    // llvmpipe's configurations offer 0 and 4 samples.
    const struct
    {
        int antiAliasing;
        // The nearest offered count wins: 8 becomes 4 and 1 becomes 0. A request for 2 is equally
        // far from 0 and 4 and goes to 0.
        int samples;
    } cases[] = {{4, 4}, {2, 0}, {1, 0}, {0, 0}, {8, 4}};
    // Each choice is made for a window handle of its own, as a window's is final.
    int windowKeys[2 * std::size(cases)] = {};
    // Only the addresses matter. Five cases use two keys each, one for each call, which is why the
    // array has ten.
    int* key = windowKeys;
    for (const auto& c : cases)
    {
        int samples = -1;
        EXPECT_TRUE(SetupPixelFormat(16, 16, key++, window, true, false, c.antiAliasing, samples));
        EXPECT_EQ(samples, c.samples) << c.antiAliasing;
        int plain = -1;
        // The flag that differs from the call above turns multisampling off, so the samples are 0
        // even where 4 were asked for.
        EXPECT_TRUE(SetupPixelFormat(16, 16, key++, window, true, true, c.antiAliasing, plain));
        EXPECT_EQ(plain, 0);
    }
    // The first key already has its format: the call succeeds at once and leaves the sample count
    // unwritten, still -1.
    int again = -1;
    EXPECT_TRUE(SetupPixelFormat(16, 16, &windowKeys[0], window, true, false, 4, again));
    EXPECT_EQ(again, -1);
    DestroyMessageWindow(window);
    GLTestDevice::Destroy();
}
} // namespace
