/*
 * Exercises the pool that lends temporary render textures, takes them back, reuses or ages them
 * out, and destroys them at shutdown. The manager is a global made in SetUp and destroyed in
 * TearDown, and m_Buffers caches its pointer for the tests. A texture moves from the taken to the
 * free list on release, and calls to GarbageCollect count the frames it has lain unused.
 */
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// Only the pixel rectangle matters for relative sizes.
class PixelRectCamera : public RenderManagerCamera
{
public:
    explicit PixelRectCamera(Rectf rect) : m_Rect(rect) {}
    bool GetEnabled() const override { return true; }
    float GetDepth() const override { return 0.0f; }
    bool HasTargetTexture() const override { return false; }
    Rectf GetPixelRect() const override { return m_Rect; }
    void Cull(bool) override {}
    void Render(int, Shader*, const std::string&) override {}
    void UpdateImplicitAspect() override {}

private:
    Rectf m_Rect;
};

class RenderBufferManagerTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // The manager has to exist before its pointer is fetched; TearDown undoes these steps in
        // reverse order.
        InitializeRenderBufferManager();
        m_Buffers = GetRenderBufferManager();
        ASSERT_NE(m_Buffers, nullptr);
    }
    void TearDown() override
    {
        // Goes through the cached pointer, so a test that replaces the manager must fetch
        // m_Buffers again.
        m_Buffers->Cleanup();
        CleanupRenderBufferManager();
        GraphicsTest::TearDown();
    }

    // Keeps the remaining arguments fixed, so calls with equal arguments ask for the same
    // description.
    RenderTexture* Get(int width, int height, int depthFormat = 1, bool cubemap = false)
    {
        return m_Buffers->GetTempBuffer(width, height, depthFormat, 0, cubemap, false);
    }

    // Looks the object up by ID, so it can be asked about a texture that has been destroyed, where
    // using the old pointer would be invalid.
    static bool Alive(std::int32_t id) { return dynamic_instanceID_cast<RenderTexture>(id) != nullptr; }

    RenderBufferManager* m_Buffers = nullptr;
};

TEST_F(RenderBufferManagerTest, IsCreatedOnceAndDestroyedAtShutdown)
{
    // A second initialization keeps the existing manager instead of replacing it.
    InitializeRenderBufferManager();
    EXPECT_EQ(GetRenderBufferManager(), m_Buffers);
    CleanupRenderBufferManager();
    EXPECT_EQ(GetRenderBufferManager(), nullptr);
    InitializeRenderBufferManager();
    m_Buffers = GetRenderBufferManager();
    EXPECT_NE(m_Buffers, nullptr);
}

TEST_F(RenderBufferManagerTest, AReturnedTextureIsLentAgainForTheSameDescription)
{
    RenderTexture* first = Get(256, 256);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "TempBuffer 1");
    EXPECT_EQ(first->GetHideFlags(), 4);
    EXPECT_EQ(first->GetWidth(), 256);
    EXPECT_EQ(first->GetDepthFormat(), 1);
    m_Buffers->ReleaseTempBuffer(first);
    // One collection right after the release is too early to destroy the texture, so it can still
    // be lent again.
    m_Buffers->GarbageCollect();

    EXPECT_EQ(Get(256, 256), first);
    EXPECT_EQ(m_Buffers->GetFreeCount(), 0);
    m_Buffers->ReleaseTempBuffer(first);

    // A different depth format does not match the free texture, so a second one is made. Its
    // number is 2 although this is the third request, because reuse takes no new number.
    RenderTexture* other = Get(256, 256, 2);
    EXPECT_NE(other, first);
    EXPECT_STREQ(other->GetName(), "TempBuffer 2");
    EXPECT_EQ(m_Buffers->GetTakenCount(), 1);
    EXPECT_EQ(m_Buffers->GetFreeCount(), 1);
}

TEST_F(RenderBufferManagerTest, AnUnusedTextureIsDestroyedInTheSixthFrameAfterItsRelease)
{
    RenderTexture* texture = Get(64, 64);
    // The ID must be read while the texture still exists.
    const std::int32_t id = texture->GetInstanceID();
    m_Buffers->ReleaseTempBuffer(texture);
    // Five collections leave the texture alive and the sixth destroys it.
    for (int frame = 1; frame <= 5; ++frame)
    {
        m_Buffers->GarbageCollect();
        EXPECT_TRUE(Alive(id)) << "frame " << frame;
    }
    m_Buffers->GarbageCollect();
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(m_Buffers->GetFreeCount(), 0);
}

TEST_F(RenderBufferManagerTest, OnlyLentTexturesMayBeReturned)
{
    RenderTexture* texture = Get(64, 64);
    m_Buffers->ReleaseTempBuffer(texture);
    // After the first release the texture is no longer lent, so the second is refused and does not
    // put it on the free list twice.
    m_Buffers->ReleaseTempBuffer(texture);
    RenderTexture* stranger = Create<RenderTexture>();
    m_Buffers->ReleaseTempBuffer(stranger);
    // Null is ignored silently: three bad calls give two messages.
    m_Buffers->ReleaseTempBuffer(nullptr);
    const std::string refused = "Attempting to release RenderTexture that were not gotten as a temp buffer";
    EXPECT_EQ(Messages(), (std::vector<std::string>{refused, refused}));
    EXPECT_EQ(m_Buffers->GetFreeCount(), 1);
}

TEST_F(RenderBufferManagerTest, RelativeSizesFollowTheCurrentCamera)
{
    // A negative size is relative to the current camera, and without one there is nothing to
    // measure.
    EXPECT_EQ(Get(-1, -1), nullptr);

    PixelRectCamera camera(Rectf{0, 0, 640, 480});
    m_RenderManager->SetCurrentCamera(&camera);
    // A request of -n divides the camera's pixel size by n and drops the fraction: -3 gives 640 /
    // 3 = 213 and 480 / 3 = 160.
    const struct
    {
        int request;
        int width;
        int height;
    } cases[] = {{-1, 640, 480}, {-2, 320, 240}, {-3, 213, 160}, {-4, 160, 120}};
    for (const auto& c : cases)
    {
        RenderTexture* texture = Get(c.request, c.request);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetWidth(), c.width) << c.request;
        EXPECT_EQ(texture->GetHeight(), c.height) << c.request;
    }
    // Cube maps need a fixed, square, power-of-two size.
    EXPECT_EQ(Get(-1, -1, 1, true), nullptr);
    EXPECT_EQ(Get(128, 64, 1, true), nullptr);
    EXPECT_NE(Get(128, 128, 1, true), nullptr);
    // The camera is a local object, so the render manager must let go of its pointer before the
    // test returns.
    m_RenderManager->SetCurrentCamera(nullptr);
}

TEST_F(RenderBufferManagerTest, CleanupDestroysLentAndFreeTextures)
{
    // This one is still lent when Cleanup runs, the other is already free; both must go. TearDown
    // then calls Cleanup again on an empty pool.
    const std::int32_t lent = Get(32, 32)->GetInstanceID();
    RenderTexture* returned = Get(16, 16);
    const std::int32_t freeID = returned->GetInstanceID();
    m_Buffers->ReleaseTempBuffer(returned);
    m_Buffers->Cleanup();
    EXPECT_FALSE(Alive(lent));
    EXPECT_FALSE(Alive(freeID));
    EXPECT_EQ(m_Buffers->GetTakenCount(), 0);
    EXPECT_EQ(m_Buffers->GetFreeCount(), 0);
}
} // namespace
