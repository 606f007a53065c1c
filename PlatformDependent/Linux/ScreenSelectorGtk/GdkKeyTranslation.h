#pragma once
// GDK's key values as the window messages the game window's SDL translation makes, so
// that keys pressed in a GTK window reach the input manager with the same codes.

#include "PlatformDependent/Win/WindowMessages.h"

#include <vector>

// Appends the messages of the key going down or up; a key the game window does not know
// appends none. The key value is the one without modifiers (the key's own symbol).
void TranslateGdkKey(unsigned int keyValue, bool down, std::vector<WindowMessage>& messages);
