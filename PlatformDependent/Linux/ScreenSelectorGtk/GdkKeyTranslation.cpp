/*
 * Turns one GDK key value into a made-up SDL keyboard event and lets TranslateSdlInputEvent append
 * the window messages for it. Letters are computed from their offset in the alphabet, and other
 * keys are looked up in a fixed table of scancodes. A value found in neither place leaves the
 * caller's list as it was. Nothing is kept between calls, so each press and each release must be
 * passed in separately.
 */
#include "PlatformDependent/Linux/ScreenSelectorGtk/GdkKeyTranslation.h"

#include "PlatformDependent/Win/SdlWindowMessages.h"

#include <SDL.h>
#include <gdk/gdkkeysyms.h>

namespace
{
// Several key values may share one scancode, as Tab and ISO_Left_Tab do (GDK reports the latter
// for Shift+Tab), but a key value should stand in the table once: the search stops at the first
// match.
struct GdkKeyEntry
{
    unsigned int keyValue;
    SDL_Scancode scancode;
};

// Letters go by their keycode (below); every other key by the position SDL names.
constexpr GdkKeyEntry kGdkKeyTable[] = {
    {GDK_KEY_BackSpace, SDL_SCANCODE_BACKSPACE},
    {GDK_KEY_Tab, SDL_SCANCODE_TAB},
    {GDK_KEY_ISO_Left_Tab, SDL_SCANCODE_TAB},
    {GDK_KEY_Return, SDL_SCANCODE_RETURN},
    {GDK_KEY_KP_Enter, SDL_SCANCODE_KP_ENTER},
    {GDK_KEY_Pause, SDL_SCANCODE_PAUSE},
    {GDK_KEY_Caps_Lock, SDL_SCANCODE_CAPSLOCK},
    {GDK_KEY_Escape, SDL_SCANCODE_ESCAPE},
    {GDK_KEY_space, SDL_SCANCODE_SPACE},
    {GDK_KEY_Page_Up, SDL_SCANCODE_PAGEUP},
    {GDK_KEY_Page_Down, SDL_SCANCODE_PAGEDOWN},
    {GDK_KEY_End, SDL_SCANCODE_END},
    {GDK_KEY_Home, SDL_SCANCODE_HOME},
    {GDK_KEY_Left, SDL_SCANCODE_LEFT},
    {GDK_KEY_Up, SDL_SCANCODE_UP},
    {GDK_KEY_Right, SDL_SCANCODE_RIGHT},
    {GDK_KEY_Down, SDL_SCANCODE_DOWN},
    {GDK_KEY_Print, SDL_SCANCODE_PRINTSCREEN},
    {GDK_KEY_Insert, SDL_SCANCODE_INSERT},
    {GDK_KEY_Delete, SDL_SCANCODE_DELETE},
    {GDK_KEY_Help, SDL_SCANCODE_HELP},
    {GDK_KEY_0, SDL_SCANCODE_0},
    {GDK_KEY_1, SDL_SCANCODE_1},
    {GDK_KEY_2, SDL_SCANCODE_2},
    {GDK_KEY_3, SDL_SCANCODE_3},
    {GDK_KEY_4, SDL_SCANCODE_4},
    {GDK_KEY_5, SDL_SCANCODE_5},
    {GDK_KEY_6, SDL_SCANCODE_6},
    {GDK_KEY_7, SDL_SCANCODE_7},
    {GDK_KEY_8, SDL_SCANCODE_8},
    {GDK_KEY_9, SDL_SCANCODE_9},
    {GDK_KEY_Super_L, SDL_SCANCODE_LGUI},
    {GDK_KEY_Super_R, SDL_SCANCODE_RGUI},
    {GDK_KEY_Menu, SDL_SCANCODE_APPLICATION},
    {GDK_KEY_KP_0, SDL_SCANCODE_KP_0},
    {GDK_KEY_KP_1, SDL_SCANCODE_KP_1},
    {GDK_KEY_KP_2, SDL_SCANCODE_KP_2},
    {GDK_KEY_KP_3, SDL_SCANCODE_KP_3},
    {GDK_KEY_KP_4, SDL_SCANCODE_KP_4},
    {GDK_KEY_KP_5, SDL_SCANCODE_KP_5},
    {GDK_KEY_KP_6, SDL_SCANCODE_KP_6},
    {GDK_KEY_KP_7, SDL_SCANCODE_KP_7},
    {GDK_KEY_KP_8, SDL_SCANCODE_KP_8},
    {GDK_KEY_KP_9, SDL_SCANCODE_KP_9},
    {GDK_KEY_KP_Multiply, SDL_SCANCODE_KP_MULTIPLY},
    {GDK_KEY_KP_Add, SDL_SCANCODE_KP_PLUS},
    {GDK_KEY_KP_Subtract, SDL_SCANCODE_KP_MINUS},
    {GDK_KEY_KP_Decimal, SDL_SCANCODE_KP_PERIOD},
    {GDK_KEY_KP_Divide, SDL_SCANCODE_KP_DIVIDE},
    {GDK_KEY_F1, SDL_SCANCODE_F1},
    {GDK_KEY_F2, SDL_SCANCODE_F2},
    {GDK_KEY_F3, SDL_SCANCODE_F3},
    {GDK_KEY_F4, SDL_SCANCODE_F4},
    {GDK_KEY_F5, SDL_SCANCODE_F5},
    {GDK_KEY_F6, SDL_SCANCODE_F6},
    {GDK_KEY_F7, SDL_SCANCODE_F7},
    {GDK_KEY_F8, SDL_SCANCODE_F8},
    {GDK_KEY_F9, SDL_SCANCODE_F9},
    {GDK_KEY_F10, SDL_SCANCODE_F10},
    {GDK_KEY_F11, SDL_SCANCODE_F11},
    {GDK_KEY_F12, SDL_SCANCODE_F12},
    {GDK_KEY_F13, SDL_SCANCODE_F13},
    {GDK_KEY_F14, SDL_SCANCODE_F14},
    {GDK_KEY_F15, SDL_SCANCODE_F15},
    {GDK_KEY_F16, SDL_SCANCODE_F16},
    {GDK_KEY_F17, SDL_SCANCODE_F17},
    {GDK_KEY_F18, SDL_SCANCODE_F18},
    {GDK_KEY_F19, SDL_SCANCODE_F19},
    {GDK_KEY_F20, SDL_SCANCODE_F20},
    {GDK_KEY_F21, SDL_SCANCODE_F21},
    {GDK_KEY_F22, SDL_SCANCODE_F22},
    {GDK_KEY_F23, SDL_SCANCODE_F23},
    {GDK_KEY_F24, SDL_SCANCODE_F24},
    {GDK_KEY_Num_Lock, SDL_SCANCODE_NUMLOCKCLEAR},
    {GDK_KEY_Scroll_Lock, SDL_SCANCODE_SCROLLLOCK},
    {GDK_KEY_Shift_L, SDL_SCANCODE_LSHIFT},
    {GDK_KEY_Shift_R, SDL_SCANCODE_RSHIFT},
    {GDK_KEY_Control_L, SDL_SCANCODE_LCTRL},
    {GDK_KEY_Control_R, SDL_SCANCODE_RCTRL},
    {GDK_KEY_Alt_L, SDL_SCANCODE_LALT},
    {GDK_KEY_Meta_L, SDL_SCANCODE_LALT},
    {GDK_KEY_Alt_R, SDL_SCANCODE_RALT},
    {GDK_KEY_ISO_Level3_Shift, SDL_SCANCODE_RALT},
    {GDK_KEY_semicolon, SDL_SCANCODE_SEMICOLON},
    {GDK_KEY_equal, SDL_SCANCODE_EQUALS},
    {GDK_KEY_comma, SDL_SCANCODE_COMMA},
    {GDK_KEY_minus, SDL_SCANCODE_MINUS},
    {GDK_KEY_period, SDL_SCANCODE_PERIOD},
    {GDK_KEY_slash, SDL_SCANCODE_SLASH},
    {GDK_KEY_grave, SDL_SCANCODE_GRAVE},
    {GDK_KEY_bracketleft, SDL_SCANCODE_LEFTBRACKET},
    {GDK_KEY_backslash, SDL_SCANCODE_BACKSLASH},
    {GDK_KEY_bracketright, SDL_SCANCODE_RIGHTBRACKET},
    {GDK_KEY_apostrophe, SDL_SCANCODE_APOSTROPHE},
    {GDK_KEY_less, SDL_SCANCODE_NONUSBACKSLASH},
};

// Fills in only the symbol and scancode of the keysym. When it answers false the keysym is
// untouched, and the caller must not send an event made from it.
bool LookUpGdkKey(unsigned int keyValue, SDL_Keysym& keysym)
{
    // GDK's letters, SDL's keycodes and SDL's letter scancodes all run from A to Z without gaps,
    // so one offset serves for both fields. GDK_KEY_c lies 2 after GDK_KEY_a and gives SDLK_c and
    // SDL_SCANCODE_C.
    if (keyValue >= GDK_KEY_a && keyValue <= GDK_KEY_z)
    {
        keysym.sym = SDLK_a + static_cast<SDL_Keycode>(keyValue - GDK_KEY_a);
        keysym.scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (keyValue - GDK_KEY_a));
        return true;
    }
    // Capitals are the same keys: GDK_KEY_C (0x43) becomes GDK_KEY_c (0x63). The second call then
    // takes the branch above, so the recursion is one level deep.
    if (keyValue >= GDK_KEY_A && keyValue <= GDK_KEY_Z)
        return LookUpGdkKey(keyValue - GDK_KEY_A + GDK_KEY_a, keysym);
    for (const GdkKeyEntry& entry : kGdkKeyTable)
    {
        if (entry.keyValue == keyValue)
        {
            // The unknown symbol leaves the scancode as the only thing that identifies the key.
            keysym.sym = SDLK_UNKNOWN;
            keysym.scancode = entry.scancode;
            return true;
        }
    }
    return false;
}
} // namespace

void TranslateGdkKey(unsigned int keyValue, bool down, std::vector<WindowMessage>& messages)
{
    // Zeroing the event leaves the modifiers, the repeat count and the window ID at 0, so the
    // translation sees a plain first press without Shift, Ctrl or Alt.
    SDL_Event event = {};
    if (!LookUpGdkKey(keyValue, event.key.keysym))
        return;
    // The event type and the key state both tell the direction and are set together so that they
    // cannot disagree.
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    TranslateSdlInputEvent(event, messages);
}
