#include "PlatformDependent/Win/Clipboard.h"

#include "PlatformDependent/Win/Utf8.h"

#include <SDL.h>

namespace
{
// SDL keeps the clipboard in its video subsystem; without it there is none to open.
bool IsClipboardAvailable()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}
} // namespace

void SetClipboardText(const std::string& text)
{
    if (!IsClipboardAvailable())
        return;
    SDL_SetClipboardText(ReplaceMalformedUtf8(text).c_str());
}

std::string GetClipboardText()
{
    if (!IsClipboardAvailable() || !SDL_HasClipboardText())
        return std::string();
    char* text = SDL_GetClipboardText();
    if (text == nullptr)
        return std::string();
    std::string result(text);
    SDL_free(text);
    return result;
}
