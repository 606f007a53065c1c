#pragma once
// The input of the texture object fuzzer: a flag byte, then one object's stored bytes.
// The flags choose the class, the byte order and the reader.

#include <cstdint>

enum TextureObjectFuzzFlags : std::uint8_t
{
    // Low three bits: the class, an index into kTextureObjectFuzzClasses (taken modulo).
    kTextureObjectFuzzClassMask = 0x7,
    kTextureObjectFuzzBigEndian = 0x8,
    // Read through the converting reader with the class's own tree instead of the fast one.
    kTextureObjectFuzzSafeReader = 0x10,
};

// Texture2D, Cubemap, Texture3D, TextureRect, RenderTexture, LightmapSettings.
constexpr int kTextureObjectFuzzClasses[] = {28, 89, 117, 93, 84, 157};
constexpr int kTextureObjectFuzzClassCount = 6;

inline int TextureObjectFuzzClass(std::uint8_t flags)
{
    return kTextureObjectFuzzClasses[(flags & kTextureObjectFuzzClassMask) % kTextureObjectFuzzClassCount];
}
