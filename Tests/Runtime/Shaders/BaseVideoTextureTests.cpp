/*
 * Tests the video-texture base class through a subclass that counts the calls it receives. The
 * static Update, Pause and Stop functions are given no object, so the tests judge them by the
 * counters and playing state of the textures they created. The memory tests start at
 * InitVideoMemory, which fixes the sizes and the pixel buffer; UploadFrame and ExtractImage then
 * work from that buffer. Device calls are read back from the recording device, whose log has to be
 * emptied before a step that is to be counted.
 */
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/BaseVideoTexture.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
class TestVideoTexture : public BaseVideoTexture
{
    // TestTexture registers as 221 in the same process, so this number has to differ from it.
    DECLARE_OBJECT_CLASS(TestVideoTexture, BaseVideoTexture, 222)

public:
    TestVideoTexture(BaseAllocator* allocator, ObjectCreationMode mode) : BaseVideoTexture(allocator, mode) {}
    void ReloadToGfxDevice() override {}
    void UpdateVideoFrame() override
    {
        ++frames;
        // The call runs on a local copy, so a hook that reassigns onFrame does not destroy the
        // function object while it is executing.
        std::function<void()> hook = onFrame;
        if (hook)
            hook();
    }
    // Counts first, then forwards to the base class, because the tests also expect IsPlaying to
    // turn false after a stop.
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
// The initialiser is run for its side effect: it stores the class callbacks, which must be in
// place before the first SetUp registers all classes.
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

    // Playing again gives StopAllVideoTextures one playing and one idle texture. Both must count
    // one stop, whereas the frame step above reached the playing one alone.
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
    // The hook destroys the second texture while UpdateAllVideoTextures is still walking. Only the
    // first is examined afterwards, since the second pointer dangles from then on.
    first->onFrame = [second] { DestroySingleObject(second); };
    BaseVideoTexture::UpdateAllVideoTextures();
    EXPECT_EQ(first->frames, 1);

    // A destroyed texture has left the list.
    first->onFrame = nullptr;
    BaseVideoTexture::StopAllVideoTextures();
    EXPECT_EQ(first->stops, 1);
}
TEST_F(BaseVideoTextureTest, VideoMemoryIsSizedForThePictureWithAnEdgeRowAndColumnWhereTheyFit)
{
    // Texture sides are the picture sides rounded up to a power of two, and the buffer gets one
    // more row and column unless the texture has no room. For 320 x 240 that gives 512 x 256, a
    // 321 x 241 buffer and UV scales 320 / 512 = 0.625 and 240 / 256 = 0.9375. At 256 x 256 there
    // is no room, so the buffer stays at 256 and the scales are 1.
    const struct
    {
        int width, height;
        int textureWidth, textureHeight;
        int bufferWidth, bufferHeight;
        float uvX, uvY;
    } cases[] = {
        {320, 240, 512, 256, 321, 241, 0.625f, 0.9375f},
        {256, 256, 256, 256, 256, 256, 1.0f, 1.0f},
        {1, 1, 1, 1, 1, 1, 1.0f, 1.0f},
        {3, 5, 4, 8, 4, 6, 0.75f, 0.625f},
        {1024, 1, 1024, 1, 1024, 1, 1.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        TestVideoTexture* texture = Create<TestVideoTexture>();
        // The device is shared by all cases, so earlier records are dropped to leave only what
        // InitVideoMemory causes.
        m_Device->RemoveUploads();
        m_Device->RemoveCalls("SetTextureParams");
        ASSERT_TRUE(texture->InitVideoMemory(c.width, c.height));
        EXPECT_EQ(texture->GetDataWidth(), c.width);
        EXPECT_EQ(texture->GetDataHeight(), c.height);
        EXPECT_EQ(texture->GetGLWidth(), c.textureWidth);
        EXPECT_EQ(texture->GetGLHeight(), c.textureHeight);
        EXPECT_EQ(texture->GetBufferWidth(), c.bufferWidth);
        EXPECT_EQ(texture->GetBufferHeight(), c.bufferHeight);
        EXPECT_FLOAT_EQ(texture->GetUVScaleX(), c.uvX);
        EXPECT_FLOAT_EQ(texture->GetUVScaleY(), c.uvY);
        EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / static_cast<float>(c.textureWidth));

        // Every buffer pixel starts opaque black (A, R, G, B).
        const std::uint8_t* pixels = texture->GetImageBuffer();
        ASSERT_NE(pixels, nullptr);
        // The count includes the edge row and column: 321 * 241 = 77361 pixels in the first case.
        for (int i = 0; i < c.bufferWidth * c.bufferHeight; ++i)
        {
            const std::uint8_t black[4] = {255, 0, 0, 0};
            ASSERT_EQ(std::memcmp(pixels + i * 4, black, 4), 0) << "pixel " << i;
        }

        // One device texture of the power-of-two size, clamped and bilinear, no mip maps.
        ASSERT_EQ(m_Device->Uploads().size(), 1u);
        const TextureUploadCall upload = m_Device->Uploads()[0];
        EXPECT_EQ(upload.textureID, texture->GetTextureID());
        EXPECT_EQ(upload.width, c.textureWidth);
        EXPECT_EQ(upload.height, c.textureHeight);
        EXPECT_EQ(upload.format, kTexFormatARGB32);
        EXPECT_EQ(upload.mipCount, 1);
        const TextureParamsCall params{texture->GetTextureID(), 2, kTexFilterBilinear, kTexWrapClamp, 1, false};
        EXPECT_EQ(m_Device->TextureParams(), std::vector<TextureParamsCall>{params});
    }
}

TEST_F(BaseVideoTextureTest, PictureSizesNoTextureCanHoldAreRefused)
{
    // Zero and negative sides are refused, and so is 1025, one more than the width of 1024 that
    // the table above accepts.
    const int sizes[][2] = {{0, 16}, {16, 0}, {-3, 4}, {1025, 16}, {16, 1025}};
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        TestVideoTexture* texture = Create<TestVideoTexture>();
        m_Device->RemoveUploads();
        Messages().clear();
        EXPECT_FALSE(texture->InitVideoMemory(size[0], size[1]));
        EXPECT_EQ(texture->GetImageBuffer(), nullptr);
        EXPECT_TRUE(m_Device->Uploads().empty());
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_NE(Messages()[0].find("cannot be shown"), std::string::npos) << Messages()[0];

        // Nothing to upload or extract.
        texture->UploadFrame();
        EXPECT_TRUE(m_Device->SubUploads().empty());
        std::uint8_t out[16] = {};
        ImageReference destination(2, 2, 8, kTexFormatARGB32, out);
        EXPECT_FALSE(texture->ExtractImage(destination, 0));
    }
}

TEST_F(BaseVideoTextureTest, FramesUploadTheBufferRectangleAndExtractThePictureUnscaled)
{
    TestVideoTexture* texture = Create<TestVideoTexture>();
    // A 3 x 3 picture gets a 4 x 4 texture and buffer, so the uploaded area and the picture differ
    // and a mix-up of the two would show.
    ASSERT_TRUE(texture->InitVideoMemory(3, 3));
    // Pixel (x, y) of the 4 x 4 buffer holds bytes x, y, 10 + x, 20 + y.
    std::uint8_t* pixels = texture->GetImageBuffer();
    for (int y = 0; y < texture->GetBufferHeight(); ++y)
        for (int x = 0; x < texture->GetBufferWidth(); ++x)
        {
            std::uint8_t* pixel = pixels + (y * texture->GetBufferWidth() + x) * 4;
            pixel[0] = static_cast<std::uint8_t>(x);
            pixel[1] = static_cast<std::uint8_t>(y);
            pixel[2] = static_cast<std::uint8_t>(10 + x);
            pixel[3] = static_cast<std::uint8_t>(20 + y);
        }

    texture->UploadFrame();
    ASSERT_EQ(m_Device->SubUploads().size(), 1u);
    const TextureSubUploadCall upload = m_Device->SubUploads()[0];
    EXPECT_EQ(upload.textureID, texture->GetTextureID());
    EXPECT_EQ(upload.mipLevel, 0);
    EXPECT_EQ(upload.x, 0);
    EXPECT_EQ(upload.y, 0);
    EXPECT_EQ(upload.width, 4);
    EXPECT_EQ(upload.height, 4);
    EXPECT_EQ(upload.format, kTexFormatARGB32);
    EXPECT_EQ(upload.bytes, std::vector<std::uint8_t>(pixels, pixels + 4 * 4 * 4));

    // Only the 3 x 3 picture is copied; the destination's other pixels stay as they were.
    std::vector<std::uint8_t> out(4 * 4 * 4, 99);
    // Rows are 16 bytes, four pixels of four bytes. The filler 99 cannot be mistaken for a copied
    // byte, as the pattern stays within 0 to 23.
    ImageReference destination(4, 4, 16, kTexFormatARGB32, out.data());
    ASSERT_TRUE(texture->ExtractImage(destination, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            const std::uint8_t* pixel = out.data() + (y * 4 + x) * 4;
            const std::vector<std::uint8_t> got(pixel, pixel + 4);
            // Pixel (2, 1) must read 2, 1, 12, 21, while (3, 0) lies in the edge column and keeps
            // its filler.
            if (x < 3 && y < 3)
                EXPECT_EQ(got, (std::vector<std::uint8_t>{std::uint8_t(x), std::uint8_t(y), std::uint8_t(10 + x),
                                                          std::uint8_t(20 + y)}));
            else
                EXPECT_EQ(got, std::vector<std::uint8_t>(4, 99));
        }
}
} // namespace
