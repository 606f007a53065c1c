#pragma once
// The player's one GUI manager: it hands input events to the scripts' "OnGUI" methods in
// the order of their GUI depth, with the in-game windows slotted in, until one uses the
// event, and repaints them after the cameras. It keeps the state the script side of the
// GUI reads and writes: keyboard focus, whether the mouse event was used, the depth of the
// script being called and the time base of the text cursor's blinking. Created by the
// engine start without graphics and destroyed by the engine clean-up; null outside that
// span. Window input reaches it as posted events. Main thread only.

#include "Runtime/Gui/GUIEventQueue.h"
#include "Runtime/Misc/Behaviours/DeferredSet.h"

#include <cstdint>
#include <vector>

class GUIManager : public GUIEventQueue
{
public:
    struct DispatchEntry
    {
        int depth;
        std::int32_t script;
        bool hasKeyboardControl;
    };

    // Allocates the manager and makes it window input's target; nothing when it exists
    // already.
    static void Create();
    // Frees it; nothing when there is none.
    static void Destroy();

    // PostEvent under the GUI's own name.
    void QueueEvent(const InputEvent& event) { PostEvent(event); }

    // Once per frame, before the scripts' mouse events: the events queued since the last
    // frame are dispatched in posting order and released.
    void ProcessQueuedEvents();
    // A repaint at the current event's mouse position.
    void Repaint();

    void AddGUIScript(std::int32_t instanceID) { m_Scripts.QueueAdd(instanceID); }
    void RemoveGUIScript(std::int32_t instanceID) { m_Scripts.QueueRemove(instanceID); }

    void DoGUIEvent(InputEvent& event, bool isInput);
    bool DoWindows(const InputEvent& event);

    bool GetMouseUsed() const { return m_MouseUsed; }
    void SetMouseUsed(bool used) { m_MouseUsed = used; }
    bool GetDidGUIWindowsEatLastEvent() const { return m_DidGUIWindowsEatLastEvent; }
    void SetDidGUIWindowsEatLastEvent(bool value) { m_DidGUIWindowsEatLastEvent = value; }
    // Sets the flag whatever the script side passes: a control that asks has focus.
    void SetHasKeyboardControl() { m_HasKeyboardControl = true; }
    bool GetHasKeyboardControl() const { return m_HasKeyboardControl; }
    int GetKeyboardDirection() const { return m_KeyboardDirection; }
    void SetKeyboardDirection(int direction) { m_KeyboardDirection = direction; }
    bool CurrentScriptHasKeyboardFocus() const
    {
        return m_CurrentScript != 0 && m_CurrentScript == m_KeyboardScript;
    }
    std::int32_t GetKeyboardScriptInstanceID() const { return m_KeyboardScript; }
    void SetKeyboardScriptInstanceID(std::int32_t instanceID) { m_KeyboardScript = instanceID; }
    std::int32_t GetCurrentScript() const { return m_CurrentScript; }
    int GetDepth() const { return m_Depth; }
    void SetDepth(int depth) { m_Depth = depth; }
    // Real time of the last mouse down, mouse up or key down posted.
    float GetCursorFlashTime() const { return m_CursorFlashTime; }

    // The scripts of the last dispatch in call order (lowest depth first).
    const std::vector<DispatchEntry>& GetDispatchList() const { return m_DispatchList; }
    std::size_t GetScriptCount() const { return m_Scripts.Size(); }

protected:
    void OnPressQueued() override;

private:
    DeferredSet<> m_Scripts;
    std::vector<DispatchEntry> m_DispatchList;
    // The scripts' IDs as an event's layout pass walks them, kept between events so that
    // no event allocates; an event dispatched from inside another's scripts takes its own.
    std::vector<std::int32_t> m_LayoutScripts;
    int m_EventNesting = 0;
    int m_Depth = 1;
    bool m_MouseUsed = false;
    bool m_DidGUIWindowsEatLastEvent = false;
    bool m_HasKeyboardControl = false;
    int m_KeyboardDirection = 0;
    float m_CursorFlashTime = 0.0f;
    std::int32_t m_KeyboardScript = 0;
    std::int32_t m_CurrentScript = 0;
};

GUIManager* GetGUIManager();
