#pragma once
// How long the text cursor stays on, and then off, in milliseconds. SDL reports no system
// setting, so this is the common desktop default.

unsigned int GetCaretBlinkTime();
