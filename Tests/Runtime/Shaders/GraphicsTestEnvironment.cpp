/*
 * Builds and dismantles the surroundings of each graphics test. SetUp registers the classes,
 * routes log messages into one shared list, and creates a recording device in place of the null
 * device before adding a render manager. TearDown undoes this and resets the global texture
 * settings, because they would otherwise carry over into the next test.
 */
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Camera/TestRenderManager.h"
#include "Tests/TestSupport/CapturedOutput.h"

IMPLEMENT_OBJECT_CLASS(TestTexture)

namespace
{
const bool gTestTextureHooked = [] {
    RegisterClassCallbacks(TestTexture::kClassID, &TestTexture::RegisterClass, nullptr, nullptr);
    return true;
}();

GfxDevice* CreateRecordingDevice()
{
    GfxDevice* device = CreateRecordingGfxDevice();
    gGraphicsCaps.hasRenderToTexture = true;
    gGraphicsCaps.maxRenderTextureSize = 2048;
    return device;
}

void RecordMessage(const std::string& message, const std::string&, int)
{
    GraphicsTestMessages().push_back(message);
}
} // namespace

std::vector<std::string>& GraphicsTestMessages()
{
    static std::vector<std::string> messages;
    return messages;
}

std::vector<std::string>& GraphicsTest::Messages()
{
    return GraphicsTestMessages();
}

void EnsureShaderTestClasses()
{
    // A function-local static runs its initialiser once, so later SetUp calls pass straight
    // through.
    static const bool registered = [] {
        // Links the classes whose hooks are stored by their own files.
        (void)GetRenderManager();
        (void)&Shader::GetDefault;
        RegisterAllClasses();
        return gTestTextureHooked;
    }();
    (void)registered;
}

void GraphicsTest::SetUp()
{
    EnsureShaderTestClasses();

    GraphicsTestMessages().clear();
    SetScriptLogCallback(&RecordMessage);
    // The creator must be registered before CreateGfxDevice asks for the null kind; the cast to
    // RecordingGfxDevice below depends on it.
    RegisterGfxDeviceCreator(kGfxDeviceKindNull, &CreateRecordingDevice);
    {
        // The device's start-up summary is not the test's concern.
        CapturedOutput quiet;
        GfxDeviceChoice choice;
        choice.rendererSetting = kGfxRendererSettingNull;
        ASSERT_TRUE(CreateGfxDevice(choice));
    }
    m_Device = static_cast<RecordingGfxDevice*>(&GetGfxDevice());
    m_RenderManager = MakeTestRenderManager();
}

void GraphicsTest::TearDown()
{
    // The active target is reset before the loop below destroys the objects, one of which may be
    // that render texture.
    RenderTexture::SetActive(nullptr, -1, 0);
    // IDs are stored instead of pointers, so an object the test already destroyed leaves no
    // dangling pointer here.
    for (std::int32_t id : m_Objects)
        DestroySingleObject(DereferencePPtr(id));
    DestroyTestRenderManager(m_RenderManager);
    DestroyGfxDevice();
    RegisterGfxDeviceCreator(kGfxDeviceKindNull, nullptr);
    SetScriptLogCallback(nullptr);
    // The global knobs back to their start values.
    Texture::SetAnisotropicFilteringMode(1);
    TextureSettings::SetAnisoLimits(1, 16);
    Texture::SetMasterTextureLimit(0);
    RenderTexture::SetEnabled(true);
}

