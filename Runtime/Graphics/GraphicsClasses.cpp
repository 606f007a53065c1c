#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/GfxDevice/DeviceImageServices.h"
#include "Runtime/Graphics/DXTDecompression.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"

namespace
{
DeviceImageView ViewOfImage(ImageReference& image)
{
    DeviceImageView view;
    view.format = image.GetFormat();
    view.width = image.GetWidth();
    view.height = image.GetHeight();
    view.rowBytes = image.GetRowBytes();
    view.data = image.GetImageData();
    return view;
}
} // namespace

ENGINE_LIBRARY_CLASSES(Graphics)
{
    // The devices read images and decode DXT through these.
    DeviceImageServices imageServices;
    imageServices.view = ViewOfImage;
    imageServices.decodeDXT = DecompressDXTImage;
    SetDeviceImageServices(imageServices);
    RegisterClassCallbacks(Texture::kClassID, &Texture::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(RenderTexture::kClassID, &RenderTexture::RegisterClass, nullptr, nullptr);
}
