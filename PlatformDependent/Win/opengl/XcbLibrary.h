#pragma once
// The xcb functions the shared-memory present calls, taken from libxcb-shm (and the libxcb
// it depends on) loaded on demand: the player starts without either library, and a
// machine that lacks them presents frames the ordinary way.

#include <xcb/shm.h>
#include <xcb/xcb.h>

#define XCB_LIBRARY_FUNCTIONS(X)                                                                                       \
    X(xcb_connect)                                                                                                     \
    X(xcb_connection_has_error)                                                                                        \
    X(xcb_disconnect)                                                                                                  \
    X(xcb_flush)                                                                                                       \
    X(xcb_generate_id)                                                                                                 \
    X(xcb_get_setup)                                                                                                   \
    X(xcb_setup_pixmap_formats)                                                                                        \
    X(xcb_setup_pixmap_formats_length)                                                                                 \
    X(xcb_setup_roots_iterator)                                                                                        \
    X(xcb_screen_next)                                                                                                 \
    X(xcb_screen_allowed_depths_iterator)                                                                              \
    X(xcb_depth_next)                                                                                                  \
    X(xcb_depth_visuals_iterator)                                                                                      \
    X(xcb_visualtype_next)                                                                                             \
    X(xcb_create_gc)                                                                                                   \
    X(xcb_free_gc)                                                                                                     \
    X(xcb_get_geometry)                                                                                                \
    X(xcb_get_geometry_reply)                                                                                          \
    X(xcb_get_window_attributes)                                                                                       \
    X(xcb_get_window_attributes_reply)                                                                                 \
    X(xcb_get_input_focus)                                                                                             \
    X(xcb_get_input_focus_reply)                                                                                       \
    X(xcb_poll_for_event)                                                                                              \
    X(xcb_request_check)                                                                                               \
    X(xcb_shm_query_version)                                                                                           \
    X(xcb_shm_query_version_reply)                                                                                     \
    X(xcb_shm_attach_checked)                                                                                          \
    X(xcb_shm_detach)                                                                                                  \
    X(xcb_shm_put_image)

// One pointer per function, named as the function, with its declared type.
struct XcbFunctions
{
#define XCB_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
    XCB_LIBRARY_FUNCTIONS(XCB_LIBRARY_MEMBER)
#undef XCB_LIBRARY_MEMBER
};

// Loads the library of that name and takes every function from it and the libraries it
// depends on. False, with `functions` untouched, when the library or a function is
// missing. The library stays loaded for the rest of the process.
bool LoadXcbFunctions(const char* library, XcbFunctions& functions);

// The system's libxcb-shm, loaded on the first call; null when it cannot be.
const XcbFunctions* GetXcbFunctions();
