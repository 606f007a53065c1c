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
const bool gTestTextureHooked = [] {
    RegisterClassCallbacks(VexilTestTexture::kClassID, &VexilTestTexture::RegisterClass, nullptr, nullptr);
    return true;
}();

GfxDevice* CreateRecordingDevice()
{
    NullGfxDevice::FillCaps();
    return new RecordingTextureDevice();
}

void RecordLogEntry(const std::string& message, std::string&, int, std::string& file, int&, int mode, Object*)
{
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

void RecordingTextureDevice::SetTexture(int unit, int textureID, int dimension, bool keepUnitRecord)
{
    calls.push_back({"SetTexture", {float(unit), float(textureID), float(dimension), float(keepUnitRecord)}});
}

void RecordingTextureDevice::SelectTextureUnit(int unit)
{
    calls.push_back({"SelectTextureUnit", {float(unit)}});
}

void RecordingTextureDevice::SetTextureBias(int unit, float bias)
{
    calls.push_back({"SetTextureBias", {float(unit), bias}});
}

void RecordingTextureDevice::SetTextureTransform(int unit, int dimension, int texGen, bool identity,
                                                 const Matrix4x4f& textureMatrix, int key, const float scaleOffset[4])
{
    lastMatrix = textureMatrix;
    calls.push_back({"SetTextureTransform",
                     {float(unit), float(dimension), float(texGen), float(identity), float(key), scaleOffset[0],
                      scaleOffset[1], scaleOffset[2], scaleOffset[3]}});
    NullGfxDevice::SetTextureTransform(unit, dimension, texGen, identity, textureMatrix, key, scaleOffset);
}

void RecordingTextureDevice::SetGpuPrograms(int vertexKind, int vertexProgram, int fragmentKind, int fragmentProgram)
{
    calls.push_back({"SetGpuPrograms", {float(vertexKind), float(vertexProgram), float(fragmentKind),
                                        float(fragmentProgram)}});
}

void RecordingTextureDevice::EnableFog(int fogMode, float start, float end, float density, const float color[4])
{
    calls.push_back({"EnableFog", {float(fogMode), start, end, density, color[0], color[1], color[2], color[3]}});
}

void RecordingTextureDevice::DisableFog()
{
    calls.push_back({"DisableFog", {}});
}

void RecordingTextureDevice::SetDepthState(int depthWriteIndex, int compareFunction)
{
    calls.push_back({"SetDepthState", {float(depthWriteIndex), float(compareFunction)}});
}

void RecordingTextureDevice::SetDepthOffset(float factor, float units)
{
    calls.push_back({"SetDepthOffset", {factor, units}});
}

void RecordingTextureDevice::SetColorMask(int mask)
{
    calls.push_back({"SetColorMask", {float(mask)}});
}

void RecordingTextureDevice::SetAlphaTest(int compareFunction, float reference, bool alphaToMask)
{
    calls.push_back({"SetAlphaTest", {float(compareFunction), reference, float(alphaToMask)}});
}

void RecordingTextureDevice::SetCullMode(int cullMode)
{
    calls.push_back({"SetCullMode", {float(cullMode)}});
}

void RecordingTextureDevice::SetBlendFunc(int srcFactor, int dstFactor)
{
    calls.push_back({"SetBlendFunc", {float(srcFactor), float(dstFactor)}});
}

void RecordingTextureDevice::SetLighting(bool on, bool separateSpecular)
{
    calls.push_back({"SetLighting", {float(on), float(separateSpecular)}});
}

void RecordingTextureDevice::SetColorMaterial(int mode)
{
    calls.push_back({"SetColorMaterial", {float(mode)}});
}

void RecordingTextureDevice::SetMaterial(const ColorRGBAf& ambient, const ColorRGBAf& diffuse,
                                         const ColorRGBAf& specular, const ColorRGBAf& emissive, float shininess)
{
    calls.push_back({"SetMaterial", {ambient.r, diffuse.r, specular.r, emissive.r, shininess}});
}

void RecordingTextureDevice::SetColor(const float color[4])
{
    calls.push_back({"SetColor", {color[0], color[1], color[2], color[3]}});
}

void RecordingTextureDevice::SetBlendColor(const ColorRGBAf& color)
{
    calls.push_back({"SetBlendColor", {color.r, color.g, color.b, color.a}});
}

TextureCombinersHandle RecordingTextureDevice::CreateTextureCombiners(int count, const TextureStage* stages,
                                                                      bool primaryFromVertex, bool addSpecular)
{
    if (count > gGraphicsCaps.maxTexUnits)
        return nullptr;
    return NullGfxDevice::CreateTextureCombiners(count, stages, primaryFromVertex, addSpecular);
}

std::vector<std::string> RecordingTextureDevice::Names() const
{
    std::vector<std::string> names;
    for (const DeviceCall& call : calls)
        names.push_back(call.name);
    return names;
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
    RegisterGfxDeviceCreator(kGfxDeviceKindNull, &CreateRecordingDevice);
    {
        // The device's start-up summary is not the test's concern.
        CapturedOutput quiet;
        GfxDeviceChoice choice;
        choice.rendererSetting = kGfxRendererSettingNull;
        ASSERT_TRUE(CreateGfxDevice(choice));
    }
    m_Device = static_cast<RecordingTextureDevice*>(&GetGfxDevice());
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
    m_Objects.push_back(texture->GetInstanceID());
    return texture;
}
