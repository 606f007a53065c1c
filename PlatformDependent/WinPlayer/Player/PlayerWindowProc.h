#pragma once
// The game window's procedure ("QuarnWndClass"): window messages become pause and resume,
// quit, the full-screen toggle and input.
//
// - Activation reacquires the input devices and resumes the player; deactivation (unless
//   quitting) drops what the devices hold, leaves full screen with the OpenGL device and,
//   unless the game runs in the background, pauses the player.
// - Alt+Enter, not repeated, asks the screen manager for the opposite full-screen state;
//   the key-menu, screen-saver and monitor-power commands are refused.
// - Closing runs the player's clean-up; a script that cancels the quit keeps the window
//   open. Destroying the window ends the message loop.
// - Every message not consumed above reaches the input (FeedKeyboardMessage, then
//   PostWindowInputEvent) once the player has started.
// Main thread only.

#include <cstdint>

// The window class's name.
inline constexpr const char* kPlayerWindowClassName = "QuarnWndClass";

std::intptr_t PlayerWindowProc(void* window, unsigned int message, std::uintptr_t wParam, std::intptr_t lParam);
