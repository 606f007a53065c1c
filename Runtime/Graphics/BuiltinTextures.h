#pragma once
// The small textures the engine makes procedurally at graphics start-up: the white,
// black, bump and other solid textures, lookup and ramp tables, the light falloff and
// attenuation tables, the normalization cube map and the default texture of each
// dimension. Most are published as global shader texture properties ("white", "bump",
// "_SpecFalloff" …) through the global texture bindings.

#include "Runtime/GfxDevice/TextureFormat.h"

#include <cstdint>

class Cubemap;
class Texture;
class Texture2D;
class Texture3D;
class TextureRect;


// Creates every built-in texture the device supports; later calls do nothing.
void InitializeBuiltinTextures();
// At shutdown: destroys the built-in textures still existing (their objects hold the
// uploads of the device they were made on) and forgets them, so that a later
// InitializeBuiltinTextures makes them again for the device of that time.
void CleanupBuiltinTextures();

// Null when the texture was not made (or has been destroyed).
Texture2D* GetWhiteTexture();
// Index 0 to 4; null outside that range.
Texture2D* GetBuiltinLookupTexture(int index);
// Lookup texture 2, the three-dimensional falloff volume; null without volume textures.
Texture3D* GetBuiltinAttenuationVolume();
// Index 0 or 1: the same objects as lookup textures 3 and 4.
Texture2D* GetBuiltinRampTexture(int index);

// Generators receive the pixel's bytes in the texture's format.
typedef void (*BuiltinPixelGenerator)(Texture2D& texture, std::uint8_t* pixel, int x, int y, int width, int height);
// s and t run from -1 to 1 over the face (texel corners), oriented by face as the device
// numbers cube faces (+X, -X, +Y, -Y, +Z, -Z).
typedef void (*BuiltinCubeGenerator)(std::uint8_t* pixel, int face, float s, float t);
typedef void (*BuiltinVolumeGenerator)(Texture3D& texture, std::uint8_t* pixel, int x, int y, int z, int width,
                                       int height, int depth);

// Hidden textures without mip maps, filled pixel by pixel (y outer, x inner; z outermost
// for volumes) and uploaded. Null when the size or format is refused.
Texture2D* CreateBuiltinTexture2D(int width, int height, TextureFormat format, BuiltinPixelGenerator generator);
Cubemap* CreateBuiltinCubemap(int size, TextureFormat format, BuiltinCubeGenerator generator);
Texture3D* CreateBuiltinTexture3D(int width, int height, int depth, TextureFormat format,
                                  BuiltinVolumeGenerator generator);
TextureRect* CreateBuiltinTextureRect(int width, int height, TextureFormat format, BuiltinPixelGenerator generator);
