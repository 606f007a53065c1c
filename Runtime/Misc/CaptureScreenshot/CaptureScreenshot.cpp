/*
 * Turns a stored file name into a PNG of the window, splitting the work between two threads.
 * CaptureScreenshot reads the pixels back on the calling thread and passes them on in a
 * heap-allocated job; WriteScreenshot converts and writes them on the writer thread. The job is
 * the only data the two sides share, and it has one owner at a time.
 */
#include "Runtime/Misc/CaptureScreenshot/CaptureScreenshot.h"

#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/PNGWriter.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Holds its own copy of the file name, so clearing or replacing the request does not disturb a
// write in progress.
struct ScreenshotJob
{
    ScreenshotJob(const std::string& name, int width, int height)
        : fileName(name), image(width, height, kTexFormatRGBA32)
    {
    }

    std::string fileName;
    Image image;
};

std::string gRequestedFileName;

// Never destroyed: a record still joined at exit would only complain.
Thread& WriterThread()
{
    static Thread* thread = new Thread();
    return *thread;
}

void* WriteScreenshot(void* userData)
{
    ScreenshotJob* job = static_cast<ScreenshotJob*>(userData);
    // The pixels are read back with four channels and the file gets three, so alpha is dropped
    // here, off the capturing thread.
    job->image.ReformatImage(job->image.GetWidth(), job->image.GetHeight(), kTexFormatRGB24, 0);
    if (!WritePNGFile(job->image, job->fileName))
        ErrorString(FormatString("Failed to write screen shot to '%s'", job->fileName.c_str()));
    delete job;
    return nullptr;
}

void ReportCaptureFailure()
{
    // Named by the file and line that the capture step has always reported.
    LogMessage("Failed to capture screen shot", 0, "..\\..\\Runtime\\Misc\\CaptureScreenshot", 67, kLogModeError,
               nullptr);
}
} // namespace

void RequestScreenshot(const std::string& fileName)
{
    gRequestedFileName = fileName;
}

const std::string& GetRequestedScreenshotFileName()
{
    return gRequestedFileName;
}

void CaptureScreenshot()
{
    if (gRequestedFileName.empty())
        return;

    Rectf rect;
    const RenderManager* renderManager = GetRenderManager();
    if (renderManager != nullptr)
        rect = renderManager->GetWindowRect();
    const int x = static_cast<int>(rect.x);
    const int y = static_cast<int>(rect.y);
    const int width = static_cast<int>(rect.width);
    const int height = static_cast<int>(rect.height);

    ScreenshotJob* job = new ScreenshotJob(gRequestedFileName, width, height);
    // An empty rectangle or one too large for memory gives an image without pixels,
    // which no device may be asked to fill.
    const bool captured = renderManager != nullptr && IsGfxDeviceCreated() && job->image.GetImageData() != nullptr &&
                          GetGfxDevice().ReadPixels(x, y, width, height, job->image.GetImageData());
    if (captured)
    {
        // The one Thread object is reused, so the previous write has to end first; a capture soon
        // after another blocks here until that file is done. From Run on, the job belongs to
        // WriteScreenshot, which deletes it.
        WaitForScreenshotThread();
        WriterThread().Run(WriteScreenshot, job);
    }
    else
    {
        delete job;
        ReportCaptureFailure();
    }
    // Cleared after a failure too, so a capture that failed is reported once and not tried again
    // in the next frame.
    gRequestedFileName.clear();
}

void WaitForScreenshotThread()
{
    WriterThread().WaitForExit();
}
