// Windows of the SDL message source on SDL's "offscreen" video driver: events pushed into
// SDL's queue reach the procedure of their own window as window messages.

#include "PlatformDependent/Win/SdlMessageSource.h"
#include "PlatformDependent/Win/VirtualKeyState.h"
#include "Tests/PlatformDependent/Win/SdlTestEvents.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace
{
using sdl_test_events::Key;
using sdl_test_events::WindowEvent;

struct Delivered
{
    void* window;
    unsigned int message;
    std::uintptr_t wParam;
};

std::vector<Delivered> gDelivered;
// A window the recording procedure destroys when it gets its first key message.
void* gDestroyOnKey = nullptr;

std::intptr_t RecordingProcedure(void* window, unsigned int message, std::uintptr_t wParam, std::intptr_t)
{
    gDelivered.push_back(Delivered{window, message, wParam});
    if (window == gDestroyOnKey && message == kMessageKeyDown)
    {
        gDestroyOnKey = nullptr;
        DestroyMessageWindow(window);
    }
    return 0;
}

class SdlMessageSourceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gDelivered.clear();
        gDestroyOnKey = nullptr;
        ClearVirtualKeyState();
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        ASSERT_FALSE(IsSdlMessageQueueActive());
        first = CreateMessageWindow("first", 320, 240, RecordingProcedure);
        second = CreateMessageWindow("second", 200, 100, RecordingProcedure);
        ASSERT_NE(first, nullptr) << SDL_GetError();
        ASSERT_NE(second, nullptr) << SDL_GetError();
    }

    void TearDown() override
    {
        DestroyMessageWindow(first);
        DestroyMessageWindow(second);
        ClearVirtualKeyState();
        SDL_Quit();
    }

    static void Push(SDL_Event event, void* window)
    {
        event.window.windowID = window != nullptr ? SDL_GetWindowID(static_cast<SDL_Window*>(GetSdlWindow(window))) : 0;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    // Bounded, so that a source that never runs dry fails instead of hanging.
    static int DispatchAll()
    {
        int taken = 0;
        while (taken < 1000 && DispatchNextSdlEvent())
            ++taken;
        return taken;
    }

    void* first = nullptr;
    void* second = nullptr;
};

TEST_F(SdlMessageSourceTest, EventsReachOnlyTheProcedureOfTheirWindow)
{
    // Focus loss and closing are the window procedure's to handle, not SDL's.
    EXPECT_FALSE(SDL_GetHintBoolean(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, SDL_TRUE));
    EXPECT_FALSE(SDL_GetHintBoolean(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, SDL_TRUE));
    EXPECT_FALSE(DispatchNextSdlEvent());
    Push(Key(true, SDL_SCANCODE_A, SDLK_a), first);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.clicks = 1;
    Push(click, second);
    // A key while no window has the keyboard: its state changes, no window hears of it.
    Push(Key(true, SDL_SCANCODE_B, SDLK_b), nullptr);
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), second);
    DispatchAll();

    const std::vector<Delivered> expected = {
        {first, kMessageKeyDown, 'A'},
        {second, kMessageLeftButtonDown, kMouseLeftButtonFlag},
        {second, kMessageActivate, kWindowInactive},
    };
    ASSERT_EQ(gDelivered.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(gDelivered[i].window, expected[i].window);
        EXPECT_EQ(gDelivered[i].message, expected[i].message);
        EXPECT_EQ(gDelivered[i].wParam, expected[i].wParam);
    }
    EXPECT_FALSE(DispatchNextSdlEvent());
}

TEST_F(SdlMessageSourceTest, DestroyingSendsTheDestroyMessageAndEndsTheWindowsMessages)
{
    int width = 0, height = 0;
    EXPECT_TRUE(GetMessageWindowClientSize(first, width, height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);

    // Return makes a key message and a character message: the window is gone after the first.
    gDestroyOnKey = first;
    Push(Key(true, SDL_SCANCODE_RETURN, SDLK_RETURN), first);
    Push(Key(true, SDL_SCANCODE_A, SDLK_a), first);
    DispatchAll();
    ASSERT_EQ(gDelivered.size(), 2u);
    EXPECT_EQ(gDelivered[0].message, kMessageKeyDown);
    EXPECT_EQ(gDelivered[1].message, kMessageDestroy);
    EXPECT_EQ(gDelivered[1].window, first);
    EXPECT_FALSE(IsMessageWindow(first));
    EXPECT_FALSE(GetMessageWindowClientSize(first, width, height));
    EXPECT_EQ(width, 0);

    // SDL's video ends with the last window.
    EXPECT_TRUE(IsSdlMessageQueueActive());
    DestroyMessageWindow(second);
    EXPECT_EQ(gDelivered.back().message, kMessageDestroy);
    EXPECT_EQ(gDelivered.back().window, second);
    EXPECT_FALSE(IsSdlMessageQueueActive());
    EXPECT_FALSE(DispatchNextSdlEvent());
}

TEST_F(SdlMessageSourceTest, ASystemQuitAsksEveryWindowToClose)
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    DispatchAll();
    ASSERT_EQ(gDelivered.size(), 2u);
    EXPECT_EQ(gDelivered[0].window, first);
    EXPECT_EQ(gDelivered[0].message, kMessageClose);
    EXPECT_EQ(gDelivered[1].window, second);
    EXPECT_EQ(gDelivered[1].message, kMessageClose);
}

TEST(SdlMessageSourceWithoutWindows, NothingIsTakenAndNoWindowWithoutAProcedure)
{
    ASSERT_FALSE(IsSdlMessageQueueActive());
    EXPECT_FALSE(DispatchNextSdlEvent());
    // Without video there is nothing to wait for: the wait returns at once.
    const auto start = std::chrono::steady_clock::now();
    WaitForSdlEvent(5000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(CreateMessageWindow("none", 320, 240, nullptr), nullptr);
    EXPECT_FALSE(IsMessageWindow(nullptr));
}
} // namespace
