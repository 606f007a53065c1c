// The window's input from SDL end to end: events pushed into SDL's queue, taken and
// translated into window messages as the player's message loop does, and the SDL device
// layer reading mouse and virtual joysticks into the input manager. SDL's "offscreen"
// video driver gives windows without a display.

#include "PlatformDependent/Win/NullInputDeviceLayer.h"
#include "PlatformDependent/Win/SdlInputDeviceLayer.h"
#include "PlatformDependent/Win/SdlMessageSource.h"
#include "PlatformDependent/Win/SdlWindowMessages.h"
#include "PlatformDependent/Win/VirtualKeyState.h"
#include "Runtime/Gui/Rendering/GUIManager.h"
#include "Runtime/Input/GetInputDX.h"
#include "Runtime/Input/WindowInputEvents.h"
#include "Tests/Runtime/Input/InputManagerFixture.h"

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kClientWidth = 320;
constexpr int kClientHeight = 240;
// Used for the hat columns. The diagonal 0.70711 differs from 1/√2 by about 0.000003, which lies
// within it.
constexpr float kTolerance = 1e-5f;

// The test hands the messages on itself.
std::intptr_t IgnoreMessages(void*, unsigned int, std::uintptr_t, std::intptr_t)
{
    return 0;
}

// Each test gets its own SDL session, window and GUI manager. Input takes two routes:
// DispatchMessages feeds queued events on as window messages, while UpdateDirectInput reads mouse
// and joysticks through the device layer. Keys need the first route, mouse state and joysticks the
// second.
class SdlInputTest : public InputManagerTest
{
protected:
    void SetUp() override
    {
        InputManagerTest::SetUp();
        GUIManager::Create();
        // The key state outlives a single test, so it is cleared at both ends to keep a key held
        // in one test out of the next.
        ClearVirtualKeyState();
        // Must come before SDL_Init, which picks the video driver.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        window = CreateMessageWindow("input", kClientWidth, kClientHeight, IgnoreMessages);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        SDL_StartTextInput();
    }

    void TearDown() override
    {
        // The devices were opened for this window and read these joysticks, so they shut down
        // before either goes away.
        ShutdownDirectInput();
        for (SDL_Joystick* joystick : joysticks)
            SDL_JoystickClose(joystick);
        // Runs from the highest index down, since detaching a device moves those behind it to
        // lower indices. It relies on the virtual joysticks holding device indices 0 to size - 1.
        for (int index = static_cast<int>(joysticks.size()) - 1; index >= 0; --index)
            SDL_JoystickDetachVirtual(index);
        DestroyMessageWindow(window);
        // Ends the video subsystem too, which the factory test without a fixture depends on.
        SDL_Quit();
        GUIManager::Destroy();
        ClearVirtualKeyState();
        InputManagerTest::TearDown();
    }

    // The shell's start: the devices open for the window, and the first frame's read
    // takes their whole state.
    void OpenDevices()
    {
        InitializeDirectInput(window, CreateInputDeviceLayer());
        UpdateDirectInput();
        // Moves past the frame of the opening read, so that tests start with no key changes left
        // over from it.
        input->NextFrame();
    }

    // A virtual joystick, attached before the devices open; its handle sets its values.
    SDL_Joystick* AttachJoystick(const char* name, int axes, int hats, int buttons)
    {
        SDL_VirtualJoystickDesc description{};
        description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        description.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        description.naxes = static_cast<Uint16>(axes);
        description.nhats = static_cast<Uint16>(hats);
        description.nbuttons = static_cast<Uint16>(buttons);
        description.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&description);
        // EXPECT is used since the function returns a value and gtest's ASSERT would not compile
        // here.
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        // Kept in the order of attachment: joysticks[0] is joystick 1 in the axis rows and key
        // names. TearDown also depends on each one being listed.
        joysticks.push_back(joystick);
        return joystick;
    }

    void Push(SDL_Event event)
    {
        // The keyboard, text and mouse events pushed here all keep windowID at the same place in
        // the union, so writing it through the key member serves each of them.
        if (event.type >= SDL_KEYDOWN && event.type <= SDL_MOUSEWHEEL)
            event.key.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(GetSdlWindow(window)));
        // SDL returns 1 only when the event was queued; 0 means a filter dropped it.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    void PushKey(bool down, SDL_Scancode scancode, SDL_Keycode sym)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = sym;
        Push(event);
    }

    void PushText(const char* utf8)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // The event is zeroed and the copy stops one byte short, so the text stays terminated even
        // when it has to be cut.
        std::strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
        Push(event);
    }

    // Position and relative movement are independent fields that SDL does not reconcile for pushed
    // events, so a test may give any pair. y counts down from the top.
    void PushMotion(int x, int y, int xrel, int yrel)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        event.motion.xrel = xrel;
        event.motion.yrel = yrel;
        Push(event);
    }

    void PushButton(bool down, Uint8 button, int x = 0, int y = 0)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
        Push(event);
    }

    void PushWheel(int notches)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = notches;
        // Set along with the whole notches so that both wheel fields tell the same story,
        // whichever one a reader takes.
        event.wheel.preciseY = static_cast<float>(notches);
        event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        Push(event);
    }

    // The message loop: every queued event, as window messages, to the two consumers in
    // the window procedure's order.
    void DispatchMessages()
    {
        SDL_Event event;
        std::vector<WindowMessage> messages;
        // Runs until SDL's queue is empty, so events a test pushed for UpdateDirectInput pass
        // through here too.
        while (SDL_PollEvent(&event) != 0)
        {
            messages.clear();
            TranslateSdlInputEvent(event, messages);
            for (const WindowMessage& message : messages)
            {
                FeedKeyboardMessage(message.message, message.wParam, message.lParam);
                PostWindowInputEvent(window, message.message, message.wParam, message.lParam);
            }
        }
    }

    // Empties the GUI's queue, so a second call returns only what arrived in between.
    std::vector<InputEvent> TakeEvents()
    {
        std::vector<InputEvent> events;
        InputEvent event;
        while (GetGUIManager()->PopQueuedEvent(event))
            events.push_back(event);
        return events;
    }

    // Scans the codes upwards, so expected lists must be in ascending order. Joystick buttons can
    // appear twice, once under the any-joystick code and once under the joystick's own.
    std::vector<int> HeldKeyCodes() const
    {
        std::vector<int> held;
        for (int code = 0; code < kKeyCodeCount; ++code)
            if (input->GetKeyState(code))
                held.push_back(code);
        return held;
    }

    // A window of the message source: the input layer takes its handle.
    void* window = nullptr;
    std::vector<SDL_Joystick*> joysticks;
};

// Uses no fixture, because SdlInputTest would start SDL's video. The first assertion checks that
// no earlier test left it running.
TEST(InputDeviceLayerFactoryTest, WithoutVideoTheLayerIsTheNullLayer)
{
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    const std::unique_ptr<InputDeviceLayer> layer = CreateInputDeviceLayer();
    EXPECT_NE(dynamic_cast<NullInputDeviceLayer*>(layer.get()), nullptr);
}

TEST_F(SdlInputTest, WithVideoTheLayerIsSdlsAndTheWindowStaysOnFocusLoss)
{
    EXPECT_NE(dynamic_cast<SdlInputDeviceLayer*>(CreateInputDeviceLayer().get()), nullptr);
    OpenDevices();
    // The second argument is the answer for an unset hint. Getting false therefore shows that the
    // hint was set explicitly.
    EXPECT_FALSE(SDL_GetHintBoolean(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, SDL_TRUE));
    EXPECT_TRUE(GetJoystickNames().empty());
    for (int column = 0; column < InputManager::kJoystickAxisCount; ++column)
        EXPECT_EQ(input->GetJoystickAxisValue(0, column), 0.0f);
}

// One sequence of keys is checked against both consumers, which report it differently. Enter, for
// example, is '\r' in the input string but character 10 in the GUI's events.
TEST_F(SdlInputTest, KeysAndTextReachTheInputManagerAndTheGui)
{
    OpenDevices();
    PushKey(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
    PushKey(true, SDL_SCANCODE_A, SDLK_a);
    // Text arrives as an event of its own; the key event before it carries only the key, so code
    // 97 and the character 'A' reach the consumers separately.
    PushText("A");
    PushKey(false, SDL_SCANCODE_A, SDLK_a);
    PushKey(false, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
    PushKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN);
    PushKey(true, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER);
    PushKey(true, SDL_SCANCODE_TAB, SDLK_TAB);
    PushKey(true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
    // One character beyond 16 bits, U+1F600. The input string keeps its four UTF-8 bytes, while
    // the GUI gets the surrogate pair: 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    PushText("\xF0\x9F\x98\x80");
    DispatchMessages();

    // Tab adds nothing here, though it does give the GUI a character.
    EXPECT_EQ(input->m_InputString, "A\r\r\b\xF0\x9F\x98\x80");
    // Shift and A are already released by now, yet their presses still count within this frame.
    for (int code : {304, 97, 13, 271, 9, 8})
        EXPECT_TRUE(input->GetKeyDown(code)) << code;
    EXPECT_TRUE(input->GetKeyUp(304));
    EXPECT_TRUE(input->GetKeyUp(97));

    struct Expected
    {
        int type;
        int keyCode;
        int character;
        int modifiers;
    };
    // Shift makes no events of its own and shows only as a modifier. Keypad enter arrives as 13,
    // where the input manager sees 271, and backspace gives a key event without a character.
    const Expected expected[] = {
        {InputEvent::kKeyDown, 97, 0, InputEvent::kShift},
        {InputEvent::kKeyDown, 0, 'A', InputEvent::kShift},
        {InputEvent::kKeyUp, 97, 0, InputEvent::kShift},
        {InputEvent::kKeyDown, 13, 0, 0},
        {InputEvent::kKeyDown, 0, 10, 0},
        {InputEvent::kKeyDown, 13, 0, 0},
        {InputEvent::kKeyDown, 0, 10, 0},
        {InputEvent::kKeyDown, 9, 0, 0},
        {InputEvent::kKeyDown, 0, 9, 0},
        {InputEvent::kKeyDown, 8, 0, InputEvent::kFunctionKey},
        {InputEvent::kKeyDown, 0, 0xD83D, 0},
        {InputEvent::kKeyDown, 0, 0xDE00, 0},
    };
    const std::vector<InputEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), std::size(expected));
    for (std::size_t i = 0; i < events.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].type, expected[i].type);
        EXPECT_EQ(events[i].keyCode, expected[i].keyCode);
        EXPECT_EQ(events[i].character, expected[i].character);
        EXPECT_EQ(events[i].modifiers, expected[i].modifiers);
    }

    // Once the frame ends only keys without a release remain, so 304 and 97 drop out.
    input->NextFrame();
    EXPECT_EQ(HeldKeyCodes(), (std::vector<int>{8, 9, 13, 271}));
}

TEST_F(SdlInputTest, MouseButtonsMovementAndWheelReachTheInputManager)
{
    OpenDevices();
    PushMotion(100, 40, 6, -4);
    PushMotion(110, 50, 10, 10);
    PushWheel(1);
    PushWheel(2);
    PushWheel(-1);
    PushButton(true, SDL_BUTTON_LEFT, 110, 50);
    PushButton(true, SDL_BUTTON_RIGHT, 110, 50);
    PushButton(true, SDL_BUTTON_X1, 110, 50);
    PushButton(true, SDL_BUTTON_X2, 110, 50);
    // Reads the mouse before any message is dispatched. The events stay in SDL's queue, and
    // DispatchMessages below still finds them.
    UpdateDirectInput();

    EXPECT_EQ(input->m_MousePosition.x, 110.0f);
    // The input manager counts y from the bottom edge: 240 - 50 = 190.
    EXPECT_EQ(input->m_MousePosition.y, static_cast<float>(kClientHeight - 50));
    // Movement is summed over the reports and halved, with y flipped: (6 + 10) / 2 = 8 and -(-4 +
    // 10) / 2 = -3.
    EXPECT_EQ(input->m_MouseDelta.x, 8.0f);
    EXPECT_EQ(input->m_MouseDelta.y, -3.0f);
    // Each wheel report counts as its sign.
    EXPECT_EQ(input->m_MouseDelta.z, 1.0f);
    // The fifth button has no key code.
    EXPECT_EQ(HeldKeyCodes(), (std::vector<int>{323, 324, 326}));

    // The GUI's events carry the position of that read, from the top-left; moves only
    // replace the current event, and the extra buttons make none.
    DispatchMessages();
    const std::vector<InputEvent> events = TakeEvents();
    // Three wheel events and two button events, in the order they were pushed.
    ASSERT_EQ(events.size(), 5u);
    // The GUI scales the notches by -3, so 1, 2 and -1 give -3, -6 and 3. Here the size of a
    // report does count, unlike in m_MouseDelta.z.
    const float wheelDeltas[] = {-3.0f, -6.0f, 3.0f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(events[i].type, InputEvent::kScrollWheel);
        EXPECT_EQ(events[i].delta.x, 0.0f);
        EXPECT_EQ(events[i].delta.y, wheelDeltas[i]);
    }
    for (int button : {0, 1})
    {
        const InputEvent& down = events[3 + button];
        EXPECT_EQ(down.type, InputEvent::kMouseDown);
        EXPECT_EQ(down.button, button);
        EXPECT_EQ(down.clickCount, 1);
        EXPECT_EQ(down.mousePosition.x, 110.0f);
        EXPECT_EQ(down.mousePosition.y, 50.0f);
    }

    // Movement belongs to one frame: with only a button release pushed, the next read must bring
    // both deltas back to 0.
    input->NextFrame();
    PushButton(false, SDL_BUTTON_LEFT);
    UpdateDirectInput();
    EXPECT_TRUE(input->GetKeyUp(323));
    EXPECT_EQ(input->m_MouseDelta.x, 0.0f);
    EXPECT_EQ(input->m_MouseDelta.z, 0.0f);
}

// The buffer limit is 512 * 32 = 16384 reports and the loop alone pushes 16385. The overflow drops
// the buffered reports, including the press at their start, and the read falls back to the current
// state.
TEST_F(SdlInputTest, AFullBufferIsDroppedForTheWholeState)
{
    OpenDevices();
    PushButton(true, SDL_BUTTON_LEFT);
    // More reports than the buffer holds between two reads (512 for each of 32 devices).
    for (int i = 0; i <= 512 * 32; ++i)
        PushMotion(1, 1, 1, 0);
    UpdateDirectInput();
    // SDL's own state, which the pushed events never reached, has no button down.
    EXPECT_FALSE(input->GetKeyState(323));
    EXPECT_EQ(input->m_MouseDelta.x, 0.0f);

    // Buffered reading resumes after the overflow, so a new press is seen as usual.
    PushButton(true, SDL_BUTTON_LEFT);
    UpdateDirectInput();
    EXPECT_TRUE(input->GetKeyState(323));
}

TEST_F(SdlInputTest, JoystickAxesHatsAndButtonsFillTheirColumnsAndKeys)
{
    // With 26 buttons the last ones lie beyond the 20 that have key names.
    SDL_Joystick* pad = AttachJoystick("Pad", 3, 1, 26);
    OpenDevices();
    EXPECT_EQ(GetJoystickNames(), (std::vector<std::string>{"Pad"}));

    // The positive end, 32767, must give exactly 1, while -16384 comes out near -0.5 and needs a
    // tolerance.
    SDL_JoystickSetVirtualAxis(pad, 0, 32767);
    SDL_JoystickSetVirtualAxis(pad, 1, -16384);
    SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_RIGHT);
    SDL_JoystickSetVirtualButton(pad, 2, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(pad, 25, SDL_PRESSED);
    UpdateDirectInput();

    EXPECT_EQ(input->GetJoystickAxisValue(1, 0), 1.0f);
    EXPECT_NEAR(input->GetJoystickAxisValue(1, 1), -0.5f, 0.001f);
    EXPECT_EQ(input->GetJoystickAxisValue(1, 2), 0.0f);
    // The hat's columns follow the three axes: east is (1, 0).
    EXPECT_NEAR(input->GetJoystickAxisValue(1, 3), 1.0f, kTolerance);
    EXPECT_NEAR(input->GetJoystickAxisValue(1, 4), 0.0f, kTolerance);
    // Row 0 stands for any joystick and mirrors the only one attached.
    EXPECT_EQ(input->GetJoystickAxisValue(0, 0), 1.0f);
    // Button 2 as "joystick 1 button 2" and "joystick button 2"; button 25 not at all.
    EXPECT_EQ(HeldKeyCodes(), (std::vector<int>{332, 352}));

    input->NextFrame();
    SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_UP);
    SDL_JoystickSetVirtualButton(pad, 2, SDL_RELEASED);
    UpdateDirectInput();
    EXPECT_NEAR(input->GetJoystickAxisValue(1, 3), 0.0f, kTolerance);
    EXPECT_NEAR(input->GetJoystickAxisValue(1, 4), 1.0f, kTolerance);
    EXPECT_TRUE(input->GetKeyUp(352));
    EXPECT_TRUE(HeldKeyCodes().empty());

    SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_RIGHTDOWN);
    UpdateDirectInput();
    // A diagonal has length 1, not 1 on both columns: each part is 1/√2, and down is negative.
    EXPECT_NEAR(input->GetJoystickAxisValue(1, 3), 0.70711f, kTolerance);
    EXPECT_NEAR(input->GetJoystickAxisValue(1, 4), -0.70711f, kTolerance);

    // Centred, and bits that name no direction, leave both columns at 0.
    for (Uint8 hat : {Uint8{SDL_HAT_CENTERED}, Uint8{SDL_HAT_UP | SDL_HAT_DOWN}})
    {
        // Turning the hat left first puts -1 in the column, so the zeros checked afterwards must
        // come from the new value and not from an untouched column.
        SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_LEFT);
        UpdateDirectInput();
        ASSERT_NEAR(input->GetJoystickAxisValue(1, 3), -1.0f, kTolerance);
        SDL_JoystickSetVirtualHat(pad, 0, hat);
        UpdateDirectInput();
        EXPECT_EQ(input->GetJoystickAxisValue(1, 3), 0.0f) << int{hat};
        EXPECT_EQ(input->GetJoystickAxisValue(1, 4), 0.0f) << int{hat};
    }
}

TEST_F(SdlInputTest, TheAnyJoystickRowHoldsTheJoystickWrittenLast)
{
    SDL_Joystick* first = AttachJoystick("First", 2, 0, 4);
    SDL_Joystick* second = AttachJoystick("Second", 2, 0, 4);
    OpenDevices();
    EXPECT_EQ(GetJoystickNames(), (std::vector<std::string>{"First", "Second"}));

    SDL_JoystickSetVirtualAxis(first, 0, -32768);
    SDL_JoystickSetVirtualAxis(second, 0, 16384);
    UpdateDirectInput();
    // The lowest raw value, -32768, gives exactly -1, so both ends of the uneven integer range
    // reach full deflection.
    EXPECT_EQ(input->GetJoystickAxisValue(1, 0), -1.0f);
    EXPECT_NEAR(input->GetJoystickAxisValue(2, 0), 0.5f, 0.001f);
    // Row 0 takes the second joystick's 0.5 although the first is deflected further: the order of
    // writing decides, not the size.
    EXPECT_NEAR(input->GetJoystickAxisValue(0, 0), 0.5f, 0.001f);

    // A joystick attached later is not seen.
    SDL_Joystick* late = AttachJoystick("Late", 2, 0, 4);
    SDL_JoystickSetVirtualButton(late, 0, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(late, 0, 32767);
    UpdateDirectInput();
    EXPECT_EQ(GetJoystickNames().size(), 2u);
    EXPECT_TRUE(HeldKeyCodes().empty());
    EXPECT_NEAR(input->GetJoystickAxisValue(0, 0), 0.5f, 0.001f);
}

TEST_F(SdlInputTest, AxesHatsAndJoysticksBeyondTheTablesAreLeftOut)
{
    // Ten axes (two past the sliders) and five hats (one past the four kept).
    SDL_Joystick* wide = AttachJoystick("Wide", 10, 5, 2);
    // Brings the total to 33 joysticks, of which 31 are expected to be opened.
    for (int number = 2; number <= 33; ++number)
        AttachJoystick(("Pad " + std::to_string(number)).c_str(), 1, 0, 20);
    OpenDevices();
    ASSERT_EQ(GetJoystickNames().size(), 31u);
    // "Wide" takes the first place, so index 9 is the tenth joystick.
    EXPECT_EQ(GetJoystickNames()[9], "Pad 10");

    // Axis 7 is the last one with a column. Axes 8 and 9 are set to full as well, so that a value
    // spilling into the hat columns would be noticed.
    SDL_JoystickSetVirtualAxis(wide, 7, 32767);
    SDL_JoystickSetVirtualAxis(wide, 8, 32767);
    SDL_JoystickSetVirtualAxis(wide, 9, 32767);
    SDL_JoystickSetVirtualHat(wide, 4, SDL_HAT_RIGHT);
    // The ninth joystick's last button has the last key code; the tenth's buttons have
    // none of their own.
    SDL_JoystickSetVirtualButton(joysticks[8], 19, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(joysticks[9], 0, SDL_PRESSED);
    // Were this 33rd joystick read, its button would show up as 331.
    SDL_JoystickSetVirtualButton(joysticks[32], 1, SDL_PRESSED);
    UpdateDirectInput();

    EXPECT_EQ(input->GetJoystickAxisValue(1, 7), 1.0f);
    // Column 8 starts the hats; the fifth hat would have written columns 12 and 13.
    EXPECT_EQ(input->GetJoystickAxisValue(1, 8), 0.0f);
    EXPECT_EQ(input->GetJoystickAxisValue(1, 12), 0.0f);
    EXPECT_EQ(input->GetJoystickAxisValue(1, 13), 0.0f);
    // 529 and 349 are the ninth joystick's button 19. The tenth joystick's button 0 gives only the
    // shared code 330.
    EXPECT_EQ(HeldKeyCodes(), (std::vector<int>{330, 349, 529}));
}

// The flag passed to UpdateDirectInput marks the pause. Button changes get through, while
// position, movement and axes keep their values from before it.
TEST_F(SdlInputTest, WhilePausedButtonsUpdateButTheMouseAndJoystickAxesDoNot)
{
    SDL_Joystick* pad = AttachJoystick("Pad", 2, 0, 2);
    OpenDevices();
    // Gives the mouse a known position before the pause, so that an unchanged value can be told
    // from a reset one.
    PushMotion(30, 40, 0, 0);
    UpdateDirectInput();
    input->NextFrame();

    PushMotion(60, 80, 30, 40);
    PushButton(true, SDL_BUTTON_MIDDLE, 60, 80);
    SDL_JoystickSetVirtualAxis(pad, 0, 32767);
    SDL_JoystickSetVirtualButton(pad, 1, SDL_PRESSED);
    UpdateDirectInput(true);

    EXPECT_EQ(HeldKeyCodes(), (std::vector<int>{325, 331, 351}));
    EXPECT_EQ(input->m_MousePosition.x, 30.0f);
    // Still the position from before the pause: 240 - 40 = 200.
    EXPECT_EQ(input->m_MousePosition.y, static_cast<float>(kClientHeight - 40));
    EXPECT_EQ(input->m_MouseDelta.x, 0.0f);
    EXPECT_EQ(input->GetJoystickAxisValue(1, 0), 0.0f);

    // No new event is pushed here, so the position and axis held back during the pause have to
    // arrive with the first read after it.
    UpdateDirectInput(false);
    EXPECT_EQ(input->m_MousePosition.x, 60.0f);
    EXPECT_EQ(input->GetJoystickAxisValue(1, 0), 1.0f);
}

// Holds a key, a mouse button and joystick input, then loses focus. Nothing releases the key, so
// only the clearing can remove 97.
TEST_F(SdlInputTest, LosingFocusClearsHeldInputOnceAndRegainingItReadsTheWholeState)
{
    SDL_Joystick* pad = AttachJoystick("Pad", 2, 0, 4);
    OpenDevices();
    PushKey(true, SDL_SCANCODE_A, SDLK_a);
    DispatchMessages();
    PushButton(true, SDL_BUTTON_LEFT);
    SDL_JoystickSetVirtualButton(pad, 1, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(pad, 0, 32767);
    UpdateDirectInput();
    ASSERT_EQ(HeldKeyCodes(), (std::vector<int>{97, 323, 331, 351}));

    // Deactivation, as the window procedure handles it.
    MarkDirectInputFocusLost();
    UnacquireDirectInputDevices();
    // Input made while the devices are released must not show up in the next read.
    PushButton(true, SDL_BUTTON_RIGHT);
    SDL_JoystickSetVirtualButton(pad, 2, SDL_PRESSED);
    UpdateDirectInput();
    EXPECT_TRUE(HeldKeyCodes().empty());

    // Only once: what is pressed afterwards stays.
    input->NextFrame();
    // The clearing was used up by the update above, so this key has to survive the next one.
    PushKey(true, SDL_SCANCODE_B, SDLK_b);
    DispatchMessages();
    UpdateDirectInput();
    EXPECT_EQ(HeldKeyCodes(), (std::vector<int>{98}));

    // Activation: the devices' whole state comes back. The joystick's buttons are still
    // down; the mouse buttons pushed into the queue never reached SDL's own state.
    AcquireDirectInputDevices();
    UpdateDirectInput();
    // Button 2, pressed while focus was away, is now reported next to button 1, each under two
    // codes. Key 97 stays gone, since the keyboard comes through messages and is not read back
    // here.
    EXPECT_EQ(HeldKeyCodes(), (std::vector<int>{98, 331, 332, 351, 352}));
    EXPECT_EQ(input->GetJoystickAxisValue(1, 0), 1.0f);
}
} // namespace
