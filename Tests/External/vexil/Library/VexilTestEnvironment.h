#pragma once
// What the shader-language tests run against: the engine's classes plus a texture class
// of any dimension and size, a null device that records the texture calls it is asked,
// the shader system started, and the log entries and their source files of the test.

#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Graphics/Texture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class VexilTestTexture : public Texture
{
    DECLARE_OBJECT_CLASS(VexilTestTexture, Texture, 224)

public:
    VexilTestTexture(BaseAllocator* allocator, ObjectCreationMode mode) : Texture(allocator, mode) {}
    int GetDimension() const override { return dimension; }
    bool ExtractImage(ImageReference&, int) const override { return false; }
    int GetDataWidth() const override { return dataWidth; }
    int GetDataHeight() const override { return dataHeight; }
    int GetGLWidth() const override { return glWidth; }
    int GetGLHeight() const override { return glHeight; }
    void ReloadToGfxDevice() override {}

    using Texture::SetTexelSize;
    using Texture::SetUVScale;

    int dimension = 2;
    int dataWidth = 64;
    int dataHeight = 64;
    int glWidth = 64;
    int glHeight = 64;
};

// One device call, in a form tests compare whole.
struct DeviceCall
{
    std::string name;
    std::vector<float> values;
    bool operator==(const DeviceCall&) const = default;
};

class RecordingTextureDevice : public NullGfxDevice
{
public:
    void SetTexture(int unit, int textureID, int dimension, bool keepUnitRecord) override;
    void SelectTextureUnit(int unit) override;
    void SetTextureBias(int unit, float bias) override;
    void SetTextureTransform(int unit, int dimension, int texGen, bool identity, const Matrix4x4f& textureMatrix,
                             int key, const float scaleOffset[4]) override;
    void SetGpuPrograms(int vertexKind, int vertexProgram, int fragmentKind, int fragmentProgram) override;
    void EnableFog(int fogMode, float start, float end, float density, const float color[4]) override;
    void DisableFog() override;
    void SetDepthState(int depthWriteIndex, int compareFunction) override;
    void SetDepthOffset(float factor, float units) override;
    void SetColorMask(int mask) override;
    void SetAlphaTest(int compareFunction, float reference, bool alphaToMask) override;
    void SetCullMode(int cullMode) override;
    void SetBlendFunc(int srcFactor, int dstFactor) override;
    void SetLighting(bool on, bool separateSpecular) override;
    void SetColorMaterial(int mode) override;
    void SetMaterial(const ColorRGBAf& ambient, const ColorRGBAf& diffuse, const ColorRGBAf& specular,
                     const ColorRGBAf& emissive, float shininess) override;
    void SetColor(const float color[4]) override;
    void SetBlendColor(const ColorRGBAf& color) override;
    // Refuses more stages than the capability record's texture units, as devices do.
    TextureCombinersHandle CreateTextureCombiners(int count, const TextureStage* stages, bool primaryFromVertex,
                                                  bool addSpecular) override;

    // The names of the calls, in order.
    std::vector<std::string> Names() const;

    std::vector<DeviceCall> calls;
    Matrix4x4f lastMatrix;
};

struct LoggedEntry
{
    std::string message;
    // The reporting file's name without folder and extension ("properties").
    std::string file;
    int mode;
};

// The property id of the name.
int PropertyID(const char* name);

// Every log entry since the current test's SetUp.
std::vector<LoggedEntry>& LoggedEntries();

class VexilTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Destroyed by TearDown unless the test destroyed it first.
    VexilTestTexture* CreateTexture(int dimension);

    RecordingTextureDevice* m_Device = nullptr;
    std::vector<std::int32_t> m_Objects;
};
