#include "PlatformDependent/Win/SdlMessageSource.h"

#include "PlatformDependent/Win/SdlWindowMessages.h"
#include "Runtime/Utilities/LogAssert.h"

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// A window's handle is its record, so that the SDL window behind it can be made anew.
struct MessageWindow
{
    SDL_Window* window;
    Uint32 id;
    WindowMessageProcedure procedure;
};

std::vector<std::unique_ptr<MessageWindow>> gMessageWindows;

MessageWindow* FindMessageWindow(Uint32 id)
{
    for (const std::unique_ptr<MessageWindow>& entry : gMessageWindows)
        if (entry->id == id)
            return entry.get();
    return nullptr;
}

MessageWindow* FindMessageWindow(const void* window)
{
    for (const std::unique_ptr<MessageWindow>& entry : gMessageWindows)
        if (entry.get() == window)
            return entry.get();
    return nullptr;
}

// The window an input or window event belongs to; 0 for none.
Uint32 EventWindowID(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_WINDOWEVENT: return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return event.key.windowID;
    case SDL_TEXTINPUT: return event.text.windowID;
    case SDL_MOUSEMOTION: return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return event.button.windowID;
    case SDL_MOUSEWHEEL: return event.wheel.windowID;
    default: return 0;
    }
}

// Hands the messages to the window's procedure in order. A procedure may destroy its own
// window (closing does): the rest of the messages then go nowhere.
void DeliverMessages(Uint32 id, const std::vector<WindowMessage>& messages)
{
    for (const WindowMessage& message : messages)
    {
        MessageWindow* entry = FindMessageWindow(id);
        if (entry == nullptr)
            return;
        // Read first: the call may destroy the window.
        const WindowMessageProcedure procedure = entry->procedure;
        procedure(entry, message.message, message.wParam, message.lParam);
    }
}
} // namespace

void* CreateMessageWindow(const char* title, int width, int height, WindowMessageProcedure procedure, bool openGL)
{
    if (procedure == nullptr)
        return nullptr;
    // Losing the focus is the window procedure's to handle (it leaves full screen only
    // for some devices, and pauses only some games); closing the last window is a close
    // request like any other, not a quit.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // OpenGL windows take their contexts from EGL on every driver, so all contexts share
    // one EGL display.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        PrintConsole("Failed to create window: %s\n", SDL_GetError());
        return nullptr;
    }
    SDL_Window* window = SDL_CreateWindow(title != nullptr ? title : "", SDL_WINDOWPOS_UNDEFINED,
                                          SDL_WINDOWPOS_UNDEFINED, width, height,
                                          SDL_WINDOW_HIDDEN | (openGL ? SDL_WINDOW_OPENGL : 0));
    if (window == nullptr)
    {
        PrintConsole("Failed to create window: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    gMessageWindows.push_back(std::make_unique<MessageWindow>(MessageWindow{window, SDL_GetWindowID(window), procedure}));
    return gMessageWindows.back().get();
}

void DestroyMessageWindow(void* window)
{
    MessageWindow* entry = FindMessageWindow(window);
    if (entry == nullptr)
        return;
    entry->procedure(entry, kMessageDestroy, 0, 0);
    // The procedure may have destroyed the window itself meanwhile.
    const auto found =
        std::find_if(gMessageWindows.begin(), gMessageWindows.end(),
                     [window](const std::unique_ptr<MessageWindow>& other) { return other.get() == window; });
    if (found == gMessageWindows.end())
        return;
    SDL_Window* sdlWindow = (*found)->window;
    gMessageWindows.erase(found);
    SDL_DestroyWindow(sdlWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool RemakeMessageWindow(void* window)
{
    MessageWindow* entry = FindMessageWindow(window);
    if (entry == nullptr)
    {
        SDL_SetError("not a window");
        return false;
    }
    SDL_Window* old = entry->window;
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(old, &x, &y);
    SDL_GetWindowSize(old, &width, &height);
    const Uint32 flags = SDL_GetWindowFlags(old);
    const Uint32 kept = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS |
                        SDL_WINDOW_ALWAYS_ON_TOP;
    SDL_Window* remade = SDL_CreateWindow(SDL_GetWindowTitle(old), x, y, width, height, flags & kept);
    if (remade == nullptr)
        return false;
    // Full screen in the display mode the old window had.
    SDL_DisplayMode mode;
    if ((flags & SDL_WINDOW_FULLSCREEN) != 0 && SDL_GetWindowDisplayMode(old, &mode) == 0)
    {
        SDL_SetWindowDisplayMode(remade, &mode);
        SDL_SetWindowFullscreen(remade, SDL_WINDOW_FULLSCREEN);
    }
    entry->window = remade;
    entry->id = SDL_GetWindowID(remade);
    SDL_DestroyWindow(old);
    return true;
}

void* GetSdlWindow(void* window)
{
    const MessageWindow* entry = FindMessageWindow(window);
    return entry != nullptr ? entry->window : nullptr;
}

bool IsMessageWindow(void* window)
{
    return window != nullptr && FindMessageWindow(window) != nullptr;
}

void ShowMessageWindow(void* window)
{
    if (const MessageWindow* entry = FindMessageWindow(window))
        SDL_ShowWindow(entry->window);
}

void SetMessageWindowTitle(void* window, const char* title)
{
    if (const MessageWindow* entry = FindMessageWindow(window))
        SDL_SetWindowTitle(entry->window, title != nullptr ? title : "");
}

bool GetMessageWindowClientSize(void* window, int& width, int& height)
{
    width = 0;
    height = 0;
    const MessageWindow* entry = FindMessageWindow(window);
    if (entry == nullptr)
        return false;
    SDL_GetWindowSize(entry->window, &width, &height);
    return true;
}

bool IsSdlMessageQueueActive()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

bool DispatchNextSdlEvent()
{
    if (!IsSdlMessageQueueActive())
        return false;
    SDL_Event event;
    if (SDL_PollEvent(&event) == 0)
        return false;

    if (event.type == SDL_QUIT)
    {
        // Named by ID first: closing a window removes it from the list.
        std::vector<Uint32> ids;
        for (const std::unique_ptr<MessageWindow>& window : gMessageWindows)
            ids.push_back(window->id);
        for (const Uint32 id : ids)
            DeliverMessages(id, {WindowMessage{kMessageClose, 0, 0}});
        return true;
    }
    std::vector<WindowMessage> messages;
    TranslateSdlWindowEvent(event, messages);
    TranslateSdlInputEvent(event, messages);
    if (!messages.empty())
        DeliverMessages(EventWindowID(event), messages);
    return true;
}

void WaitForSdlEvent(int milliseconds)
{
    if (!IsSdlMessageQueueActive() || milliseconds <= 0)
        return;
    SDL_WaitEventTimeout(nullptr, milliseconds);
}

void WaitForNextSdlEvent()
{
    if (!IsSdlMessageQueueActive())
        return;
    SDL_WaitEvent(nullptr);
}
