#include "PlatformDependent/Win/SdlMessageSource.h"

#include "PlatformDependent/Win/SdlWindowMessages.h"
#include "Runtime/Utilities/LogAssert.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace
{
struct MessageWindow
{
    SDL_Window* window;
    Uint32 id;
    WindowMessageProcedure procedure;
};

std::vector<MessageWindow> gMessageWindows;

const MessageWindow* FindMessageWindow(Uint32 id)
{
    for (const MessageWindow& entry : gMessageWindows)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

const MessageWindow* FindMessageWindow(const void* window)
{
    for (const MessageWindow& entry : gMessageWindows)
        if (entry.window == window)
            return &entry;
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
        const MessageWindow* entry = FindMessageWindow(id);
        if (entry == nullptr)
            return;
        // Copied first: the call may change the list.
        const MessageWindow target = *entry;
        target.procedure(target.window, message.message, message.wParam, message.lParam);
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
    gMessageWindows.push_back(MessageWindow{window, SDL_GetWindowID(window), procedure});
    return window;
}

void DestroyMessageWindow(void* window)
{
    const MessageWindow* entry = FindMessageWindow(window);
    if (entry == nullptr)
        return;
    const MessageWindow target = *entry;
    target.procedure(target.window, kMessageDestroy, 0, 0);
    // The procedure may have destroyed the window itself meanwhile.
    const auto found = std::find_if(gMessageWindows.begin(), gMessageWindows.end(),
                                    [&](const MessageWindow& other) { return other.window == target.window; });
    if (found == gMessageWindows.end())
        return;
    gMessageWindows.erase(found);
    SDL_DestroyWindow(target.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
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
        // Copied: closing a window removes it from the list.
        const std::vector<MessageWindow> windows = gMessageWindows;
        for (const MessageWindow& window : windows)
            DeliverMessages(window.id, {WindowMessage{kMessageClose, 0, 0}});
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
