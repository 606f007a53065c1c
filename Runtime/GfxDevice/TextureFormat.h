#pragma once
// The engine's texture formats, stored as 32-bit numbers in texture data, and the
// facts about each: bytes per pixel, compression, alpha and the blitter's layout.

#include <cstdint>

struct PixelLayout;

typedef std::uint32_t TextureFormat;

enum : TextureFormat
{
    kTexFormatNone = 0,
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatRGBAFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatAlpha16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
};

// Bytes per pixel of the uncompressed formats; 0 for the DXT formats, for 0 and for
// every value the table does not cover.
int GetBytesFromTextureFormat(TextureFormat format);
// 1 to 12 and 30 to 33.
bool IsValidTextureFormat(TextureFormat format);
// The DXT and PVRTC formats.
bool IsCompressedTextureFormat(TextureFormat format);
// DXT1, DXT3 and DXT5.
bool IsDXTTextureFormat(TextureFormat format);
// The smallest mip edge in pixels: 16 for the 2-bit PVRTC formats, 8 for the 4-bit ones,
// 4 for DXT, 1 otherwise.
int GetMinimumTextureMipSize(TextureFormat format);
// 1, 2, 4, 5, 6, 9, 11, 12, 31 and 33, and the retired values 13, 18 and 19.
bool HasAlphaTextureFormat(TextureFormat format);

// The blitter's layout for a format; an empty layout (bits 0) for formats it cannot read.
PixelLayout GetTextureFormatPixelLayout(TextureFormat format);
