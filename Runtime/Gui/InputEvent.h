#pragma once
// The GUI's input event: one key, character, mouse or wheel action with the modifier keys
// held and the mouse where it was, as the window's input handling makes it and the GUI
// and the scripts' event class read it.

#include "Runtime/Math/Vector2.h"

#include <cstdint>
#include <string>

struct InputEvent
{
    enum Type : int
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kKeyDown = 4,
        kKeyUp = 5,
        kScrollWheel = 6,
        // Nothing the GUI acts on; posting one does nothing.
        kIgnore = 11,
    };

    enum Modifier : int
    {
        kShift = 0x1,
        kControl = 0x2,
        kAlt = 0x4,
        // A Windows key.
        kCommand = 0x8,
        // The caps-lock key held down, not its toggle.
        kCapsLock = 0x20,
        kFunctionKey = 0x40,
    };

    static constexpr int kFurtherValueCount = 12;

    int type = kIgnore;
    // Pixels from the top-left corner of the client area.
    Vector2f mousePosition;
    Vector2f delta;
    float further[kFurtherValueCount] = {};
    // 0 left, 1 right, 2 middle.
    int button = 0;
    int modifiers = 0;
    float pressure = 0.0f;
    int clickCount = 0;
    // One UTF-16 code unit. A character outside the basic multilingual plane arrives as
    // two key-down events, its high and then its low surrogate, so that UTF-16 text built
    // from the events' characters holds the whole character.
    std::uint16_t character = 0;
    std::uint16_t keyCode = 0;
    std::string commandName;
};
