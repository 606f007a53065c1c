/*
 * Sends GUI events, one at a time, through the scripts' "OnGUI" methods. DoGUIEvent first runs a
 * layout pass in which the scripts report their depth through the manager's setters, sorts the
 * results, and then dispatches the real event. Input goes from the lowest depth up until the
 * windows or a script use it; other events go from the highest depth down, so that the lowest
 * depth draws last, on top. Without a created manager there is no event target here, and without
 * an installed dispatcher no script is called.
 */
#include "Runtime/Gui/Rendering/GUIManager.h"

#include "Runtime/Gui/Rendering/GUIDrawBatch.h"

#include "Runtime/Gui/Rendering/GUIScriptDispatcher.h"
#include "Runtime/Input/TimeManager.h"

#include <algorithm>

namespace
{
GUIManager* gGUIManager = nullptr;
GUIScriptDispatcher* gDispatcher = nullptr;

constexpr std::uint16_t kTabCharacter = 9;
// Shift-Tab as some keyboards deliver it.
constexpr std::uint16_t kBackTabCharacter = 25;

bool IsMouseButtonEvent(int type)
{
    return type == InputEvent::kMouseDown || type == InputEvent::kMouseUp;
}
} // namespace

void SetGUIScriptDispatcher(GUIScriptDispatcher* dispatcher)
{
    gDispatcher = dispatcher;
}

GUIScriptDispatcher* GetGUIScriptDispatcher()
{
    return gDispatcher;
}

void GUIManager::Create()
{
    if (gGUIManager != nullptr)
        return;
    gGUIManager = new GUIManager();
    SetGUIEventTarget(gGUIManager);
}

void GUIManager::Destroy()
{
    // Leaves the target alone when something else has taken it over since Create.
    if (GetGUIEventTarget() == gGUIManager)
        SetGUIEventTarget(nullptr);
    delete gGUIManager;
    gGUIManager = nullptr;
}

GUIManager* GetGUIManager()
{
    return gGUIManager;
}

void GUIManager::OnPressQueued()
{
    const TimeManager* time = GetTimeManager();
    m_CursorFlashTime = time != nullptr ? static_cast<float>(time->RealtimeSinceStartup()) : 0.0f;
}

void GUIManager::ProcessQueuedEvents()
{
    InputEvent event;
    while (PopQueuedEvent(event))
        DoGUIEvent(event, true);
}

void GUIManager::Repaint()
{
    InputEvent event = GetCurrentEvent();
    event.type = InputEvent::kRepaint;
    DoGUIEvent(event, false);
}

bool GUIManager::DoWindows(const InputEvent& event)
{
    // Cleared before each run, even without a dispatcher, so that the flag never carries over from
    // an earlier event.
    m_DidGUIWindowsEatLastEvent = false;
    return gDispatcher != nullptr && gDispatcher->DoWindows(event);
}

void GUIManager::DoGUIEvent(InputEvent& event, bool isInput)
{
    m_Scripts.ApplyPending();
    // Held in a local for the whole event, so the null test below stays valid for the calls that
    // follow; DoWindows tests the global again by itself.
    GUIScriptDispatcher* dispatcher = gDispatcher;
    if (m_Scripts.Size() == 0 || dispatcher == nullptr)
    {
        m_MouseUsed = false;
        return;
    }
    const int scriptCount = static_cast<int>(m_Scripts.Size());

    // Stays 0 unless a Tab search is opened; the end of the method uses it to decide whether a
    // search has to be closed.
    int direction = 0;
    if (event.type == InputEvent::kKeyDown &&
        (event.character == kTabCharacter || event.character == kBackTabCharacter))
    {
        direction = (event.modifiers & InputEvent::kShift) != 0 ? -1 : 1;
        dispatcher->BeginTabControlSearch();
    }

    // Layout: every script in instance ID order tells its depth and whether it wants the
    // keyboard.
    const int type = event.type;
    // Changes the caller's event in place; the saved type is put back before the real dispatch.
    event.type = InputEvent::kLayout;
    DoWindows(event);
    m_DispatchList.clear();
    // Scripts that add or remove "OnGUI" scripts change the set only at the next event's
    // start; an event dispatched from inside this one's scripts applies them at once, so
    // the walk reads a copy of the IDs, not the set.
    struct Nesting
    {
        int& depth;
        explicit Nesting(int& value) : depth(value) { ++depth; }
        ~Nesting() { --depth; }
    } nesting(m_EventNesting);
    std::vector<std::int32_t> nestedScripts;
    std::vector<std::int32_t>& scripts = m_EventNesting == 1 ? m_LayoutScripts : nestedScripts;
    scripts.clear();
    for (const auto& member : m_Scripts)
        scripts.push_back(member.first);
    int called = 0;
    for (std::int32_t script : scripts)
    {
        if (!dispatcher->ScriptExists(script))
            continue;
        ++called;
        // Both are reset before each call because the script side writes them during DoGUI: a
        // script that sets nothing is listed at depth 1 without focus.
        m_Depth = 1;
        m_HasKeyboardControl = false;
        dispatcher->DoGUI(script, event, 1, called == scriptCount ? 1 : 0);
        m_DispatchList.push_back(DispatchEntry{m_Depth, script, m_HasKeyboardControl});
    }
    // The sort is stable, so equal depths keep instance ID order: IDs 10, 20, 30 with depths 1, 0,
    // 1 are called as 20, 10, 30.
    std::stable_sort(m_DispatchList.begin(), m_DispatchList.end(),
                     [](const DispatchEntry& a, const DispatchEntry& b) { return a.depth < b.depth; });

    const bool keyboardScriptListed =
        std::any_of(m_DispatchList.begin(), m_DispatchList.end(),
                    [this](const DispatchEntry& entry) { return entry.script == m_KeyboardScript; });
    // Focus stays where it was while its script is still listed and alive; otherwise it goes to
    // the script with the lowest depth.
    if (!keyboardScriptListed || !dispatcher->ScriptExists(m_KeyboardScript))
        m_KeyboardScript = m_DispatchList.empty() ? 0 : m_DispatchList.front().script;

    event.type = type;
    // A script destroyed by an earlier script's "OnGUI" of this event is skipped: the list
    // holds instance IDs, resolved before each call.
    if (isInput)
    {
        if (IsMouseButtonEvent(type))
            m_MouseUsed = false;
        bool used = false;
        bool windowsDone = false;
        int counter = 1;
        // By index and by value: an event dispatched from inside a script rebuilds the list.
        for (std::size_t i = 0; i < m_DispatchList.size(); ++i)
        {
            const DispatchEntry entry = m_DispatchList[i];
            int windowsFlag = 0;
            // The windows sit between depth 0 and depth 1: with depths -1, 1, 2 the first script
            // sees the event before them, and they run just ahead of the second.
            if (!windowsDone && (counter == scriptCount || entry.depth > 0))
            {
                if (DoWindows(event))
                {
                    used = true;
                    break;
                }
                windowsDone = true;
                windowsFlag = 1;
            }
            if (dispatcher->ScriptExists(entry.script))
            {
                m_CurrentScript = entry.script;
                if (dispatcher->DoGUI(entry.script, event, 1, windowsFlag))
                {
                    used = true;
                    break;
                }
            }
            ++counter;
        }
        if (IsMouseButtonEvent(type))
            m_MouseUsed = used;
    }
    else
    {
        // The repaint's draws gather into batches, drawn in order when they end.
        GUIDrawBatchScope batching(type == InputEvent::kRepaint);
        m_MouseUsed = false;
        DoWindows(event);
        bool windowsGiven = false;
        int counter = 1;
        for (std::size_t i = m_DispatchList.size(); i-- > 0;)
        {
            // An event dispatched from inside a script may have left a shorter list.
            if (i >= m_DispatchList.size())
                continue;
            const DispatchEntry entry = m_DispatchList[i];
            int windowsFlag = 0;
            // Marks the last script behind the windows: for depths -1, 1, 2, walked backwards,
            // that is the one at depth 1.
            if (!windowsGiven && (counter == scriptCount || (i > 0 && m_DispatchList[i - 1].depth <= 0)))
            {
                windowsGiven = true;
                windowsFlag = 1;
            }
            if (dispatcher->ScriptExists(entry.script))
            {
                m_CurrentScript = entry.script;
                dispatcher->DoGUI(entry.script, event, 1, windowsFlag);
            }
            ++counter;
        }
    }

    if (direction != 0)
        dispatcher->EndTabControlSearch(direction);
}
