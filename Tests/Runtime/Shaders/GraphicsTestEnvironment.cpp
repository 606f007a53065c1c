#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageSize.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"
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
    NullGfxDevice::FillCaps();
    gGraphicsCaps.hasRenderToTexture = true;
    gGraphicsCaps.maxRenderTextureSize = 2048;
    return new RecordingGfxDevice();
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
    RegisterGfxDeviceCreator(kGfxDeviceKindNull, &CreateRecordingDevice);
    {
        // The device's start-up summary is not the test's concern.
        CapturedOutput quiet;
        GfxDeviceChoice choice;
        choice.rendererSetting = kGfxRendererSettingNull;
        ASSERT_TRUE(CreateGfxDevice(choice));
    }
    m_Device = static_cast<RecordingGfxDevice*>(&GetGfxDevice());
    m_RenderManager = CreateTestObject<RenderManager>();
    SetManagerInContext(ManagerContext::kRenderManager, m_RenderManager);
}

void GraphicsTest::TearDown()
{
    RenderTexture::SetActive(nullptr, -1, 0);
    for (std::int32_t id : m_Objects)
        DestroySingleObject(DereferencePPtr(id));
    DestroySingleObject(m_RenderManager);
    DestroyGfxDevice();
    RegisterGfxDeviceCreator(kGfxDeviceKindNull, nullptr);
    SetScriptLogCallback(nullptr);
    // The global knobs back to their start values.
    Texture::SetAnisotropicFilteringMode(1);
    TextureSettings::SetAnisoLimits(1, 16);
    Texture::SetMasterTextureLimit(0);
    RenderTexture::SetEnabled(true);
}

RecordingGfxDevice::~RecordingGfxDevice()
{
    for (auto& [handle, textureID] : surfaces)
        delete reinterpret_cast<int*>(handle);
}

void RecordingGfxDevice::SetTextureParams(int textureID, int dimension, int filter, int wrap, int anisoLevel,
                                          bool hasMipMaps)
{
    textureParams.push_back(TextureParamsCall{textureID, dimension, filter, wrap, anisoLevel, hasMipMaps});
}

void RecordingGfxDevice::UploadTexture2D(int textureID, int dimension, const std::uint8_t* data, int width, int height,
                                         TextureFormat format, int mipCount, bool respecify, int baseMipLevel)
{
    const std::int64_t size = CalculateMipChainSize(width, height, format, mipCount);
    uploads.push_back(TextureUploadCall{2, textureID, dimension, width, height, 1, format, mipCount, respecify,
                                        baseMipLevel, std::vector<std::uint8_t>(data, data + size)});
    knownTextures.insert(textureID);
}

void RecordingGfxDevice::UploadTextureSubData2D(int textureID, const std::uint8_t* data, int mipLevel, int x, int y,
                                                int width, int height, TextureFormat format)
{
    const std::int64_t size = CalculateImageSize(width, height, format, 1);
    subUploads.push_back(
        TextureSubUploadCall{textureID, mipLevel, x, y, width, height, format, std::vector<std::uint8_t>(data, data + size)});
}

void RecordingGfxDevice::UploadTextureCube(int textureID, const std::uint8_t* data, int faceDataSize, int size,
                                           TextureFormat format, int mipCount, bool respecify)
{
    uploads.push_back(TextureUploadCall{4, textureID, 4, size, size, 6, format, mipCount, respecify, 0,
                                        std::vector<std::uint8_t>(data, data + 6 * faceDataSize)});
    knownTextures.insert(textureID);
}

void RecordingGfxDevice::UploadTexture3D(int textureID, const std::uint8_t* data, int width, int height, int depth,
                                         TextureFormat format, int mipCount, bool respecify)
{
    const std::int64_t size = CalculateImageSize(width, height, format, depth);
    uploads.push_back(TextureUploadCall{3, textureID, 3, width, height, depth, format, mipCount, respecify, 0,
                                        std::vector<std::uint8_t>(data, data + size)});
    knownTextures.insert(textureID);
}

void RecordingGfxDevice::UploadTextureRect(int textureID, const std::uint8_t* data, int width, int height,
                                           TextureFormat format)
{
    const std::int64_t size = CalculateImageSize(width, height, format);
    uploads.push_back(TextureUploadCall{5, textureID, 5, width, height, 1, format, 1, true, 0,
                                        std::vector<std::uint8_t>(data, data + size)});
    knownTextures.insert(textureID);
}

void RecordingGfxDevice::DeleteTexture(int textureID)
{
    deletedTextures.push_back(textureID);
    knownTextures.erase(textureID);
}

bool RecordingGfxDevice::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                       int destY)
{
    readbacks.push_back({left, bottom, width, height, destX, destY});
    const int pixelBytes = GetBytesFromTextureFormat(image.GetFormat());
    if (destX < 0 || destY < 0 || destX + width > image.GetWidth() || destY + height > image.GetHeight() ||
        pixelBytes < 3)
    {
        ADD_FAILURE() << "read back outside the image or into an unexpected format";
        return false;
    }
    // ARGB32 keeps its alpha byte first.
    const int first = image.GetFormat() == kTexFormatARGB32 ? 1 : 0;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            std::uint8_t* pixel = image.GetRowPtr(destY + row) + (destX + column) * pixelBytes + first;
            pixel[0] = static_cast<std::uint8_t>(left + column);
            pixel[1] = static_cast<std::uint8_t>(bottom + row);
            pixel[2] = 7;
        }
    return true;
}

RenderTextureHandle RecordingGfxDevice::CreateRenderTexture(int textureID, int width, int height, int, bool, bool,
                                                            bool, int, int& bytes)
{
    bytes = 0;
    if (refuseRenderTextures)
        return nullptr;
    // A distinct address per surface, given back by DestroyRenderTexture.
    auto handle = reinterpret_cast<RenderTextureHandle>(new int(textureID));
    surfaces[handle] = textureID;
    bytes = width * height * 4;
    return handle;
}

void RecordingGfxDevice::DestroyRenderTexture(RenderTextureHandle& handle, int)
{
    auto found = surfaces.find(handle);
    ASSERT_NE(found, surfaces.end()) << "a surface destroyed twice or never made";
    delete reinterpret_cast<int*>(handle);
    surfaces.erase(found);
    ++destroyedSurfaces;
    handle = nullptr;
}

void RecordingGfxDevice::SetViewport(int x, int y, int width, int height)
{
    viewports.push_back({x, y, width, height});
}

int RecordingGfxDevice::SurfaceTextureID(RenderTextureHandle handle) const
{
    auto found = surfaces.find(handle);
    return found != surfaces.end() ? found->second : 0;
}
