/*
 * Builds the surroundings of each test: a log callback that collects entries, a recording device
 * in place of the null one, and the shader system on top of it. The classes are registered once
 * per process, the rest anew for each test. TearDown destroys the textures first, while shader
 * system and device still exist, then takes down the others in reverse order.
 */
#include "Tests/External/vexil/Library/VexilTestEnvironment.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/TestSupport/CapturedOutput.h"

IMPLEMENT_OBJECT_CLASS(VexilTestTexture)

namespace
{
// Runs during static initialisation, so the texture class is hooked in before the first SetUp
// registers the classes.
const bool gTestTextureHooked = [] {
    RegisterClassCallbacks(VexilTestTexture::kClassID, &VexilTestTexture::RegisterClass, nullptr, nullptr);
    return true;
}();

void RecordLogEntry(const std::string& message, std::string&, int, std::string& file, int&, int mode, Object*)
{
    // Accepts both kinds of separator: "a/b\properties.cpp" becomes "properties". A path without a
    // separator or a dot is kept as it is.
    const std::size_t slash = file.find_last_of("\\/");
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.resize(dot);
    LoggedEntries().push_back({message, name, mode});
}
} // namespace

int PropertyID(const char* name)
{
    return FastPropertyName(name).index;
}

std::vector<LoggedEntry>& LoggedEntries()
{
    static std::vector<LoggedEntry> entries;
    return entries;
}

void VexilTest::SetUp()
{
    static const bool registered = [] {
        RegisterAllClasses();
        return gTestTextureHooked;
    }();
    (void)registered;

    LoggedEntries().clear();
    SetLogPreprocessCallback(&RecordLogEntry);
    // The null kind now creates the recording device, which is what makes the downcast of the
    // created device below valid.
    RegisterGfxDeviceCreator(kGfxDeviceKindNull, &CreateRecordingGfxDevice);
    {
        // The device's start-up summary is not the test's concern.
        CapturedOutput quiet;
        GfxDeviceChoice choice;
        choice.rendererSetting = kGfxRendererSettingNull;
        ASSERT_TRUE(CreateGfxDevice(choice));
    }
    m_Device = static_cast<RecordingGfxDevice*>(&GetGfxDevice());
    InitializeShaderSystem();
}

void VexilTest::TearDown()
{
    for (std::int32_t id : m_Objects)
        DestroySingleObject(DereferencePPtr(id));
    CleanupShaderSystem();
    DestroyGfxDevice();
    RegisterGfxDeviceCreator(kGfxDeviceKindNull, nullptr);
    SetLogPreprocessCallback(nullptr);
}

VexilTestTexture* VexilTest::CreateTexture(int dimension)
{
    auto* texture = static_cast<VexilTestTexture*>(
        CreateObjectOfClass(VexilTestTexture::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    texture->dimension = dimension;
    // The ID is kept instead of the pointer, since a test may destroy the texture itself.
    m_Objects.push_back(texture->GetInstanceID());
    return texture;
}
