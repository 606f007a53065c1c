#pragma once
// Screenshots of the finished frame. A script asks for one by file name; after the
// frame is rendered the screen is read back and a thread of its own writes it as PNG,
// relative names landing in the data folder. At most one file is written at a time.
// Requests and captures happen on the main thread.

#include <string>

// Stores the file name; a later request in the same frame replaces it.
void RequestScreenshot(const std::string& fileName);
// Empty when no screenshot is waiting to be captured.
const std::string& GetRequestedScreenshotFileName();

// The per-frame step, after rendering and before the device ends the frame: reads the
// render manager's window rectangle of the current target and hands it to the writer
// thread (after the previous one has finished). Clears the request.
void CaptureScreenshot();

// Returns once the writer thread, when one runs, has written its file.
void WaitForScreenshotThread();
