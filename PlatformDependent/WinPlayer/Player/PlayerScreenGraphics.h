#pragma once
// The graphics device's and input's part of the screen manager's mode switches, as the
// player registers it: the OpenGL window context made anew for each mode, the device
// state and screen rectangle reset, the input devices given the window.

struct ScreenGraphicsHooks;

ScreenGraphicsHooks MakePlayerScreenGraphicsHooks();
