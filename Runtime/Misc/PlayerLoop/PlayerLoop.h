#pragma once
// One frame of the engine, in a fixed order: the device begins the frame, time advances,
// the loading thread's objects are integrated and a requested level change happens, input
// axes update, delayed calls of the frame start run, then the fixed steps, the GUI's
// queued events, "Update", coroutines, "LateUpdate", the update manager, rendering, the
// screenshot, the end of the device's frame, a requested resolution change, and the input
// and per-frame memory of the frame are cleared and changed player preferences saved. Steps whose subsystems the player does
// not have yet are not in the order. Main thread only.

// Always true.
bool PlayerLoop();
