#pragma once
// The input events waiting for the GUI: each posted event becomes the current event and
// waits in order for the GUI's processing of the next frame. Main thread only. Window
// input posts to the queue registered as the target (the GUI manager registers itself),
// so that it never needs the GUI's upper parts.

#include "Runtime/Gui/InputEvent.h"

#include <deque>

class GUIEventQueue
{
public:
    virtual ~GUIEventQueue() = default;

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

protected:
    // Called for every queued mouse down, mouse up and key down, as it is posted.
    virtual void OnPressQueued() {}

private:
    InputEvent m_Current;
    std::deque<InputEvent> m_Queue;
};

// Where window input posts; null while no GUI manager exists.
void SetGUIEventTarget(GUIEventQueue* queue);
GUIEventQueue* GetGUIEventTarget();
