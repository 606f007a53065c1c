#pragma once
// Virtual-key codes of the window's key messages as the engine's key codes. The keyboard
// reaches the engine only through window messages; the device set-up builds the table.

// Every entry is "no key" (0) until the table is built.
void BuildVirtualKeyTable();
// The key code of a virtual-key code; 0 for none, and for codes outside 0 to 255.
int VirtualKeyToKeyCode(int virtualKey);
