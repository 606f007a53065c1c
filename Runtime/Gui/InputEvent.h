#pragma once
// The GUI's input event: one key, character, mouse or wheel action with the modifier keys
// held and the mouse where it was, as the window's input handling makes it and the GUI
// and the scripts' event class read it. A plain record with an owned C string, so that a
// script Event holds it inline after its object header (the script class declares the
// same fields in the same order).

#include "Runtime/Math/Vector2.h"

#include <cstdint>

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
        kRepaint = 7,
        kLayout = 8,
        // Nothing the GUI acts on; posting one does nothing.
        kIgnore = 11,
        // Set by a script that consumed the event.
        kUsed = 12,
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

    InputEvent() = default;
    // Copies the plain fields and duplicates the command name.
    InputEvent(const InputEvent& other) { *this = other; }
    InputEvent& operator=(const InputEvent& other);
    InputEvent(InputEvent&& other) noexcept;
    InputEvent& operator=(InputEvent&& other) noexcept;
    ~InputEvent();

    // Replaces the command name with a copy of name (null: none).
    void SetCommandName(const char* name);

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
    // Not read by the GUI; copied with the record.
    std::int32_t further2 = 0;
    // One UTF-16 code unit. A character outside the basic multilingual plane arrives as
    // two key-down events, its high and then its low surrogate, so that UTF-16 text built
    // from the events' characters holds the whole character.
    std::uint16_t character = 0;
    std::uint16_t keyCode = 0;
    // Zero-terminated, allocated with malloc; null none. Freed with the record.
    char* commandName = nullptr;
};

// A malloc'd copy of text (null for null), as event command names hold them.
char* DuplicateEventCommandName(const char* text);
