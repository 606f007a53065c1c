#pragma once
// Whether this process can put anything on a screen.

// True when an X11 or Wayland display is named in the environment and SDL has not been
// told to run without one (the "offscreen" and "dummy" video drivers).
bool IsDisplayAvailable();
// True when SDL has been told to draw without a display ("offscreen" or "dummy").
bool IsHeadlessVideoDriver();
