#pragma once
// Texture upload and read-back on OpenGL: 2D textures with level skipping and fitting to
// the board and the video memory, cube, volume and rectangle textures, partial updates,
// reading the current target into an image, and grabbing it into a render texture.
// Formats the board lacks (packed pixel types, S3TC) are converted or decoded first.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <cstdint>

class GfxDeviceGL;
class ImageReference;

struct GLTextureFormat
{
    unsigned int internalFormat;
    // 0 for compressed formats.
    unsigned int pixelFormat;
    unsigned int pixelType;
    // Uploaded instead where the board has no packed pixel types.
    TextureFormat fallback;
    // Bytes of a 4 × 4 block; 0 for uncompressed formats.
    int blockBytes;
};

// The row of the format table; null for formats without one (0, 6, 30 to 33 and every
// value beyond the table).
const GLTextureFormat* GetGLTextureFormat(TextureFormat format);
// Bytes of one level as stored: whole 4 × 4 blocks for DXT, else width × height × bytes
// per pixel; 0 for non-positive sizes and formats without a row.
std::int64_t GLTextureLevelBytes(TextureFormat format, int width, int height);

void UploadTexture2DGL(GfxDeviceGL& device, int textureID, int dimension, const std::uint8_t* data, int width,
                       int height, TextureFormat format, int mipCount, bool respecify, int baseMipLevel);
void UploadTextureSubData2DGL(GfxDeviceGL& device, int textureID, const std::uint8_t* data, int mipLevel, int x,
                              int y, int width, int height, TextureFormat format);
void UploadTextureCubeGL(GfxDeviceGL& device, int textureID, const std::uint8_t* data, int faceDataSize, int size,
                         TextureFormat format, int mipCount);
void UploadTexture3DGL(GfxDeviceGL& device, int textureID, const std::uint8_t* data, int width, int height,
                       int depth, TextureFormat format, int mipCount);
void UploadTextureRectGL(GfxDeviceGL& device, int textureID, const std::uint8_t* data, int width, int height,
                         TextureFormat format);
bool ReadbackImageGL(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY);
void GrabIntoRenderTextureGL(GfxDeviceGL& device, RenderTextureHandle handle, int x, int y, int width, int height);
