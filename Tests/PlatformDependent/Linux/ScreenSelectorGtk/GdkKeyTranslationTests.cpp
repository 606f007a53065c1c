/*
 * Checks the translation of GDK key values into the window messages the game window expects. A
 * known key gives a key-down message, followed by a character message for some keys, and a key-up
 * message on release. Unknown keys give nothing.
 */
#include "PlatformDependent/Linux/ScreenSelectorGtk/GdkKeyTranslation.h"

#include "PlatformDependent/Win/VirtualKeyState.h"

#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>

namespace
{
TEST(GdkKeyTranslation, KeysBecomeTheGameWindowsKeyMessages)
{
    // Letters use the upper-case code whatever their case: GDK_KEY_a gives 0x41. Return and keypad
    // Enter share 0x0D, and only the extended flag tells them apart. The right Control key is
    // extended, the right Shift key is not.
    const struct
    {
        unsigned int keyValue;
        std::uintptr_t virtualKey;
        bool extended;
        std::uintptr_t character;  // 0: no character message
    } cases[] = {
        {GDK_KEY_a, 0x41, false, 0},         {GDK_KEY_Q, 0x51, false, 0},
        {GDK_KEY_Return, 0x0D, false, 13},   {GDK_KEY_KP_Enter, 0x0D, true, 13},
        {GDK_KEY_Left, 0x25, true, 0},       {GDK_KEY_F5, 0x74, false, 0},
        {GDK_KEY_Shift_R, 0x10, false, 0},   {GDK_KEY_Control_R, 0x11, true, 0},
        {GDK_KEY_KP_7, 0x67, false, 0},      {GDK_KEY_bracketleft, 0xDB, false, 0},
    };
    for (const auto& c : cases)
    {
        // Key state is global, so a key pressed in one case must not carry over into the next.
        ClearVirtualKeyState();
        std::vector<WindowMessage> messages;
        TranslateGdkKey(c.keyValue, true, messages);
        ASSERT_EQ(messages.size(), c.character != 0 ? 2u : 1u) << c.keyValue;
        EXPECT_EQ(messages[0].message, static_cast<unsigned int>(kMessageKeyDown)) << c.keyValue;
        EXPECT_EQ(messages[0].wParam, c.virtualKey) << c.keyValue;
        EXPECT_EQ((static_cast<std::uintptr_t>(messages[0].lParam) & kKeyExtendedFlag) != 0, c.extended) << c.keyValue;
        if (c.character != 0)
        {
            EXPECT_EQ(messages[1].wParam, c.character) << c.keyValue;
        }

        messages.clear();
        TranslateGdkKey(c.keyValue, false, messages);
        // A release makes a single message, even for keys such as Return whose press also makes a
        // character.
        ASSERT_EQ(messages.size(), 1u) << c.keyValue;
        EXPECT_EQ(messages[0].message, static_cast<unsigned int>(kMessageKeyUp)) << c.keyValue;
    }
    ClearVirtualKeyState();
}

TEST(GdkKeyTranslation, KeysTheGameWindowDoesNotKnowMakeNoMessage)
{
    std::vector<WindowMessage> messages;
    for (const unsigned int keyValue : {0u, static_cast<unsigned int>(GDK_KEY_eacute), static_cast<unsigned int>(GDK_KEY_VoidSymbol)})
        TranslateGdkKey(keyValue, true, messages);
    EXPECT_TRUE(messages.empty());
}
} // namespace
