#pragma once
// SDL's keyboard, text and mouse events as the window messages that the player's window
// procedure hands to its input code.
//
// - A key becomes a key-down or key-up message (the system variant while alt is held, and
//   for alt and F10 themselves) with the virtual-key code of the key, the extended bit
//   for the keys of the navigation block, the right-hand control and alt, the Windows
//   keys and the keypad's enter and divide, and bit 30 for SDL's repeats.
// - Text becomes one character message per Unicode code point. Backspace, Tab, Return
//   and the keypad's Enter produce no SDL text, so their key-down messages (repeats
//   included) are followed by the character the desktop system would send: 8, 9 or 13;
//   with control or alt held there is none.
// - Mouse buttons, moves and the wheel become mouse messages with the buttons and
//   modifier keys held in wParam and the window position in lParam. The second click of a
//   double click (SDL's even click counts) is a double-click message. Wheel messages
//   carry notches x 120, with SDL's flipped direction undone.
//
// The virtual-key state (VirtualKeyState.h) follows every key and button before its
// message is made, so the message's handler sees it down (or up).

#include "PlatformDependent/Win/WindowMessages.h"

#include <vector>

union SDL_Event;

// Appends the messages that the event stands for; other events append none.
void TranslateSdlInputEvent(const SDL_Event& event, std::vector<WindowMessage>& messages);

// A window's own events as the messages the desktop sends a top-level window:
// - gaining the keyboard focus is activation, losing it deactivation (every key is then
//   up in the virtual-key state: the keys held go up elsewhere, unseen);
// - the window manager's close request is the close message;
// - an exposed window is a paint message.
// Other events append none.
void TranslateSdlWindowEvent(const SDL_Event& event, std::vector<WindowMessage>& messages);
