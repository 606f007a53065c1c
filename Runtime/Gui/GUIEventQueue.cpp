/*
 * Records posted input events as the current event and in a first-in, first-out queue, and holds
 * the pointer to the queue that receives window input.
 */
#include "Runtime/Gui/GUIEventQueue.h"

#include <utility>

namespace
{
GUIEventQueue* gTarget = nullptr;
} // namespace

void GUIEventQueue::PostEvent(const InputEvent& event)
{
    if (event.type == InputEvent::kIgnore)
        return;
    // The hook runs before the event is stored, so an override still sees the previous current
    // event and queue.
    if (event.type == InputEvent::kMouseDown || event.type == InputEvent::kMouseUp ||
        event.type == InputEvent::kKeyDown)
        OnPressQueued();
    m_Current = event;
    if (event.type != InputEvent::kMouseMove)
        m_Queue.push_back(event);
}

bool GUIEventQueue::PopQueuedEvent(InputEvent& event)
{
    if (m_Queue.empty())
        return false;
    event = std::move(m_Queue.front());
    m_Queue.pop_front();
    return true;
}

void SetGUIEventTarget(GUIEventQueue* queue)
{
    gTarget = queue;
}

GUIEventQueue* GetGUIEventTarget()
{
    return gTarget;
}
