/*
 * Turns the window's input messages into key state and typed text on one path, and into GUI events
 * on the other. Both paths share the helpers that tell left keys from right ones and replace
 * invalid characters, but they filter control characters differently. On the GUI path an event
 * first gets its type, then modifiers, position, delta and key data, and a late step may still
 * turn it into kIgnore. gLastMousePosition carries over from one mouse event to the next, so
 * messages have to be converted once each, in the order they arrive.
 */
#include "Runtime/Input/WindowInputEvents.h"

#include "PlatformDependent/Win/Utf8.h"
#include "PlatformDependent/Win/VirtualKeyState.h"
#include "PlatformDependent/Win/WindowMessages.h"
#include "Runtime/Gui/GUIEventQueue.h"
#include "Runtime/Input/GetInputDX.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/VirtualKeyTable.h"

namespace
{
constexpr int kKeyCodeLeftShift = 304;
constexpr int kKeyCodeRightShift = 303;
constexpr int kKeyCodeKeypadEnter = 271;
constexpr int kKeyCodeBackspace = 8;

// Where the previous mouse event was: the origin of the next one's delta.
Vector2f gLastMousePosition;

bool IsKeyMessage(unsigned int message)
{
    return message == kMessageKeyDown || message == kMessageKeyUp || message == kMessageSystemKeyDown ||
           message == kMessageSystemKeyUp;
}

bool IsReleased(std::intptr_t lParam)
{
    return (static_cast<std::uint32_t>(lParam) & kKeyReleasedFlag) != 0;
}

// Control and alt messages name the left or the right key by the extended bit.
int SidedVirtualKey(std::uintptr_t wParam, std::intptr_t lParam)
{
    const bool extended = (static_cast<std::uint32_t>(lParam) & kKeyExtendedFlag) != 0;
    if (wParam == kVirtualKeyControl)
        return extended ? kVirtualKeyRightControl : kVirtualKeyLeftControl;
    if (wParam == kVirtualKeyAlt)
        return extended ? kVirtualKeyRightAlt : kVirtualKeyLeftAlt;
    // Shift comes through here unsided. The -1 marks a value that fits no virtual key, and callers
    // have to test for it or pass it to VirtualKeyToKeyCode, which gives 0 for it.
    return wParam > 0xFF ? -1 : static_cast<int>(wParam);
}

// A character message's code point, with anything that is no character (a lone
// surrogate, a value past U+10FFFF) as the replacement character.
char32_t MessageCharacter(std::uintptr_t wParam)
{
    // The check runs on the full-width wParam, before the cast, so a value wider than 32 bits
    // can't wrap round into a valid character.
    if (wParam > 0x10FFFF || (wParam >= 0xD800 && wParam <= 0xDFFF))
        return 0xFFFD;
    return static_cast<char32_t>(wParam);
}

// Polls the key state when the message is handled, since the messages themselves don't carry these
// flags in one common form. Either Windows key sets kCommand.
int HeldModifiers()
{
    int modifiers = 0;
    if (IsVirtualKeyDown(kVirtualKeyShift))
        modifiers |= InputEvent::kShift;
    if (IsVirtualKeyDown(kVirtualKeyControl))
        modifiers |= InputEvent::kControl;
    if (IsVirtualKeyDown(kVirtualKeyAlt))
        modifiers |= InputEvent::kAlt;
    if (IsVirtualKeyDown(kVirtualKeyLeftWindows) || IsVirtualKeyDown(kVirtualKeyRightWindows))
        modifiers |= InputEvent::kCommand;
    if (IsVirtualKeyDown(kVirtualKeyCapsLock))
        modifiers |= InputEvent::kCapsLock;
    return modifiers;
}

// The signed high word keeps the direction: 120 gives 3 and -60 gives -1.5, so partial notches are
// not lost.
float WheelNotches(std::uintptr_t wParam)
{
    return static_cast<float>(HighWordSigned(wParam)) / 120.0f * 3.0f;
}
} // namespace

void FeedKeyboardMessage(unsigned int message, std::uintptr_t wParam, std::intptr_t lParam)
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return;
    if (IsKeyMessage(message))
    {
        // The extended bit does not tell the two shift keys apart, so both states are read afresh.
        // One shift message therefore updates both sides, whichever key caused it.
        if (wParam == kVirtualKeyShift)
        {
            input->SetKeyState(kKeyCodeLeftShift, IsVirtualKeyDown(kVirtualKeyLeftShift));
            input->SetKeyState(kKeyCodeRightShift, IsVirtualKeyDown(kVirtualKeyRightShift));
            return;
        }
        const int virtualKey = SidedVirtualKey(wParam, lParam);
        if (virtualKey < 0)
            return;
        const bool extended = (static_cast<std::uint32_t>(lParam) & kKeyExtendedFlag) != 0;
        // Both Enter keys arrive as the same virtual key and differ only in the extended bit,
        // which the table never sees, so the keypad's is picked out before the lookup.
        const int keyCode = virtualKey == kVirtualKeyReturn && extended ? kKeyCodeKeypadEnter
                                                                          : VirtualKeyToKeyCode(virtualKey);
        // Code 0 means the table has no key for this message, so no state is touched.
        if (keyCode == 0)
            return;
        input->SetKeyState(keyCode, !IsReleased(lParam));
        return;
    }
    if (message == kMessageChar)
    {
        if (IsReleased(lParam))
            return;
        // Tab (9) is dropped here although the GUI event keeps it, while backspace (8) is kept
        // here so that readers of the typed text can see it.
        if (wParam < 32 && wParam != 8 && wParam != 10 && wParam != 13)
            return;
        AppendUtf8Character(input->m_InputString, MessageCharacter(wParam));
    }
}

void MakeInputEventFromMessage(InputEvent& event, unsigned int message, std::uintptr_t wParam, std::intptr_t lParam)
{
    // Cleared before the switch because its cases set only what they need: a vertical wheel
    // message writes delta.y and relies on delta.x being 0 already.
    event.delta = Vector2f{};
    event.SetCommandName(nullptr);
    event.button = 0;
    event.clickCount = 0;
    bool keyEvent = false;
    bool mouseEvent = true;

    struct ButtonMessage
    {
        unsigned int message;
        int type;
        int button;
        int clickCount;
    };
    // Buttons are 0 for left, 1 for right and 2 for middle. A double-click message stands in for
    // the second press, so it is a kMouseDown with a click count of 2, and the release after it
    // counts 1 again.
    static constexpr ButtonMessage kButtonMessages[] = {
        {kMessageLeftButtonDown, InputEvent::kMouseDown, 0, 1},
        {kMessageLeftButtonUp, InputEvent::kMouseUp, 0, 1},
        {kMessageLeftButtonDoubleClick, InputEvent::kMouseDown, 0, 2},
        {kMessageRightButtonDown, InputEvent::kMouseDown, 1, 1},
        {kMessageRightButtonUp, InputEvent::kMouseUp, 1, 1},
        {kMessageRightButtonDoubleClick, InputEvent::kMouseDown, 1, 2},
        {kMessageMiddleButtonDown, InputEvent::kMouseDown, 2, 1},
        {kMessageMiddleButtonUp, InputEvent::kMouseUp, 2, 1},
        {kMessageMiddleButtonDoubleClick, InputEvent::kMouseDown, 2, 2},
    };

    switch (message)
    {
    case kMessageKeyDown:
    case kMessageSystemKeyDown:
        event.type = InputEvent::kKeyDown;
        keyEvent = true;
        mouseEvent = false;
        break;
    case kMessageKeyUp:
    case kMessageSystemKeyUp:
        event.type = InputEvent::kKeyUp;
        keyEvent = true;
        mouseEvent = false;
        break;
    case kMessageChar:
        // A character message flagged as released becomes kIgnore and skips the key section below,
        // so its character stays 0.
        event.type = IsReleased(lParam) ? InputEvent::kIgnore : InputEvent::kKeyDown;
        keyEvent = !IsReleased(lParam);
        mouseEvent = false;
        break;
    case kMessageMouseMove:
        event.type = InputEvent::kMouseMove;
        // A move counts as a drag by the button flags in the message itself, so no press has to be
        // remembered. The right button overrides the left: with just those two held, button is 1.
        if (wParam & kMouseLeftButtonFlag)
        {
            event.type = InputEvent::kMouseDrag;
            event.button = 0;
        }
        if (wParam & kMouseRightButtonFlag)
        {
            event.type = InputEvent::kMouseDrag;
            event.button = 1;
        }
        if (wParam & kMouseMiddleButtonFlag)
        {
            event.type = InputEvent::kMouseDrag;
            event.button |= 2;
        }
        break;
    case kMessageMouseWheel:
        event.type = InputEvent::kScrollWheel;
        // Negated, so a positive wheel value scrolls by a negative y: a high word of 120 gives -3.
        // The horizontal wheel keeps its sign.
        event.delta.y = -WheelNotches(wParam);
        break;
    case kMessageMouseHorizontalWheel:
        event.type = InputEvent::kScrollWheel;
        event.delta.x = WheelNotches(wParam);
        break;
    default:
    {
        // Unknown messages stay kIgnore and take the non-mouse path; only a matching table row
        // makes this a mouse event again.
        event.type = InputEvent::kIgnore;
        mouseEvent = false;
        for (const ButtonMessage& button : kButtonMessages)
            if (button.message == message)
            {
                event.type = button.type;
                event.button = button.button;
                event.clickCount = button.clickCount;
                mouseEvent = true;
            }
        break;
    }
    }

    event.modifiers = event.type != InputEvent::kIgnore ? HeldModifiers() : 0;

    if (mouseEvent)
    {
        // A mouse message carries the pointer's client position where it happened. The
        // device read happens once a frame, after the frame's messages: a press and the
        // drag that follows within one frame would otherwise both carry the previous
        // frame's position, and the drag would be dropped as no movement.
        event.mousePosition = Vector2f{static_cast<float>(LowWordSigned(static_cast<std::uintptr_t>(lParam))),
                                       static_cast<float>(HighWordSigned(static_cast<std::uintptr_t>(lParam)))};
    }
    else
    {
        const InputManager* input = GetInputManager();
        const Vector2f mouse = input != nullptr ? input->m_MousePosition : Vector2f{};
        // The input manager's y runs up from the bottom edge while events count down from the top:
        // with a client height of 600, y = 100 becomes 500. Without an input manager the position
        // is (0, height).
        event.mousePosition = Vector2f{mouse.x, static_cast<float>(GetDirectInputClientHeight()) - mouse.y};
    }

    for (float& value : event.further)
        value = 0.0f;
    // These two have to follow the loop, which would clear them.
    event.further[5] = 1.0f;
    event.further[11] = 1.0f;
    if (mouseEvent)
    {
        event.pressure = 1.0f;
        // The wheel keeps the scroll amount set in the switch and leaves gLastMousePosition alone.
        // Button events do move it: a press at (10, 10) followed by a drag to (14, 10) gives the
        // drag a delta of (4, 0).
        if (event.type != InputEvent::kScrollWheel)
        {
            event.delta = event.mousePosition - gLastMousePosition;
            gLastMousePosition = event.mousePosition;
            const bool moved = event.delta.x != 0.0f || event.delta.y != 0.0f;
            // Only moves and drags are dropped for standing still; a press or release in place is
            // still a real event.
            if ((event.type == InputEvent::kMouseMove || event.type == InputEvent::kMouseDrag) && !moved)
                event.type = InputEvent::kIgnore;
        }
    }
    else
    {
        event.pressure = 0.0f;
        event.delta = Vector2f{};
        event.button = 0;
        event.clickCount = 0;
    }

    event.character = 0;
    event.keyCode = 0;
    if (keyEvent)
    {
        if (message == kMessageChar)
        {
            // U+1F600 lies 0xF600 above 0x10000; shifted right by 10 that is 0x3D, which gives the
            // high surrogate 0xD83D.
            const char32_t character = MessageCharacter(wParam);
            // The high surrogate here; PostWindowInputEvent posts the low one after it.
            event.character = static_cast<std::uint16_t>(
                character > 0xFFFF ? 0xD800 + ((character - 0x10000) >> 10) : character);
            // Backspace and escape are ignored as characters; their key-down messages reach the
            // GUI through the key code instead.
            if (character < 32 && character != 13 && character != 10 && character != 9)
                event.type = InputEvent::kIgnore;
        }
        else
        {
            const int virtualKey = SidedVirtualKey(wParam, lParam);
            event.keyCode = static_cast<std::uint16_t>(VirtualKeyToKeyCode(virtualKey));
            if (event.keyCode == 0)
                event.type = InputEvent::kIgnore;
            // Marks virtual keys 33 to 47 (page, arrow, insert and delete keys among them) and
            // those from 112, where F1 starts. Space, at 32, stays just outside.
            if (virtualKey >= 112 || (virtualKey >= 33 && virtualKey <= 47) || virtualKey < 0)
                event.modifiers |= InputEvent::kFunctionKey;
        }
        // Backspace has virtual key 8, outside both ranges above, so it needs its own test.
        if (event.keyCode == kKeyCodeBackspace)
            event.modifiers |= InputEvent::kFunctionKey;
    }
    // Return and line feed look the same to the GUI. The typed text in the input manager keeps 13
    // as it came.
    if (event.character == 13)
        event.character = 10;
}

void PostWindowInputEvent(void*, unsigned int message, std::uintptr_t wParam, std::intptr_t lParam)
{
    // SDL reports the pointer leaving the window by itself: no leave tracking to ask for.
    InputEvent event;
    // Runs before the queue is looked up, so gLastMousePosition keeps up even while there is no
    // GUI to post to.
    MakeInputEventFromMessage(event, message, wParam, lParam);
    GUIEventQueue* gui = GetGUIEventTarget();
    if (gui == nullptr)
        return;
    // Events of type kIgnore are posted as well.
    gui->PostEvent(event);
    const char32_t character = message == kMessageChar ? MessageCharacter(wParam) : 0;
    // The type test keeps a released character from sending a low surrogate with no high one
    // before it.
    if (event.type == InputEvent::kKeyDown && character > 0xFFFF)
    {
        // The low ten bits make the second half: for U+1F600 they are 0x200, which gives 0xDE00.
        // The other fields stay as in the first event.
        event.character = static_cast<std::uint16_t>(0xDC00 + ((character - 0x10000) & 0x3FF));
        gui->PostEvent(event);
    }
}
