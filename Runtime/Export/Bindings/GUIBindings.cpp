// QuarnEngine.GUI: the immediate-mode GUI's global colours, enabled flag and script depth,
// and its clip texture.

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Gui/Rendering/GUIClip.h"
#include "Runtime/Gui/Rendering/GUIManager.h"
#include "Runtime/Gui/Rendering/GUIState.h"

namespace script_bindings
{
void GUI_Internal_UpdateColors(ColorRGBAf color, ColorRGBAf bgColor, ColorRGBAf contentColor)
{
    // The three colours are separate pieces of global GUI state and are replaced together on each
    // call.
    SetGUIColor(color);
    SetGUIBackgroundColor(bgColor);
    SetGUIContentColor(contentColor);
}

void GUI_Internal_SetEnabled(ScriptBool enab)
{
    SetGUIEnabled(enab != 0);
}

std::int32_t GUI_get_depth()
{
    const GUIManager* gui = GetGUIManager();
    // Without a GUI manager the depth reads as 0. GUI_set_depth drops its value in that case, so a
    // depth set before the manager exists is not remembered.
    return gui != nullptr ? gui->GetDepth() : 0;
}

void GUI_set_depth(std::int32_t value)
{
    if (GUIManager* gui = GetGUIManager())
        gui->SetDepth(value);
}

void GUI_InitializeGUIClipTexture()
{
    GUIClip::InitializeClipTexture();
}

ScriptBool GUI_get_usePageScrollbars()
{
    // A constant answer: no setting or GUI state is consulted.
    return ToScriptBool(true);
}

void GUI_InternalRepaintEditorWindow()
{
}
} // namespace script_bindings
