#pragma once
// Presenting an X11 window's OpenGL frame through the X server's shared-memory extension
// (MIT-SHM). Mesa's EGL software path sends every swapped frame through the X socket
// (1.2 MB at 640 x 480) and asks the server for the window's size on the frame after;
// here the back buffer is read into shared memory and the server copies it from there.
// Main thread only.

#include "PlatformDependent/Win/opengl/XcbLibrary.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct SDL_Window;

// One shared-memory image the server reads from; `done` answers after the server has
// handled the put that used it, since the server handles requests in order.
struct SharedImage
{
    xcb_shm_seg_t segment = 0;
    std::uint8_t* pixels = nullptr;
    std::size_t bytes = 0;
    bool pending = false;
    xcb_get_input_focus_cookie_t done = {};
};

// Presents windows on its own X connection, made on the first present.
class SharedMemoryPresenter
{
public:
    // Null functions (the xcb libraries could not be loaded): every present falls back.
    explicit SharedMemoryPresenter(const XcbFunctions* xcb) : m_Xcb(xcb), m_Unavailable(xcb == nullptr) {}
    ~SharedMemoryPresenter() { Disconnect(); }
    SharedMemoryPresenter(const SharedMemoryPresenter&) = delete;
    SharedMemoryPresenter& operator=(const SharedMemoryPresenter&) = delete;

    // Shows the current context's back buffer in the window; false when the caller must
    // swap the ordinary way (as for PresentThroughSharedMemory).
    bool Present(SDL_Window* window);

private:
    bool Connect();
    void Disconnect();
    // Takes the X window as the one presented to: its graphics context, and whether its
    // pixels are 32-bit little-endian 8-8-8 (what GL_BGRA reads give).
    void Adopt(xcb_window_t window);
    bool HasBgrxPixels(xcb_window_t window);
    bool Reserve(SharedImage& image, std::size_t bytes);
    void Release(SharedImage& image);
    void WaitUntilRead(SharedImage& image);
    // Takes the connection's events; an X error means this window is presented the
    // ordinary way from now on.
    void TakeErrors();
    void ReadBackBuffer(int width, int height, std::uint8_t* topRowFirst);

    const XcbFunctions* m_Xcb;
    bool m_Unavailable;
    xcb_connection_t* m_Connection = nullptr;
    xcb_window_t m_Window = 0;
    bool m_WindowUsable = false;
    xcb_gcontext_t m_Context = 0;
    std::uint8_t m_Depth = 0;
    // The window's size at the last ordinary swap: the size of the context's buffers.
    int m_Width = -1;
    int m_Height = -1;
    SharedImage m_Images[2];
    int m_NextImage = 0;
    // Whether the context reads rows top first (GL_MESA_pack_invert); -1 until asked.
    int m_PackInvert = -1;
    // The bottom-first rows, where the context cannot read them top first.
    std::vector<std::uint8_t> m_Rows;
};

// Shows the current context's back buffer in the window, through the process's one
// presenter. False when it cannot (not an X11 window, no xcb libraries, no shared memory, another pixel layout, a framebuffer object bound, the
// window's size changed since the last ordinary swap, or an earlier X error on this
// window): the caller then swaps the ordinary way. Only a swap brings the context's
// buffers to the window's size, so the frame that finds the window resized was drawn at
// the old size and is swapped as it is; the frames after it have the new size.
bool PresentThroughSharedMemory(SDL_Window* window);
