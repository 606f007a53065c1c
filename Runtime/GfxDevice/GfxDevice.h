#pragma once
// The one graphics device everything draws through. Each backend (OpenGL, Direct3D 9,
// null) implements every operation; nothing above this interface knows which one runs.
// Operations a device cannot perform are accepted and ignored; creation operations then
// return null handles. Main thread only.
//
// A device reads the shader system's state (ShaderStateInterface.h) only inside
// CreateTextureCombiners, SetTextureCombiners and GpuProgram::ApplyParameters, the calls
// a pass makes while its shader is current; every other operation, draws included, works
// from state already sent.

#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

class DynamicVBO;
class ImageReference;
struct TextureStage;
class VBO;

class GfxDevice
{
public:
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // Releases everything the device owns.
    virtual ~GfxDevice();

    // Forgets every cached render state and re-applies the device defaults; also clears
    // the texture-unit and light records.
    virtual void InvalidateState() = 0;
    // Clearing colour first enables all four channels of the colour mask; clearing depth
    // first enables depth writes with compare LessEqual.
    virtual void Clear(bool color, bool depth, const ColorRGBAf& clearColor, float depthValue) = 0;
    virtual void SetCullMode(int cullMode) = 0;

    // The three winding flags; see IsFrontFaceClockwise.
    virtual void SetRevertBackfacing(bool revert) = 0;
    virtual void SetOddNegativeScale(bool odd) = 0;
    // While set, projection matrices are loaded flipped in Y (rendering into textures).
    virtual void SetInvertProjectionMatrix(bool invert) = 0;
    virtual bool GetInvertProjectionMatrix() const = 0;

    // Column-major; while the projection is inverted, elements 5 and 13 are negated.
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetModelviewMatrix(const Matrix4x4f& matrix) = 0;
    virtual void GetModelviewMatrix(Matrix4x4f& matrix) const = 0;
    // modelview := modelview × matrix
    virtual void MultModelviewMatrix(const Matrix4x4f& matrix) = 0;
    virtual void PushModelviewMatrix() = 0;
    virtual void PopModelviewMatrix() = 0;
    // Projection and modelview together.
    virtual void PushMatrices() = 0;
    virtual void PopMatrices() = 0;
    virtual void LoadIdentityModelview() = 0;

    virtual void SetNormalizationMode(int mode) = 0;
    virtual void SetDepthState(int depthWriteIndex, int compareFunction) = 0;
    // Alpha-to-coverage only where the device has multisampling.
    virtual void SetAlphaTest(int compareFunction, float reference, bool alphaToMask) = 0;
    // A pair that resolves to (One, Zero), also through the indirect factors, switches
    // blending off.
    virtual void SetBlendFunc(int srcFactor, int dstFactor) = 0;
    virtual void SetColorMask(int mask) = 0;
    // extraDepthOffsetFactor and extraDepthOffsetUnits are added; (0, 0) switches the
    // offset off.
    virtual void SetDepthOffset(float factor, float units) = 0;
    virtual void SetColorMaterial(int mode) = 0;
    virtual void SetLighting(bool on, bool separateSpecular) = 0;
    // Shininess is clamped to 0..1 and sent as shininess × 128.
    virtual void SetMaterial(const ColorRGBAf& ambient, const ColorRGBAf& diffuse, const ColorRGBAf& specular,
                             const ColorRGBAf& emissive, float shininess) = 0;
    virtual void SetColor(const float color[4]) = 0;
    virtual void SetColorBytes(const std::uint8_t color[4]) = 0;
    // Ignored where the device has no blend colour.
    virtual void SetBlendColor(const ColorRGBAf& color) = 0;

    virtual void SetViewport(int x, int y, int width, int height) = 0;
    // The last viewport set: x, y, width, height.
    virtual void GetViewport(int viewport[4]) const = 0;
    virtual void SetScissorEnabled(bool enabled) = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual void SetScissorRect(int x, int y, int width, int height) = 0;
    virtual void GetScissorRect(int rect[4]) const = 0;

    // Device combiner state for a pass's texture stages, or null when the device cannot
    // do them. The stages belong to the pass, which outlives the handle. The two flags
    // are read by Direct3D 9 only. Called while the pass's shader is current: the stages'
    // light textures are checked through the shader state. The device frees the handles
    // still held when it goes: a holder that outlives the device drops its handle when
    // GetSerial() tells that the device now current is another one.
    virtual TextureCombinersHandle CreateTextureCombiners(int count, const TextureStage* stages,
                                                          bool primaryFromVertex, bool addSpecular) = 0;
    // Frees a handle this device made and nulls it.
    virtual void DeleteTextureCombiners(TextureCombinersHandle& handle) = 0;
    // Applies the stages to units firstUnit and up (units below belong to the GPU
    // program) and disables the remaining units. Called while the pass's shader is
    // current: each stage's texture environment and constant colour are resolved through
    // the shader state here, and not again until the next call.
    virtual void SetTextureCombiners(TextureCombinersHandle handle, int firstUnit) = 0;

    // Clears the unit's record unless keepUnitRecord.
    virtual void SetTexture(int unit, int textureID, int dimension, bool keepUnitRecord) = 0;
    // Also clears the unit's record.
    virtual void DisableTextureUnit(int unit) = 0;
    // OpenGL only; the others ignore it.
    virtual void SelectTextureUnit(int unit) = 0;
    virtual void SetTextureParams(int textureID, int dimension, int filter, int wrap, int anisoLevel,
                                  bool hasMipMaps) = 0;
    virtual void SetTextureBias(int unit, float bias) = 0;
    // Also switches the texture to border clamping.
    virtual void SetTextureBorderColor(int textureID, int dimension, const float color[4]) = 0;
    // identity is true when the caller knows the matrix to be the identity. Also
    // SetBuiltinVectorParam(key, scaleOffset). Texture-coordinate generation counts as
    // none while a vertex program is bound.
    virtual void SetTextureTransform(int unit, int dimension, int texGen, bool identity,
                                     const Matrix4x4f& textureMatrix, int key, const float scaleOffset[4]) = 0;
    // What blend factors 15 and 16 stand for from now on (One and Zero at start).
    virtual void SetIndirectBlendFactors(int factorA, int factorB) = 0;
    // What depth-write index 2 stands for (on at start).
    virtual void SetIndirectDepthWrite(bool on) = 0;

    // Kind -1 binds nothing to a stage. Resets builtInVectorParamCount to 0.
    virtual void SetGpuPrograms(int vertexKind, int vertexProgram, int fragmentKind, int fragmentProgram) = 0;
    virtual bool IsShaderActive(int stage) const = 0;
    virtual bool HasTexGen(int unit) const = 0;

    // Enabling and disabling clear the light's record.
    virtual void EnableLight(int light) = 0;
    virtual void DisableLight(int light) = 0;
    // Clears the light's record unless keepLightRecord.
    virtual void SetLight(int light, const LightData& data, bool keepLightRecord) = 0;
    virtual void SetAmbient(const float color[4]) = 0;
    virtual void EnableFog(int fogMode, float start, float end, float density, const float color[4]) = 0;
    virtual void DisableFog() = 0;

    virtual VBO* CreateVBO() = 0;
    // Through the buffer's virtual destructor; nothing for null.
    virtual void DeleteVBO(VBO* vbo);
    // The device's one per-frame scratch buffer, made on first use.
    virtual DynamicVBO& GetDynamicVBO() = 0;

    // A render texture drawing into the texture id, or null; on success its size is
    // reported in bytes and added to renderTextureBytes.
    virtual RenderTextureHandle CreateRenderTexture(int textureID, int width, int height, int depthFormat,
                                                    bool isPowerOfTwo, bool isCubemap, bool mipMap, int colorFormat,
                                                    int& bytes) = 0;
    // Nulls the handle and subtracts the bytes from renderTextureBytes.
    virtual void DestroyRenderTexture(RenderTextureHandle& handle, int bytes) = 0;
    virtual int EstimateRenderTextureSize(int width, int height, int depthFormat, bool isCubemap, bool mipMap,
                                          int colorFormat) = 0;
    // Null is the screen; cubeFace -1 when the target is not a cube face.
    virtual void SetActiveRenderTexture(RenderTextureHandle handle, int cubeFace) = 0;
    virtual RenderTextureHandle GetActiveRenderTexture() const = 0;
    virtual int GetActiveRenderTextureFace() const = 0;

    // baseMipLevel is the number of top levels to skip; respecify false lets the device
    // overwrite the levels of an existing texture of the same shape.
    virtual void UploadTexture2D(int textureID, int dimension, const std::uint8_t* data, int width, int height,
                                 TextureFormat format, int mipCount, bool respecify, int baseMipLevel) = 0;
    virtual void UploadTextureSubData2D(int textureID, const std::uint8_t* data, int mipLevel, int x, int y, int width,
                                        int height, TextureFormat format) = 0;
    // Six faces, each faceDataSize bytes apart, each with its mip chain.
    virtual void UploadTextureCube(int textureID, const std::uint8_t* data, int faceDataSize, int size,
                                   TextureFormat format, int mipCount, bool respecify) = 0;
    virtual void UploadTexture3D(int textureID, const std::uint8_t* data, int width, int height, int depth,
                                 TextureFormat format, int mipCount, bool respecify) = 0;
    virtual void UploadTextureRect(int textureID, const std::uint8_t* data, int width, int height,
                                   TextureFormat format) = 0;
    virtual bool IsTexture(int textureID) const = 0;
    // Any cached binding of the texture is forgotten.
    virtual void DeleteTexture(int textureID) = 0;

    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual bool IsOutsideFrame() const = 0;
    virtual void PresentFrame() = 0;
    // False while the device is lost.
    virtual bool IsValidState() const = 0;
    // Waits until the GPU has finished.
    virtual void FinishRendering() = 0;

    virtual void ImmediateVertex(float x, float y, float z) = 0;
    virtual void ImmediateNormal(float x, float y, float z) = 0;
    virtual void ImmediateColor(float r, float g, float b, float a) = 0;
    // For every unit that does not generate its own coordinates.
    virtual void ImmediateTexCoordAll(float x, float y, float z) = 0;
    virtual void ImmediateTexCoord(int unit, float x, float y, float z) = 0;
    virtual void ImmediateBegin(int primitive) = 0;
    virtual void ImmediateEnd() = 0;

    // An RGBA 8-bit rectangle of the current target.
    virtual bool ReadPixels(int x, int y, int width, int height, std::uint8_t* rgba) = 0;
    // A rectangle of the current target into the image at (destX, destY).
    virtual bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                               int destY) = 0;
    virtual void GrabIntoRenderTexture(RenderTextureHandle handle, int x, int y, int width, int height) = 0;
    // Flushes pending state before a draw; every draw path calls it.
    virtual void BeforeDrawCall(bool immediateMode) = 0;

    // Every used built-in entry of the key takes the value; key -1 changes nothing.
    void SetBuiltinVectorParam(int key, const float value[4]);
    // Appends an entry for the bound programs; entries beyond 16 are dropped.
    void AddBuiltinVectorParam(int programKind, int slot, int key, const float value[4]);
    // Both words to 0; units and lights outside the records are ignored.
    void ClearTextureUnitRecord(int unit);
    void ClearLightRecord(int light);
    void ClearTextureUnitRecords();
    void ClearLightRecords();

    // Built-in vector parameters of the GPU programs bound at the moment.
    BuiltinVectorParam builtInVectorParams[kMaxBuiltinVectorParams];
    std::int32_t builtInVectorParamCount = 0;
    // Kept by the texture-environment code to skip identical bindings.
    BindingRecord textureUnitRecords[kMaxSupportedTextureUnits];
    // Kept by the light set-up to skip identical uploads.
    BindingRecord lightRecords[kMaxSupportedVertexLights];
    GfxDeviceStats screenSurface;
    // Bytes of all live device render textures.
    std::int32_t renderTextureBytes = 0;
    std::int32_t rendererType;
    // Window and render-target rectangles count rows from the bottom.
    bool bottomUpWindowCoordinates = false;
    // Pixel centres lie half a texel off the integer grid.
    bool usesHalfTexelOffset = false;
    // Non-power-of-two render textures are rectangle textures addressed in pixels.
    bool rectangleRenderTextures = false;
    // Added to every SetDepthOffset; set by the render settings before each pass.
    float extraDepthOffsetUnits = 0.0f;
    float extraDepthOffsetFactor = 0.0f;
    // -1 is the driver default.
    std::int32_t maxQueuedFrames = -1;

    // Each device made in the process has a number of its own, so that what a device made
    // is told from what an earlier device (since destroyed) made.
    std::uint32_t GetSerial() const { return m_Serial; }

protected:
    explicit GfxDevice(RendererType type);

private:
    std::uint32_t m_Serial;
};

// The device; only valid between CreateGfxDevice and DestroyGfxDevice. Inline, since
// every state change of a pass asks for it.
extern GfxDevice* gGfxDevice;
inline GfxDevice& GetGfxDevice()
{
    return *gGfxDevice;
}
bool IsGfxDeviceCreated();

// The sample count that fits the screen surface into video memory: halved while the
// surface takes at least the budget, a final 1 given as 0; 0 without multisampling.
int FitMultisampleToVideoMemory(int width, int height, int colorBytes, int frontBytes, int depthBytes, int samples);
