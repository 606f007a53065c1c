#pragma once
// Showing pixels drawn in system memory in a message window through SDL's window surface,
// for devices that draw in software and have no OpenGL surface on the window. The image is
// stretched to the window's client area, as a windowed swap chain's back buffer is.
// Main thread only.

// Layouts of one pixel, as 16- or 32-bit little-endian words.
enum class WindowPixelLayout
{
    kX8R8G8B8,
    kA8R8G8B8,
    kR5G6B5,
    kX1R5G5B5,
    kA1R5G5B5,
};

// Copies the image (rows top first, `pitch` bytes apart) into the window and shows it.
// False, with the reason in SDL's error text (GetWindowSurfaceError), when the window is
// unknown, has no surface or the copy fails; the window then keeps what it showed.
bool ShowPixelsInWindow(void* window, const void* pixels, int width, int height, int pitch,
                        WindowPixelLayout layout);
// Why the last ShowPixelsInWindow failed.
const char* GetWindowSurfaceError();
