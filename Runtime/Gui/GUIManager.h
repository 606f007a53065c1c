#pragma once
// The player's one GUI manager: created by the engine start without graphics and
// destroyed by the engine clean-up; null outside that span. Window input reaches it as
// posted events (GUIEventQueue::PostEvent).

#include "Runtime/Gui/GUIEventQueue.h"

class GUIManager : public GUIEventQueue
{
public:
    // Allocates the manager; nothing when it exists already.
    static void Create();
    // Frees it; nothing when there is none.
    static void Destroy();

    // Once per frame, before the scripts' mouse events: the events queued since the last
    // frame are handed to the GUI in order and released. The current event stays as it
    // was posted.
    void ProcessQueuedEvents();
};

GUIManager* GetGUIManager();
