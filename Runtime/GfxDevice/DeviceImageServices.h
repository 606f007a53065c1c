#pragma once
// What the devices use of the image code above them: the pixels behind an image view
// (the read-back operations take the image library's views) and the DXT decoder (for
// boards without compressed textures). The image library registers them at start-up;
// without them, read-back refuses and DXT textures cannot be decoded.

#include "Runtime/GfxDevice/TextureFormat.h"

#include <cstdint>

class ImageReference;

struct DeviceImageView
{
    TextureFormat format = 0;
    int width = 0;
    int height = 0;
    int rowBytes = 0;
    // Row 0, the bottom row; null for an empty view.
    std::uint8_t* data = nullptr;
};

// Decodes whole 4×4 blocks of a DXT image into RGBA32 pixels whose rows are
// destinationPitch pixels apart.
typedef void (*DXTDecodeFunction)(TextureFormat format, int width, int height, const std::uint8_t* source,
                                  int destinationPitch, std::uint32_t* destination);
typedef DeviceImageView (*ImageViewFunction)(ImageReference& image);

struct DeviceImageServices
{
    ImageViewFunction view = nullptr;
    DXTDecodeFunction decodeDXT = nullptr;
};

void SetDeviceImageServices(const DeviceImageServices& services);
const DeviceImageServices& GetDeviceImageServices();
