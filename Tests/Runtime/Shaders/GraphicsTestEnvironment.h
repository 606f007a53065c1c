#pragma once
// What the texture tests run against: the engine's classes plus a test texture class
// registered once, the recording device (which keeps render-texture surfaces and logs
// what it is asked), a render manager in its slot, and the log messages of the test.

#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Tests/TestSupport/RecordingGfxDevice.h"
#include "Tests/TestSupport/ScopedCaps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

private:
    // Tests and the recording device set capabilities; the next test starts from the
    // record as this one found it.
    ScopedCaps m_Caps;
};
