#pragma once
// The messages a window procedure receives, with the numbers, parameter layouts and
// virtual-key codes of the desktop system the player's window handling was written for.
// The SDL layer produces them from SDL's events; the window procedure and the input code
// above read them.

#include <cstdint>

enum WindowMessageCode : unsigned int
{
    // Sent while the window is being destroyed, before it is gone.
    kMessageDestroy = 0x0002,
    // Low word of wParam: a WindowActivation.
    kMessageActivate = 0x0006,
    // The window's content has to be drawn again.
    kMessagePaint = 0x000F,
    // The user (or the system) asks the window to close.
    kMessageClose = 0x0010,
    kMessageEraseBackground = 0x0014,
    kMessageKeyDown = 0x0100,
    kMessageKeyUp = 0x0101,
    // wParam: one character as a Unicode code point (UTF-32, as the desktop's
    // "unicode character" message carries it), never a lone UTF-16 half.
    kMessageChar = 0x0102,
    // Keys pressed while alt is held, and F10.
    kMessageSystemKeyDown = 0x0104,
    kMessageSystemKeyUp = 0x0105,
    // wParam: a SystemCommand in all but its low four bits.
    kMessageSystemCommand = 0x0112,
    kMessageMouseMove = 0x0200,
    kMessageLeftButtonDown = 0x0201,
    kMessageLeftButtonUp = 0x0202,
    kMessageLeftButtonDoubleClick = 0x0203,
    kMessageRightButtonDown = 0x0204,
    kMessageRightButtonUp = 0x0205,
    kMessageRightButtonDoubleClick = 0x0206,
    kMessageMiddleButtonDown = 0x0207,
    kMessageMiddleButtonUp = 0x0208,
    kMessageMiddleButtonDoubleClick = 0x0209,
    // High word of wParam: signed notches x 120, positive away from the user.
    kMessageMouseWheel = 0x020A,
    kMessageExtraButtonDown = 0x020B,
    kMessageExtraButtonUp = 0x020C,
    kMessageExtraButtonDoubleClick = 0x020D,
    // High word of wParam: signed notches x 120, positive to the right.
    kMessageMouseHorizontalWheel = 0x020E,
};

// Low word of wParam of the activation message.
enum WindowActivation : unsigned int
{
    kWindowInactive = 0,
    kWindowActive = 1,
    kWindowClickActive = 2,
};

// wParam of the system-command message; the low four bits are the system's own.
enum SystemCommand : std::uint32_t
{
    kSystemCommandMask = 0xFFF0,
    // The menu bar is to open from the keyboard (alt or F10 alone).
    kSystemCommandKeyMenu = 0xF100,
    kSystemCommandScreenSave = 0xF140,
    kSystemCommandMonitorPower = 0xF170,
};

// lParam of key and character messages.
enum KeyMessageFlags : std::uint32_t
{
    kKeyRepeatCountMask = 0xFFFF,
    kKeyExtendedFlag = 1u << 24,
    // The alt key is held.
    kKeyContextFlag = 1u << 29,
    // The key was already down: a repeat, and every release.
    kKeyPreviousStateFlag = 1u << 30,
    kKeyReleasedFlag = 1u << 31,
};

// Low word of wParam of mouse messages: the buttons and keys held.
enum MouseMessageFlags : std::uint32_t
{
    kMouseLeftButtonFlag = 0x0001,
    kMouseRightButtonFlag = 0x0002,
    kMouseShiftFlag = 0x0004,
    kMouseControlFlag = 0x0008,
    kMouseMiddleButtonFlag = 0x0010,
    kMouseExtraButton1Flag = 0x0020,
    kMouseExtraButton2Flag = 0x0040,
};

// The virtual-key codes that the input code names; every other key keeps the code the
// desktop system gives it.
enum VirtualKey : int
{
    kVirtualKeyLeftButton = 0x01,
    kVirtualKeyRightButton = 0x02,
    kVirtualKeyMiddleButton = 0x04,
    kVirtualKeyExtraButton1 = 0x05,
    kVirtualKeyExtraButton2 = 0x06,
    kVirtualKeyBackspace = 0x08,
    kVirtualKeyTab = 0x09,
    kVirtualKeyReturn = 0x0D,
    kVirtualKeyShift = 0x10,
    kVirtualKeyControl = 0x11,
    kVirtualKeyAlt = 0x12,
    kVirtualKeyCapsLock = 0x14,
    kVirtualKeyLeftWindows = 0x5B,
    kVirtualKeyRightWindows = 0x5C,
    kVirtualKeyF1 = 0x70,
    kVirtualKeyF10 = 0x79,
    kVirtualKeyLeftShift = 0xA0,
    kVirtualKeyRightShift = 0xA1,
    kVirtualKeyLeftControl = 0xA2,
    kVirtualKeyRightControl = 0xA3,
    kVirtualKeyLeftAlt = 0xA4,
    kVirtualKeyRightAlt = 0xA5,
    kVirtualKeyCount = 256,
};

// One message as a window procedure receives it.
struct WindowMessage
{
    unsigned int message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// A window procedure: handles one message for the window and answers it.
typedef std::intptr_t (*WindowMessageProcedure)(void* window, unsigned int message, std::uintptr_t wParam,
                                                std::intptr_t lParam);

// The low word of a parameter (the activation state).
inline unsigned int LowWord(std::uintptr_t value)
{
    return static_cast<unsigned int>(value & 0xFFFF);
}

// The signed low word of a parameter (client x).
inline int LowWordSigned(std::uintptr_t value)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

// The signed high word of a parameter (wheel deltas, client y).
inline int HighWordSigned(std::uintptr_t value)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((value >> 16) & 0xFFFF));
}
