/*
 * Feeds hand-built SDL events to the two translation functions and compares the window messages
 * they append: identifier, wParam and lParam. Input events pass through the fixture's helpers,
 * which build an event and return its messages; window events go straight to their own
 * translation. Both translations work with a virtual key state that outlives a single call, so a
 * key or button pressed by one event changes the messages of later ones. That makes the order of
 * calls within a test part of what it checks.
 */
#include "PlatformDependent/Win/SdlWindowMessages.h"
#include "PlatformDependent/Win/VirtualKeyState.h"
#include "Tests/PlatformDependent/Win/SdlTestEvents.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
// The helpers return only the messages of their own event, but the key and button state they
// change stays until it is cleared. Tests therefore call Key and ignore its result just to hold or
// release a modifier.
class SdlWindowMessagesTest : public testing::Test
{
protected:
    // The key state is shared by the whole process, so a key left down by one test would alter the
    // next one's messages. It is cleared on both sides because other tests in the same program use
    // it too.
    void SetUp() override { ClearVirtualKeyState(); }
    void TearDown() override { ClearVirtualKeyState(); }

    std::vector<WindowMessage> Key(bool down, SDL_Scancode scancode, SDL_Keycode sym, bool repeat = false)
    {
        return Translate(sdl_test_events::Key(down, scancode, sym, repeat));
    }

    std::vector<WindowMessage> Text(const char* utf8) { return Translate(sdl_test_events::Text(utf8)); }

    std::vector<WindowMessage> Button(bool down, Uint8 button, Uint8 clicks, int x, int y)
    {
        return Translate(sdl_test_events::Button(down, button, clicks, x, y));
    }

    // Takes notches, fractions included, through SDL's precise fields. The fixed pointer position
    // 7, 9 is what the wheel test expects back in lParam.
    std::vector<WindowMessage> Wheel(float x, float y, Uint32 direction = SDL_MOUSEWHEEL_NORMAL)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.preciseX = x;
        event.wheel.preciseY = y;
        event.wheel.direction = direction;
        event.wheel.mouseX = 7;
        event.wheel.mouseY = 9;
        return Translate(event);
    }

    // Starts from an empty vector each time, because the translation appends to the one it is
    // given.
    static std::vector<WindowMessage> Translate(const SDL_Event& event)
    {
        std::vector<WindowMessage> messages;
        TranslateSdlInputEvent(event, messages);
        return messages;
    }
};

// The 1 in these three values is the repeat count. It stays 1 for a held key, since each SDL
// repeat event makes a message of its own; the previous-state flag is what tells a repeat from a
// first press.
constexpr std::intptr_t kPress = 1;
constexpr std::intptr_t kRepeat = 1 | kKeyPreviousStateFlag;
constexpr std::intptr_t kRelease = 1 | kKeyPreviousStateFlag | kKeyReleasedFlag;

TEST_F(SdlWindowMessagesTest, KeysBecomeKeyMessagesWithVirtualKeyAndFlags)
{
    struct Case
    {
        const char* name;
        bool down;
        SDL_Scancode scancode;
        SDL_Keycode sym;
        bool repeat;
        unsigned int message;
        std::uintptr_t virtualKey;
        std::intptr_t lParam;
    };
    // Letters follow the layout: the key at the Q position that yields "a" gives 0x41. When the
    // symbol is no Latin letter, as with 0x439, the position decides and gives 0x51. The right
    // control key shares 0x11 with the left one and differs by the extended flag, while the right
    // shift key carries no such flag. F10 is a system key without the context flag; Alt sets that
    // flag on its own press.
    const Case cases[] = {
        {"letter", true, SDL_SCANCODE_A, SDLK_a, false, kMessageKeyDown, 0x41, kPress},
        {"letter of the layout", true, SDL_SCANCODE_Q, SDLK_a, false, kMessageKeyDown, 0x41, kPress},
        {"letter of another script", true, SDL_SCANCODE_Q, 0x439, false, kMessageKeyDown, 0x51, kPress},
        {"repeat", true, SDL_SCANCODE_A, SDLK_a, true, kMessageKeyDown, 0x41, kRepeat},
        {"release", false, SDL_SCANCODE_A, SDLK_a, false, kMessageKeyUp, 0x41, kRelease},
        {"digit", true, SDL_SCANCODE_7, SDLK_7, false, kMessageKeyDown, 0x37, kPress},
        {"up arrow", true, SDL_SCANCODE_UP, SDLK_UP, false, kMessageKeyDown, 0x26, kPress | kKeyExtendedFlag},
        {"right control", true, SDL_SCANCODE_RCTRL, SDLK_RCTRL, false, kMessageKeyDown, 0x11,
         kPress | kKeyExtendedFlag},
        {"left control", true, SDL_SCANCODE_LCTRL, SDLK_LCTRL, false, kMessageKeyDown, 0x11, kPress},
        {"right shift", true, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, false, kMessageKeyDown, 0x10, kPress},
        {"keypad 5", true, SDL_SCANCODE_KP_5, SDLK_KP_5, false, kMessageKeyDown, 0x65, kPress},
        {"semicolon", true, SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, false, kMessageKeyDown, 0xBA, kPress},
        {"extra key beside shift", true, SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, false, kMessageKeyDown, 0xE2,
         kPress},
        {"F10 is a system key", true, SDL_SCANCODE_F10, SDLK_F10, false, kMessageSystemKeyDown, 0x79, kPress},
        {"F15", true, SDL_SCANCODE_F15, SDLK_F15, false, kMessageKeyDown, 0x7E, kPress},
        {"left alt is a system key", true, SDL_SCANCODE_LALT, SDLK_LALT, false, kMessageSystemKeyDown, 0x12,
         kPress | kKeyContextFlag},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The rows never release what they press, so a control key held by one row would otherwise
        // still be down in the next.
        ClearVirtualKeyState();
        const std::vector<WindowMessage> messages = Key(c.down, c.scancode, c.sym, c.repeat);
        // Even a letter makes just the key message here; its character arrives through a separate
        // text event.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].message, c.message);
        EXPECT_EQ(messages[0].wParam, c.virtualKey);
        EXPECT_EQ(messages[0].lParam, c.lParam);
    }
}

TEST_F(SdlWindowMessagesTest, KeysWithoutAVirtualKeyMakeNoMessage)
{
    // The result must be empty, not a message with virtual key 0.
    EXPECT_TRUE(Key(true, SDL_SCANCODE_AUDIOPLAY, SDLK_AUDIOPLAY).empty());
    EXPECT_TRUE(Key(true, SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN).empty());
}

TEST_F(SdlWindowMessagesTest, ControlKeysWithoutTextAreFollowedByTheirCharacter)
{
    struct Case
    {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        std::uintptr_t virtualKey;
        std::intptr_t keyFlags;
        std::uintptr_t character;
    };
    // Both Return keys share virtual key 0x0D and character 13; the extended flag alone tells them
    // apart.
    const Case cases[] = {
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0x08, kPress, 8},
        {SDL_SCANCODE_TAB, SDLK_TAB, 0x09, kPress, 9},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, 0x0D, kPress, 13},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0x0D, kPress | kKeyExtendedFlag, 13},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.virtualKey);
        const std::vector<WindowMessage> messages = Key(true, c.scancode, c.sym);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].message, kMessageKeyDown);
        EXPECT_EQ(messages[0].wParam, c.virtualKey);
        EXPECT_EQ(messages[0].lParam, c.keyFlags);
        EXPECT_EQ(messages[1].message, kMessageChar);
        EXPECT_EQ(messages[1].wParam, c.character);
        // The character does not inherit the extended flag: keypad Enter has it on its key
        // message, yet its character carries plain kPress.
        EXPECT_EQ(messages[1].lParam, kPress);
        // Held down: every repeat types again.
        const std::vector<WindowMessage> repeated = Key(true, c.scancode, c.sym, true);
        ASSERT_EQ(repeated.size(), 2u);
        EXPECT_EQ(repeated[1].lParam, kRepeat);
        // Nothing is typed on release.
        EXPECT_EQ(Key(false, c.scancode, c.sym).size(), 1u);
    }
}

TEST_F(SdlWindowMessagesTest, ModifierKeysFollowBothHandsAndSuppressTyping)
{
    // Both shift keys go down and only the left comes up, so the side-independent key must stay
    // down until the right one is released as well.
    Key(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
    Key(true, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT);
    Key(false, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
    EXPECT_FALSE(IsVirtualKeyDown(kVirtualKeyLeftShift));
    EXPECT_TRUE(IsVirtualKeyDown(kVirtualKeyRightShift));
    EXPECT_TRUE(IsVirtualKeyDown(kVirtualKeyShift));
    Key(false, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT);
    EXPECT_FALSE(IsVirtualKeyDown(kVirtualKeyShift));

    Key(true, SDL_SCANCODE_LCTRL, SDLK_LCTRL);
    EXPECT_TRUE(IsVirtualKeyDown(kVirtualKeyControl));
    // With control held, Return makes its key message but no character, so one message instead of
    // two.
    EXPECT_EQ(Key(true, SDL_SCANCODE_RETURN, SDLK_RETURN).size(), 1u);
    Key(false, SDL_SCANCODE_LCTRL, SDLK_LCTRL);

    // Alt+Return: the system key the shell toggles full screen with, and no character.
    Key(true, SDL_SCANCODE_RALT, SDLK_RALT);
    // Alt turns Return into a system key and adds the context flag. The extended flag stays off,
    // as it belongs to the key being pressed and not to the right Alt held with it.
    const std::vector<WindowMessage> messages = Key(true, SDL_SCANCODE_RETURN, SDLK_RETURN);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, kMessageSystemKeyDown);
    EXPECT_EQ(messages[0].lParam, kPress | kKeyContextFlag);
    Key(false, SDL_SCANCODE_RALT, SDLK_RALT);
    // Alt came up first, so the release of Return is an ordinary key-up although its press was a
    // system key.
    EXPECT_EQ(Key(false, SDL_SCANCODE_RETURN, SDLK_RETURN)[0].message, kMessageKeyUp);
}

TEST_F(SdlWindowMessagesTest, TextBecomesOneCharacterMessagePerCodePoint)
{
    // Eight bytes make four code points: "a", a two-byte sequence for 0xE9, a four-byte one for
    // 0x1F600, and the byte 0xFF, which is never valid in UTF-8 and becomes the replacement
    // character 0xFFFD. The code point above 0xFFFF stays whole in one wParam and is not split
    // into surrogates.
    const std::vector<WindowMessage> messages = Text("a\xC3\xA9\xF0\x9F\x98\x80\xFF");
    ASSERT_EQ(messages.size(), 4u);
    const std::uintptr_t expected[] = {U'a', 0xE9, 0x1F600, 0xFFFD};
    for (std::size_t i = 0; i < messages.size(); ++i)
    {
        EXPECT_EQ(messages[i].message, kMessageChar);
        EXPECT_EQ(messages[i].wParam, expected[i]);
        EXPECT_EQ(messages[i].lParam, kPress);
    }
    EXPECT_TRUE(Text("").empty());
}

TEST_F(SdlWindowMessagesTest, MouseMessagesCarryButtonsModifiersAndPosition)
{
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    // For motion the buttons come from the event's own mask; none was pressed through Button
    // beforehand.
    motion.motion.state = SDL_BUTTON_LMASK | SDL_BUTTON_MMASK;
    motion.motion.x = 12;
    motion.motion.y = -3;
    // The motion event has no modifier field, so the shift flag has to come from the key state
    // this press leaves behind.
    Key(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
    std::vector<WindowMessage> messages = Translate(motion);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, kMessageMouseMove);
    EXPECT_EQ(messages[0].wParam, kMouseLeftButtonFlag | kMouseMiddleButtonFlag | kMouseShiftFlag);
    // The position is packed as two 16-bit words, x low and y high. A y of -3 becomes 0xFFFD; the
    // unsigned shift keeps the value from being sign-extended when it is widened.
    EXPECT_EQ(messages[0].lParam, static_cast<std::intptr_t>(12 | (0xFFFDu << 16)));
    Key(false, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);

    struct Case
    {
        bool down;
        Uint8 button;
        Uint8 clicks;
        unsigned int message;
        std::uintptr_t wParam;
    };
    // These rows form one sequence and must keep their order, since held buttons carry over. The
    // third click leaves the left button down, so the right press reports both flags, and
    // releasing the left then leaves only the right. A release reports the state after it, hence 0
    // when nothing else is held. The X2 button also puts its number, 2, in the high word, on press
    // and release alike.
    const Case cases[] = {
        {true, SDL_BUTTON_LEFT, 1, kMessageLeftButtonDown, kMouseLeftButtonFlag},
        {false, SDL_BUTTON_LEFT, 1, kMessageLeftButtonUp, 0},
        {true, SDL_BUTTON_LEFT, 2, kMessageLeftButtonDoubleClick, kMouseLeftButtonFlag},
        {false, SDL_BUTTON_LEFT, 2, kMessageLeftButtonUp, 0},
        // A third click starts over, as on the desktop.
        {true, SDL_BUTTON_LEFT, 3, kMessageLeftButtonDown, kMouseLeftButtonFlag},
        {true, SDL_BUTTON_RIGHT, 1, kMessageRightButtonDown, kMouseLeftButtonFlag | kMouseRightButtonFlag},
        {false, SDL_BUTTON_LEFT, 1, kMessageLeftButtonUp, kMouseRightButtonFlag},
        {false, SDL_BUTTON_RIGHT, 1, kMessageRightButtonUp, 0},
        {true, SDL_BUTTON_MIDDLE, 2, kMessageMiddleButtonDoubleClick, kMouseMiddleButtonFlag},
        {false, SDL_BUTTON_MIDDLE, 1, kMessageMiddleButtonUp, 0},
        {true, SDL_BUTTON_X2, 1, kMessageExtraButtonDown, kMouseExtraButton2Flag | (2u << 16)},
        {false, SDL_BUTTON_X2, 1, kMessageExtraButtonUp, 2u << 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        messages = Button(c.down, c.button, c.clicks, 40, 50);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].message, c.message);
        EXPECT_EQ(messages[0].wParam, c.wParam);
        EXPECT_EQ(messages[0].lParam, static_cast<std::intptr_t>(40 | (50 << 16)));
    }
    // A button number without a matching message yields nothing.
    EXPECT_TRUE(Button(true, 9, 1, 0, 0).empty());
}

TEST_F(SdlWindowMessagesTest, WheelNotchesBecomeWheelMessagesOf120)
{
    struct Case
    {
        const char* name;
        float x, y;
        Uint32 direction;
        std::vector<std::pair<unsigned int, int>> expected;
    };
    // One notch is 120, so 0.5 gives 60 and -2 gives -240. A flipped direction negates the amount.
    // 1000 notches would be 120000, which does not fit a signed 16-bit word and is held at 32767
    // instead of wrapping. When both axes move, the vertical message comes first; an axis without
    // movement makes none.
    const Case cases[] = {
        {"away from the user", 0, 1, SDL_MOUSEWHEEL_NORMAL, {{kMessageMouseWheel, 120}}},
        {"flipped", 0, 1, SDL_MOUSEWHEEL_FLIPPED, {{kMessageMouseWheel, -120}}},
        {"to the right", 1, 0, SDL_MOUSEWHEEL_NORMAL, {{kMessageMouseHorizontalWheel, 120}}},
        {"both", -2, 0.5f, SDL_MOUSEWHEEL_NORMAL, {{kMessageMouseWheel, 60}, {kMessageMouseHorizontalWheel, -240}}},
        {"beyond a word", 0, 1000, SDL_MOUSEWHEEL_NORMAL, {{kMessageMouseWheel, 32767}}},
        {"no movement", 0, 0, SDL_MOUSEWHEEL_NORMAL, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<WindowMessage> messages = Wheel(c.x, c.y, c.direction);
        ASSERT_EQ(messages.size(), c.expected.size());
        for (std::size_t i = 0; i < messages.size(); ++i)
        {
            EXPECT_EQ(messages[i].message, c.expected[i].first);
            // The amount sits in the high word of wParam and must be read as signed, or -120 would
            // come out as 65416.
            EXPECT_EQ(HighWordSigned(messages[i].wParam), c.expected[i].second);
            EXPECT_EQ(messages[i].lParam, static_cast<std::intptr_t>(7 | (9 << 16)));
        }
    }
}

TEST_F(SdlWindowMessagesTest, WindowEventsBecomeActivationCloseAndPaintMessages)
{
    struct Case
    {
        SDL_WindowEventID id;
        std::vector<std::pair<unsigned int, std::uintptr_t>> expected;
    };
    // Moving the window and the pointer entering it make no message at all.
    const Case cases[] = {
        {SDL_WINDOWEVENT_FOCUS_GAINED, {{kMessageActivate, kWindowActive}}},
        {SDL_WINDOWEVENT_FOCUS_LOST, {{kMessageActivate, kWindowInactive}}},
        {SDL_WINDOWEVENT_CLOSE, {{kMessageClose, 0}}},
        {SDL_WINDOWEVENT_EXPOSED, {{kMessagePaint, 0}}},
        {SDL_WINDOWEVENT_MOVED, {}},
        {SDL_WINDOWEVENT_ENTER, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int{c.id});
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = static_cast<Uint8>(c.id);
        std::vector<WindowMessage> messages;
        TranslateSdlWindowEvent(event, messages);
        ASSERT_EQ(messages.size(), c.expected.size());
        for (std::size_t i = 0; i < messages.size(); ++i)
        {
            EXPECT_EQ(messages[i].message, c.expected[i].first);
            EXPECT_EQ(messages[i].wParam, c.expected[i].second);
        }
        // The input translation leaves window events alone, and the window translation
        // input events.
        messages.clear();
        TranslateSdlInputEvent(event, messages);
        EXPECT_TRUE(messages.empty());
    }
    std::vector<WindowMessage> messages;
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_A;
    key.key.keysym.sym = SDLK_a;
    // The other direction: a key press that the input translation would turn into a message is
    // ignored here.
    TranslateSdlWindowEvent(key, messages);
    EXPECT_TRUE(messages.empty());
}

TEST_F(SdlWindowMessagesTest, LosingTheFocusReleasesEveryKeyTheWindowSawGoDown)
{
    // Pressing left Alt marks both the side-specific key and the general one as down, so the loop
    // below checks each of them as well as Tab.
    Key(true, SDL_SCANCODE_LALT, SDLK_LALT);
    Key(true, SDL_SCANCODE_TAB, SDLK_TAB);
    ASSERT_TRUE(IsVirtualKeyDown(kVirtualKeyAlt));
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    std::vector<WindowMessage> messages;
    // The releases happen in the key state as a side effect of this call, with no key-up event
    // from SDL.
    TranslateSdlWindowEvent(event, messages);
    for (int virtualKey : {int{kVirtualKeyAlt}, int{kVirtualKeyLeftAlt}, int{kVirtualKeyTab}})
        EXPECT_FALSE(IsVirtualKeyDown(virtualKey)) << virtualKey;
    // Alt released elsewhere: the next key is no system key.
    const std::vector<WindowMessage> next = Key(true, SDL_SCANCODE_RETURN, SDLK_RETURN);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next[0].message, kMessageKeyDown);
}
} // namespace
