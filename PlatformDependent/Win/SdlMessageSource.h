#pragma once
// Windows whose SDL events reach a window procedure, and the queue the message loop takes
// them from. A window made here belongs to one procedure; each event taken from SDL's
// queue is translated into window messages (SdlWindowMessages.h) and handed, one message
// after the other, to the procedure of the window it belongs to. Events of no such window
// still update the virtual-key state but reach no procedure, as key and mouse messages
// reach only the window that has the keyboard or the mouse. A quit request from the
// system (SDL's quit event: a signal, the session ending) is a close message for every
// window. Main thread only.

#include "PlatformDependent/Win/WindowMessages.h"

// A hidden window of that client size whose messages go to the procedure; SDL's video
// starts with the first window and stops with the last. Null, with SDL's reason printed,
// when no window can be made.
// With openGL the window gets an OpenGL surface made from the GL attributes SDL holds at
// that moment (the OpenGL context code sets them first).
void* CreateMessageWindow(const char* title, int width, int height, WindowMessageProcedure procedure,
                          bool openGL = false);
// The procedure gets the destroy message while the window still exists; then the window
// is gone and no message reaches the procedure any longer. Nothing for an unknown window.
void DestroyMessageWindow(void* window);
// True for a window made here and not yet destroyed.
bool IsMessageWindow(void* window);
// Makes the SDL window behind the handle anew, with the GL attributes SDL holds now, at
// the same place, size and state (SDL fixes a window's OpenGL configuration when it makes
// the window); the handle stays. False, with SDL's reason, when no window can be made
// (the old one stays).
bool RemakeMessageWindow(void* window);
// The SDL window behind the handle (an SDL_Window*); null for an unknown window.
void* GetSdlWindow(void* window);
void ShowMessageWindow(void* window);
void SetMessageWindowTitle(void* window, const char* title);
// The client area in pixels; false (and 0 x 0) for an unknown window.
bool GetMessageWindowClientSize(void* window, int& width, int& height);

// Whether SDL's event queue is there to take messages from (it is not in batch mode).
bool IsSdlMessageQueueActive();
// Takes one event from SDL's queue and dispatches its messages. False when none waited
// (and always without SDL's video).
bool DispatchNextSdlEvent();
// Waits until an event waits in SDL's queue, or the time is over; the event stays queued.
// Returns at once without SDL's video.
void WaitForSdlEvent(int milliseconds);
// Waits without a time limit until an event waits in SDL's queue (a signal SDL handles is
// one); it stays queued. Returns at once without SDL's video.
void WaitForNextSdlEvent();
