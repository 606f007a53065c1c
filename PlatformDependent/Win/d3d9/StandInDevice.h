#pragma once
// The stand-in Direct3D 9 device: resources in system memory with Direct3D's layouts,
// every call counted and validated as the debug runtime does, and draws checked against
// the buffers they read. Resources tell the device when they are freed; the device lives
// until its last reference and its last object are gone, and reports objects still alive
// when its last reference is released.

#include "PlatformDependent/ReferenceRasterizer/ReferenceRasterizer.h"
#include "PlatformDependent/Win/d3d9/D3D9Interfaces.h"
#include "PlatformDependent/Win/d3d9/StandInProfiles.h"
#include "PlatformDependent/Win/d3d9/StandInRecorder.h"
#include "PlatformDependent/Win/d3d9/StandInReferenceProgram.h"
#include "PlatformDependent/Win/d3d9/StandInShaderCode.h"

#include <map>
#include <vector>

class StandInVertexBuffer;
class StandInIndexBuffer;
class StandInVertexDeclaration;
class StandInSurface;

class StandInDevice final : public IDirect3DDevice9
{
public:
    // A device without a swap chain, for tests of resources alone.
    explicit StandInDevice(const D3DCAPS9& caps);
    // A device with the swap chain of the parameters, which the caller has validated.
    StandInDevice(const D3DCAPS9& caps, const D3DPRESENT_PARAMETERS& parameters, DWORD behaviorFlags);

    UINT AddRef() override;
    UINT Release() override;

    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const void* sourceRect, const void* destRect, void* window, const void* dirtyRegion) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** outSurface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** outSurface) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** outTexture, void* sharedHandle) override;
    HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** outTexture, void* sharedHandle) override;
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DVolumeTexture9** outTexture, void* sharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD quality, BOOL discard, IDirect3DSurface9** outSurface,
                                      void* sharedHandle) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** outBuffer,
                               void* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** outBuffer, void* sharedHandle) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** outDeclaration) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, std::int32_t baseVertexIndex, UINT minVertexIndex,
                                 UINT vertexCount, UINT startIndex, UINT primitiveCount) override;

    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT vertexCount, UINT primitiveCount,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                   UINT stride) override;
    HRESULT Clear(DWORD rectCount, const void* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** outShader) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** outShader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT SetVertexShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) override;
    HRESULT SetVertexShaderConstantI(UINT startRegister, const int* data, UINT vector4iCount) override;
    HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) override;
    HRESULT SetSoftwareVertexProcessing(BOOL software) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** outSurface) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD quality, BOOL lockable, IDirect3DSurface9** outSurface,
                               void* sharedHandle) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** outSurface, void* sharedHandle) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** outQuery) override;

    StandInRecorder& GetRecorder() { return m_Recorder; }
    const D3DCAPS9& GetCaps() const { return m_Caps; }
    // Buffers, declarations and other objects not yet freed.
    int GetAliveObjects() const { return m_AliveObjects; }
    // Default-pool resources not yet freed (a reset needs none).
    int GetAliveDefaultPoolObjects() const { return m_AliveDefaultPool; }
    // What the last release of the device's final reference found still alive.
    int GetAliveObjectsAtRelease() const { return m_AliveAtRelease; }

    static constexpr int kSamplers = 16;
    static constexpr int kSamplerStates = 14;
    // The formats the adapter takes; with none every format the stand-in stores is taken.
    void SetFormats(const std::vector<StandInFormatSupport>& formats) { m_Formats = formats; }
    IDirect3DBaseTexture9* GetBoundTexture(int stage) const { return m_Textures[stage]; }
    DWORD GetSamplerState(int sampler, D3DSAMPLERSTATETYPE type) const { return m_SamplerStates[sampler][type]; }

    // The pipeline state as the device holds it.
    static constexpr int kRenderStates = 256;
    static constexpr int kStages = 8;
    static constexpr int kStageStates = 33;
    static constexpr int kVertexConstants = 256;
    static constexpr int kPixelConstants = 224;
    DWORD GetRenderState(D3DRENDERSTATETYPE state) const { return state < kRenderStates ? m_RenderStates[state] : 0; }
    // The identity for a transform never set.
    D3DMATRIX GetTransform(D3DTRANSFORMSTATETYPE state) const;
    const D3DVIEWPORT9& GetViewport() const { return m_Viewport; }
    const RECT& GetScissorRect() const { return m_ScissorRect; }
    const D3DMATERIAL9& GetMaterial() const { return m_Material; }
    // Null for a light never set.
    const D3DLIGHT9* GetLight(DWORD index) const;
    bool IsLightEnabled(DWORD index) const;
    DWORD GetTextureStageState(int stage, D3DTEXTURESTAGESTATETYPE type) const
    {
        return stage < kStages && type < kStageStates ? m_StageStates[stage][type] : 0;
    }
    IDirect3DVertexShader9* GetVertexShader() const { return m_VertexShader; }
    IDirect3DPixelShader9* GetPixelShader() const { return m_PixelShader; }
    const float* GetVertexShaderConstantF(int reg) const { return m_VertexConstantsF[reg]; }
    const int* GetVertexShaderConstantI(int reg) const { return m_VertexConstantsI[reg]; }
    const float* GetPixelShaderConstantF(int reg) const { return m_PixelConstantsF[reg]; }
    bool IsSoftwareVertexProcessing() const { return m_SoftwareVertexProcessing; }

    const D3DPRESENT_PARAMETERS& GetPresentParameters() const { return m_Parameters; }
    DWORD GetBehaviorFlags() const { return m_BehaviorFlags; }
    bool IsLost() const { return m_Lost; }
    bool IsInScene() const { return m_InScene; }
    int GetFramesPresented() const { return m_FramesPresented; }
    int GetResets() const { return m_Resets; }
    IDirect3DSurface9* GetBoundRenderTarget() const;
    IDirect3DSurface9* GetBoundDepthSurface() const;

    // The rasteriser every validated draw executes on, with its counters.
    ReferenceRasterizer& GetReferenceRasterizer() { return m_Reference; }

    // Called by the objects of this device.
    void ObjectCreated(D3DPOOL pool);
    void ObjectDestroyed(const void* object, D3DPOOL pool);

private:
    ~StandInDevice() override;
    // Direct3D's default render, stage and transform states, as after creation or a reset.
    void SetPipelineDefaults();
    bool ValidateUserPointerDraw(const char* method, D3DPRIMITIVETYPE type, const void* vertices, UINT stride);
    // The float constant registers of the board's pixel shader version.
    UINT PixelConstantRegisters() const;
    void CreateSwapChain(const D3DPRESENT_PARAMETERS& parameters);
    // Copies the back buffer into the window (stretched to its client area), as a
    // windowed swap chain presents; nothing without a window.
    void ShowBackBuffer(void* window);
    // Checks a texture's size, levels, usage, pool and format; the chain length is filled
    // in for levels 0.
    bool ValidateTexture(const char* method, D3DRESOURCETYPE type, UINT width, UINT height, UINT depth,
                         UINT& levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    void DestroySwapChain();
    // Binds a surface as render target or depth surface. As Direct3D does, the device holds a
    // reference to an explicit surface while it is bound (the caller may release its own);
    // the swap chain's surfaces are the device's own.
    void BindSurface(StandInSurface*& slot, StandInSurface* surface);
    // Vertices a draw of the type reads for the primitive count.
    static UINT VerticesForPrimitives(D3DPRIMITIVETYPE type, UINT primitiveCount);
    bool ValidateDrawSetup(const char* method, D3DPRIMITIVETYPE type);
    // Every input the bound vertex shader declares must be in the vertex declaration.
    bool ValidateShaderInputs(const char* method);
    // Decodes and checks shader tokens of the kind (vertex or pixel) against the caps.
    bool ValidateShaderCode(const char* method, const DWORD* function, bool vertex, DecodedShader& out);
    // Checks that vertices first..last of stream 0 lie inside its buffer.
    bool ValidateVertexRange(const char* method, std::int64_t first, std::int64_t last);
    // Draws the primitives into the bound target and depth surface with the state in force;
    // vertices are stream 0 from its offset.
    void ExecuteDraw(const ReferencePrimitives& primitives, const std::uint8_t* vertices, std::size_t vertexBytes,
                     UINT stride);
    void RecordDraw(D3DPRIMITIVETYPE type, bool indexed, std::int32_t baseVertex, UINT minIndex, UINT vertexCount,
                    UINT start, UINT primitiveCount);

    D3DCAPS9 m_Caps;
    StandInRecorder m_Recorder;
    UINT m_RefCount = 1;
    int m_AliveObjects = 0;
    int m_AliveDefaultPool = 0;
    int m_AliveAtRelease = 0;

    StandInVertexBuffer* m_Stream = nullptr;
    UINT m_StreamOffset = 0;
    UINT m_StreamStride = 0;
    StandInVertexDeclaration* m_Declaration = nullptr;
    StandInIndexBuffer* m_Indices = nullptr;

    std::vector<StandInFormatSupport> m_Formats;
    IDirect3DBaseTexture9* m_Textures[kSamplers] = {};
    DWORD m_SamplerStates[kSamplers][kSamplerStates] = {};

    D3DPRESENT_PARAMETERS m_Parameters = {};
    DWORD m_BehaviorFlags = 0;
    StandInSurface* m_BackBuffer = nullptr;
    StandInSurface* m_DepthSurface = nullptr;
    StandInSurface* m_RenderTarget = nullptr;
    StandInSurface* m_BoundDepth = nullptr;
    DWORD m_RenderStates[kRenderStates] = {};
    std::map<DWORD, D3DMATRIX> m_Transforms;
    D3DVIEWPORT9 m_Viewport = {};
    RECT m_ScissorRect = {};
    D3DMATERIAL9 m_Material = {};
    std::map<DWORD, D3DLIGHT9> m_Lights;
    std::map<DWORD, bool> m_LightsEnabled;
    DWORD m_StageStates[kStages][kStageStates] = {};
    IDirect3DVertexShader9* m_VertexShader = nullptr;
    IDirect3DPixelShader9* m_PixelShader = nullptr;
    float m_VertexConstantsF[kVertexConstants][4] = {};
    std::vector<bool> m_VertexConstantsSet = std::vector<bool>(kVertexConstants, false);
    int m_VertexConstantsI[16][4] = {};
    float m_PixelConstantsF[kPixelConstants][4] = {};
    bool m_SoftwareVertexProcessing = false;

    bool m_Lost = false;
    bool m_InScene = false;
    int m_FramesPresented = 0;
    int m_Resets = 0;
    int m_FramesAtLastReset = 0;
    bool m_LossInjected = false;
    bool m_WindowFailureReported = false;
    ReferenceRasterizer m_Reference;
    // The bound programs as the rasteriser runs them, kept from draw to draw.
    StandInReferenceProgram m_ReferenceVertexProgram;
    StandInReferenceProgram m_ReferencePixelProgram;
};

// When on, a device's final release prints its frames presented, draws, refused calls,
// objects still alive, resets and frames presented since the last reset (the test player
// turns it on).
void SetStandInReportAtRelease(bool report);
// When above 0, every device's Present after that many frames answers D3DERR_DEVICELOST
// once (announced on the console), as when another program takes the display: the device
// stays lost until it is reset (the test player sets it from its environment).
void SetStandInLossAfterFrames(int frames);
