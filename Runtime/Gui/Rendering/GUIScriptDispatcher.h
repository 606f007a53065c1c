#pragma once
// What the GUI manager asks of the script runtime while it hands an event to the scripts'
// "OnGUI" methods. The script runtime installs its implementation at start; without one,
// no script receives GUI events.

#include <cstdint>

struct InputEvent;

class GUIScriptDispatcher
{
public:
    virtual ~GUIScriptDispatcher() = default;

    // Whether the instance ID names a live script behaviour.
    virtual bool ScriptExists(std::int32_t instanceID) = 0;
    // Runs the script's "OnGUI" for the event between the script side's "BeginGUI" and
    // "EndGUI" (which receives the two flags); true when the script used the event.
    virtual bool DoGUI(std::int32_t instanceID, const InputEvent& event, int firstFlag, int secondFlag) = 0;
    // Runs the in-game windows for the event ("BeginGUI" and "BeginWindows" of the script
    // side); true when they used it.
    virtual bool DoWindows(const InputEvent& event) = 0;
    // Tab and Shift-Tab: around an event's dispatch, so that the script side moves the
    // keyboard focus in control order.
    virtual void BeginTabControlSearch() = 0;
    virtual void EndTabControlSearch(int direction) = 0;
};

// Null uninstalls.
void SetGUIScriptDispatcher(GUIScriptDispatcher* dispatcher);
GUIScriptDispatcher* GetGUIScriptDispatcher();
