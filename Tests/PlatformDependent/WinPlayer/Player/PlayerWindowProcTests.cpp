// The game window's procedure on a window of the SDL message source: SDL events pushed
// into SDL's queue are taken by the player's message queue and dispatched to it, as the
// message loop does. SDL's "offscreen" video driver gives a window without a display.

#include "PlatformDependent/Win/InputDeviceLayer.h"
#include "PlatformDependent/Win/SdlMessageSource.h"
#include "PlatformDependent/Win/VirtualKeyState.h"
#include "PlatformDependent/Win/WindowMessages.h"
#include "PlatformDependent/WinPlayer/Player/PlayerMessageQueue.h"
#include "PlatformDependent/WinPlayer/Player/PlayerWindowProc.h"
#include "PlatformDependent/WinPlayer/Shell/PlayerShellState.h"
#include "PlatformDependent/WinPlayer/Shell/ScreenManagerWin.h"
#include "PlatformDependent/WinPlayer/SingleInstanceGuard.h"
#include "PlatformDependent/WinPlayer/WindowClass.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Gui/Rendering/GUIManager.h"
#include "Runtime/Input/GetInputDX.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlayerLoop/PlayerPause.h"
#include "Runtime/Misc/Loading/PlayerSettings.h"
#include "Runtime/Utilities/BaseAllocator.h"
#include "Tests/PlatformDependent/Win/SdlTestEvents.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using sdl_test_events::Button;
using sdl_test_events::Key;
using sdl_test_events::Text;
using sdl_test_events::WindowEvent;

// Counts what the window procedure asks of the input devices; reports nothing.
struct DeviceCalls
{
    int acquired = 0;
    int unacquired = 0;
};

// The methods that only answer give neutral replies, so that key and button changes in these tests
// come from window messages and not from a device.
class RecordingDeviceLayer : public InputDeviceLayer
{
public:
    explicit RecordingDeviceLayer(DeviceCalls& calls) : m_Calls(calls) {}
    bool Open(void*) override { return true; }
    void Close() override {}
    void SetWindow(void*, bool) override {}
    void Acquire() override { ++m_Calls.acquired; }
    void Unacquire() override { ++m_Calls.unacquired; }
    void Read(InputDeviceReceiver*) override {}
    bool GetCursor(int&, int&, int&) override { return false; }
    bool AreMouseButtonsSwapped() override { return false; }
    const std::vector<InputJoystickDescription>& GetJoysticks() const override { return m_NoJoysticks; }

private:
    // A reference, because the layer itself is handed over to InitializeDirectInput: the test
    // reads the counts from the fixture's object, which must outlive the layer.
    DeviceCalls& m_Calls;
    // GetJoysticks returns a reference, so the empty list needs storage that lives as long as the
    // layer.
    const std::vector<InputJoystickDescription> m_NoJoysticks{};
};

// Gives each test a window, an input manager, a GUI manager and a recording device layer. A test
// pushes SDL events, lets DispatchWaitingMessages carry them to the window procedure, then reads
// what arrived in the managers, the counts and the shell state. Much of that state is shared by
// the whole process, so TearDown has to put it back for the next test.
class PlayerWindowProcTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // CreateObjectOfClass finds a class by its ID, so the classes are registered before the
        // first SetUp.
        RegisterAllClasses();
    }

    void SetUp() override
    {
        m_SavedState.isWindowActive = m_State.isWindowActive;
        m_SavedState.isQuitRequested = m_State.isQuitRequested;
        m_SavedState.isPlayerStarted = m_State.isPlayerStarted;
        // The starting point is a running game with the focus. Tests that need another state
        // change these flags before they dispatch anything.
        m_State.isWindowActive = true;
        m_State.isQuitRequested = false;
        m_State.isPlayerStarted = true;
        ClearVirtualKeyState();

        input = static_cast<InputManager*>(CreateObjectOfClass(InputManager::kClassID, 0, &GetDefaultAllocator(),
                                                                ObjectCreationMode::Registered));
        ASSERT_NE(input, nullptr);
        SetManagerInContext(ManagerContext::kInputManager, input);
        GUIManager::Create();

        // SDL reads this hint when its video subsystem starts, so it is set before the window is
        // created.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        window = CreateMessageWindow("", 320, 240, PlayerWindowProc);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        m_State.mainWindow = window;
        GetScreenManagerWin().SetGameWindow(window);
        InitializeDirectInput(window, std::make_unique<RecordingDeviceLayer>(devices));
    }

    void TearDown() override
    {
        // The device layer was opened on the window, so it is shut down while the window still
        // exists.
        ShutdownDirectInput();
        // Destroying the window ends the message loop: forget that quit again.
        DestroyMessageWindow(window);
        ResetPlayerMessageQueue();
        // One test registers this class itself; this clears it away should the procedure not have
        // done so.
        UnregisterWindowClass(kPlayerWindowClassName);
        m_State.mainWindow = nullptr;
        m_State.isWindowActive = m_SavedState.isWindowActive;
        m_State.isQuitRequested = m_SavedState.isQuitRequested;
        m_State.isPlayerStarted = m_SavedState.isPlayerStarted;
        SetPlayerPause(false);
        // A size change still waiting is applied now, so that it does not carry over into the next
        // test's window.
        GetScreenManager().ApplyPendingResolution();
        GetScreenManager().SetWindowFocused(false);
        GetScreenManagerWin().SetGameWindow(nullptr);
        // Set only by tests that call UseRunInBackground. The context lets go of the object before
        // it is destroyed, so no lookup can return a dead one.
        if (settings != nullptr)
        {
            SetManagerInContext(ManagerContext::kPlayerSettings, nullptr);
            DestroySingleObject(settings);
        }
        GUIManager::Destroy();
        SetManagerInContext(ManagerContext::kInputManager, nullptr);
        // Google Test runs TearDown even after a fatal failure in SetUp, so the input manager may
        // never have been created.
        if (input != nullptr)
            DestroySingleObject(input);
        ClearVirtualKeyState();
        SDL_Quit();
    }

    // Takes the event by value: the case tables stay const while the copy receives the ID of this
    // test's window.
    void Push(SDL_Event event)
    {
        // Input and window events name their window at the same place.
        event.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(GetSdlWindow(window)));
        // SDL_PushEvent returns 1 when the event was queued, 0 when it was filtered out and a
        // negative number on failure. A failed assertion here leaves only Push; the calling test
        // goes on.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    // The message loop's part: every message waiting is taken and dispatched. True when
    // the quit message was among them.
    bool DispatchWaitingMessages()
    {
        // Collects the quit flag over the calls, so a quit taken early is still reported after
        // later messages have been dispatched.
        bool quitTaken = false;
        bool quit = false;
        int exitCode = 0;
        // Bounded: a dispatch that kept queueing events would otherwise never end.
        for (int taken = 0; taken < 1000 && TakePlayerMessage(false, quit, exitCode); ++taken)
            quitTaken = quitTaken || quit;
        return quitTaken;
    }

    // Empties the queue, so a second call in the same test returns only events queued since the
    // first.
    std::vector<InputEvent> TakeGuiEvents()
    {
        std::vector<InputEvent> events;
        InputEvent event;
        while (GetGUIManager()->PopQueuedEvent(event))
            events.push_back(event);
        return events;
    }

    // Codes are collected in ascending order, so a list of expected codes has to be sorted too.
    std::vector<int> PressedKeyCodes() const
    {
        std::vector<int> pressed;
        for (int code = 0; code < kKeyCodeCount; ++code)
            if (input->GetKeyDown(code))
                pressed.push_back(code);
        return pressed;
    }

    // SetUp leaves the player settings out of the context, so the other tests run without them; a
    // test calls this before it dispatches the focus change.
    void UseRunInBackground(bool run)
    {
        settings = static_cast<PlayerSettings*>(CreateObjectOfClass(PlayerSettings::kClassID, 0,
                                                                    &GetDefaultAllocator(),
                                                                    ObjectCreationMode::Registered));
        ASSERT_NE(settings, nullptr);
        settings->runInBackground = run;
        SetManagerInContext(ManagerContext::kPlayerSettings, settings);
    }

    PlayerShellState& m_State = GetPlayerShellState();
    struct
    {
        bool isWindowActive, isQuitRequested, isPlayerStarted;
    } m_SavedState{};
    void* window = nullptr;
    InputManager* input = nullptr;
    PlayerSettings* settings = nullptr;
    DeviceCalls devices;
};

// The parts of a GUI event the table compares. A key that types gives two key-down events: for the
// letter a, first key code 97 with character 0, then key code 0 with the character 'a'.
struct GuiKeyEvent
{
    int type;
    int keyCode;
    int character;
};

TEST_F(PlayerWindowProcTest, KeysAndTextReachTheInputManagerAndTheGuiOnlyOnceThePlayerHasStarted)
{
    struct Case
    {
        const char* name;
        bool started;
        std::vector<SDL_Event> events;
        std::vector<int> pressed;
        std::string typed;
        std::vector<GuiKeyEvent> gui;
    };
    // The letter gets its character from a separate text event, while the keypad's enter types
    // "\r" from the key press alone and reaches the GUI as character 10. The last row repeats a
    // key, a text and a button with the player not started, and nothing may arrive.
    const Case cases[] = {
        {"letter with its text",
         true,
         {Key(true, SDL_SCANCODE_A, SDLK_a), Text("a"), Key(false, SDL_SCANCODE_A, SDLK_a)},
         {97},
         "a",
         {{InputEvent::kKeyDown, 97, 0}, {InputEvent::kKeyDown, 0, 'a'}, {InputEvent::kKeyUp, 97, 0}}},
        // The input manager tells the keypad's enter apart; the GUI sees a return.
        {"keypad enter",
         true,
         {Key(true, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER)},
         {271},
         "\r",
         {{InputEvent::kKeyDown, 13, 0}, {InputEvent::kKeyDown, 0, 10}}},
        // Shift is a key of the input manager but no key of the GUI.
        {"shift", true, {Key(true, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT)}, {303}, "", {}},
        {"mouse button", true, {Button(true, SDL_BUTTON_LEFT)}, {}, "", {{InputEvent::kMouseDown, 0, 0}}},
        {"before the start",
         false,
         {Key(true, SDL_SCANCODE_A, SDLK_a), Text("a"), Button(true, SDL_BUTTON_LEFT)},
         {},
         "",
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_State.isPlayerStarted = c.started;
        for (const SDL_Event& event : c.events)
            Push(event);
        EXPECT_FALSE(DispatchWaitingMessages());

        EXPECT_EQ(PressedKeyCodes(), c.pressed);
        EXPECT_EQ(input->m_InputString, c.typed);
        const std::vector<InputEvent> events = TakeGuiEvents();
        // Fatal on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(events.size(), c.gui.size());
        for (std::size_t i = 0; i < events.size(); ++i)
        {
            EXPECT_EQ(events[i].type, c.gui[i].type) << i;
            EXPECT_EQ(events[i].keyCode, c.gui[i].keyCode) << i;
            EXPECT_EQ(events[i].character, c.gui[i].character) << i;
        }
        // The rows share one fixture, and the keypad and shift rows never release their key.
        // Without this clearing, a key held in one row would still count in the next.
        input->ClearInputState();
        input->NextFrame();
        ClearVirtualKeyState();
    }
}

TEST_F(PlayerWindowProcTest, AltEnterAsksForTheOtherScreenModeOnceAndItsRepeatsAreKeys)
{
    // Each switch the screen makes ends with the device's part; the null device switches
    // nothing, so every Alt+Enter asks for full screen again.
    int modeRequests = 0;
    ScreenGraphicsHooks hooks;
    hooks.afterModeChange = [&modeRequests](int, int, const ScreenSurfaceValues&) { ++modeRequests; };
    // The hook counts mode switches without a real graphics device: the screen calls it after each
    // change, so the count equals the number of requests carried out.
    ScreenManagerWin& screen = GetScreenManagerWin();
    screen.SetGraphicsHooks(hooks);
    ASSERT_FALSE(screen.IsFullScreen());
    // Alt has to be down before return arrives, since the return press is what triggers the
    // switch.
    Push(Key(true, SDL_SCANCODE_LALT, SDLK_LALT));
    Push(Key(true, SDL_SCANCODE_RETURN, SDLK_RETURN));
    DispatchWaitingMessages();
    EXPECT_EQ(modeRequests, 1);
    // Consumed: neither the input manager nor the GUI hears of the return key, only of alt.
    EXPECT_EQ(PressedKeyCodes(), (std::vector<int>{308}));
    const std::vector<InputEvent> keys = TakeGuiEvents();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].keyCode, 308);

    // Holding the keys asks for nothing more.
    Push(Key(true, SDL_SCANCODE_RETURN, SDLK_RETURN, true));
    Push(Key(true, SDL_SCANCODE_RETURN, SDLK_RETURN, true));
    DispatchWaitingMessages();
    EXPECT_EQ(modeRequests, 1);
    // Unlike the first press, a repeat is not consumed: return, code 13, now reaches the input
    // manager, and the GUI gets one event for each of the two repeats.
    EXPECT_TRUE(input->GetKeyDown(13));
    const std::vector<InputEvent> repeats = TakeGuiEvents();
    ASSERT_EQ(repeats.size(), 2u);
    for (const InputEvent& repeat : repeats)
    {
        EXPECT_EQ(repeat.keyCode, 13);
        // Masked, so that only the alt bit is compared and other modifiers do not matter.
        EXPECT_EQ(repeat.modifiers & InputEvent::kAlt, InputEvent::kAlt);
    }

    // Return without alt is only a key.
    Push(Key(false, SDL_SCANCODE_RETURN, SDLK_RETURN));
    // Both keys go up before return is pressed anew. That press is no repeat, so only the missing
    // alt can explain why the count stays at 1.
    Push(Key(false, SDL_SCANCODE_LALT, SDLK_LALT));
    Push(Key(true, SDL_SCANCODE_RETURN, SDLK_RETURN));
    DispatchWaitingMessages();
    EXPECT_EQ(modeRequests, 1);
    // The hook refers to the local modeRequests, while the screen manager lives on after this
    // test, so empty hooks take its place.
    screen.SetGraphicsHooks(ScreenGraphicsHooks());
}

TEST_F(PlayerWindowProcTest, LosingTheFocusReleasesTheDevicesAndPausesOnceRegainingItResumes)
{
    // A key is held first, so that losing the focus has something to release.
    Push(Key(true, SDL_SCANCODE_A, SDLK_a));
    DispatchWaitingMessages();
    ASSERT_TRUE(input->GetKeyState(97));

    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    // The second loss finds the window already inactive and must not release the devices again:
    // the count stays at 1.
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    DispatchWaitingMessages();
    EXPECT_EQ(devices.unacquired, 1);
    EXPECT_EQ(devices.acquired, 0);
    EXPECT_TRUE(IsPlayerPaused());
    EXPECT_FALSE(m_State.isWindowActive);
    EXPECT_FALSE(GetScreenManager().IsWindowFocused());
    // The key went up elsewhere: neither the window's key state nor, after the next
    // device update, the input manager keeps it down.
    EXPECT_FALSE(IsVirtualKeyDown('A'));
    UpdateDirectInput(true);
    EXPECT_FALSE(input->GetKeyState(97));

    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    DispatchWaitingMessages();
    // The counts are running totals. One acquire for two gains shows that the repeat was ignored,
    // and an unchanged unacquired count shows that the gain released nothing.
    EXPECT_EQ(devices.acquired, 1);
    EXPECT_EQ(devices.unacquired, 1);
    EXPECT_FALSE(IsPlayerPaused());
    EXPECT_TRUE(m_State.isWindowActive);
    EXPECT_TRUE(GetScreenManager().IsWindowFocused());
}

TEST_F(PlayerWindowProcTest, ARunInBackgroundGameKeepsRunningWithoutTheFocus)
{
    UseRunInBackground(true);
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    DispatchWaitingMessages();
    // Running in the background spares the game the pause only; the devices are released and the
    // window counts as inactive all the same.
    EXPECT_EQ(devices.unacquired, 1);
    EXPECT_FALSE(IsPlayerPaused());
    EXPECT_FALSE(m_State.isWindowActive);
}

TEST_F(PlayerWindowProcTest, WhileQuittingLosingTheFocusChangesNothingButTheActiveFlag)
{
    m_State.isQuitRequested = true;
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    DispatchWaitingMessages();
    // The same event gives one release and a pause when no quit is requested, so the flag alone
    // makes the difference here.
    EXPECT_EQ(devices.unacquired, 0);
    EXPECT_FALSE(IsPlayerPaused());
    EXPECT_FALSE(m_State.isWindowActive);
}

TEST_F(PlayerWindowProcTest, ClosingWhileQuittingDestroysTheWindowAndEndsTheLoop)
{
    // The fixture's window is created directly with the procedure and not from a class, so the
    // class is registered here to give the closing something to unregister.
    ASSERT_NE(RegisterWindowClass(kPlayerWindowClassName, PlayerWindowProc, 0), 0);
    m_State.isQuitRequested = true;
    Push(WindowEvent(SDL_WINDOWEVENT_CLOSE));
    // True means the quit message came through the queue: destroying the window, not the close
    // event itself, is what ends the loop.
    EXPECT_TRUE(DispatchWaitingMessages());
    EXPECT_FALSE(IsMessageWindow(window));
    EXPECT_EQ(m_State.mainWindow, nullptr);
    EXPECT_FALSE(m_State.isPlayerStarted);
    // Only filled in when the class is found; the test needs just the result of the search.
    WindowClass unregistered;
    EXPECT_FALSE(FindWindowClass(kPlayerWindowClassName, unregistered));
}

TEST_F(PlayerWindowProcTest, KeyCodesOutsideTheTableAreIgnored)
{
    // 0x100 is the first value past a one-byte virtual key, and the last one has every bit set, so
    // it would turn into -1 if narrowed to an int. The procedure is called directly because these
    // values are to reach it unchanged.
    for (std::uintptr_t virtualKey : {std::uintptr_t{0x100}, std::uintptr_t{0xFFFF}, ~std::uintptr_t{0}})
    {
        SCOPED_TRACE(virtualKey);
        for (unsigned int message : {kMessageKeyDown, kMessageSystemKeyDown, kMessageKeyUp})
            EXPECT_EQ(PlayerWindowProc(window, message, virtualKey, 1), 0);
    }
    // Scancodes SDL does not know make no key message at all.
    Push(Key(true, static_cast<SDL_Scancode>(SDL_NUM_SCANCODES + 5), 0x7FFFFFFF));
    DispatchWaitingMessages();
    // The whole table is read, since a code wrongly mapped into it could show up at any place.
    for (int code = 0; code < kKeyCodeCount; ++code)
        EXPECT_FALSE(input->GetKeyState(code)) << code;
    EXPECT_TRUE(TakeGuiEvents().empty());
}

TEST_F(PlayerWindowProcTest, TheScreenIsTheGameWindowsClientArea)
{
    ScreenManager& screen = GetScreenManager();
    // The size comes from the 320 by 240 window that SetUp creates, without any resolution being
    // set on the screen manager.
    EXPECT_EQ(screen.GetWidth(), 320);
    EXPECT_EQ(screen.GetHeight(), 240);
    // A size given to the window from outside counts from the end of the frame.
    SDL_SetWindowSize(static_cast<SDL_Window*>(GetSdlWindow(window)), 400, 300);
    EXPECT_EQ(screen.GetWidth(), 320);
    // Plays the end of the frame: until this call the screen keeps reporting 320, although the
    // window is already 400 wide.
    screen.ApplyPendingResolution();
    EXPECT_EQ(screen.GetWidth(), 400);
    EXPECT_EQ(screen.GetHeight(), 300);
    DestroyMessageWindow(window);
    // Losing the window counts at once, with no ApplyPendingResolution in between, unlike a change
    // of size.
    EXPECT_EQ(screen.GetWidth(), 0);
    EXPECT_EQ(screen.GetHeight(), 0);
}

// The messages go straight to the procedure, because the dispatch helper does not hand back its
// return value. A nonzero answer to the erase message tells the system that the background is
// taken care of.
TEST_F(PlayerWindowProcTest, MessagesTheProcedureAnswersItself)
{
    // Nothing is erased before the next frame covers the window.
    EXPECT_EQ(PlayerWindowProc(window, kMessageEraseBackground, 0, 0), 1);

    // A second start asking for this instance's window gets the identity message's number.
    const std::uint32_t identity = IdentityMessageNumber("winproc-test");
    EXPECT_EQ(PlayerWindowProc(window, identity, 0, 0), 0);
    // Without a guard the procedure answered the same number with 0. Once a guard of the same name
    // is held, it returns the number itself, which no longer equals the 0 of an ignored message.
    m_State.singleInstance = std::make_unique<SingleInstanceGuard>("winproc-test");
    EXPECT_EQ(PlayerWindowProc(window, identity, 0, 0), static_cast<std::intptr_t>(identity));
    // The shell state is shared by the process and TearDown does not restore this field, so the
    // guard is dropped here.
    m_State.singleInstance.reset();
}
} // namespace
