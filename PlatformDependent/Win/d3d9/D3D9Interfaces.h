#pragma once
// The Direct3D 9 interfaces the device calls, with the methods it calls. Objects are
// reference counted: a creation hands out one reference, Release drops one and frees the
// object at zero; a resource holds a reference to its device.

#include "PlatformDependent/Win/d3d9api/D3D9StateTypes.h"
#include "PlatformDependent/Win/d3d9api/D3D9Types.h"

class D3D9Object
{
public:
    virtual ~D3D9Object() = default;
    virtual UINT AddRef() = 0;
    virtual UINT Release() = 0;
};

class IDirect3DDevice9;

class IDirect3DResource9 : public D3D9Object
{
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** outDevice) = 0;
    virtual D3DRESOURCETYPE GetType() = 0;
};

class IDirect3DVertexBuffer9 : public IDirect3DResource9
{
public:
    // Size 0 at offset 0 locks the whole buffer.
    virtual HRESULT Lock(UINT offset, UINT size, void** outData, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* outDesc) = 0;
};

class IDirect3DIndexBuffer9 : public IDirect3DResource9
{
public:
    virtual HRESULT Lock(UINT offset, UINT size, void** outData, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* outDesc) = 0;
};

class IDirect3DSurface9 : public IDirect3DResource9
{
public:
    virtual HRESULT GetDesc(D3DSURFACE_DESC* outDesc) = 0;
    // A null rectangle locks the whole surface. Only lockable surfaces lock: system-memory
    // ones, level surfaces of lockable textures and lockable render targets.
    virtual HRESULT LockRect(D3DLOCKED_RECT* outRect, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

class IDirect3DBaseTexture9 : public IDirect3DResource9
{
public:
    virtual DWORD GetLevelCount() = 0;
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9
{
public:
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* outDesc) = 0;
    // The level as a surface, with one reference for the caller.
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** outSurface) = 0;
    // A null rectangle locks the whole level.
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* outRect, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
};

class IDirect3DCubeTexture9 : public IDirect3DBaseTexture9
{
public:
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* outDesc) = 0;
    virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** outSurface) = 0;
    virtual HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* outRect, const RECT* rect,
                             DWORD flags) = 0;
    virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) = 0;
};

class IDirect3DVolumeTexture9 : public IDirect3DBaseTexture9
{
public:
    virtual HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* outDesc) = 0;
    // A null box locks the whole level.
    virtual HRESULT LockBox(UINT level, D3DLOCKED_BOX* outBox, const D3DBOX* box, DWORD flags) = 0;
    virtual HRESULT UnlockBox(UINT level) = 0;
};

class IDirect3DVertexDeclaration9 : public D3D9Object
{
public:
    // With a null array only the count (end marker included) is written.
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* outElements, UINT* inOutCount) = 0;
};

class IDirect3DVertexShader9 : public D3D9Object
{
public:
    // The shader's tokens; with null data only the size in bytes is written.
    virtual HRESULT GetFunction(void* data, UINT* inOutSize) = 0;
};

class IDirect3DPixelShader9 : public D3D9Object
{
public:
    virtual HRESULT GetFunction(void* data, UINT* inOutSize) = 0;
};

class IDirect3DQuery9 : public D3D9Object
{
public:
    // D3DISSUE_END marks the point of the command stream the query waits for.
    virtual HRESULT Issue(DWORD flags) = 0;
    // S_OK once the commands sent before Issue are done, S_FALSE while they are pending.
    virtual HRESULT GetData(void* data, DWORD size, DWORD flags) = 0;
};

class IDirect3DDevice9 : public D3D9Object
{
public:
    // D3D_OK, D3DERR_DEVICELOST while the device cannot be reset yet, then
    // D3DERR_DEVICENOTRESET until Reset succeeds.
    virtual HRESULT TestCooperativeLevel() = 0;
    // Fails while default-pool resources or references to the swap chain's surfaces live.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
    // The rectangles, window override and dirty region are not used by the device.
    virtual HRESULT Present(const void* sourceRect, const void* destRect, void* window, const void* dirtyRegion) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** outSurface) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** outSurface) = 0;
    virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    // Levels 0 make the whole chain down to 1 x 1.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** outTexture, void* sharedHandle) = 0;
    virtual HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture9** outTexture, void* sharedHandle) = 0;
    virtual HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                        D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** outTexture,
                                        void* sharedHandle) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard,
                                              IDirect3DSurface9** outSurface, void* sharedHandle) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** outBuffer, void* sharedHandle) = 0;
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** outBuffer, void* sharedHandle) = 0;
    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                            IDirect3DVertexDeclaration9** outDeclaration) = 0;
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, std::int32_t baseVertexIndex, UINT minVertexIndex,
                                         UINT vertexCount, UINT startIndex, UINT primitiveCount) = 0;
    // Draws from memory; stream 0 (and the indices) are unbound afterwards.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                    UINT stride) = 0;
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT vertexCount,
                                           UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                           const void* vertices, UINT stride) = 0;

    // Rectangles are not used by the device: the whole viewport is cleared.
    virtual HRESULT Clear(DWORD rectCount, const void* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT SetScissorRect(const RECT* rect) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    // The tokens are checked against their version's registers and slots and the caps.
    virtual HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** outShader) = 0;
    virtual HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** outShader) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual HRESULT SetVertexShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) = 0;
    virtual HRESULT SetVertexShaderConstantI(UINT startRegister, const int* data, UINT vector4iCount) = 0;
    virtual HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) = 0;
    // Only on a device created with mixed vertex processing.
    virtual HRESULT SetSoftwareVertexProcessing(BOOL software) = 0;

    // Render target index, with one reference for the caller.
    virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** outSurface) = 0;
    virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                       DWORD quality, BOOL lockable, IDirect3DSurface9** outSurface,
                                       void* sharedHandle) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** outSurface, void* sharedHandle) = 0;
    // Copies a render target into a system-memory surface of the same size and format.
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) = 0;
    // Between default-pool surfaces; null rectangles take the whole surface.
    virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                                const RECT* destRect, D3DTEXTUREFILTERTYPE filter) = 0;
    virtual HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** outQuery) = 0;
};

class IDirect3D9 : public D3D9Object
{
public:
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* outIdentifier) = 0;
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* outMode) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* outMode) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed) = 0;
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* outCaps) = 0;
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    // outQualityLevels may be null.
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                               D3DMULTISAMPLE_TYPE multiSampleType, DWORD* outQualityLevels) = 0;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, void* focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** outDevice) = 0;
};
