/*
 * Fetches a one-pixel image from the X server and reduces it to its colour bits, waiting for the
 * reply.
 */
#include "Tests/PlatformDependent/WinPlayer/ServerPixels.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

long ShownPixel(xcb_connection_t* connection, xcb_window_t window, int x, int y)
{
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), 1, 1, ~0u),
        nullptr);
    if (image == nullptr)
        return -1;
    long pixel = -1;
    if (xcb_get_image_data_length(image) >= 4)
    {
        std::uint32_t value = 0;
        std::memcpy(&value, xcb_get_image_data(image), 4);
        // Drops the top byte: 0xff102030 becomes 0x102030, so a valid pixel is never negative.
        pixel = static_cast<long>(value & 0xffffffu);
    }
    // The caller owns an xcb reply.
    std::free(image);
    return pixel;
}
