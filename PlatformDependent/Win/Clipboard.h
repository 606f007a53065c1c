#pragma once
// The system clipboard's text: the script API's copy buffer.

#include <string>

// Replaces the clipboard's contents with the text (malformed UTF-8 sequences become
// U+FFFD). Does nothing when there is no clipboard to open (no video subsystem).
void SetClipboardText(const std::string& text);
// The clipboard's text; empty when it holds no text or cannot be opened.
std::string GetClipboardText();
