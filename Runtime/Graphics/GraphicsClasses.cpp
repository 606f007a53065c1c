/*
 * Connects the graphics classes to the engine at start-up. It installs two functions for the
 * device layer, one that describes an image as a plain view and one that decodes DXT blocks, and
 * then registers the texture classes and the lightmap settings under their class IDs.
 */
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/GfxDevice/DeviceImageServices.h"
#include "Runtime/Graphics/DXTDecompression.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureRect.h"

namespace
{
// The view borrows the image's pixel pointer, so it is valid only while that buffer lives. An
// image without data gives a null pointer here, although its width and height may still be
// positive.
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
    RegisterClassCallbacks(Texture2D::kClassID, &Texture2D::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(Cubemap::kClassID, &Cubemap::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(Texture3D::kClassID, &Texture3D::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(TextureRect::kClassID, &TextureRect::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(LightmapSettings::kClassID, &LightmapSettings::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(RenderTexture::kClassID, &RenderTexture::RegisterClass, nullptr, nullptr);
}
