#pragma once
// The OpenGL device: the fixed-function pipeline of OpenGL 1.x with extensions, with
// optional assembly and GLSL programs. It caches every render state it sets and calls
// OpenGL only on a change; every cache entry starts at a value no real one equals, and
// returns there whenever OpenGL's state may have changed behind the device (a context or
// render-target switch, InvalidateState). Values that come from data (shader text, a
// texture's settings) and unit or light numbers that index the caches are checked: one
// outside its table is neither looked up nor sent.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/ImmediateBatchGL.h"

#include <cstdint>
#include <memory>
#include <unordered_set>

class GfxDeviceGL : public GfxDevice
{
public:
    GfxDeviceGL();
    ~GfxDeviceGL() override;

    void InvalidateState() override;
    void Clear(bool color, bool depth, const ColorRGBAf& clearColor, float depthValue) override;
    void SetCullMode(int cullMode) override;
    void SetRevertBackfacing(bool revert) override;
    void SetOddNegativeScale(bool odd) override;
    void SetInvertProjectionMatrix(bool invert) override;
    bool GetInvertProjectionMatrix() const override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void SetModelviewMatrix(const Matrix4x4f& matrix) override;
    void GetModelviewMatrix(Matrix4x4f& matrix) const override;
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
    bool IsScissorEnabled() const override;
    void SetScissorRect(int x, int y, int width, int height) override;
    void GetScissorRect(int rect[4]) const override;
    TextureCombinersHandle CreateTextureCombiners(int count, const TextureStage* stages, bool primaryFromVertex,
                                                  bool addSpecular) override;
    void DeleteTextureCombiners(TextureCombinersHandle& handle) override;
    void SetTextureCombiners(TextureCombinersHandle handle, int firstUnit) override;
    void SetTexture(int unit, int textureID, int dimension, bool keepUnitRecord) override;
    void DisableTextureUnit(int unit) override;
    void SelectTextureUnit(int unit) override;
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
    RenderTextureHandle CreateRenderTexture(int textureID, int width, int height, int depthFormat, bool isPowerOfTwo,
                                            bool isCubemap, bool mipMap, int colorFormat, int& bytes) override;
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
    void UploadTextureRect(int textureID, const std::uint8_t* data, int width, int height,
                           TextureFormat format) override;
    bool IsTexture(int textureID) const override;
    void DeleteTexture(int textureID) override;
    void BeginFrame() override;
    void EndFrame() override;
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

    // Test and fuzzing switch: while set, every setter sends its state as if the cache
    // had just been reset, so the OpenGL state a sequence leaves can be compared with and
    // without the cache.
    void SetCacheBypassed(bool bypassed) { m_CacheBypassed = bypassed; }

    // A program object bound behind the device (program creation binds the new name):
    // the cached binding of the kind's stage goes back to its reset value.
    void ForgetProgramBinding(int kind);

    struct TextureUnitState
    {
        std::int32_t textureID;
        std::int32_t dimension;
        std::int64_t colorCombiner;
        std::int64_t alphaCombiner;
        float constantColor[4];
        std::int32_t texGen;
        float bias;
    };
    struct LightState
    {
        std::int32_t enabled;
        float quadraticAttenuation;
        float spotAngle;
        // Whether the angle was sent as a spot light's: the cutoff depends on both.
        std::int32_t spot;
    };
    struct DeviceState
    {
        std::int32_t depthFunc;
        std::int32_t depthWrite;
        std::int32_t blendSrc;
        std::int32_t blendDst;
        std::int32_t blending;
        std::int32_t alphaFunc;
        std::int32_t alphaToMask;
        std::int32_t culling;
        std::int32_t normalization;
        std::int32_t scissor;
        std::int32_t lighting;
        std::int32_t separateSpecular;
        std::int32_t colorWrite;
        float alphaValue;
        ColorRGBAf matAmbient;
        ColorRGBAf matDiffuse;
        ColorRGBAf matSpecular;
        ColorRGBAf matEmissive;
        ColorRGBAf ambient;
        ColorRGBAf blendColor;
        float matShininess;
        std::int32_t colorMaterial;
        std::int32_t fogMode;
        ColorRGBAf fogColor;
        float fogStart;
        float fogEnd;
        float fogDensity;
        float offsetFactor;
        float offsetUnits;
        // Index 0 the vertex stage, 1 the fragment stage.
        std::int32_t programKind[2];
        std::int32_t programID[2];
        TextureUnitState units[kMaxSupportedTextureUnits];
        LightState lights[kMaxSupportedVertexLights];
    };
    const DeviceState& GetCachedState() const { return m_State; }

private:
    // Texture maintenance (uploads, parameters, render texture switches) binds its texture
    // on unit 0. This puts unit 0 back to what the draw state had made of it, so a draw
    // samples only what its own state enabled, whatever was uploaded in between.
    class UnitZeroSamplingKeeper
    {
    public:
        explicit UnitZeroSamplingKeeper(GfxDeviceGL& device) : m_Device(device), m_Before(device.m_State.units[0]) {}
        ~UnitZeroSamplingKeeper() { m_Device.RestoreUnitZeroSampling(m_Before); }
        UnitZeroSamplingKeeper(const UnitZeroSamplingKeeper&) = delete;
        UnitZeroSamplingKeeper& operator=(const UnitZeroSamplingKeeper&) = delete;

    private:
        GfxDeviceGL& m_Device;
        TextureUnitState m_Before;
    };
    void RestoreUnitZeroSampling(const TextureUnitState& before);

    void ResetCache();
    // With the cache bypassed, forgets what the setter about to run would compare with.
    void BeginSetter();
    // Colour material changes the colour it drives behind the cache.
    void ForgetColorMaterialDrivenColor();
    void ApplyFrontFace();
    // One texture coordinate to the open immediate block, else to OpenGL's current value.
    void ImmediateTexCoordSet(int unit, float x, float y, float z);
    void BindProgramStage(int stageIndex, int kind, int id);
    void SwitchOffProgramKind(int kind);
    void ApplyCombiners(int unit, std::uint32_t colorWord, std::uint32_t alphaWord);
    bool IsValidUnit(int unit) const;
    bool IsValidLight(int light) const;

    DeviceState m_State;
    // The GL values the indirect blend factors stand for.
    std::int32_t m_IndirectBlend[2];
    bool m_IndirectDepthWrite = true;
    bool m_RevertBackfacing = false;
    bool m_OddNegativeScale = false;
    bool m_InvertProjection = false;
    int m_Viewport[4] = {};
    int m_Scissor[4] = {};
    ImmediateBatchGL m_Immediate;
    bool m_CacheBypassed = false;
    // The texture unit last made active through SelectTextureUnit; -1 while unknown.
    int m_ActiveTextureUnit = -1;
    std::unique_ptr<DynamicVBO> m_DynamicVBO;
    // Combiner handles made and not yet deleted: freed with the device.
    std::unordered_set<TextureCombinersHandle> m_LiveCombiners;
};

// Makes the master context current and fills GraphicsCaps: what a device needs before it is
// constructed. False, with the context gone again, when there is no OpenGL or it is known to
// be broken.
bool PrepareGLDeviceContext();
// Makes the master context, fills GraphicsCaps and constructs the device; null when
// there is no OpenGL or it is known to be broken.
GfxDevice* CreateGfxDeviceGL();
// Registers CreateGfxDeviceGL as the device choice's OpenGL factory.
void RegisterGfxDeviceGLCreator();
