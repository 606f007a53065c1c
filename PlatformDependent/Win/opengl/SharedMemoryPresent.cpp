/*
 * Puts the OpenGL back buffer on an X11 window without a buffer swap: the frame is read into
 * memory shared with the X server, which copies it to the window on request over an XCB connection
 * of its own. Present drives the rest: it connects once, adopts a window when the handle changes,
 * reserves one of two alternating images, reads the pixels and queues the put. A window refused by
 * a check or an X error stays refused until another one is adopted, while a failed connection ends
 * presenting for good. The GL context that draws the window must be current.
 */
#include "PlatformDependent/Win/opengl/SharedMemoryPresent.h"

#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

namespace
{
// The value 1 has its set bit in the lowest byte, which comes first in memory only on a
// little-endian host.
bool IsLittleEndianHost()
{
    const std::uint16_t probe = 1;
    std::uint8_t first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}
// Whether the current context's extension string names the extension as a whole word.
bool HasExtension(const char* name)
{
    const auto* list = reinterpret_cast<const char*>(gGL.glGetString(GL_EXTENSIONS));
    if (list == nullptr)
        return false;
    const std::size_t length = std::strlen(name);
    // A hit counts only between spaces or the ends of the list, so a longer name that contains
    // this one is passed over and the search goes on one character later.
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name))
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}
} // namespace

bool SharedMemoryPresenter::Present(SDL_Window* window)
{
    SDL_SysWMinfo info;
    // SDL reads the version from the structure before filling it, so it has to be set ahead of the
    // query.
    SDL_VERSION(&info.version);
    if (m_Unavailable || window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11)
        return false;
    if (m_Connection == nullptr && !Connect())
    {
        m_Unavailable = true;
        return false;
    }
    const xcb_window_t xWindow = static_cast<xcb_window_t>(info.info.x11.window);
    if (xWindow != m_Window)
        Adopt(xWindow);
    // Puts are sent unchecked, so their errors arrive here on a later call, before the usable flag
    // is tested.
    TakeErrors();
    if (!m_WindowUsable)
        return false;

    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    // A frame is sent only when the size equals that of the call before. After Adopt the stored
    // size is -1 x -1, so the first call for a window just records, say, 800 x 600 and returns
    // false.
    if (width != m_Width || height != m_Height)
    {
        m_Width = width;
        m_Height = height;
        return false;
    }
    if (width <= 0 || height <= 0)
        return false;
    // With a framebuffer object bound, glReadPixels would read that object and not the window's
    // back buffer.
    GLint framebuffer = 0;
    gGL.glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
    if (framebuffer != 0)
        return false;

    SharedImage& image = m_Images[m_NextImage];
    // This image was last sent two frames ago; writing into it before the server has read it would
    // tear that older frame.
    WaitUntilRead(image);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    if (!Reserve(image, rowBytes * static_cast<std::size_t>(height)))
        return false;
    ReadBackBuffer(width, height, image.pixels);
    m_Xcb->xcb_shm_put_image(m_Connection, m_Window, m_Context, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, 0, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, 0, m_Depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, image.segment,
                      0);
    // The put asks for no completion event. The server handles a connection's requests in order,
    // so the reply to this cheap query proves that the put before it has finished with the shared
    // memory.
    image.done = m_Xcb->xcb_get_input_focus(m_Connection);
    image.pending = true;
    // XCB only buffers requests; without the flush the frame could sit in the client.
    m_Xcb->xcb_flush(m_Connection);
    m_NextImage ^= 1;
    if (m_Xcb->xcb_connection_has_error(m_Connection) != 0)
    {
        Disconnect();
        m_Unavailable = true;
    }
    return true;
}

bool SharedMemoryPresenter::Connect()
{
    if (!IsLittleEndianHost())
        return false;
    // xcb_connect returns an object even on failure, which is why the error is queried separately
    // and the failed connection still has to be disconnected.
    m_Connection = m_Xcb->xcb_connect(nullptr, nullptr);
    if (m_Xcb->xcb_connection_has_error(m_Connection) != 0)
    {
        m_Xcb->xcb_disconnect(m_Connection);
        m_Connection = nullptr;
        return false;
    }
    xcb_shm_query_version_reply_t* version =
        m_Xcb->xcb_shm_query_version_reply(m_Connection, m_Xcb->xcb_shm_query_version(m_Connection), nullptr);
    const bool hasSharedMemory = version != nullptr;
    std::free(version);
    if (!hasSharedMemory)
    {
        m_Xcb->xcb_disconnect(m_Connection);
        m_Connection = nullptr;
    }
    return hasSharedMemory;
}

// The images go first, since detaching their segments needs the live connection.
void SharedMemoryPresenter::Disconnect()
{
    if (m_Connection == nullptr)
        return;
    for (SharedImage& image : m_Images)
        Release(image);
    m_Xcb->xcb_disconnect(m_Connection);
    m_Connection = nullptr;
    m_Window = 0;
    m_WindowUsable = false;
    m_Context = 0;
}

// The graphics context, size and usable flag all belong to one window, so they start afresh here.
// A single-buffered window is refused because the frame is read from GL_BACK.
void SharedMemoryPresenter::Adopt(xcb_window_t window)
{
    if (m_Context != 0)
        m_Xcb->xcb_free_gc(m_Connection, m_Context);
    m_Context = 0;
    m_Window = window;
    m_Width = m_Height = -1;
    int doubleBuffered = 0;
    m_WindowUsable = SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffered) == 0 && doubleBuffered != 0 &&
                     HasBgrxPixels(window);
    if (!m_WindowUsable)
        return;
    m_Context = m_Xcb->xcb_generate_id(m_Connection);
    m_Xcb->xcb_create_gc(m_Connection, m_Context, window, 0, nullptr);
}

// Accepts only windows whose pixels can be copied from GL_BGRA bytes unconverted. With red mask
// 0xff0000 and the low byte first, a pixel 0x00RRGGBB lies in memory as BB GG RR 00. The depth is
// stored here for the put in Present; a missing reply counts as no match.
bool SharedMemoryPresenter::HasBgrxPixels(xcb_window_t window)
{
    xcb_get_geometry_reply_t* geometry =
        m_Xcb->xcb_get_geometry_reply(m_Connection, m_Xcb->xcb_get_geometry(m_Connection, window), nullptr);
    xcb_get_window_attributes_reply_t* attributes =
        m_Xcb->xcb_get_window_attributes_reply(m_Connection, m_Xcb->xcb_get_window_attributes(m_Connection, window), nullptr);
    bool matches = false;
    if (geometry != nullptr && attributes != nullptr)
    {
        m_Depth = geometry->depth;
        const xcb_setup_t* setup = m_Xcb->xcb_get_setup(m_Connection);
        bool thirtyTwoBits = false;
        const xcb_format_t* formats = m_Xcb->xcb_setup_pixmap_formats(setup);
        for (int i = 0; i < m_Xcb->xcb_setup_pixmap_formats_length(setup); ++i)
            if (formats[i].depth == m_Depth)
                thirtyTwoBits = formats[i].bits_per_pixel == 32;
        bool bgrVisual = false;
        for (xcb_screen_iterator_t screen = m_Xcb->xcb_setup_roots_iterator(setup); screen.rem != 0; m_Xcb->xcb_screen_next(&screen))
            for (xcb_depth_iterator_t depth = m_Xcb->xcb_screen_allowed_depths_iterator(screen.data); depth.rem != 0;
                 m_Xcb->xcb_depth_next(&depth))
                for (xcb_visualtype_iterator_t visual = m_Xcb->xcb_depth_visuals_iterator(depth.data); visual.rem != 0;
                     m_Xcb->xcb_visualtype_next(&visual))
                    if (visual.data->visual_id == attributes->visual)
                        bgrVisual = visual.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                                    visual.data->red_mask == 0xff0000u && visual.data->green_mask == 0xff00u &&
                                    visual.data->blue_mask == 0xffu;
        matches = (m_Depth == 24 || m_Depth == 32) && thirtyTwoBits && bgrVisual && setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    }
    std::free(geometry);
    std::free(attributes);
    return matches;
}

// The size must match exactly, so after a resize each image is rebuilt when its turn comes. On
// failure the image is left empty, and a later call tries again.
bool SharedMemoryPresenter::Reserve(SharedImage& image, std::size_t bytes)
{
    if (image.pixels != nullptr && image.bytes == bytes)
        return true;
    Release(image);
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1))
    {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const xcb_shm_seg_t segment = m_Xcb->xcb_generate_id(m_Connection);
    // Waits for the server's answer, so its attach is settled before the segment is marked for
    // removal. A refusal, as from a server that cannot reach this memory, marks the window
    // unusable so that it is not repeated every frame.
    xcb_generic_error_t* error =
        m_Xcb->xcb_request_check(m_Connection, m_Xcb->xcb_shm_attach_checked(m_Connection, segment, static_cast<std::uint32_t>(id), 0));
    // Marked for removal at once: the segment goes when both sides have detached, even
    // if the process ends without detaching.
    shmctl(id, IPC_RMID, nullptr);
    if (error != nullptr)
    {
        std::free(error);
        shmdt(address);
        m_WindowUsable = false;
        return false;
    }
    image.segment = segment;
    image.pixels = static_cast<std::uint8_t*>(address);
    image.bytes = bytes;
    return true;
}

// Waits for any outstanding read before detaching. The reset to an empty image makes a second call
// do nothing.
void SharedMemoryPresenter::Release(SharedImage& image)
{
    if (image.pixels == nullptr)
        return;
    WaitUntilRead(image);
    m_Xcb->xcb_shm_detach(m_Connection, image.segment);
    m_Xcb->xcb_flush(m_Connection);
    shmdt(image.pixels);
    image = SharedImage{};
}

void SharedMemoryPresenter::WaitUntilRead(SharedImage& image)
{
    if (!image.pending)
        return;
    // A reply can be collected once per request, so the flag is cleared with it. On a broken
    // connection the reply is null, which free accepts.
    std::free(m_Xcb->xcb_get_input_focus_reply(m_Connection, image.done, nullptr));
    image.pending = false;
}

void SharedMemoryPresenter::TakeErrors()
{
    while (xcb_generic_event_t* event = m_Xcb->xcb_poll_for_event(m_Connection))
    {
        // Response type 0 marks an error; other events are dropped.
        if (event->response_type == 0)
            m_WindowUsable = false;
        std::free(event);
    }
}

void SharedMemoryPresenter::ReadBackBuffer(int width, int height, std::uint8_t* topRowFirst)
{
    // Negative means not asked yet; the answer is kept for later frames.
    if (m_PackInvert < 0)
        m_PackInvert = HasExtension("GL_MESA_pack_invert") ? 1 : 0;
    // Four-byte pixels make every row a multiple of 4, so OpenGL's default pack alignment adds no
    // padding.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    GLint readBuffer = GL_BACK;
    gGL.glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    if (readBuffer != GL_BACK)
        gGL.glReadBuffer(GL_BACK);
    if (m_PackInvert == 1)
    {
        // The driver hands the rows over top first, as X wants them: one copy of the frame,
        // straight into the shared image. A game window has 8 alpha bits, so its pixels
        // are stored as BGRA bytes already and the read is a plain copy of rows; without
        // alpha bits the driver would fill in alpha pixel by pixel, several times slower.
        gGL.glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
        gGL.glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, topRowFirst);
        gGL.glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
    }
    else
    {
        m_Rows.resize(rowBytes * static_cast<std::size_t>(height));
        gGL.glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, m_Rows.data());
        // OpenGL's first row is the bottom one, X's the top one.
        for (int row = 0; row < height; ++row)
            std::memcpy(topRowFirst + rowBytes * static_cast<std::size_t>(row),
                        m_Rows.data() + rowBytes * static_cast<std::size_t>(height - 1 - row), rowBytes);
    }
    // The read buffer is context state the caller may rely on, so its earlier value is put back.
    if (readBuffer != GL_BACK)
        gGL.glReadBuffer(static_cast<GLenum>(readBuffer));
}

bool PresentThroughSharedMemory(SDL_Window* window)
{
    // Made at the first call and shared by all windows: alternating between two would adopt each
    // anew and never get past the size check.
    static SharedMemoryPresenter presenter(GetXcbFunctions());
    return presenter.Present(window);
}
