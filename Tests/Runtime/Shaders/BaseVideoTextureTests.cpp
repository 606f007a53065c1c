#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/BaseVideoTexture.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
class TestVideoTexture : public BaseVideoTexture
{
    DECLARE_OBJECT_CLASS(TestVideoTexture, BaseVideoTexture, 222)

public:
    TestVideoTexture(BaseAllocator* allocator, ObjectCreationMode mode) : BaseVideoTexture(allocator, mode) {}
    void ReloadToGfxDevice() override {}
    void UpdateVideoFrame() override
    {
        ++frames;
        std::function<void()> hook = onFrame;
        if (hook)
            hook();
    }
    void Stop() override
    {
        ++stops;
        BaseVideoTexture::Stop();
    }

    int frames = 0;
    int stops = 0;
    std::function<void()> onFrame;
};
} // namespace

IMPLEMENT_OBJECT_CLASS(TestVideoTexture)

namespace
{
const bool gTestVideoTextureHooked = [] {
    RegisterClassCallbacks(TestVideoTexture::kClassID, &TestVideoTexture::RegisterClass, nullptr, nullptr);
    return true;
}();

class BaseVideoTextureTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        (void)gTestVideoTextureHooked;
        GraphicsTest::SetUp();
    }
};

TEST_F(BaseVideoTextureTest, TheFrameStepAdvancesPlayingTexturesAndPauseAndStopReachEveryOne)
{
    TestVideoTexture* playing = Create<TestVideoTexture>();
    TestVideoTexture* idle = Create<TestVideoTexture>();
    playing->Play();
    BaseVideoTexture::UpdateAllVideoTextures();
    BaseVideoTexture::UpdateAllVideoTextures();
    EXPECT_EQ(playing->frames, 2);
    EXPECT_EQ(idle->frames, 0);

    BaseVideoTexture::PauseAllVideoTextures();
    EXPECT_FALSE(playing->IsPlaying());
    BaseVideoTexture::UpdateAllVideoTextures();
    EXPECT_EQ(playing->frames, 2);

    playing->Play();
    BaseVideoTexture::StopAllVideoTextures();
    EXPECT_FALSE(playing->IsPlaying());
    EXPECT_EQ(playing->stops, 1);
    EXPECT_EQ(idle->stops, 1);
}

TEST_F(BaseVideoTextureTest, ATextureDestroyedDuringTheFrameStepIsSkipped)
{
    TestVideoTexture* first = Create<TestVideoTexture>();
    TestVideoTexture* second = Create<TestVideoTexture>();
    first->Play();
    second->Play();
    first->onFrame = [second] { DestroySingleObject(second); };
    BaseVideoTexture::UpdateAllVideoTextures();
    EXPECT_EQ(first->frames, 1);

    // A destroyed texture has left the list.
    first->onFrame = nullptr;
    BaseVideoTexture::StopAllVideoTextures();
    EXPECT_EQ(first->stops, 1);
}
} // namespace
