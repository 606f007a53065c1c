/*
 * Checks that clipboard text set while SDL video is down is dropped, and that with SDL's offscreen
 * driver running it comes back as valid UTF-8.
 */
#include "PlatformDependent/Win/Clipboard.h"

#include <gtest/gtest.h>

#include <SDL.h>

TEST(Clipboard, WithoutVideoNothingIsKept)
{
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    SetClipboardText("before video");
    EXPECT_EQ(GetClipboardText(), "");

    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        GTEST_SKIP() << "no offscreen video driver: " << SDL_GetError();
    EXPECT_EQ(GetClipboardText(), "");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(Clipboard, TextRoundTripsThroughVideoClipboard)
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        GTEST_SKIP() << "no offscreen video driver: " << SDL_GetError();
    struct Case
    {
        const char* set;
        const char* got;
    };
    // The byte 0xFF is never valid in UTF-8, so it comes back as EF BF BD, which is U+FFFD. The
    // literals are split before "b" because b is a hex digit and would join the escape.
    const Case cases[] = {
        {"copy buffer", "copy buffer"},
        {"h\xC3\xA9llo \xF0\x9F\x99\x82", "h\xC3\xA9llo \xF0\x9F\x99\x82"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        SetClipboardText(c.set);
        EXPECT_EQ(GetClipboardText(), c.got) << c.set;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
