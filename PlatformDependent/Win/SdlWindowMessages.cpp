/*
 * Turns SDL key, text, mouse and window events into Windows-style window messages, which it
 * appends to the caller's list, and keeps the shared virtual-key state in step with them. The
 * input translator picks a handler by event type; the key and button handlers write the
 * virtual-key state first and then build message flags from it. Modifier flags on later mouse
 * messages come from that same state, so events have to be translated once each and in the order
 * SDL delivers them. The window translator handles focus, close and expose events, and losing the
 * focus empties the key state.
 */
#include "PlatformDependent/Win/SdlWindowMessages.h"

#include "PlatformDependent/Win/Utf8.h"
#include "PlatformDependent/Win/VirtualKeyState.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace
{
// Ties a key position to its virtual-key code. Besides the table rows, LookUpKey builds entries of
// its own for layout letters and for keys the table lacks.
struct KeyEntry
{
    SDL_Scancode scancode;
    // 0 means the key has no code; TranslateKey then drops the event.
    int virtualKey;
    // Ends up as the extended flag of the key message, which is what tells apart keys sharing a
    // code: Return and keypad Enter are both 0x0D, and only the latter is extended. Both shifts
    // are unextended, so for them only the sided code in the key state differs.
    bool extended;
    // The left- or right-hand code of shift, control and alt; 0 for other keys.
    int sidedVirtualKey;
};

// By the key's position. Letters are looked up by their keycode first, as their codes
// follow the keyboard layout.
constexpr KeyEntry kKeyTable[] = {
    {SDL_SCANCODE_BACKSPACE, 0x08, false, 0},
    {SDL_SCANCODE_TAB, 0x09, false, 0},
    {SDL_SCANCODE_RETURN, 0x0D, false, 0},
    {SDL_SCANCODE_KP_ENTER, 0x0D, true, 0},
    {SDL_SCANCODE_PAUSE, 0x13, false, 0},
    {SDL_SCANCODE_CAPSLOCK, 0x14, false, 0},
    {SDL_SCANCODE_ESCAPE, 0x1B, false, 0},
    {SDL_SCANCODE_SPACE, 0x20, false, 0},
    {SDL_SCANCODE_PAGEUP, 0x21, true, 0},
    {SDL_SCANCODE_PAGEDOWN, 0x22, true, 0},
    {SDL_SCANCODE_END, 0x23, true, 0},
    {SDL_SCANCODE_HOME, 0x24, true, 0},
    {SDL_SCANCODE_LEFT, 0x25, true, 0},
    {SDL_SCANCODE_UP, 0x26, true, 0},
    {SDL_SCANCODE_RIGHT, 0x27, true, 0},
    {SDL_SCANCODE_DOWN, 0x28, true, 0},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C, true, 0},
    {SDL_SCANCODE_INSERT, 0x2D, true, 0},
    {SDL_SCANCODE_DELETE, 0x2E, true, 0},
    {SDL_SCANCODE_HELP, 0x2F, false, 0},
    {SDL_SCANCODE_0, 0x30, false, 0},
    {SDL_SCANCODE_1, 0x31, false, 0},
    {SDL_SCANCODE_2, 0x32, false, 0},
    {SDL_SCANCODE_3, 0x33, false, 0},
    {SDL_SCANCODE_4, 0x34, false, 0},
    {SDL_SCANCODE_5, 0x35, false, 0},
    {SDL_SCANCODE_6, 0x36, false, 0},
    {SDL_SCANCODE_7, 0x37, false, 0},
    {SDL_SCANCODE_8, 0x38, false, 0},
    {SDL_SCANCODE_9, 0x39, false, 0},
    {SDL_SCANCODE_A, 0x41, false, 0},
    {SDL_SCANCODE_B, 0x42, false, 0},
    {SDL_SCANCODE_C, 0x43, false, 0},
    {SDL_SCANCODE_D, 0x44, false, 0},
    {SDL_SCANCODE_E, 0x45, false, 0},
    {SDL_SCANCODE_F, 0x46, false, 0},
    {SDL_SCANCODE_G, 0x47, false, 0},
    {SDL_SCANCODE_H, 0x48, false, 0},
    {SDL_SCANCODE_I, 0x49, false, 0},
    {SDL_SCANCODE_J, 0x4A, false, 0},
    {SDL_SCANCODE_K, 0x4B, false, 0},
    {SDL_SCANCODE_L, 0x4C, false, 0},
    {SDL_SCANCODE_M, 0x4D, false, 0},
    {SDL_SCANCODE_N, 0x4E, false, 0},
    {SDL_SCANCODE_O, 0x4F, false, 0},
    {SDL_SCANCODE_P, 0x50, false, 0},
    {SDL_SCANCODE_Q, 0x51, false, 0},
    {SDL_SCANCODE_R, 0x52, false, 0},
    {SDL_SCANCODE_S, 0x53, false, 0},
    {SDL_SCANCODE_T, 0x54, false, 0},
    {SDL_SCANCODE_U, 0x55, false, 0},
    {SDL_SCANCODE_V, 0x56, false, 0},
    {SDL_SCANCODE_W, 0x57, false, 0},
    {SDL_SCANCODE_X, 0x58, false, 0},
    {SDL_SCANCODE_Y, 0x59, false, 0},
    {SDL_SCANCODE_Z, 0x5A, false, 0},
    {SDL_SCANCODE_LGUI, 0x5B, true, 0},
    {SDL_SCANCODE_RGUI, 0x5C, true, 0},
    {SDL_SCANCODE_APPLICATION, 0x5D, true, 0},
    {SDL_SCANCODE_KP_0, 0x60, false, 0},
    {SDL_SCANCODE_KP_1, 0x61, false, 0},
    {SDL_SCANCODE_KP_2, 0x62, false, 0},
    {SDL_SCANCODE_KP_3, 0x63, false, 0},
    {SDL_SCANCODE_KP_4, 0x64, false, 0},
    {SDL_SCANCODE_KP_5, 0x65, false, 0},
    {SDL_SCANCODE_KP_6, 0x66, false, 0},
    {SDL_SCANCODE_KP_7, 0x67, false, 0},
    {SDL_SCANCODE_KP_8, 0x68, false, 0},
    {SDL_SCANCODE_KP_9, 0x69, false, 0},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A, false, 0},
    {SDL_SCANCODE_KP_PLUS, 0x6B, false, 0},
    {SDL_SCANCODE_KP_MINUS, 0x6D, false, 0},
    {SDL_SCANCODE_KP_PERIOD, 0x6E, false, 0},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F, true, 0},
    {SDL_SCANCODE_F1, 0x70, false, 0},
    {SDL_SCANCODE_F2, 0x71, false, 0},
    {SDL_SCANCODE_F3, 0x72, false, 0},
    {SDL_SCANCODE_F4, 0x73, false, 0},
    {SDL_SCANCODE_F5, 0x74, false, 0},
    {SDL_SCANCODE_F6, 0x75, false, 0},
    {SDL_SCANCODE_F7, 0x76, false, 0},
    {SDL_SCANCODE_F8, 0x77, false, 0},
    {SDL_SCANCODE_F9, 0x78, false, 0},
    {SDL_SCANCODE_F10, 0x79, false, 0},
    {SDL_SCANCODE_F11, 0x7A, false, 0},
    {SDL_SCANCODE_F12, 0x7B, false, 0},
    {SDL_SCANCODE_F13, 0x7C, false, 0},
    {SDL_SCANCODE_F14, 0x7D, false, 0},
    {SDL_SCANCODE_F15, 0x7E, false, 0},
    {SDL_SCANCODE_F16, 0x7F, false, 0},
    {SDL_SCANCODE_F17, 0x80, false, 0},
    {SDL_SCANCODE_F18, 0x81, false, 0},
    {SDL_SCANCODE_F19, 0x82, false, 0},
    {SDL_SCANCODE_F20, 0x83, false, 0},
    {SDL_SCANCODE_F21, 0x84, false, 0},
    {SDL_SCANCODE_F22, 0x85, false, 0},
    {SDL_SCANCODE_F23, 0x86, false, 0},
    {SDL_SCANCODE_F24, 0x87, false, 0},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90, true, 0},
    {SDL_SCANCODE_SCROLLLOCK, 0x91, false, 0},
    {SDL_SCANCODE_LSHIFT, 0x10, false, kVirtualKeyLeftShift},
    {SDL_SCANCODE_RSHIFT, 0x10, false, kVirtualKeyRightShift},
    {SDL_SCANCODE_LCTRL, 0x11, false, kVirtualKeyLeftControl},
    {SDL_SCANCODE_RCTRL, 0x11, true, kVirtualKeyRightControl},
    {SDL_SCANCODE_LALT, 0x12, false, kVirtualKeyLeftAlt},
    {SDL_SCANCODE_RALT, 0x12, true, kVirtualKeyRightAlt},
    {SDL_SCANCODE_SEMICOLON, 0xBA, false, 0},
    {SDL_SCANCODE_EQUALS, 0xBB, false, 0},
    {SDL_SCANCODE_COMMA, 0xBC, false, 0},
    {SDL_SCANCODE_MINUS, 0xBD, false, 0},
    {SDL_SCANCODE_PERIOD, 0xBE, false, 0},
    {SDL_SCANCODE_SLASH, 0xBF, false, 0},
    {SDL_SCANCODE_GRAVE, 0xC0, false, 0},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB, false, 0},
    {SDL_SCANCODE_BACKSLASH, 0xDC, false, 0},
    {SDL_SCANCODE_NONUSHASH, 0xDC, false, 0},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD, false, 0},
    {SDL_SCANCODE_APOSTROPHE, 0xDE, false, 0},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2, false, 0},
};

// Null for a position outside the table, which LookUpKey turns into an entry with code 0.
const KeyEntry* FindKey(SDL_Scancode scancode)
{
    for (const KeyEntry& entry : kKeyTable)
        if (entry.scancode == scancode)
            return &entry;
    return nullptr;
}

// The entry of the key; a letter of the layout takes the code of that letter.
KeyEntry LookUpKey(const SDL_Keysym& keysym)
{
    // SDL's letter keycodes run consecutively from a to z, so the distance from SDLK_a gives the
    // code: c is 2 further on and yields 0x43. On a French layout the key at the position of Q
    // types a, and gets 0x41 rather than the table's 0x51.
    if (keysym.sym >= SDLK_a && keysym.sym <= SDLK_z)
        return KeyEntry{keysym.scancode, 0x41 + (keysym.sym - SDLK_a), false, 0};
    // The table's letter rows matter only when the layout gives that key a keycode outside a to z;
    // the position then decides.
    if (const KeyEntry* entry = FindKey(keysym.scancode))
        return *entry;
    return KeyEntry{keysym.scancode, 0, false, 0};
}

// Records a press or release in the virtual-key state, under both the sided and the shared code
// for shift, control and alt.
void SetKeyDown(const KeyEntry& key, bool down)
{
    if (key.sidedVirtualKey == 0)
    {
        SetVirtualKeyDown(key.virtualKey, down);
        return;
    }
    // The shared code (shift, control, alt) is down while either hand's key is.
    SetVirtualKeyDown(key.sidedVirtualKey, down);
    const int left = key.virtualKey == kVirtualKeyShift     ? kVirtualKeyLeftShift
                     : key.virtualKey == kVirtualKeyControl ? kVirtualKeyLeftControl
                                                            : kVirtualKeyLeftAlt;
    // Relies on each right-hand code being its left-hand code plus one. With both shifts held,
    // releasing the left one leaves the shared shift code down until the right one is released
    // too.
    SetVirtualKeyDown(key.virtualKey, IsVirtualKeyDown(left) || IsVirtualKeyDown(left + 1));
}

// Updates the key state, then appends a key message and, for presses of Backspace, Tab and Return,
// a character message after it.
void TranslateKey(const SDL_KeyboardEvent& event, std::vector<WindowMessage>& messages)
{
    const KeyEntry key = LookUpKey(event.keysym);
    if (key.virtualKey == 0)
        return;
    const bool down = event.type == SDL_KEYDOWN;
    // Must come before the alt and control tests below, which are meant to see the state after
    // this event.
    SetKeyDown(key, down);

    // Pressing alt counts as alt held, while releasing the last alt key does not. That release is
    // still a system key message, through the separate test for the alt code, but carries no
    // context flag.
    const bool altHeld = IsVirtualKeyDown(kVirtualKeyAlt);
    const bool system = altHeld || key.virtualKey == kVirtualKeyAlt || key.virtualKey == kVirtualKeyF10;
    // The low word is a repeat count, 1 here because each SDL repeat event yields its own message.
    std::uint32_t flags = 1;
    if (key.extended)
        flags |= kKeyExtendedFlag;
    if (altHeld)
        flags |= kKeyContextFlag;
    // A repeat or a release implies the key was down before; only a first press leaves this flag
    // clear.
    if (event.repeat != 0 || !down)
        flags |= kKeyPreviousStateFlag;
    if (!down)
        flags |= kKeyReleasedFlag;

    WindowMessage message;
    message.message = down ? (system ? kMessageSystemKeyDown : kMessageKeyDown)
                           : (system ? kMessageSystemKeyUp : kMessageKeyUp);
    message.wParam = static_cast<std::uintptr_t>(key.virtualKey);
    message.lParam = static_cast<std::intptr_t>(flags);
    messages.push_back(message);

    // Releases type nothing, nor do these keys while alt or control is held.
    if (!down || altHeld || IsVirtualKeyDown(kVirtualKeyControl))
        return;
    // SDL's text events don't deliver these control characters, so they are made from the key
    // itself. All other characters come through TranslateText, and adding printable keys here
    // would type them twice. Keypad Enter shares the code of Return and so also types 13.
    char32_t character = 0;
    if (key.virtualKey == kVirtualKeyBackspace)
        character = 8;
    else if (key.virtualKey == kVirtualKeyTab)
        character = 9;
    else if (key.virtualKey == kVirtualKeyReturn)
        character = 13;
    if (character == 0)
        return;
    WindowMessage typed;
    typed.message = kMessageChar;
    typed.wParam = character;
    typed.lParam = static_cast<std::intptr_t>(event.repeat != 0 ? 1u | kKeyPreviousStateFlag : 1u);
    messages.push_back(typed);
}

// Appends one character message for each code point, not for each byte: the two bytes C3 A9 give a
// single message with 0xE9.
void TranslateText(const SDL_TextInputEvent& event, std::vector<WindowMessage>& messages)
{
    // The length is bounded by the array, so text filling it without a terminator is not read past
    // its end.
    const std::string_view text(event.text, strnlen(event.text, sizeof(event.text)));
    for (std::size_t index = 0; index < text.size();)
    {
        char32_t codePoint = 0;
        bool valid = false;
        // The loop advances by what the decoder reports as consumed, so that count must be at
        // least 1 for malformed bytes too, or the loop would not end.
        index += DecodeUtf8Character(text, index, codePoint, valid);
        WindowMessage message;
        message.message = kMessageChar;
        // Malformed input becomes U+FFFD, the replacement character, instead of vanishing.
        message.wParam = valid ? codePoint : 0xFFFD;
        message.lParam = 1;
        messages.push_back(message);
    }
}

// Packs x into the low and y into the high 16 bits, each a signed word. Clamping pins far-off
// coordinates to the limit where a bare cast would wrap them. Going through unsigned 16-bit values
// keeps the sign bits of a negative x out of y: (-1, 2) becomes 0x0002FFFF.
std::intptr_t PackPosition(int x, int y)
{
    const auto low = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(x, -32768, 32767)));
    const auto high = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(y, -32768, 32767)));
    return static_cast<std::intptr_t>(static_cast<std::uint32_t>(low) | (static_cast<std::uint32_t>(high) << 16));
}

std::uint32_t HeldModifierFlags()
{
    std::uint32_t flags = 0;
    if (IsVirtualKeyDown(kVirtualKeyShift))
        flags |= kMouseShiftFlag;
    if (IsVirtualKeyDown(kVirtualKeyControl))
        flags |= kMouseControlFlag;
    return flags;
}

// Modifiers and buttons from the virtual-key state, for button and wheel messages. The button part
// is only as current as the last TranslateButton call or state reset.
std::uint32_t HeldButtonFlags()
{
    std::uint32_t flags = HeldModifierFlags();
    if (IsVirtualKeyDown(kVirtualKeyLeftButton))
        flags |= kMouseLeftButtonFlag;
    if (IsVirtualKeyDown(kVirtualKeyRightButton))
        flags |= kMouseRightButtonFlag;
    if (IsVirtualKeyDown(kVirtualKeyMiddleButton))
        flags |= kMouseMiddleButtonFlag;
    if (IsVirtualKeyDown(kVirtualKeyExtraButton1))
        flags |= kMouseExtraButton1Flag;
    if (IsVirtualKeyDown(kVirtualKeyExtraButton2))
        flags |= kMouseExtraButton2Flag;
    return flags;
}

// Reads the buttons from the event's own mask and leaves the key state alone. SDL's motion event
// has no modifiers, so those still come from the key state.
void TranslateMotion(const SDL_MouseMotionEvent& event, std::vector<WindowMessage>& messages)
{
    // The buttons as SDL reports them with the move.
    std::uint32_t flags = HeldModifierFlags();
    if (event.state & SDL_BUTTON_LMASK)
        flags |= kMouseLeftButtonFlag;
    if (event.state & SDL_BUTTON_RMASK)
        flags |= kMouseRightButtonFlag;
    if (event.state & SDL_BUTTON_MMASK)
        flags |= kMouseMiddleButtonFlag;
    if (event.state & SDL_BUTTON_X1MASK)
        flags |= kMouseExtraButton1Flag;
    if (event.state & SDL_BUTTON_X2MASK)
        flags |= kMouseExtraButton2Flag;
    messages.push_back(WindowMessage{kMessageMouseMove, flags, PackPosition(event.x, event.y)});
}

void TranslateButton(const SDL_MouseButtonEvent& event, std::vector<WindowMessage>& messages)
{
    struct ButtonMessages
    {
        Uint8 button;
        int virtualKey;
        unsigned int down, up, doubleClick;
        // 1 or 2 for the extra buttons, which share their messages and are told apart by this
        // number in the high word of wParam; 0 for the others.
        std::uint32_t extraButton;
    };
    static constexpr ButtonMessages kButtons[] = {
        {SDL_BUTTON_LEFT, kVirtualKeyLeftButton, kMessageLeftButtonDown, kMessageLeftButtonUp,
         kMessageLeftButtonDoubleClick, 0},
        {SDL_BUTTON_RIGHT, kVirtualKeyRightButton, kMessageRightButtonDown, kMessageRightButtonUp,
         kMessageRightButtonDoubleClick, 0},
        {SDL_BUTTON_MIDDLE, kVirtualKeyMiddleButton, kMessageMiddleButtonDown, kMessageMiddleButtonUp,
         kMessageMiddleButtonDoubleClick, 0},
        {SDL_BUTTON_X1, kVirtualKeyExtraButton1, kMessageExtraButtonDown, kMessageExtraButtonUp,
         kMessageExtraButtonDoubleClick, 1},
        {SDL_BUTTON_X2, kVirtualKeyExtraButton2, kMessageExtraButtonDown, kMessageExtraButtonUp,
         kMessageExtraButtonDoubleClick, 2},
    };
    const auto* entry = std::find_if(std::begin(kButtons), std::end(kButtons),
                                     [&](const ButtonMessages& b) { return b.button == event.button; });
    // Buttons beyond these five give no message and leave the key state unchanged.
    if (entry == std::end(kButtons))
        return;
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    // Done before HeldButtonFlags runs below, so a press message includes its own button among the
    // held ones and a release message does not.
    SetVirtualKeyDown(entry->virtualKey, down);
    // The desktop alternates: a double click, then a plain press again.
    const bool doubleClick = down && event.clicks >= 2 && event.clicks % 2 == 0;
    // Click counts 1, 2, 3, 4 give down, double click, down, double click. A double click replaces
    // the down message, so a receiver has to treat it as a press as well.
    const unsigned int message = !down ? entry->up : doubleClick ? entry->doubleClick : entry->down;
    // A press of the second extra button puts 2 in the high word, 0x20000, with the held flags
    // below it.
    const std::uintptr_t wParam = HeldButtonFlags() | (entry->extraButton << 16);
    messages.push_back(WindowMessage{message, wParam, PackPosition(event.x, event.y)});
}

// Notches x 120 in the high word, as far as a signed 16-bit word holds them.
std::uintptr_t WheelParameter(float notches)
{
    // One notch gives 120 and half a notch 60; one notch the other way gives -120, stored as the
    // word 0xFF88. Clamping comes before rounding so that the narrowing below cannot wrap; the
    // upper limit is reached just past 273 notches.
    const long amount = std::lround(std::clamp(notches * 120.0f, -32768.0f, 32767.0f));
    return HeldButtonFlags() |
           (static_cast<std::uintptr_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(amount))) << 16);
}

void TranslateWheel(const SDL_MouseWheelEvent& event, std::vector<WindowMessage>& messages)
{
    // SDL marks reversed scrolling as flipped; the factor turns the amounts back to the usual
    // direction on both axes.
    const float direction = event.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
    // Smooth-scrolling devices report fractions only in the precise values.
    const float vertical = direction * (event.preciseY != 0.0f ? event.preciseY : static_cast<float>(event.y));
    const float horizontal = direction * (event.preciseX != 0.0f ? event.preciseX : static_cast<float>(event.x));
    const std::intptr_t position = PackPosition(event.mouseX, event.mouseY);
    // A zero amount sends nothing, and infinite or NaN amounts are dropped before they reach the
    // rounding. A diagonal scroll gives two messages at the same position, the vertical one first.
    if (std::isfinite(vertical) && vertical != 0.0f)
        messages.push_back(WindowMessage{kMessageMouseWheel, WheelParameter(vertical), position});
    if (std::isfinite(horizontal) && horizontal != 0.0f)
        messages.push_back(WindowMessage{kMessageMouseHorizontalWheel, WheelParameter(horizontal), position});
}
} // namespace

// Appends to the list without clearing it, and event types not handled here add nothing. Since key
// and button events also change the virtual-key state, this is more than a pure conversion:
// skipping an event leaves that state stale.
void TranslateSdlInputEvent(const SDL_Event& event, std::vector<WindowMessage>& messages)
{
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKey(event.key, messages);
        break;
    case SDL_TEXTINPUT:
        TranslateText(event.text, messages);
        break;
    case SDL_MOUSEMOTION:
        TranslateMotion(event.motion, messages);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        TranslateButton(event.button, messages);
        break;
    case SDL_MOUSEWHEEL:
        TranslateWheel(event.wheel, messages);
        break;
    default:
        break;
    }
}

// Appends at most one message per event and ignores events that are not window events.
// DispatchNextSdlEvent passes the same list to both translators, so neither may assume it starts
// empty.
void TranslateSdlWindowEvent(const SDL_Event& event, std::vector<WindowMessage>& messages)
{
    if (event.type != SDL_WINDOWEVENT)
        return;
    switch (event.window.event)
    {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        messages.push_back(WindowMessage{kMessageActivate, kWindowActive, 0});
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Releases made while another window has the keyboard may not arrive here, and a key held
        // during the switch would otherwise stay down. The state is cleared before the message is
        // handed out, so the window procedure already sees all keys up; no key-up messages are
        // sent for them.
        ClearVirtualKeyState();
        messages.push_back(WindowMessage{kMessageActivate, kWindowInactive, 0});
        break;
    case SDL_WINDOWEVENT_CLOSE:
        messages.push_back(WindowMessage{kMessageClose, 0, 0});
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        messages.push_back(WindowMessage{kMessagePaint, 0, 0});
        break;
    default:
        break;
    }
}
