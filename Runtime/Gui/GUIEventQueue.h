#pragma once
// The input events waiting for the GUI: each posted event becomes the current event and
// waits in order for the GUI's processing of the next frame. Main thread only.

#include "Runtime/Gui/InputEvent.h"

#include <deque>

class GUIEventQueue
{
public:
    // Keeps a copy. An ignored event is dropped; a mouse move only replaces the current
    // event, as the GUI asks the mouse where it is rather than following every move.
    void PostEvent(const InputEvent& event);

    // The event posted last (a default, ignored event before the first).
    const InputEvent& GetCurrentEvent() const { return m_Current; }

    // The waiting events, oldest first.
    const std::deque<InputEvent>& GetQueuedEvents() const { return m_Queue; }
    // Takes the oldest waiting event; false when none waits.
    bool PopQueuedEvent(InputEvent& event);
    void ClearQueuedEvents() { m_Queue.clear(); }

private:
    InputEvent m_Current;
    std::deque<InputEvent> m_Queue;
};
