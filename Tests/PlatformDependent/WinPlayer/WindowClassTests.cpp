/*
 * Checks a table of window classes kept by name: registering gives a non-zero atom, lookup returns
 * the stored procedure and style, and unregistering frees the name. The table outlasts a single
 * test, so each test removes the classes it registered.
 */
#include "PlatformDependent/WinPlayer/WindowClass.h"

#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

namespace
{
// The two procedures serve as distinct addresses, which show whose registration a lookup found.
intptr_t GameWindowProcedure(void*, unsigned int, uintptr_t, intptr_t) { return 1; }
intptr_t OtherProcedure(void*, unsigned int, uintptr_t, intptr_t) { return 2; }

constexpr unsigned int kGameWindowStyle =
    kClassStyleHorizontalRedraw | kClassStyleVerticalRedraw | kClassStyleDoubleClicks | kClassStyleOwnDeviceContext;

TEST(WindowClass, ARegisteredClassIsFoundByNameUntilUnregistered)
{
    const uint16_t atom = RegisterWindowClass("QuarnWndClass", GameWindowProcedure, kGameWindowStyle);
    EXPECT_NE(atom, 0);

    WindowClass found = {};
    ASSERT_TRUE(FindWindowClass("QuarnWndClass", found));
    EXPECT_EQ(found.procedure, &GameWindowProcedure);
    EXPECT_EQ(found.style, kGameWindowStyle);
    EXPECT_FALSE(FindWindowClass("QuarnMasterCtxClass", found));

    EXPECT_TRUE(UnregisterWindowClass("QuarnWndClass"));
    EXPECT_FALSE(FindWindowClass("QuarnWndClass", found));
    // The name is already gone, so a second removal reports false.
    EXPECT_FALSE(UnregisterWindowClass("QuarnWndClass"));

    const uint16_t again = RegisterWindowClass("QuarnWndClass", OtherProcedure, 0);
    EXPECT_NE(again, 0);
    // Registering the name again gives a new atom, so the old number does not stand for the new
    // class.
    EXPECT_NE(again, atom);
    ASSERT_TRUE(FindWindowClass("QuarnWndClass", found));
    EXPECT_EQ(found.procedure, &OtherProcedure);
    UnregisterWindowClass("QuarnWndClass");
}

TEST(WindowClass, RegistrationFailuresPrintTheClassAndTheReason)
{
    ASSERT_NE(RegisterWindowClass("QuarnMasterCtxClass", GameWindowProcedure, 0), 0);
    {
        // The inner block ends this capture before the second one begins.
        CapturedOutput output(stdout);
        EXPECT_EQ(RegisterWindowClass("QuarnMasterCtxClass", OtherProcedure, 0), 0);
        // The reason is the system's text for EEXIST; the null procedure below gives the one for
        // EINVAL.
        EXPECT_EQ(output.Text(), "Failed to register window class QuarnMasterCtxClass: File exists\n");
    }
    WindowClass found = {};
    ASSERT_TRUE(FindWindowClass("QuarnMasterCtxClass", found));
    EXPECT_EQ(found.procedure, &GameWindowProcedure) << "a failed registration replaced the class";
    UnregisterWindowClass("QuarnMasterCtxClass");

    CapturedOutput output(stdout);
    EXPECT_EQ(RegisterWindowClass("NoProcedure", nullptr, 0), 0);
    EXPECT_EQ(output.Text(), "Failed to register window class NoProcedure: Invalid argument\n");
}
} // namespace
