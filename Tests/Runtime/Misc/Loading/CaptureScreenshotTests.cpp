/*
 * Checks taking a screenshot from request to finished file: RequestScreenshot stores a name,
 * CaptureScreenshot uses it up and reads the window back through a recording device, and a writer
 * thread puts a PNG on disk. The fixture registers that device under the null device kind, gives a
 * RenderManager a window rectangle and points the base folder at a temporary one. Results are
 * judged by the logged ReadPixels calls, the captured log text and the bytes of the file. Because
 * of the thread, a file may be read only after WaitForScreenshotThread or after a further capture.
 */
#include "Runtime/Misc/CaptureScreenshot/CaptureScreenshot.h"

#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Tests/Runtime/Misc/Loading/SettingsTestSupport.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/RecordingGfxDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using ::testing::HasSubstr;

using namespace settings_test;

namespace
{
// The recording device: its read-backs are logged and may be made to fail.
RecordingGfxDevice* gDevice = nullptr;

GfxDevice* CreateReadbackDevice()
{
    // Borrowed, not owned: the device goes away with DestroyGfxDevice, after which the fixture
    // sets this pointer back to null.
    gDevice = static_cast<RecordingGfxDevice*>(CreateRecordingGfxDevice());
    return gDevice;
}

int ReadCount()
{
    return gDevice->CountOf("ReadPixels");
}

// The rectangle of the last read-back.
std::vector<int> LastReadRect()
{
    const std::vector<GfxDeviceCall> reads = gDevice->CallsNamed("ReadPixels");
    std::vector<int> rect;
    // Without a read-back the result stays empty, so the comparison in the test fails instead of
    // back() running on an empty list.
    if (!reads.empty())
        for (float value : reads.back().values)
            rect.push_back(static_cast<int>(value));
    return rect;
}

struct PNGHeader
{
    bool complete = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    // Starts at -1 because 0 is a valid PNG colour type (greyscale).
    int colorType = -1;
};

std::uint32_t BigEndian32(const std::string& bytes, std::size_t offset)
{
    // Going through uint8_t keeps bytes above 0x7F from being sign-extended. The bytes 00 00 04 00
    // give 1024. The caller makes sure that four bytes exist at the offset.
    return std::uint32_t(std::uint8_t(bytes[offset])) << 24 | std::uint32_t(std::uint8_t(bytes[offset + 1])) << 16 |
           std::uint32_t(std::uint8_t(bytes[offset + 2])) << 8 | std::uint32_t(std::uint8_t(bytes[offset + 3]));
}

// The image header of a PNG file, and whether the file runs to its end chunk.
PNGHeader ReadPNGHeader(const std::string& path)
{
    const std::string bytes = ReadTestFile(path);
    PNGHeader header;
    // 45 bytes is the least a file can have with a signature (8), an IHDR chunk (25) and an IEND
    // chunk (12). The check also makes the fixed offsets below valid.
    if (bytes.size() < 45 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return header;
    header.width = BigEndian32(bytes, 16);
    header.height = BigEndian32(bytes, 20);
    header.bitDepth = std::uint8_t(bytes[24]);
    header.colorType = std::uint8_t(bytes[25]);
    // The end chunk is a length, a type and a checksum of 4 bytes each, so its type starts 8 bytes
    // before the end.
    header.complete = bytes.compare(bytes.size() - 8, 4, "IEND") == 0;
    return header;
}

// Captures with the log caught, and waits for any writer.
std::string CaptureAndLog()
{
    CapturedOutput output;
    CaptureScreenshot();
    // Waited for while the output is still being caught, so that a message about a failed write is
    // in the text.
    WaitForScreenshotThread();
    return output.Text();
}

class CaptureScreenshotTest : public ::testing::Test
{
protected:
    CaptureScreenshotTest()
    {
        RegisterGfxDeviceCreator(kGfxDeviceKindNull, CreateReadbackDevice);
        GfxDeviceChoice choice;
        choice.rendererSetting = kGfxRendererSettingNull;
        CapturedOutput quiet;
        EXPECT_TRUE(CreateGfxDevice(choice));
        // The fractions do not reach the picture: a window of 64.9 by 48.5 gives a PNG of 64 by
        // 48.
        m_RenderManager->SetWindowRect(Rectf{2.7f, 1.2f, 64.9f, 48.5f});
    }

    ~CaptureScreenshotTest() override
    {
        // The writer has to finish before the device and, after this body, the temporary folder
        // are gone.
        WaitForScreenshotThread();
        RequestScreenshot("");
        DestroyGfxDevice();
        gDevice = nullptr;
        RegisterGfxDeviceCreator(kGfxDeviceKindNull, nullptr);
    }

    // The order of these members matters: the base folder needs the path, and the slot needs the
    // manager. Destruction runs the other way, so the slot is given back before the manager goes.
    TemporaryFolder m_Data;
    BaseFolderScope m_BaseFolder{m_Data.Path()};
    ObjectHandle<RenderManager> m_RenderManager = CreateManagedObject<RenderManager>();
    ManagerSlotScope m_RenderManagerSlot{ManagerContext::kRenderManager, m_RenderManager.get()};
};

TEST_F(CaptureScreenshotTest, NothingHappensWithoutARequest)
{
    CaptureScreenshot();
    EXPECT_EQ(ReadCount(), 0);
}

TEST_F(CaptureScreenshotTest, TheWindowIsWrittenAsAnRGBPictureInTheDataFolder)
{
    RequestScreenshot("first.png");
    // A later request in the same frame replaces the first.
    RequestScreenshot("shots/../shot.png");
    // Some file systems resolve ".." only through a folder that exists.
    std::filesystem::create_directories(m_Data / "shots");
    EXPECT_EQ(GetRequestedScreenshotFileName(), "shots/../shot.png");

    CaptureScreenshot();
    // The capture itself clears the request, without waiting for the file.
    EXPECT_EQ(GetRequestedScreenshotFileName(), "");
    ASSERT_EQ(ReadCount(), 1);
    EXPECT_THAT(LastReadRect(), ::testing::ElementsAre(2, 1, 64, 48));

    WaitForScreenshotThread();
    const PNGHeader header = ReadPNGHeader(m_Data / "shot.png");
    EXPECT_TRUE(header.complete);
    EXPECT_EQ(header.width, 64u);
    EXPECT_EQ(header.height, 48u);
    EXPECT_EQ(header.bitDepth, 8);
    // Colour without alpha.
    EXPECT_EQ(header.colorType, 2);
    EXPECT_FALSE(PathExists(m_Data / "first.png"));

    // The request is gone: the next frame captures nothing.
    CaptureScreenshot();
    EXPECT_EQ(ReadCount(), 1);
}

TEST_F(CaptureScreenshotTest, ASecondCaptureWaitsForTheFirstFileToBeWritten)
{
    // A large picture keeps the first writer busy for longer, so a missing wait is more likely to
    // show.
    m_RenderManager->SetWindowRect(Rectf{0.0f, 0.0f, 1024.0f, 1024.0f});
    RequestScreenshot("one.png");
    CaptureScreenshot();
    RequestScreenshot(m_Data / "two.png");
    CaptureScreenshot();
    // The second capture has started its writer only after the first one finished.
    const PNGHeader first = ReadPNGHeader(m_Data / "one.png");
    EXPECT_TRUE(first.complete);
    EXPECT_EQ(first.width, 1024u);

    WaitForScreenshotThread();
    EXPECT_TRUE(ReadPNGHeader(m_Data / "two.png").complete);
}

TEST_F(CaptureScreenshotTest, AFailedReadBackIsReportedAndWritesNothing)
{
    gDevice->failReadPixels = true;
    RequestScreenshot("failed.png");
    const std::string log = CaptureAndLog();
    EXPECT_THAT(log, HasSubstr("Failed to capture screen shot"));
    EXPECT_THAT(log, HasSubstr("(Filename: ..\\..\\Runtime\\Misc\\CaptureScreenshot Line: 67)"));
    // A failed capture uses up its request too, so it is not tried again in the next frame.
    EXPECT_EQ(GetRequestedScreenshotFileName(), "");
    EXPECT_FALSE(PathExists(m_Data / "failed.png"));
}

TEST_F(CaptureScreenshotTest, AnEmptyWindowOrNoRenderManagerIsAFailedCapture)
{
    m_RenderManager->SetWindowRect(Rectf{0.0f, 0.0f, 0.0f, 10.0f});
    RequestScreenshot("empty.png");
    EXPECT_THAT(CaptureAndLog(), HasSubstr("Failed to capture screen shot"));
    // A width of 0 is refused before the device is asked for pixels.
    EXPECT_EQ(ReadCount(), 0);

    m_RenderManager->SetWindowRect(Rectf{0.0f, 0.0f, 8.0f, 8.0f});
    SetManagerInContext(ManagerContext::kRenderManager, nullptr);
    RequestScreenshot("unmanaged.png");
    EXPECT_THAT(CaptureAndLog(), HasSubstr("Failed to capture screen shot"));
    EXPECT_EQ(ReadCount(), 0);
    EXPECT_FALSE(PathExists(m_Data / "empty.png"));
    EXPECT_FALSE(PathExists(m_Data / "unmanaged.png"));
}

TEST_F(CaptureScreenshotTest, AFileThatCannotBeWrittenIsReported)
{
    RequestScreenshot("missing-folder/shot.png");
    const std::string log = CaptureAndLog();
    // The message quotes the name as it was requested, not the full path under the base folder.
    EXPECT_THAT(log, HasSubstr("Failed to write screen shot to 'missing-folder/shot.png'"));
}
} // namespace
