#pragma once
// The graphics device on Direct3D 9. Every render state goes through a cache that calls
// Direct3D only when the value changes; the engine's OpenGL-style matrices become
// Direct3D's where they reach the device; fixed-function vertex state is realised just
// before each draw; immediate-mode geometry is batched in memory and drawn from it.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/d3d/ConstantCacheD3D9.h"
#include "Runtime/GfxDevice/d3d/FixedFunctionKey.h"
#include "Runtime/GfxDevice/d3d/FixedFunctionStateD3D9.h"
#include "Runtime/GfxDevice/d3d/GpuProgramsD3D9.h"
#include "Runtime/GfxDevice/d3d/MatrixStack.h"
#include "Runtime/GfxDevice/d3d/TexturesD3D9.h"
#include "Runtime/GfxDevice/d3d/VertexBufferD3D9.h"
#include "Runtime/GfxDevice/d3d/VertexDeclarationsD3D9.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_set>
#include <vector>

class D3D9DynamicVBO;

// One immediate-mode vertex as the device draws it: 124 bytes.
struct ImmediateVertexD3D9
{
    float position[3];
    float normal[3];
    D3DCOLOR color;
    float texCoords[8][3];
};
static_assert(sizeof(ImmediateVertexD3D9) == 124);

struct D3D9RenderStateCache
{
    Matrix4x4f viewMatrix;
    int viewport[4] = {};
    int scissor[4] = {};
    int depthFunc = -1;
    int depthWrite = -1;
    int blending = -1;
    int srcBlend = -1;
    int dstBlend = -1;
    int alphaFunc = -1;
    // ALPHAFUNC as last sent, kept while the test is off.
    DWORD d3dAlphaFunc = 0x7FFFFFFF;
    float alphaRef = -1.0f;
    int cullMode = -1;
    DWORD d3dCullMode = 0x7FFFFFFF;
    bool oddNegativeScale = false;
    bool revertBackfacing = false;
    bool invertProjection = false;
    int normalization = -1;
    int scissorEnabled = -1;
    int fogMode = -1;
    float fogStart = -1.0f;
    float fogEnd = -1.0f;
    float fogDensity = -1.0f;
    ColorRGBAf fogColor = {-1.0f, -1.0f, -1.0f, -1.0f};
    float depthOffsetFactor = -1000.0f;
    float depthOffsetUnits = -1000.0f;
    int vertexProgram = -1;
    int fragmentProgram = -1;
    int colorMask = -1;
    ColorRGBAf blendColor = {-1.0f, -1.0f, -1.0f, -1.0f};
    int unitTextures[kMaxSupportedTextureUnits] = {};
    float unitBiases[kMaxSupportedTextureUnits] = {};
    int lightEnabled[kMaxSupportedVertexLights] = {};
    int combinerShader = 0;
    // True while the device is known to have no pixel shader bound.
    bool pixelShaderNull = false;
    // TEXTUREFACTOR as last sent, valid when textureFactorKnown.
    bool textureFactorKnown = false;
    DWORD textureFactor = 0;
    // The combiner stage states (colour and alpha operations and arguments) of each stage as
    // last sent; kUnknownStageState until then.
    static constexpr DWORD kUnknownStageState = 0xFFFFFFFFu;
    static constexpr int kCombinerStageStates = 8;
    DWORD combinerStageStates[kMaxSupportedTextureUnits][kCombinerStageStates] = {};
    D3D9SamplerStateCache samplers;
    // FOGTABLEMODE as last sent (-1 unknown), kept while fog is switched off and on.
    int fogTableMode = -1;
    // The projection as last sent, valid when projectionSent.
    bool projectionSent = false;
    Matrix4x4f sentProjection;
    bool softwareVertexProcessing = false;
    // Bit 0: a vertex program needs software vertex processing; bit 1: a texture transform.
    int softwareRequests = 0;
};

class GfxDeviceD3D9 : public GfxDevice, public D3D9BufferHost
{
public:
    GfxDeviceD3D9();
    ~GfxDeviceD3D9() override;

    void InvalidateState() override;
    void Clear(bool color, bool depth, const ColorRGBAf& clearColor, float depthValue) override;
    void SetCullMode(int cullMode) override;
    void SetRevertBackfacing(bool revert) override;
    void SetOddNegativeScale(bool odd) override;
    void SetInvertProjectionMatrix(bool invert) override;
    bool GetInvertProjectionMatrix() const override { return m_State.invertProjection; }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void SetModelviewMatrix(const Matrix4x4f& matrix) override;
    void GetModelviewMatrix(Matrix4x4f& matrix) const override { matrix = m_FixedState.modelview; }
    void MultModelviewMatrix(const Matrix4x4f& matrix) override;
    void PushModelviewMatrix() override;
    void PopModelviewMatrix() override;
    void PushMatrices() override;
    void PopMatrices() override;
    void LoadIdentityModelview() override;
    void SetNormalizationMode(int mode) override;
    void SetDepthState(int depthWriteIndex, int compareFunction) override;
    void SetAlphaTest(int compareFunction, float reference, bool alphaToMask) override;
    void SetBlendFunc(int srcFactor, int dstFactor) override;
    void SetColorMask(int mask) override;
    void SetDepthOffset(float factor, float units) override;
    void SetColorMaterial(int mode) override;
    void SetLighting(bool on, bool separateSpecular) override;
    void SetMaterial(const ColorRGBAf& ambient, const ColorRGBAf& diffuse, const ColorRGBAf& specular,
                     const ColorRGBAf& emissive, float shininess) override;
    void SetColor(const float color[4]) override;
    void SetColorBytes(const std::uint8_t color[4]) override;
    void SetBlendColor(const ColorRGBAf& color) override;
    void SetViewport(int x, int y, int width, int height) override;
    void GetViewport(int viewport[4]) const override;
    void SetScissorEnabled(bool enabled) override;
    bool IsScissorEnabled() const override { return m_State.scissorEnabled == 1; }
    void SetScissorRect(int x, int y, int width, int height) override;
    void GetScissorRect(int rect[4]) const override;
    TextureCombinersHandle CreateTextureCombiners(int count, const TextureStage* stages, bool primaryFromVertex,
                                                  bool addSpecular) override;
    void DeleteTextureCombiners(TextureCombinersHandle& handle) override;
    void SetTextureCombiners(TextureCombinersHandle handle, int firstUnit) override;
    void SetTexture(int unit, int textureID, int dimension, bool keepUnitRecord) override;
    void DisableTextureUnit(int unit) override;
    void SelectTextureUnit(int) override {}
    void SetTextureParams(int textureID, int dimension, int filter, int wrap, int anisoLevel,
                          bool hasMipMaps) override;
    void SetTextureBias(int unit, float bias) override;
    void SetTextureBorderColor(int textureID, int dimension, const float color[4]) override;
    void SetTextureTransform(int unit, int dimension, int texGen, bool identity, const Matrix4x4f& textureMatrix,
                             int key, const float scaleOffset[4]) override;
    void SetIndirectBlendFactors(int factorA, int factorB) override;
    void SetIndirectDepthWrite(bool on) override;
    void SetGpuPrograms(int vertexKind, int vertexProgram, int fragmentKind, int fragmentProgram) override;
    bool IsShaderActive(int stage) const override;
    bool HasTexGen(int unit) const override;
    void EnableLight(int light) override;
    void DisableLight(int light) override;
    void SetLight(int light, const LightData& data, bool keepLightRecord) override;
    void SetAmbient(const float color[4]) override;
    void EnableFog(int fogMode, float start, float end, float density, const float color[4]) override;
    void DisableFog() override;
    VBO* CreateVBO() override;
    DynamicVBO& GetDynamicVBO() override;
    RenderTextureHandle CreateRenderTexture(int textureID, int width, int height, int depthFormat,
                                            bool isPowerOfTwo, bool isCubemap, bool mipMap, int colorFormat,
                                            int& bytes) override;
    void DestroyRenderTexture(RenderTextureHandle& handle, int bytes) override;
    int EstimateRenderTextureSize(int width, int height, int depthFormat, bool isCubemap, bool mipMap,
                                  int colorFormat) override;
    void SetActiveRenderTexture(RenderTextureHandle handle, int cubeFace) override;
    RenderTextureHandle GetActiveRenderTexture() const override;
    int GetActiveRenderTextureFace() const override;
    void UploadTexture2D(int textureID, int dimension, const std::uint8_t* data, int width, int height,
                         TextureFormat format, int mipCount, bool respecify, int baseMipLevel) override;
    void UploadTextureSubData2D(int textureID, const std::uint8_t* data, int mipLevel, int x, int y, int width,
                                int height, TextureFormat format) override;
    void UploadTextureCube(int textureID, const std::uint8_t* data, int faceDataSize, int size, TextureFormat format,
                           int mipCount, bool respecify) override;
    void UploadTexture3D(int textureID, const std::uint8_t* data, int width, int height, int depth,
                         TextureFormat format, int mipCount, bool respecify) override;
    void UploadTextureRect(int, const std::uint8_t*, int, int, TextureFormat) override {}
    bool IsTexture(int textureID) const override { return m_Textures.Contains(textureID); }
    void DeleteTexture(int textureID) override;
    void BeginFrame() override;
    void EndFrame() override;
    bool IsOutsideFrame() const override;
    void PresentFrame() override;
    bool IsValidState() const override;
    void FinishRendering() override {}
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(int primitive) override;
    void ImmediateEnd() override;
    bool ReadPixels(int x, int y, int width, int height, std::uint8_t* rgba) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    void GrabIntoRenderTexture(RenderTextureHandle handle, int x, int y, int width, int height) override;
    void BeforeDrawCall(bool immediateMode) override;

    // D3D9BufferHost
    IDirect3DDevice9& GetD3DDevice() override;
    IDirect3DVertexDeclaration9* GetVertexDeclaration(std::uint32_t channelMask) override;
    void PrepareBufferDraw(const ChannelAssigns& channels, std::uint32_t channelMask) override;
    D3D9VBOList& GetDynamicVBOList() override { return m_DynamicVBOs; }

    // Before a reset or mode change: the dynamic buffer, pending frame queries and the
    // default-pool memory of the dynamic mesh buffers go.
    void ReleaseDeviceResources();
    // Forgets a texture in every stage that holds it, as before rendering into it.
    void UnbindTextureEverywhere(int textureID);

    const D3D9RenderStateCache& GetRenderStateCache() const { return m_State; }
    const FixedFunctionKey& GetFixedFunctionKey() const { return m_Key; }
    D3D9FixedFunctionState& GetFixedFunctionState() { return m_FixedState; }
    const MatrixStack& GetProjectionStack() const { return m_ProjectionStack; }
    const MatrixStack& GetModelviewStack() const { return m_ModelviewStack; }
    D3D9VertexConstantCache& GetVertexConstantCache() { return m_VertexConstants; }
    D3D9PixelConstantCache& GetPixelConstantCache() { return m_PixelConstants; }
    D3D9TextureMap& GetTextureMap() { return m_Textures; }
    D3D9BuiltinParams& GetBuiltinParams() { return m_Builtins; }
    std::size_t GetPendingFrameQueries() const { return m_FrameQueries.size(); }
    std::size_t GetImmediateVertexCount() const { return m_ImmediateVertices.size(); }

private:
    // The Direct3D device while one exists and is not lost; the state calls go nowhere
    // otherwise.
    IDirect3DDevice9* LiveDevice() const;
    void ResetRenderStateCache();
    void UpdateWinding();
    void ApplyCullMode();
    void SendProjection();
    void SetRenderStateIfLive(D3DRENDERSTATETYPE state, DWORD value);
    // TEXTUREFACTOR, sent only when it differs from what the device holds.
    void SetTextureFactor(IDirect3DDevice9& device, DWORD value);
    // One of a stage's combiner states (index into D3D9RenderStateCache's list), sent only
    // when it differs from what the stage holds.
    void SetCombinerStageState(IDirect3DDevice9& device, int stage, int index, D3DTEXTURESTAGESTATETYPE type,
                               DWORD value);
    // SetPixelShader(NULL) unless the device is known to have none bound.
    void UnbindPixelShader(IDirect3DDevice9& device);
    bool LookupBlend(int factor, DWORD& out) const;
    void DrawImmediateBatch();
    // Render target 0 copied into a system-memory surface whose rectangle is locked for
    // reading; null, with nothing left behind, on failure or for a rectangle outside.
    IDirect3DSurface9* LockRenderTargetRect(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                                            D3DLOCKED_RECT& locked, D3DFORMAT& outFormat);
    // The top row, counted from the top of render target 0, of a read-back rectangle whose
    // bottom row the engine gives counted from the bottom.
    std::int64_t TopRowOfReadRect(std::int64_t bottom, std::int64_t height) const;
    void ReleaseFrameQueries();
    // Frees the combiner handles still held (at the device's end).
    void DeleteLiveCombiners();
    void IssueFrameQuery();
    void WaitOldestFrameQuery();
    D3D9UploadTarget UploadTarget();
    D3D9TextureTransformBoard TextureTransformBoard() const;
    // The built-in matrices and vectors the bound vertex program reads, and the texture
    // scale-offsets the bound programs wait for.
    void UploadBuiltinParams(IDirect3DDevice9& device);

    MatrixStack m_ModelviewStack;
    MatrixStack m_ProjectionStack;
    D3D9RenderStateCache m_State;
    std::vector<ImmediateVertexD3D9> m_ImmediateVertices;
    ImmediateVertexD3D9 m_CurrentVertex = {};
    int m_ImmediatePrimitive = kPrimitiveTriangles;
    IDirect3DVertexDeclaration9* m_ImmediateDeclaration = nullptr;
    std::vector<std::uint16_t> m_QuadIndices;
    FixedFunctionKey m_Key;
    D3D9FixedFunctionState m_FixedState;
    FixedFunctionPathCache m_PathCache;
    D3D9VertexDeclarationCache m_Declarations;
    D3D9TextureMap m_Textures;
    std::unique_ptr<D3D9DynamicVBO> m_DynamicVBO;
    D3D9VBOList m_DynamicVBOs;
    // Combiner handles made and not yet deleted: freed with the device.
    std::unordered_set<TextureCombinersHandle> m_LiveCombiners;
    D3D9VertexConstantCache m_VertexConstants;
    D3D9PixelConstantCache m_PixelConstants;
    D3D9BuiltinParams m_Builtins;
    DWORD m_BlendTable[kBlendFactorCount] = {};
    DWORD m_DepthWriteTable[kDepthWriteCount] = {0, 1, 1};
    DWORD m_CullTable[3] = {};
    std::deque<IDirect3DQuery9*> m_FrameQueries;
};

// Makes the Direct3D 9 device on the hardware or, when forceReference, on the reference
// rasterizer; null (and the context unloaded) when Direct3D 9 cannot be had.
GfxDevice* CreateGfxDeviceD3D9(bool forceReference);
GfxDevice* CreateGfxDeviceD3D9Hardware();
GfxDevice* CreateGfxDeviceD3D9Reference();
// Registers the factory for both Direct3D 9 kinds with the device choice.
void RegisterGfxDeviceD3D9Creator();
// ReleaseDeviceResources of the global device when it is the Direct3D 9 one.
void ReleaseD3D9DeviceResources();
// Releases the generated combiner shaders (at the device's destruction).
void ReleaseCombinerPixelShaders();

// The hook the graphics layer registers to release every render texture before a reset.
typedef void (*D3D9ReleaseRenderTexturesFunction)();
void SetD3D9ReleaseRenderTexturesFunction(D3D9ReleaseRenderTexturesFunction function);
