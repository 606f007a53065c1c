// The GUI manager's dispatch with a recording stand-in for the script runtime: the depth
// order of input and repaint walks with the windows slotted in, used events, keyboard
// focus, the tab search, and scripts that go away in the middle of an event.

#include "Runtime/Gui/Rendering/GUIManager.h"

#include "Runtime/Gui/Rendering/GUIScriptDispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// Shares the id field with real scripts, so no test may add a script whose id is 0.
constexpr int kWindows = 0;

// Plays the scripts for the manager. A test fills the sets and maps with how each script should
// behave, the manager calls in, and every GUI call is logged in order for CallsOf to filter by
// event type.
class RecordingDispatcher : public GUIScriptDispatcher
{
public:
    struct Call
    {
        int type;
        // kWindows for the windows.
        std::int32_t script;
        int secondFlag;
    };

    // Erasing an id from m_Alive is how a test destroys a script without telling the manager,
    // which has to ask here to find out.
    bool ScriptExists(std::int32_t id) override { return m_Alive.count(id) != 0; }
    bool DoGUI(std::int32_t id, const InputEvent& event, int firstFlag, int secondFlag) override
    {
        EXPECT_EQ(firstFlag, 1);
        m_Calls.push_back(Call{event.type, id, secondFlag});
        // Layout is where a script reports its depth and its wish for keyboard focus back to the
        // manager. It returns early, so layout calls record no position, destroy nothing, run no
        // m_OnCall and never count as used.
        if (event.type == InputEvent::kLayout)
        {
            GetGUIManager()->SetDepth(m_Depths[id]);
            if (m_WantsKeyboard.count(id) != 0)
                GetGUIManager()->SetHasKeyboardControl();
            return false;
        }
        m_Positions.push_back(event.mousePosition);
        // The lookup adds an empty list for a script without an entry, so the loop then does
        // nothing. Victims only leave m_Alive; the manager's own list keeps them.
        for (std::int32_t victim : m_DestroyOnCall[id])
            m_Alive.erase(victim);
        if (m_OnCall)
            m_OnCall(id, event);
        return m_Uses.count(id) != 0 && event.type == m_UsedType;
    }
    bool DoWindows(const InputEvent& event) override
    {
        m_Calls.push_back(Call{event.type, kWindows, 0});
        return m_WindowsUse && event.type != InputEvent::kLayout;
    }
    // Logs 0 for the start of a search, so one forward search reads 0, 1 and one backward search
    // 0, -1.
    void BeginTabControlSearch() override { m_Tab.push_back(0); }
    void EndTabControlSearch(int direction) override { m_Tab.push_back(direction); }

    // The calls of one event type, as "script:flag" or "W".
    std::vector<std::string> CallsOf(int type) const
    {
        std::vector<std::string> out;
        for (const Call& call : m_Calls)
            if (call.type == type)
                out.push_back(call.script == kWindows ? "W"
                                                      : std::to_string(call.script) + ":" + std::to_string(call.secondFlag));
        return out;
    }

    std::set<std::int32_t> m_Alive;
    std::map<std::int32_t, int> m_Depths;
    std::set<std::int32_t> m_WantsKeyboard;
    std::set<std::int32_t> m_Uses;
    int m_UsedType = InputEvent::kMouseDown;
    bool m_WindowsUse = false;
    std::map<std::int32_t, std::vector<std::int32_t>> m_DestroyOnCall;
    std::vector<Call> m_Calls;
    std::vector<Vector2f> m_Positions;
    std::vector<int> m_Tab;
    // Runs inside each non-layout call, as a script's "OnGUI" would.
    std::function<void(std::int32_t, const InputEvent&)> m_OnCall;
};

class GUIManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GUIManager::Create();
        SetGUIScriptDispatcher(&m_Dispatcher);
    }
    void TearDown() override
    {
        // The dispatcher is a member of the fixture, so the global pointer to it has to be cleared
        // before the fixture dies.
        SetGUIScriptDispatcher(nullptr);
        GUIManager::Destroy();
    }

    // The script is alive and has its depth before the manager hears of it, so a walk that starts
    // right after finds both.
    void AddScript(std::int32_t id, int depth)
    {
        m_Dispatcher.m_Alive.insert(id);
        m_Dispatcher.m_Depths[id] = depth;
        GetGUIManager()->AddGUIScript(id);
    }

    static InputEvent Event(int type, float x = 0.0f, float y = 0.0f)
    {
        InputEvent event;
        event.type = type;
        event.mousePosition = Vector2f{x, y};
        return event;
    }

    RecordingDispatcher m_Dispatcher;
};
} // namespace

TEST_F(GUIManagerTest, InputGoesUpTheDepthsAndRepaintComesDownWithTheWindowsBetween)
{
    AddScript(10, 0);
    AddScript(20, 5);
    AddScript(30, -1);
    GUIManager& gui = *GetGUIManager();
    gui.QueueEvent(Event(InputEvent::kKeyDown));
    gui.ProcessQueuedEvents();
    using V = std::vector<std::string>;
    // Depths are only learned during this pass, so the first layout runs in the order of adding,
    // and the flag 1 goes to script 30 as the last one.
    EXPECT_EQ(m_Dispatcher.CallsOf(InputEvent::kLayout), (V{"W", "10:0", "20:0", "30:1"}));
    // Sorted by depth now: -1, 0, the windows, then 5. The windows come after depth 0, and the
    // flag marks the script of greatest depth.
    EXPECT_EQ(m_Dispatcher.CallsOf(InputEvent::kKeyDown), (V{"30:0", "10:0", "W", "20:1"}));
    m_Dispatcher.m_Calls.clear();
    gui.Repaint();
    // The reverse of the input order, except that the windows come first. The flag stays with
    // script 20, although it is now the first script called.
    EXPECT_EQ(m_Dispatcher.CallsOf(InputEvent::kRepaint), (V{"W", "20:1", "10:0", "30:0"}));
    EXPECT_TRUE(gui.GetQueuedEvents().empty());
}

TEST_F(GUIManagerTest, AUsedMouseDownStopsTheWalkAndCountsAsUsed)
{
    AddScript(10, 0);
    AddScript(20, 1);
    m_Dispatcher.m_Uses.insert(10);
    GUIManager& gui = *GetGUIManager();
    gui.QueueEvent(Event(InputEvent::kMouseDown));
    gui.ProcessQueuedEvents();
    EXPECT_TRUE(gui.GetMouseUsed());
    // Script 10 at depth 0 comes ahead of the windows, so its use of the event hides it from both
    // the windows and script 20.
    EXPECT_EQ(m_Dispatcher.CallsOf(InputEvent::kMouseDown), (std::vector<std::string>{"10:0"}));

    m_Dispatcher.m_Uses.clear();
    m_Dispatcher.m_Calls.clear();
    gui.QueueEvent(Event(InputEvent::kMouseUp));
    gui.ProcessQueuedEvents();
    // The flag describes the latest event only: an unused one sets it back to false.
    EXPECT_FALSE(gui.GetMouseUsed());
    EXPECT_EQ(m_Dispatcher.CallsOf(InputEvent::kMouseUp), (std::vector<std::string>{"10:0", "W", "20:1"}));

    // Windows that use the event stop it before the scripts above them.
    m_Dispatcher.m_WindowsUse = true;
    m_Dispatcher.m_Calls.clear();
    gui.QueueEvent(Event(InputEvent::kMouseDown));
    gui.ProcessQueuedEvents();
    EXPECT_TRUE(gui.GetMouseUsed());
    EXPECT_EQ(m_Dispatcher.CallsOf(InputEvent::kMouseDown), (std::vector<std::string>{"10:0", "W"}));
}

TEST_F(GUIManagerTest, ARepaintAfterAMoveCarriesItsPositionAndPressesStampTheFlashTime)
{
    AddScript(10, 0);
    GUIManager& gui = *GetGUIManager();
    gui.QueueEvent(Event(InputEvent::kMouseMove, 12.0f, 34.0f));
    // A move is not queued. Its position is kept and handed to the scripts by the next repaint.
    EXPECT_TRUE(gui.GetQueuedEvents().empty());
    gui.Repaint();
    // Layout calls record no position, so the single entry belongs to the repaint call.
    ASSERT_EQ(m_Dispatcher.m_Positions.size(), 1u);
    EXPECT_EQ(m_Dispatcher.m_Positions[0].x, 12.0f);
    EXPECT_EQ(m_Dispatcher.m_Positions[0].y, 34.0f);
    // The repaint borrows the position but leaves the move as the current event.
    EXPECT_EQ(gui.GetCurrentEvent().type, InputEvent::kMouseMove);
}

TEST_F(GUIManagerTest, TabAndShiftTabSearchInTheirDirection)
{
    AddScript(10, 0);
    GUIManager& gui = *GetGUIManager();
    InputEvent tab = Event(InputEvent::kKeyDown);
    // 9 is the tab character; the last event queued below has none and must start no search.
    tab.character = 9;
    gui.QueueEvent(tab);
    // The same variable is changed after it was queued, so the expected 1 then -1 also shows that
    // the queue keeps its own copy.
    tab.modifiers = InputEvent::kShift;
    gui.QueueEvent(tab);
    gui.QueueEvent(Event(InputEvent::kKeyDown));
    gui.ProcessQueuedEvents();
    EXPECT_EQ(m_Dispatcher.m_Tab, (std::vector<int>{0, 1, 0, -1}));
}

TEST_F(GUIManagerTest, KeyboardFocusFallsToTheFirstScriptWhenItsOwnerGoes)
{
    AddScript(10, 3);
    AddScript(20, -2);
    GUIManager& gui = *GetGUIManager();
    gui.SetKeyboardScriptInstanceID(10);
    gui.Repaint();
    EXPECT_EQ(gui.GetKeyboardScriptInstanceID(), 10);
    // The script is gone but was never removed from the manager, so the repaint itself has to
    // notice the dead owner and pass the focus on.
    m_Dispatcher.m_Alive.erase(10);
    gui.Repaint();
    EXPECT_EQ(gui.GetKeyboardScriptInstanceID(), 20);
    // An id that was never added is treated like a dead owner, and focus returns to script 20.
    gui.SetKeyboardScriptInstanceID(99);
    gui.Repaint();
    EXPECT_EQ(gui.GetKeyboardScriptInstanceID(), 20);
    EXPECT_TRUE(gui.CurrentScriptHasKeyboardFocus());
}

TEST_F(GUIManagerTest, AScriptDestroyedByAnEarlierOnGUIIsSkipped)
{
    AddScript(10, 0);
    AddScript(20, 1);
    m_Dispatcher.m_DestroyOnCall[10] = {20};
    GUIManager& gui = *GetGUIManager();
    gui.QueueEvent(Event(InputEvent::kKeyDown));
    gui.ProcessQueuedEvents();
    // Script 20 dies during script 10's call and is skipped. Script 10 still got flag 0, because
    // 20 held the last place when the walk began.
    EXPECT_EQ(m_Dispatcher.CallsOf(InputEvent::kKeyDown), (std::vector<std::string>{"10:0", "W"}));
    gui.RemoveGUIScript(20);
    m_Dispatcher.m_Calls.clear();
    gui.Repaint();
    EXPECT_EQ(m_Dispatcher.CallsOf(InputEvent::kRepaint), (std::vector<std::string>{"W", "10:1"}));
}

TEST_F(GUIManagerTest, ScriptsChangedAndARepaintDispatchedFromInsideAnOnGUIAreSafe)
{
    AddScript(10, 0);
    AddScript(20, 5);
    bool nested = false;
    m_Dispatcher.m_OnCall = [&](std::int32_t id, const InputEvent& event) {
        // The guard lets the body run once, and only for the mouse press; the repaint started
        // inside comes back through this same function.
        if (id != 10 || event.type != InputEvent::kMouseDown || nested)
            return;
        nested = true;
        // Script 10's "OnGUI" removes script 20, adds script 30 and repaints at once.
        GetGUIManager()->RemoveGUIScript(20);
        m_Dispatcher.m_Alive.erase(20);
        AddScript(30, 3);
        GetGUIManager()->Repaint();
    };
    GetGUIManager()->QueueEvent(Event(InputEvent::kMouseDown));
    GetGUIManager()->ProcessQueuedEvents();
    ASSERT_TRUE(nested);
    // The inner repaint already sees the changed set: 30 at depth 3 before 10 at depth 0, and no
    // 20.
    EXPECT_EQ(m_Dispatcher.CallsOf(InputEvent::kRepaint), (std::vector<std::string>{"W", "30:1", "10:0"}));
    const std::vector<std::string> down = m_Dispatcher.CallsOf(InputEvent::kMouseDown);
    ASSERT_FALSE(down.empty());
    EXPECT_EQ(down.front(), "10:0");
    // Script 20 was the deepest when the press was dispatched, so a call to it would have carried
    // flag 1.
    EXPECT_EQ(std::count(down.begin(), down.end(), "20:1"), 0) << "the removed script is not called";

    // The next event walks the changed set from a reused buffer.
    m_Dispatcher.m_Calls.clear();
    GetGUIManager()->Repaint();
    EXPECT_EQ(m_Dispatcher.CallsOf(InputEvent::kRepaint), (std::vector<std::string>{"W", "30:1", "10:0"}));
    EXPECT_EQ(GetGUIManager()->GetScriptCount(), 2u);
}

TEST_F(GUIManagerTest, WithoutScriptsNothingIsDispatchedAndTheMouseIsUnused)
{
    GUIManager& gui = *GetGUIManager();
    // Starts from true so that the false below must come from handling the press, even though no
    // script receives it.
    gui.SetMouseUsed(true);
    gui.QueueEvent(Event(InputEvent::kMouseDown));
    gui.ProcessQueuedEvents();
    gui.Repaint();
    EXPECT_FALSE(gui.GetMouseUsed());
    // Neither layout nor the windows are called when the manager has no scripts.
    EXPECT_TRUE(m_Dispatcher.m_Calls.empty());
    // The manager is window input's target while it exists.
    EXPECT_EQ(GetGUIEventTarget(), &gui);
}
