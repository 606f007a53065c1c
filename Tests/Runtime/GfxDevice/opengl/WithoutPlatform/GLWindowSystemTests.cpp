/*
 * Checks how the graphics context registry and the OpenGL device creator use a window system,
 * without any real one. A recording implementation is registered in its place, and the context
 * functions reach it through that registration. Every context it creates is a plain handle, and
 * the calls it writes down are compared with the expected sequence, so both the order and the
 * number of calls count. The registrations outlive a single test, so the fixture takes them back
 * after each one.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengl/GLContext.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengl/GLWindowSystem.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextHandle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A window system that makes contexts of plain handles and writes down every call, so
// that the device's use of it shows; it knows no GL function.
class RecordingWindowSystem final : public GLWindowSystem
{
public:
    // When false, CreateMasterContext still records the call but returns null, as a window system
    // that refuses would.
    bool makeMaster = true;
    std::vector<std::string> calls;
    // Only its address is used. It stands for the master's window, device and render context, and
    // lets DestroyMasterWindow tell the master's window from another.
    int windowTag = 0;

    GraphicsContextHandle* CreateMasterContext() override
    {
        calls.push_back("create master");
        if (!makeMaster)
            return nullptr;
        // Nothing in this class frees the handles it creates; they pass to the caller.
        auto* master = new GraphicsContextHandle;
        master->window = &windowTag;
        master->deviceContext = &windowTag;
        master->renderContext = &windowTag;
        return master;
    }
    GraphicsContextHandle* CreateWindowContext(void* window, int, int, int, const GraphicsContextHandle* master,
                                               int& outSamples) override
    {
        // The text tells whether a master was passed along, so the expected sequence also proves
        // that the window's context was offered one to share with.
        calls.push_back(master != nullptr ? "create window sharing" : "create window");
        outSamples = 0;
        auto* handle = new GraphicsContextHandle;
        handle->window = window;
        handle->deviceContext = window;
        handle->renderContext = window;
        return handle;
    }
    void* CreatePbufferRenderContext(void*, void*) override { return nullptr; }
    // Only the render context is cleared. The window pointer stays in the handle, so the master's
    // window can still be destroyed after its context is deleted.
    void DeleteRenderContext(GraphicsContextHandle& context) override
    {
        calls.push_back("delete");
        context.renderContext = nullptr;
    }
    void DestroyMasterWindow(void* window) override
    {
        // Built in place: gcc 12 warns falsely (-Warray-bounds, inside the string's copy) about
        // moving a temporary string into the vector here when it optimises.
        calls.emplace_back(window == &windowTag ? "destroy master window" : "destroy other window");
    }
    // A null context means that the current one is let go, which is recorded as a call of its own.
    bool MakeCurrent(const GraphicsContextHandle* context) override
    {
        calls.push_back(context != nullptr ? "make current" : "release");
        return true;
    }
    // Not recorded, so the expected sequences do not depend on how often the question is asked.
    bool IsCurrent(const GraphicsContextHandle&) override { return false; }
    int SwapBuffers(const GraphicsContextHandle&) override
    {
        calls.push_back("swap");
        // A recognisable result, which the registry test expects PresentContextGL to return
        // unchanged.
        return 12299;
    }
    const char* GetErrorText() override { return "recorded"; }
    int GetLastPbufferError() override { return 0; }
    void* GetProcAddress(const char*) override { return nullptr; }
    void FillWindowSystemEntryPoints(GLEntryPoints&) override { calls.push_back("fill"); }
};

class GLWindowSystemTest : public ::testing::Test
{
protected:
    // The order matters. Destroying the master calls into the window system, so that must still be
    // registered; it must then be unregistered because m_WindowSystem dies with the fixture. Tests
    // without a master also come through here.
    void TearDown() override
    {
        DestroyMasterGraphicsContext();
        RegisterGLWindowSystem(nullptr);
        RegisterGfxDeviceCreator(kGfxDeviceKindOpenGL, nullptr);
    }

    // The creator has to be registered before CreateGfxDevice is asked, and the renderer setting
    // selects OpenGL explicitly.
    static bool CreateForcedOpenGLDevice()
    {
        RegisterGfxDeviceGLCreator();
        GfxDeviceChoice choice;
        choice.rendererSetting = kGfxRendererSettingOpenGL;
        return CreateGfxDevice(choice);
    }

    RecordingWindowSystem m_WindowSystem;
};

// This program links no platform: without a registered window system no OpenGL device
// can be made and no entry point is found.
TEST_F(GLWindowSystemTest, WithoutAWindowSystemTheOpenGLDeviceCannotBeMade)
{
    EXPECT_FALSE(CreateForcedOpenGLDevice());
    EXPECT_FALSE(IsGfxDeviceCreated());
    EXPECT_EQ(MasterGraphicsContext(), nullptr);
    EXPECT_TRUE(GetGraphicsContexts().empty());
    EXPECT_EQ(GetGLProcAddress("glGetString"), nullptr);
    LoadGLExtensionEntryPoints();
    EXPECT_EQ(gGL.glGetString, nullptr);
}

TEST_F(GLWindowSystemTest, AMasterTheWindowSystemRefusesLeavesTheRegistryEmpty)
{
    m_WindowSystem.makeMaster = false;
    RegisterGLWindowSystem(&m_WindowSystem);
    EXPECT_FALSE(CreateForcedOpenGLDevice());
    // The refusal ends the attempt: no window context, no switch and no filling of entry points
    // follows.
    EXPECT_EQ(m_WindowSystem.calls, std::vector<std::string>{"create master"});
    EXPECT_EQ(MasterGraphicsContext(), nullptr);
    EXPECT_TRUE(GetGraphicsContexts().empty());
}

// The device keeps every context the window system hands it and hands each back to be
// switched, presented and destroyed.
TEST_F(GLWindowSystemTest, TheRegistryKeepsTheContextsAndHandsThemBack)
{
    RegisterGLWindowSystem(&m_WindowSystem);
    ASSERT_TRUE(CreateMasterGraphicsContext());
    GraphicsContextHandle* master = MasterGraphicsContext();
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(GetGraphicsContexts().count(master), 1u);

    int window = 0;
    // Starts at -1 so that the 0 expected below can only have been written by the call.
    int samples = -1;
    GraphicsContextHandle* context = GLContext(&window, 32, 32, 0, samples);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(samples, 0);
    EXPECT_EQ(GetCurrentGraphicsContext(), context);
    EXPECT_EQ(GetGraphicsContexts().size(), 2u);
    EXPECT_EQ(PresentContextGL(context), 12299);

    // The variable itself is set to null, so the caller is not left with a pointer to a destroyed
    // context.
    DestroyGraphicsContext(context);
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(GetGraphicsContexts().size(), 1u);
    DestroyMasterGraphicsContext();
    EXPECT_TRUE(GetGraphicsContexts().empty());
    EXPECT_EQ(MasterGraphicsContext(), nullptr);

    // The window's context shares with the master, is made current once and swapped once. Each of
    // the two contexts is deleted once, and the master's window goes only after both.
    const std::vector<std::string> expected = {"create master", "create window sharing", "make current", "swap",
                                               "delete", "release", "delete", "destroy master window"};
    EXPECT_EQ(m_WindowSystem.calls, expected);
}

} // namespace
