#pragma once
// Render textures on Direct3D 9: the colour texture (2D or cube) and depth surface of
// each, the video memory they take, and which one (or the back buffer) is render target 0.

#include "PlatformDependent/Win/d3d9/D3D9Interfaces.h"

#include <cstdint>

class D3D9TextureMap;

struct RenderTextureD3D
{
    IDirect3DBaseTexture9* texture = nullptr;
    IDirect3DSurface9* depthSurface = nullptr;
    int width = 0;
    int height = 0;
    // 0 none, 1 16-bit, 2 24-bit.
    int depthFormat = 0;
    int textureID = 0;
    // 0 ARGB32, 1 Depth, 2 ARGBHalf.
    int colorFormat = 0;
    bool isCubemap = false;
    bool isPowerOfTwo = false;
    bool mipMap = false;
};

// Unbinds a texture ID from every stage that holds it, so that it is never sampled while it
// is rendered into; the device installs its own.
typedef void (*D3D9UnbindTextureFunction)(int textureID);
void SetD3D9UnbindTextureFunction(D3D9UnbindTextureFunction function);

// A new render texture, or null when the board cannot make it or creation fails; bytes is
// the video memory it takes (0 on failure). Sizes below 1, and totals beyond 32 bits, are
// refused.
RenderTextureD3D* NewRenderTextureD3D9(IDirect3DDevice9& device, int textureID, int width, int height,
                                       int depthFormat, bool isPowerOfTwo, bool isCubemap, bool mipMap,
                                       int colorFormat, D3D9TextureMap& textures, std::int64_t& bytes);
bool CreateRenderTextureD3D9(IDirect3DDevice9& device, RenderTextureD3D& record, D3D9TextureMap& textures,
                             std::int64_t& bytes);
// Releases the Direct3D objects; the record stays.
void DestroyRenderTextureD3D9(RenderTextureD3D& record, D3D9TextureMap& textures);
// Destroys and frees the record and nulls the handle; nothing for null.
void DeleteRenderTextureD3D9(RenderTextureD3D*& record, D3D9TextureMap& textures);
// Binds the record's face (null: the back buffer) as render target 0.
void SetRenderTargetD3D9(RenderTextureD3D* record, int face);
RenderTextureD3D* GetActiveRenderTextureD3D9();
int GetActiveRenderTextureFaceD3D9();
// The bytes such a render texture would take; 0 for sizes below 1.
std::int64_t EstimateRenderTextureSizeD3D9(int width, int height, int depthFormat, bool isCubemap, bool mipMap,
                                           int colorFormat);
