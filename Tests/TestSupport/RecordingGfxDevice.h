#pragma once
// The null device with a log of what it is asked, for tests that check what the engine
// sends a device: every state change, matrix, light, texture, render-texture, immediate
// and dynamic-buffer call, by name with its arguments as numbers, in the order made.
// Tests read the whole log, the calls of one name, or the typed views below, which are
// read from the same log. The device also keeps what a real device gives back (viewport,
// modelview and its stack, the active render texture, which textures and surfaces live,
// which light slots are on), and its read-backs write a pattern tests can compute.

#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One logged call: its operation's name and arguments in order. Booleans are 0 or 1,
// colours four channels, matrices their 16 elements in storage order, light data its
// position, spot direction, colour, range, attenuation, spot angle and type.
struct GfxDeviceCall
{
    std::string name;
    std::vector<float> values;
    // The bytes an upload was given: every level of every image or face.
    std::vector<std::uint8_t> bytes = {};
    bool operator==(const GfxDeviceCall&) const = default;
};

struct TextureParamsCall
{
    int textureID;
    int dimension;
    int filter;
    int wrap;
    int aniso;
    bool hasMipMaps;
    bool operator==(const TextureParamsCall&) const = default;
};

// One texture upload: its kind (2 two-dimensional, 3 volume, 4 cube, 5 rectangle), the
// arguments, and the bytes the device was given.
struct TextureUploadCall
{
    int kind;
    int textureID;
    int dimension;
    int width;
    int height;
    int depth;
    TextureFormat format;
    int mipCount;
    bool respecify;
    int baseMipLevel;
    std::vector<std::uint8_t> bytes;
};

// One replacement of a rectangle of a two-dimensional texture and the bytes given.
struct TextureSubUploadCall
{
    int textureID;
    int mipLevel;
    int x;
    int y;
    int width;
    int height;
    TextureFormat format;
    std::vector<std::uint8_t> bytes;
};

// One clear: what it cleared, with what, into the texture ID of the target (0 the screen).
struct ClearCall
{
    bool color;
    bool depth;
    float red, green, blue, alpha;
    float depthValue;
    int target;
    bool operator==(const ClearCall&) const = default;
};

class RecordingGfxDevice : public NullGfxDevice
{
public:
    RecordingGfxDevice();
    ~RecordingGfxDevice() override;

    // The log, oldest first; tests may clear it.
    std::vector<GfxDeviceCall> calls;

    std::vector<std::string> Names() const;
    std::vector<GfxDeviceCall> CallsNamed(std::string_view name) const;
    int CountOf(std::string_view name) const;
    // Forgets the calls of that name; RemoveUploads forgets the uploads of every kind.
    void RemoveCalls(std::string_view name);
    void RemoveUploads();
    // The matrix arguments of the calls of that name.
    std::vector<Matrix4x4f> MatricesOf(std::string_view name) const;

    // Typed views of the log.
    std::vector<TextureParamsCall> TextureParams() const;
    std::vector<TextureUploadCall> Uploads() const;
    std::vector<TextureSubUploadCall> SubUploads() const;
    std::vector<int> DeletedTextures() const;
    // Each ReadbackImage: left, bottom, width, height, destination x and y.
    std::vector<std::vector<int>> Readbacks() const;
    // Each grab: the surface's texture ID and the rectangle.
    std::vector<std::vector<int>> Grabs() const;
    std::vector<std::vector<int>> Viewports() const;
    std::vector<ClearCall> Clears() const;
    std::vector<Vector3f> ImmediateVertices() const;
    // The interleaved vertex floats of each dynamic-buffer chunk drawn.
    std::vector<std::vector<float>> DynamicChunks() const;

    // The texture ID a live surface was made for; 0 for none.
    int SurfaceTextureID(RenderTextureHandle handle) const;

    // Knobs: refuse every render texture; make ReadPixels fail.
    bool refuseRenderTextures = false;
    bool failReadPixels = false;

    // What the device holds, as a device keeps it.
    std::set<int> knownTextures;
    std::map<RenderTextureHandle, int> surfaces;
    int destroyedSurfaces = 0;
    RenderTextureHandle active = nullptr;
    int activeFace = -1;
    // The null device's answer until a viewport is set.
    int viewport[4] = {0, 0, 1, 1};
    Matrix4x4f modelview = Matrix4x4f().SetIdentity();
    std::vector<Matrix4x4f> modelviewStack;
    Matrix4x4f projection = Matrix4x4f().SetIdentity();
    bool invertProjection = false;
    int indirectBlend[2] = {1, 0};
    bool indirectDepthWrite = true;
    bool oddNegativeScale = false;
    // The matrix of the last SetTextureTransform, which its log entry leaves out.
    Matrix4x4f lastTextureMatrix;
    bool lightEnabled[kMaxSupportedVertexLights] = {};
    std::vector<float> ambient;

    void Clear(bool color, bool depth, const ColorRGBAf& clearColor, float depthValue) override;
    void SetCullMode(int cullMode) override;
    void SetOddNegativeScale(bool odd) override;
    void SetInvertProjectionMatrix(bool invert) override;
    bool GetInvertProjectionMatrix() const override { return invertProjection; }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void SetModelviewMatrix(const Matrix4x4f& matrix) override;
    void GetModelviewMatrix(Matrix4x4f& matrix) const override { matrix = modelview; }
    void MultModelviewMatrix(const Matrix4x4f& matrix) override;
    void PushModelviewMatrix() override;
    void PopModelviewMatrix() override;
    void PushMatrices() override;
    void PopMatrices() override;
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
    void SetBlendColor(const ColorRGBAf& color) override;
    void SetViewport(int x, int y, int width, int height) override;
    void GetViewport(int out[4]) const override;
    // Refuses more stages than the capability record's texture units, as devices do.
    TextureCombinersHandle CreateTextureCombiners(int count, const TextureStage* stages, bool primaryFromVertex,
                                                  bool addSpecular) override;
    void SetTexture(int unit, int textureID, int dimension, bool keepUnitRecord) override;
    void SelectTextureUnit(int unit) override;
    void SetTextureParams(int textureID, int dimension, int filter, int wrap, int anisoLevel, bool hasMipMaps) override;
    void SetTextureBias(int unit, float bias) override;
    void SetTextureTransform(int unit, int dimension, int texGen, bool identity, const Matrix4x4f& textureMatrix,
                             int key, const float scaleOffset[4]) override;
    void SetIndirectBlendFactors(int factorA, int factorB) override;
    void SetIndirectDepthWrite(bool on) override;
    void SetGpuPrograms(int vertexKind, int vertexProgram, int fragmentKind, int fragmentProgram) override;
    // Switching a slot on or off forgets its record, as the OpenGL device does.
    void EnableLight(int light) override;
    void DisableLight(int light) override;
    void SetLight(int light, const LightData& data, bool keepLightRecord) override;
    void SetAmbient(const float color[4]) override;
    void EnableFog(int fogMode, float start, float end, float density, const float color[4]) override;
    void DisableFog() override;
    // Its buffers log each draw as DrawVBO: first index byte, index count, strip, triangle
    // count, first vertex, vertex count, the channel target mask, then the modelview.
    VBO* CreateVBO() override;
    DynamicVBO& GetDynamicVBO() override { return m_DynamicVBO; }
    RenderTextureHandle CreateRenderTexture(int textureID, int width, int height, int depthFormat, bool isPowerOfTwo,
                                            bool isCubemap, bool mipMap, int colorFormat, int& bytes) override;
    void DestroyRenderTexture(RenderTextureHandle& handle, int bytes) override;
    void SetActiveRenderTexture(RenderTextureHandle handle, int cubeFace) override;
    RenderTextureHandle GetActiveRenderTexture() const override { return active; }
    int GetActiveRenderTextureFace() const override { return activeFace; }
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
    bool IsTexture(int textureID) const override { return knownTextures.count(textureID) != 0; }
    void DeleteTexture(int textureID) override;
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateBegin(int primitive) override;
    void ImmediateEnd() override;
    // Byte i of the rectangle holds i × 7 (wrapping), unless failReadPixels.
    bool ReadPixels(int x, int y, int width, int height, std::uint8_t* rgba) override;
    // Writes the target's texel (x, y) as the bytes x, y, 7 (after an ARGB32 alpha byte);
    // the rest of each pixel is left as it was.
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    void GrabIntoRenderTexture(RenderTextureHandle handle, int x, int y, int width, int height) override;

private:
    // Logs each chunk drawn.
    class RecordingDynamicVBO final : public ClientMemoryDynamicVBO
    {
    public:
        explicit RecordingDynamicVBO(RecordingGfxDevice& device) : m_Device(device) {}
        void DrawChunk(const ChannelAssigns& channels) override;

    private:
        RecordingGfxDevice& m_Device;
    };

    friend class RecordingVBO;
    void Log(const char* name, std::vector<float> values, std::vector<std::uint8_t> bytes = {});

    // What PushMatrices saved: projection and modelview.
    std::vector<std::pair<Matrix4x4f, Matrix4x4f>> m_MatrixStack;

    RecordingDynamicVBO m_DynamicVBO{*this};
};

// Fills the capability record as the null device does and makes a RecordingGfxDevice;
// a creator for the null device kind.
GfxDevice* CreateRecordingGfxDevice();
