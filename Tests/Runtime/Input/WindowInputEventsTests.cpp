/*
 * Sends window messages through the two paths that take them and checks the results: key state and
 * typed text in the input manager, and events in the GUI manager's queue. The fixture's Send keeps
 * the order of the two, while some tests call MakeInputEventFromMessage directly to see events
 * that are never queued. Virtual key state and the last mouse position live outside the fixture;
 * SetUp clears the key state, but the mouse position carries over, so tests that check deltas
 * first send a message at a known place. The last test exercises the event queue alone.
 */
#include "PlatformDependent/Win/InputDeviceLayer.h"
#include "PlatformDependent/Win/VirtualKeyState.h"
#include "PlatformDependent/Win/WindowMessages.h"
#include "Runtime/Gui/Rendering/GUIManager.h"
#include "Runtime/Input/GetInputDX.h"
#include "Runtime/Input/VirtualKeyTable.h"
#include "Runtime/Input/WindowInputEvents.h"
#include "Tests/Runtime/Input/InputManagerFixture.h"

#include <vector>

namespace
{
// A mouse that only has a cursor, where the test puts it.
class CursorLayer : public InputDeviceLayer
{
public:
    bool Open(void*) override { return true; }
    void Close() override {}
    void SetWindow(void*, bool) override {}
    void Acquire() override {}
    void Unacquire() override {}
    void Read(InputDeviceReceiver*) override {}
    bool GetCursor(int& x, int& y, int& height) override
    {
        x = cursorX;
        y = cursorY;
        height = kClientHeight;
        return true;
    }
    bool AreMouseButtonsSwapped() override { return false; }
    const std::vector<InputJoystickDescription>& GetJoysticks() const override { return m_None; }

    static constexpr int kClientHeight = 300;
    int cursorX = 0, cursorY = 0;

private:
    // GetJoysticks returns a reference, so the empty list has to live as long as the layer.
    const std::vector<InputJoystickDescription> m_None;
};

class WindowInputEventsTest : public InputManagerTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the tests and the message feed use the input manager
        // it provides.
        InputManagerTest::SetUp();
        GUIManager::Create();
        ClearVirtualKeyState();
        auto layer = std::make_unique<CursorLayer>();
        // Taken before the move, because the layer then belongs to the device code. The pointer
        // must not be used after ShutdownDirectInput.
        cursor = layer.get();
        InitializeDirectInput(&gWindow, std::move(layer));
    }

    void TearDown() override
    {
        ShutdownDirectInput();
        GUIManager::Destroy();
        // Key state outlives the fixture, so it is cleared at both ends; a key left held would add
        // modifiers to another test's events.
        ClearVirtualKeyState();
        InputManagerTest::TearDown();
    }

    // The window procedure's order: the input manager first, then the GUI.
    void Send(unsigned int message, std::uintptr_t wParam, std::intptr_t lParam)
    {
        FeedKeyboardMessage(message, wParam, lParam);
        PostWindowInputEvent(&gWindow, message, wParam, lParam);
    }

    void SendKey(bool down, int virtualKey, bool extended = false, bool repeat = false)
    {
        // Builds the key data as Windows packs it into lParam: a repeat count of 1 in the low
        // bits, then the flags. A release also sets the previous-state flag, because the key was
        // down before it.
        std::uint32_t flags = 1;
        if (extended)
            flags |= kKeyExtendedFlag;
        if (repeat || !down)
            flags |= kKeyPreviousStateFlag;
        if (!down)
            flags |= kKeyReleasedFlag;
        Send(down ? kMessageKeyDown : kMessageKeyUp, static_cast<std::uintptr_t>(virtualKey), flags);
    }

    // The character goes through at full width, so tests can send values that do not fit in 16
    // bits.
    void SendChar(std::uintptr_t character) { Send(kMessageChar, character, 1); }

    // The frame's device read with the cursor at (x, y) from the top-left.
    void ReadCursor(int x, int y)
    {
        cursor->cursorX = x;
        cursor->cursorY = y;
        UpdateDirectInput();
    }

    // Empties the queue, so a second call returns only what was posted after the first.
    std::vector<InputEvent> TakeEvents()
    {
        std::vector<InputEvent> events;
        InputEvent event;
        while (GetGUIManager()->PopQueuedEvent(event))
            events.push_back(event);
        return events;
    }

    CursorLayer* cursor = nullptr;
};

// The plain Shift and Alt codes, 16 and 18, give 0 here because they do not tell the side; the
// message path works that out. Codes without an entry give 0 too, and so do 256 and -1, which lie
// outside the table's range.
TEST_F(WindowInputEventsTest, VirtualKeyTableGivesKeyCodes)
{
    const std::pair<int, int> cases[] = {
        {8, 8},     {13, 13},   {17, 306},  {20, 301},  {33, 280},  {37, 276},  {44, 317},  {46, 127},
        {48, 48},   {65, 97},   {90, 122},  {91, 310},  {93, 319},  {96, 256},  {107, 270}, {111, 267},
        {112, 282}, {126, 296}, {144, 300}, {160, 304}, {163, 305}, {165, 307}, {186, 59},  {192, 96},
        {222, 39},  {226, 92},  {16, 0},    {18, 0},    {127, 0},   {255, 0},   {256, 0},   {-1, 0},
    };
    for (const auto& [virtualKey, keyCode] : cases)
        EXPECT_EQ(VirtualKeyToKeyCode(virtualKey), keyCode) << virtualKey;
}

// The extended flag picks between keys that share a virtual key: 0x0D is 13 without it and 271
// with it, and 0x11 and 0x12 change from 306 to 305 and from 308 to 307.
TEST_F(WindowInputEventsTest, KeyMessagesSetTheKeyState)
{
    struct Case
    {
        int virtualKey;
        bool extended;
        int keyCode;
    };
    const Case cases[] = {
        {0x41, false, 97},  {0x0D, false, 13},  {0x0D, true, 271}, {0x11, false, 306},
        {0x11, true, 305},  {0x12, false, 308}, {0x12, true, 307}, {0x26, true, 273},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.virtualKey);
        SendKey(true, c.virtualKey, c.extended);
        EXPECT_TRUE(input->GetKeyDown(c.keyCode));
        EXPECT_TRUE(input->GetKeyState(c.keyCode));
        SendKey(false, c.virtualKey, c.extended);
        EXPECT_TRUE(input->GetKeyUp(c.keyCode));
        input->NextFrame();
        EXPECT_FALSE(input->GetKeyState(c.keyCode));
    }

    // Keys outside the table, and codes no virtual key has, change nothing.
    Send(kMessageKeyDown, 0x7F, 1);
    // Cut down to its low byte this would be 0x41 and press a letter, and the all-ones value below
    // would turn into -1 as an int. The range has to be checked at full width.
    Send(kMessageKeyDown, 0x1000 + 0x41, 1);
    Send(kMessageKeyDown, ~std::uintptr_t{0}, 1);
    EXPECT_FALSE(input->GetAnyKey());
}

// The message names only Shift, so the side comes from the virtual key state: right Shift held
// gives 303 and not 304.
TEST_F(WindowInputEventsTest, ShiftSetsTheHeldSideAndMakesNoGuiEvent)
{
    SetVirtualKeyDown(kVirtualKeyRightShift, true);
    SetVirtualKeyDown(kVirtualKeyShift, true);
    SendKey(true, kVirtualKeyShift);
    EXPECT_TRUE(input->GetKeyState(303));
    EXPECT_FALSE(input->GetKeyState(304));
    EXPECT_TRUE(TakeEvents().empty());

    input->NextFrame();
    // By the time of the release the key state shows neither side held, so the release has to go
    // to the side that was down before.
    SetVirtualKeyDown(kVirtualKeyRightShift, false);
    SetVirtualKeyDown(kVirtualKeyShift, false);
    SendKey(false, kVirtualKeyShift);
    EXPECT_FALSE(input->GetKeyState(303));
    EXPECT_TRUE(input->GetKeyUp(303));
    EXPECT_FALSE(input->GetKeyUp(304));
}

// A press and its character arrive as two messages and stay two events, one with a key code and no
// character, the other the reverse. The auto-repeat adds a second pair and a second letter to the
// text.
TEST_F(WindowInputEventsTest, TypingALetterGivesAKeyEventAndACharacterEvent)
{
    SendKey(true, 0x41);
    SendChar('a');
    SendKey(true, 0x41, false, true);
    SendChar('a');

    EXPECT_EQ(input->m_InputString, "aa");
    EXPECT_TRUE(input->GetKeyDown(97));
    const std::vector<InputEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 4u);
    // Key events sit at the even places, each followed by its character event.
    for (int i : {0, 2})
    {
        EXPECT_EQ(events[i].type, InputEvent::kKeyDown);
        EXPECT_EQ(events[i].keyCode, 97);
        EXPECT_EQ(events[i].character, 0);
        EXPECT_EQ(events[i + 1].type, InputEvent::kKeyDown);
        EXPECT_EQ(events[i + 1].keyCode, 0);
        EXPECT_EQ(events[i + 1].character, u'a');
        EXPECT_EQ(events[i + 1].modifiers, 0);
    }
    EXPECT_EQ(events[0].pressure, 0.0f);
    EXPECT_EQ(events[0].clickCount, 0);
    EXPECT_EQ(events[0].further[5], 1.0f);
    EXPECT_EQ(events[0].further[11], 1.0f);
    EXPECT_EQ(events[0].further[0], 0.0f);

    input->NextFrame();
    SendKey(false, 0x41);
    const std::vector<InputEvent> up = TakeEvents();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].type, InputEvent::kKeyUp);
    EXPECT_EQ(up[0].keyCode, 97);
}

// The input manager keeps the keypad key apart as 271, while the GUI sees the ordinary 13. The
// character splits as well: the text gets a carriage return and the GUI event gets 10, a line
// feed.
TEST_F(WindowInputEventsTest, KeypadEnterIsEnterForInputAndReturnForTheGui)
{
    SendKey(true, kVirtualKeyReturn, true);
    SendChar(13);
    EXPECT_TRUE(input->GetKeyDown(271));
    EXPECT_FALSE(input->GetKeyState(13));
    EXPECT_EQ(input->m_InputString, "\r");
    const std::vector<InputEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].keyCode, 13);
    EXPECT_EQ(events[1].character, 10);
}

// Backspace goes to the text only and tab to the GUI only. Carriage return and line feed go to
// both, and the GUI sees 10 for either. Escape and character 1 reach neither, and the released
// flag drops even a plain letter.
TEST_F(WindowInputEventsTest, ControlCharactersReachTheTextAndTheGuiAsTheirRulesSay)
{
    struct Case
    {
        std::uintptr_t character;
        std::intptr_t lParam;
        const char* typed;
        int guiType;
        std::uint16_t guiCharacter;
    };
    const Case cases[] = {
        {8, 1, "\b", InputEvent::kIgnore, 0},
        {9, 1, "", InputEvent::kKeyDown, 9},
        {13, 1, "\r", InputEvent::kKeyDown, 10},
        {10, 1, "\n", InputEvent::kKeyDown, 10},
        {27, 1, "", InputEvent::kIgnore, 0},
        {1, 1, "", InputEvent::kIgnore, 0},
        {'x', 1 | kKeyReleasedFlag, "", InputEvent::kIgnore, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.character);
        // Starting a new frame empties the input string, and the queue is cleared with it, so each
        // case is compared with its own output alone.
        input->NextFrame();
        GetGUIManager()->ClearQueuedEvents();
        Send(kMessageChar, c.character, c.lParam);
        EXPECT_EQ(input->m_InputString, c.typed);
        InputEvent event;
        // Translated a second time without the queue, because an ignored event never gets into it
        // and its type could not be read there.
        MakeInputEventFromMessage(event, kMessageChar, c.character, c.lParam);
        EXPECT_EQ(event.type, c.guiType);
        if (c.guiType != InputEvent::kIgnore)
        {
            EXPECT_EQ(event.character, c.guiCharacter);
        }
        EXPECT_EQ(GetGUIManager()->GetQueuedEvents().size(), c.guiType == InputEvent::kIgnore ? 0u : 1u);
    }
}

// 0x1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give the surrogate 0xD83D and its
// lower ten, 0x200, give 0xDE00. One message therefore posts two events, while the text gets a
// single four-byte UTF-8 sequence.
TEST_F(WindowInputEventsTest, CharactersBeyondTheBasicPlaneAreOneSequenceAndTwoSurrogateEvents)
{
    SendChar(0x1F600);
    EXPECT_EQ(input->m_InputString, "\xF0\x9F\x98\x80");
    const std::vector<InputEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].character, 0xD83D);
    EXPECT_EQ(events[1].character, 0xDE00);
    EXPECT_EQ(events[1].type, InputEvent::kKeyDown);

    // A lone surrogate or a value past U+10FFFF is no character.
    input->NextFrame();
    // Each bad value becomes U+FFFD, which is EF BF BD in UTF-8, so the two together add six bytes
    // to the text.
    SendChar(0xD800);
    SendChar(0x110000);
    EXPECT_EQ(input->m_InputString, "\xEF\xBF\xBD\xEF\xBF\xBD");
    for (const InputEvent& event : TakeEvents())
        EXPECT_EQ(event.character, 0xFFFD);
}

// Modifiers are read from the virtual key state, since a key message does not carry them. The
// function-key mark depends on the key itself: 0x70, the left arrow, backspace and Control have
// it, and the letter A does not.
TEST_F(WindowInputEventsTest, KeyEventsCarryHeldModifiersAndTheFunctionKeyMark)
{
    struct Case
    {
        std::vector<int> held;
        int virtualKey;
        bool extended;
        int modifiers;
    };
    const Case cases[] = {
        {{kVirtualKeyShift}, 0x41, false, InputEvent::kShift},
        {{kVirtualKeyControl, kVirtualKeyAlt}, 0x41, false, InputEvent::kControl | InputEvent::kAlt},
        {{kVirtualKeyRightWindows}, 0x41, false, InputEvent::kCommand},
        {{kVirtualKeyCapsLock}, 0x41, false, InputEvent::kCapsLock},
        {{}, 0x70, false, InputEvent::kFunctionKey},
        {{}, 0x25, true, InputEvent::kFunctionKey},
        {{}, kVirtualKeyBackspace, false, InputEvent::kFunctionKey},
        {{kVirtualKeyControl}, kVirtualKeyControl, false, InputEvent::kControl | InputEvent::kFunctionKey},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.virtualKey);
        ClearVirtualKeyState();
        for (int key : c.held)
            SetVirtualKeyDown(key, true);
        InputEvent event;
        MakeInputEventFromMessage(event, kMessageKeyDown, static_cast<std::uintptr_t>(c.virtualKey),
                                  c.extended ? 1 | kKeyExtendedFlag : 1);
        EXPECT_EQ(event.type, InputEvent::kKeyDown);
        EXPECT_EQ(event.modifiers, c.modifiers);
    }
    // An ignored event has no modifiers.
    SetVirtualKeyDown(kVirtualKeyShift, true);
    InputEvent ignored;
    // This message makes no input event, so the held Shift must not show up in the result.
    MakeInputEventFromMessage(ignored, 0x0010, 0, 0);
    EXPECT_EQ(ignored.type, InputEvent::kIgnore);
    EXPECT_EQ(ignored.modifiers, 0);
}

TEST_F(WindowInputEventsTest, MouseEventsTakeTheMessagesPositionAndTheirDeltaFromTheLastMouseEvent)
{
    // Where the previous test left the last mouse position does not matter from here on.
    Send(kMessageLeftButtonUp, 0, 10 | (20 << 16));
    GetGUIManager()->ClearQueuedEvents();

    // The order of the steps matters, because each delta is measured from the mouse event before
    // it.
    struct Step
    {
        int x, y;
        unsigned int message;
        std::uintptr_t wParam;
        // For a drag the expected button fits the sum of the held buttons' numbers, with left 0,
        // right 1 and middle 2: right and middle give 3, left and middle give 2. The click count
        // is 2 for a double click, 1 for other presses and releases, and 0 for drags and the
        // wheel.
        int type, button, clickCount;
        // For the wheel this is the scroll amount. One notch of 120 in the high word gives -3 on
        // y, or 3 on x for the horizontal wheel; 0xFF88 is -120 as a signed word and gives 3. The
        // left release that follows still has a delta of 5, from x 20 to 25.
        float deltaX, deltaY;
    };
    const Step steps[] = {
        // The message's own position counts, not the device read.
        {10, 20, kMessageLeftButtonDown, 0, InputEvent::kMouseDown, 0, 1, 0, 0},
        {10, 20, kMessageMouseMove, 0, InputEvent::kIgnore, 0, 0, 0, 0},
        {15, 30, kMessageMouseMove, kMouseLeftButtonFlag, InputEvent::kMouseDrag, 0, 0, 5, 10},
        {16, 30, kMessageMouseMove, kMouseRightButtonFlag | kMouseMiddleButtonFlag, InputEvent::kMouseDrag, 3, 0, 1,
         0},
        {16, 31, kMessageMouseMove, kMouseLeftButtonFlag | kMouseMiddleButtonFlag, InputEvent::kMouseDrag, 2, 0, 0,
         1},
        {16, 31, kMessageRightButtonDoubleClick, kMouseRightButtonFlag, InputEvent::kMouseDown, 1, 2, 0, 0},
        {20, 31, kMessageMiddleButtonUp, 0, InputEvent::kMouseUp, 2, 1, 4, 0},
        // The wheel neither moves nor resets the last position.
        {25, 31, kMessageMouseWheel, 120u << 16, InputEvent::kScrollWheel, 0, 0, 0, -3},
        {25, 31, kMessageMouseHorizontalWheel, 120u << 16, InputEvent::kScrollWheel, 0, 0, 3, 0},
        {25, 31, kMessageMouseWheel, static_cast<std::uintptr_t>(0xFF88u) << 16, InputEvent::kScrollWheel, 0, 0, 0, 3},
        {25, 31, kMessageLeftButtonUp, 0, InputEvent::kMouseUp, 0, 1, 5, 0},
        {25, 31, kMessageExtraButtonDown, 1u << 16, InputEvent::kIgnore, 0, 0, 0, 0},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.message);
        // The device cursor is put at a place no step uses, so a position taken from it would fail
        // the checks.
        ReadCursor(80, 80);
        InputEvent event;
        // Position is packed with x in the low word and y in the high word. The last mouse
        // position is updated by the translation itself, so these direct calls carry on from the
        // message sent at the top.
        MakeInputEventFromMessage(event, step.message, step.wParam,
                                  static_cast<std::intptr_t>(step.x | (step.y << 16)));
        EXPECT_EQ(event.type, step.type);
        // The remaining fields are only checked for events that are passed on.
        if (step.type == InputEvent::kIgnore)
            continue;
        EXPECT_EQ(event.mousePosition.x, static_cast<float>(step.x));
        EXPECT_EQ(event.mousePosition.y, static_cast<float>(step.y));
        EXPECT_EQ(event.button, step.button);
        EXPECT_EQ(event.clickCount, step.clickCount);
        EXPECT_EQ(event.delta.x, step.deltaX);
        EXPECT_EQ(event.delta.y, step.deltaY);
        EXPECT_EQ(event.pressure, 1.0f);
        EXPECT_EQ(event.character, 0);
        EXPECT_EQ(event.keyCode, 0);
    }
}

TEST_F(WindowInputEventsTest, MovesOnlyReplaceTheCurrentEventAndAMoveToTheSamePlaceIsIgnored)
{
    const auto at = [](int x, int y) { return static_cast<std::intptr_t>(x | (y << 16)); };
    Send(kMessageLeftButtonUp, 0, at(50, 60));
    GetGUIManager()->ClearQueuedEvents();

    Send(kMessageMouseMove, 0, at(53, 64));
    const InputEvent first = GetGUIManager()->GetCurrentEvent();
    EXPECT_EQ(first.type, InputEvent::kMouseMove);
    EXPECT_EQ(first.delta.x, 3.0f);
    EXPECT_EQ(first.delta.y, 4.0f);
    // A move to the same place is dropped before it is posted, so the current event keeps its
    // delta of 3 and is not overwritten with zero.
    Send(kMessageMouseMove, 0, at(53, 64));
    EXPECT_EQ(GetGUIManager()->GetCurrentEvent().delta.x, 3.0f);
    EXPECT_TRUE(GetGUIManager()->GetQueuedEvents().empty());

    SetVirtualKeyDown(kVirtualKeyShift, true);
    Send(kMessageLeftButtonDown, kMouseLeftButtonFlag | kMouseShiftFlag, at(53, 64));
    const std::vector<InputEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, InputEvent::kMouseDown);
    EXPECT_EQ(events[0].modifiers, InputEvent::kShift);
    // A press is queued and also becomes the current event, and taking it from the queue leaves
    // the current one as it was.
    EXPECT_EQ(GetGUIManager()->GetCurrentEvent().type, InputEvent::kMouseDown);
}

// The first move only replaces the current event, which leaves press, drag and release in the
// queue. The drag's delta runs from the press: 390 - 310 = 80 and 265 - 205 = 60.
TEST_F(WindowInputEventsTest, APressAndItsDragInOneFrameBothReachTheGUIWhereTheyHappened)
{
    // The device was last read before the pointer came to the press: no read comes between
    // the frame's messages.
    ReadCursor(0, 0);
    const auto at = [](int x, int y) { return static_cast<std::intptr_t>(x | (y << 16)); };
    Send(kMessageMouseMove, 0, at(310, 205));
    Send(kMessageLeftButtonDown, kMouseLeftButtonFlag, at(310, 205));
    Send(kMessageMouseMove, kMouseLeftButtonFlag, at(390, 265));
    Send(kMessageLeftButtonUp, 0, at(390, 265));
    const std::vector<InputEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 3u) << "the move replaces the current event";
    EXPECT_EQ(events[0].type, InputEvent::kMouseDown);
    EXPECT_EQ(events[0].mousePosition.x, 310.0f);
    EXPECT_EQ(events[0].mousePosition.y, 205.0f);
    EXPECT_EQ(events[1].type, InputEvent::kMouseDrag);
    EXPECT_EQ(events[1].mousePosition.x, 390.0f);
    EXPECT_EQ(events[1].delta.x, 80.0f);
    EXPECT_EQ(events[1].delta.y, 60.0f);
    EXPECT_EQ(events[2].type, InputEvent::kMouseUp);

    // Positions left of or above the client area keep their sign.
    InputEvent outside;
    // Each word is read as a signed 16-bit value, so 0xFFFB is -5 and 0xFFF6 is -10.
    MakeInputEventFromMessage(outside, kMessageMouseMove, 0, at(0xFFFB, 0xFFF6));
    EXPECT_EQ(outside.mousePosition.x, -5.0f);
    EXPECT_EQ(outside.mousePosition.y, -10.0f);
}

TEST_F(WindowInputEventsTest, WithoutManagersMessagesAreDropped)
{
    // The two paths do not depend on each other: with the GUI manager gone, key messages still set
    // the key state. TearDown calls Destroy once more, so a repeated call has to be accepted.
    GUIManager::Destroy();
    SendKey(true, 0x41);
    EXPECT_TRUE(input->GetKeyState(97));
    SetManagerInContext(ManagerContext::kInputManager, nullptr);
    SendChar('b');
    EXPECT_EQ(input->m_InputString, "");
    // Put back before the base fixture tears down, so the slot is as that fixture left it.
    SetManagerInContext(ManagerContext::kInputManager, input);
}

// Four events are posted, but only the two key events are queued: the ignored one changes nothing,
// and the move just replaces the current event.
TEST(GUIEventQueueTest, PostingCopiesQueuesInOrderAndDropsIgnoredEvents)
{
    GUIEventQueue queue;
    EXPECT_EQ(queue.GetCurrentEvent().type, InputEvent::kIgnore);
    InputEvent event;
    event.type = InputEvent::kKeyDown;
    event.keyCode = 97;
    event.SetCommandName("Copy");
    queue.PostEvent(event);
    // The same object is changed and posted again; the first queued event must still read 97,
    // which shows that posting takes a copy.
    event.keyCode = 98;
    queue.PostEvent(event);
    event.type = InputEvent::kIgnore;
    queue.PostEvent(event);
    event.type = InputEvent::kMouseMove;
    queue.PostEvent(event);

    EXPECT_EQ(queue.GetCurrentEvent().type, InputEvent::kMouseMove);
    ASSERT_EQ(queue.GetQueuedEvents().size(), 2u);
    InputEvent taken;
    ASSERT_TRUE(queue.PopQueuedEvent(taken));
    EXPECT_EQ(taken.keyCode, 97);
    ASSERT_NE(taken.commandName, nullptr);
    EXPECT_STREQ(taken.commandName, "Copy");
    // The copy has a command string of its own, so it does not depend on the posted event staying
    // alive.
    EXPECT_NE(taken.commandName, event.commandName);
    ASSERT_TRUE(queue.PopQueuedEvent(taken));
    EXPECT_EQ(taken.keyCode, 98);
    EXPECT_FALSE(queue.PopQueuedEvent(taken));
}
} // namespace
