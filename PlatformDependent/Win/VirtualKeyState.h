#pragma once
// Which keys and mouse buttons are down, by virtual-key code, as the input messages
// handed out so far say: the state the desktop system keeps for the thread that reads
// the messages, so a message's handler sees the keys as they were when that message was
// made. The SDL message translation writes it; the input code reads it. Main thread only.

// False for codes outside 0 to 255.
bool IsVirtualKeyDown(int virtualKey);
// Codes outside 0 to 255 are ignored.
void SetVirtualKeyDown(int virtualKey, bool down);
// Every key up.
void ClearVirtualKeyState();
