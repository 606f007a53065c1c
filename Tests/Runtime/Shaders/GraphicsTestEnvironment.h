#pragma once
// What the texture tests run against: the engine's classes plus a test texture class
// registered once, a null graphics device that keeps render-texture surfaces and records
// what it is asked, a render manager in its slot, and the log messages of the test.

#include "Runtime/Camera/RenderRegistry/RenderManager.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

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

// One texture upload: its kind (2 two-dimensional, 3 volume, 4 cube, 5 rectangle, the
// dimension argument for two-dimensional uploads), the arguments, and the bytes the
// device was given (every level of every image or face).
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
    ~RecordingGfxDevice() override;

    bool IsTexture(int textureID) const override { return knownTextures.count(textureID) != 0; }
    void SetTextureParams(int textureID, int dimension, int filter, int wrap, int anisoLevel, bool hasMipMaps) override;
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
    void DeleteTexture(int textureID) override;
    // Records the call and writes the target's texel (x, y) as bytes x, y, 7 (the rest of
    // each pixel untouched).
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    RenderTextureHandle CreateRenderTexture(int textureID, int width, int height, int depthFormat, bool isPowerOfTwo,
                                            bool isCubemap, bool mipMap, int colorFormat, int& bytes) override;
    void DestroyRenderTexture(RenderTextureHandle& handle, int bytes) override;
    void SetActiveRenderTexture(RenderTextureHandle handle, int face) override
    {
        active = handle;
        activeFace = face;
    }
    int GetActiveRenderTextureFace() const override { return activeFace; }
    void GrabIntoRenderTexture(RenderTextureHandle handle, int x, int y, int width, int height) override
    {
        grabs.push_back({SurfaceTextureID(handle), x, y, width, height});
    }
    RenderTextureHandle GetActiveRenderTexture() const override { return active; }
    void SetViewport(int x, int y, int width, int height) override;
    void SetInvertProjectionMatrix(bool invert) override { invertProjection = invert; }
    void Clear(bool color, bool depth, const ColorRGBAf& clearColor, float depthValue) override
    {
        const int target = SurfaceTextureID(active);
        clears.push_back({color, depth, clearColor.r, clearColor.g, clearColor.b, clearColor.a, depthValue, target});
    }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override { projection = matrix; }
    void SetModelviewMatrix(const Matrix4x4f& matrix) override { modelview = matrix; }

    // The texture ID a live surface was made for.
    int SurfaceTextureID(RenderTextureHandle handle) const;

    std::set<int> knownTextures;
    std::vector<TextureParamsCall> textureParams;
    std::vector<TextureUploadCall> uploads;
    std::vector<TextureSubUploadCall> subUploads;
    std::vector<int> deletedTextures;
    std::vector<std::vector<int>> readbacks;
    bool refuseRenderTextures = false;
    std::map<RenderTextureHandle, int> surfaces;
    int destroyedSurfaces = 0;
    RenderTextureHandle active = nullptr;
    int activeFace = -1;
    // Texture ID of the surface and the rectangle of every grab.
    std::vector<std::vector<int>> grabs;
    std::vector<std::vector<int>> viewports;
    bool invertProjection = false;
    std::vector<ClearCall> clears;
    Matrix4x4f projection;
    Matrix4x4f modelview;
};

// A texture of the tests' own that counts its reloads.
class TestTexture : public Texture
{
    DECLARE_OBJECT_CLASS(TestTexture, Texture, 221)

public:
    TestTexture(BaseAllocator* allocator, ObjectCreationMode mode) : Texture(allocator, mode) {}
    int GetDimension() const override { return 2; }
    bool ExtractImage(ImageReference&, int) const override { return false; }
    int GetDataWidth() const override { return 64; }
    int GetDataHeight() const override { return 64; }
    void ReloadToGfxDevice() override { ++reloads; }

    int reloads = 0;
};

std::vector<std::string>& GraphicsTestMessages();
// Registers the engine's and the tests' classes once per process.
void EnsureShaderTestClasses();

template <class T>
T* CreateTestObject()
{
    return static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
}

class GraphicsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Destroyed by TearDown unless the test destroyed it first.
    template <class T>
    T* Create()
    {
        T* object = CreateTestObject<T>();
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }

    // Messages logged since SetUp.
    static std::vector<std::string>& Messages();

    RecordingGfxDevice* m_Device = nullptr;
    RenderManager* m_RenderManager = nullptr;
    std::vector<std::int32_t> m_Objects;
};
