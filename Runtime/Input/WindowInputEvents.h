#pragma once
// The game window's input messages as the engine takes them: key and character messages
// become the input manager's key state and typed text, and key, character, mouse-button,
// mouse-move and wheel messages become the GUI's input events. The window procedure hands
// every message it does not consume to FeedKeyboardMessage and then to
// PostWindowInputEvent. Main thread only.
//
// Character messages carry whole code points (WindowMessages.h): a character outside the
// basic multilingual plane is one UTF-8 sequence in the typed text, and two GUI key-down
// events, one per UTF-16 surrogate (see InputEvent::character).

#include <cstdint>

struct InputEvent;

// Key messages set the key's code in the input manager (the shift key sets "left shift"
// and "right shift" as each is held; the keypad's Enter is "enter"); character messages
// append the character to the typed text, except control characters other than
// backspace, line feed and return.
void FeedKeyboardMessage(unsigned int message, std::uintptr_t wParam, std::intptr_t lParam);

// Makes the message's GUI event and posts it to the GUI manager, when there is one.
void PostWindowInputEvent(void* window, unsigned int message, std::uintptr_t wParam, std::intptr_t lParam);

// Fills every field of the event. A mouse message's event (buttons, moves, the wheel) is
// where the message puts the pointer (client x and y, signed, in the low and high words of
// lParam, from the top-left corner); other events carry the mouse of the latest device
// read, from the top-left corner. Mouse events take their delta from the position of the
// previous mouse event, and a move that did not move is ignored.
void MakeInputEventFromMessage(InputEvent& event, unsigned int message, std::uintptr_t wParam, std::intptr_t lParam);
