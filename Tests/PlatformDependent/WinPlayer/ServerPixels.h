#pragma once
// Reading what an X server shows in a window, over an xcb connection of the test's own.

#include <xcb/xcb.h>

// The pixel the server shows at (x, y), y from the top, as 0xRRGGBB; -1 when unreadable.
long ShownPixel(xcb_connection_t* connection, xcb_window_t window, int x, int y);
