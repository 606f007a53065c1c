/*
 * Gives the renderer a complete GfxDevice whose setters drop their arguments and whose getters
 * return constants. The only member of its own is the dynamic vertex buffer, made on first
 * request; the capability values go to the global GraphicsCaps instead. Registration hands over
 * CreateNullGfxDevice as the factory, and that function fills the capabilities before it
 * constructs the device. Vertex buffers are the exception to dropping everything, since the
 * objects returned for them do keep data.
 */
#pragma once
// The graphics device of batch mode: it accepts every operation and draws nothing, so
// that the rendering code runs unchanged without a window or graphics API.

#include "Runtime/GfxDevice/GfxDevice.h"

#include <memory>

// A forward declaration is enough for the unique_ptr member as long as the constructor and
// destructor are defined where the type is complete; defining them inline here would break files
// that include only this header.
class NullDynamicVBO;

// Code running on this device can't use it as a store: a value that must be restored later has to
// be remembered by the caller, because asking the device returns the constant and not the value
// last set.
class NullGfxDevice : public GfxDevice
{
public:
    NullGfxDevice();
    ~NullGfxDevice() override;

    // Fills the global GraphicsCaps with the null device's values and prints its summary.
    static void FillCaps();

    void InvalidateState() override;
    void Clear(bool color, bool depth, const ColorRGBAf& clearColor, float depthValue) override;
    void SetCullMode(int cullMode) override;
    void SetRevertBackfacing(bool revert) override;
    void SetOddNegativeScale(bool odd) override;
    // The flag is dropped, so GetInvertProjectionMatrix stays false even after a call with true.
    void SetInvertProjectionMatrix(bool invert) override;
    bool GetInvertProjectionMatrix() const override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void SetModelviewMatrix(const Matrix4x4f& matrix) override;
    void GetModelviewMatrix(Matrix4x4f& matrix) const override;
    void MultModelviewMatrix(const Matrix4x4f& matrix) override;
    // No stack stands behind the push and pop calls, so nesting has no depth limit and a pop
    // without a push changes nothing.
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
    // Writes four ints. The array parameter is really a pointer, so the compiler does not check
    // that the caller's array has room for them.
    void GetViewport(int viewport[4]) const override;
    void SetScissorEnabled(bool enabled) override;
    bool IsScissorEnabled() const override;
    void SetScissorRect(int x, int y, int width, int height) override;
    void GetScissorRect(int rect[4]) const override;
    // Neither count nor stages is read, and the result is non-null for any input. The same handle
    // comes back from each call on one device, so handles can't be used to tell combiners apart.
    TextureCombinersHandle CreateTextureCombiners(int count, const TextureStage* stages, bool primaryFromVertex,
                                                  bool addSpecular) override;
    // Takes the handle by reference in order to set the caller's variable to null.
    void DeleteTextureCombiners(TextureCombinersHandle& handle) override;
    void SetTextureCombiners(TextureCombinersHandle handle, int firstUnit) override;
    void SetTexture(int unit, int textureID, int dimension, bool keepUnitRecord) override;
    void DisableTextureUnit(int unit) override;
    void SelectTextureUnit(int unit) override;
    void SetTextureParams(int textureID, int dimension, int filter, int wrap, int anisoLevel, bool hasMipMaps) override;
    void SetTextureBias(int unit, float bias) override;
    void SetTextureBorderColor(int textureID, int dimension, const float color[4]) override;
    void SetTextureTransform(int unit, int dimension, int texGen, bool identity, const Matrix4x4f& textureMatrix,
                             int key, const float scaleOffset[4]) override;
    void SetIndirectBlendFactors(int factorA, int factorB) override;
    void SetIndirectDepthWrite(bool on) override;
    void SetGpuPrograms(int vertexKind, int vertexProgram, int fragmentKind, int fragmentProgram) override;
    // The two queries answer in opposite ways whatever the argument: no shader stage is active,
    // yet each unit has texture generation, even one beyond maxTexUnits.
    bool IsShaderActive(int stage) const override;
    bool HasTexGen(int unit) const override;
    void EnableLight(int light) override;
    void DisableLight(int light) override;
    void SetLight(int light, const LightData& data, bool keepLightRecord) override;
    void SetAmbient(const float color[4]) override;
    void EnableFog(int fogMode, float start, float end, float density, const float color[4]) override;
    void DisableFog() override;
    // Each call allocates a new buffer, and the device keeps no pointer to it, so destroying the
    // device does not free it.
    VBO* CreateVBO() override;
    // The device owns this one, so the reference must not be used after the device is destroyed.
    DynamicVBO& GetDynamicVBO() override;
    // Null is the regular result here for every size and format. The bytes argument is written on
    // each call, so the caller need not initialize it.
    RenderTextureHandle CreateRenderTexture(int textureID, int width, int height, int depthFormat, bool isPowerOfTwo,
                                            bool isCubemap, bool mipMap, int colorFormat, int& bytes) override;
    // Leaves the handle as it is, unlike DeleteTextureCombiners.
    void DestroyRenderTexture(RenderTextureHandle& handle, int bytes) override;
    int EstimateRenderTextureSize(int width, int height, int depthFormat, bool isCubemap, bool mipMap,
                                  int colorFormat) override;
    void SetActiveRenderTexture(RenderTextureHandle handle, int cubeFace) override;
    RenderTextureHandle GetActiveRenderTexture() const override;
    int GetActiveRenderTextureFace() const override;
    // The upload functions do not read the data pointer or keep it, so the caller may release the
    // pixels as soon as the call returns.
    void UploadTexture2D(int textureID, int dimension, const std::uint8_t* data, int width, int height,
                         TextureFormat format, int mipCount, bool respecify, int baseMipLevel) override;
    void UploadTextureSubData2D(int textureID, const std::uint8_t* data, int mipLevel, int x, int y, int width,
                                int height, TextureFormat format) override;
    void UploadTextureCube(int textureID, const std::uint8_t* data, int faceDataSize, int size, TextureFormat format,
                           int mipCount, bool respecify) override;
    void UploadTexture3D(int textureID, const std::uint8_t* data, int width, int height, int depth,
                         TextureFormat format, int mipCount, bool respecify) override;
    void UploadTextureRect(int textureID, const std::uint8_t* data, int width, int height,
                           TextureFormat format) override;
    // Answers false even for an ID that was just uploaded, since uploads leave no record.
    bool IsTexture(int textureID) const override;
    void DeleteTexture(int textureID) override;
    void BeginFrame() override;
    void EndFrame() override;
    // Frames are not tracked: the answer is false before the first BeginFrame and also after
    // EndFrame.
    bool IsOutsideFrame() const override;
    void PresentFrame() override;
    bool IsValidState() const override;
    void FinishRendering() override;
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

private:
    // Null until the first GetDynamicVBO call, then the same object for the rest of the device's
    // life.
    std::unique_ptr<NullDynamicVBO> m_DynamicVBO;
};

// Fills GraphicsCaps through NullGfxDevice::FillCaps, then creates the device.
GfxDevice* CreateNullGfxDevice();
// Makes CreateNullGfxDevice the factory of the null device kind.
void RegisterNullGfxDeviceCreator();
