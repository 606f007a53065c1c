#pragma once
// Presenting an X11 window's OpenGL frame through the X server's shared-memory extension
// (MIT-SHM). Mesa's EGL software path sends every swapped frame through the X socket
// (1.2 MB at 640 x 480) and asks the server for the window's size on the frame after;
// here the back buffer is read into shared memory and the server copies it from there.
// Main thread only.

struct SDL_Window;

// Shows the current context's back buffer in the window. False when it cannot (not an
// X11 window, no shared memory, another pixel layout, a framebuffer object bound, the
// window's size changed since the last ordinary swap, or an earlier X error on this
// window): the caller then swaps the ordinary way. Only a swap brings the context's
// buffers to the window's size, so the frame that finds the window resized was drawn at
// the old size and is swapped as it is; the frames after it have the new size.
bool PresentThroughSharedMemory(SDL_Window* window);
