#pragma once
// What the shader-language tests run against: the engine's classes plus a texture class
// of any dimension and size, the recording device, which logs the calls it is asked,
// the shader system started, and the log entries and their source files of the test.

#include "Runtime/Graphics/Texture.h"
#include "Tests/TestSupport/RecordingGfxDevice.h"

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

    RecordingGfxDevice* m_Device = nullptr;
    std::vector<std::int32_t> m_Objects;
};
