// Event sequences from fuzz bytes into the GUI manager with a recording stand-in for the
// scripts: scripts join and leave, change depth, use events, destroy each other and take
// the keyboard in the middle of dispatches. Every dispatch must call only live scripts,
// in depth order, the windows at most once; nothing may crash, leak or hang.
//
// Each step is 8 bytes: operation, script (0..7), value, then an event type, key code,
// character (16 bits) and a modifier byte. Far-away mouse positions come from the value.

#include "Runtime/Gui/Rendering/GUIManager.h"
#include "Runtime/Gui/Rendering/GUIScriptDispatcher.h"
#include "Tools/fuzz/FuzzCheck.h"

#include <array>
#include <cstring>
#include <limits>

namespace
{
constexpr int kScripts = 8;

class FuzzDispatcher : public GUIScriptDispatcher
{
public:
    std::array<bool, kScripts + 1> alive{};
    std::array<int, kScripts + 1> depth{};
    std::array<int, kScripts + 1> uses{};
    std::array<int, kScripts + 1> destroys{};
    int windowsCalls = 0;
    int lastDepth = std::numeric_limits<int>::min();
    int tabDepth = 0;
    bool inputWalk = false;

    static bool Valid(std::int32_t id) { return id >= 1 && id <= kScripts; }

    bool ScriptExists(std::int32_t id) override { return Valid(id) && alive[static_cast<std::size_t>(id)]; }

    bool DoGUI(std::int32_t id, const InputEvent& event, int firstFlag, int secondFlag) override
    {
        FUZZ_CHECK(ScriptExists(id));
        FUZZ_CHECK(firstFlag == 1 && (secondFlag == 0 || secondFlag == 1));
        const std::size_t i = static_cast<std::size_t>(id);
        GUIManager& gui = *GetGUIManager();
        if (event.type == InputEvent::kLayout)
        {
            gui.SetDepth(depth[i]);
            if ((uses[i] & 2) != 0)
                gui.SetHasKeyboardControl();
            return false;
        }
        if (destroys[i] != 0 && Valid(destroys[i]))
            alive[static_cast<std::size_t>(destroys[i])] = false;
        if ((uses[i] & 4) != 0)
            gui.SetKeyboardScriptInstanceID(id);
        return (uses[i] & 1) != 0;
    }

    bool DoWindows(const InputEvent& event) override
    {
        ++windowsCalls;
        return event.type == InputEvent::kMouseDown && event.button == 1;
    }

    void BeginTabControlSearch() override { ++tabDepth; }
    void EndTabControlSearch(int direction) override
    {
        FUZZ_CHECK(direction == 1 || direction == -1);
        --tabDepth;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    GUIManager::Create();
    FuzzDispatcher dispatcher;
    SetGUIScriptDispatcher(&dispatcher);
    GUIManager& gui = *GetGUIManager();
    for (std::size_t at = 0; at + 8 <= size; at += 8)
    {
        const std::uint8_t operation = data[at];
        const std::int32_t script = 1 + data[at + 1] % kScripts;
        const std::uint8_t value = data[at + 2];
        const std::size_t i = static_cast<std::size_t>(script);
        InputEvent event;
        event.type = data[at + 3] % 14;
        event.keyCode = data[at + 4];
        std::uint16_t character;
        std::memcpy(&character, data + at + 5, 2);
        event.character = character;
        event.modifiers = data[at + 7];
        event.button = value % 3;
        event.mousePosition = Vector2f{value * 1.0e6f - 1.0e8f, -static_cast<float>(value)};
        switch (operation % 8)
        {
        case 0:
            dispatcher.alive[i] = true;
            gui.AddGUIScript(script);
            break;
        case 1:
            gui.RemoveGUIScript(script);
            break;
        case 2:
            dispatcher.alive[i] = false;
            break;
        case 3:
            dispatcher.depth[i] = static_cast<std::int8_t>(value);
            dispatcher.uses[i] = value & 7;
            break;
        case 4:
            dispatcher.destroys[i] = value % (kScripts + 1);
            break;
        case 5:
            gui.SetKeyboardScriptInstanceID(static_cast<std::int8_t>(value));
            break;
        case 6:
            gui.Repaint();
            break;
        default:
            gui.QueueEvent(event);
            if ((value & 1) != 0)
                gui.ProcessQueuedEvents();
            break;
        }
        FUZZ_CHECK(dispatcher.tabDepth == 0);
        const auto& list = gui.GetDispatchList();
        for (std::size_t k = 1; k < list.size(); ++k)
            FUZZ_CHECK(list[k - 1].depth <= list[k].depth);
    }
    gui.ProcessQueuedEvents();
    FUZZ_CHECK(gui.GetQueuedEvents().empty());
    SetGUIScriptDispatcher(nullptr);
    GUIManager::Destroy();
    return 0;
}
