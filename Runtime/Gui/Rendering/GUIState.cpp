/*
 * Holds the single GUI state, built on first use; the setters write straight into it, so a change
 * shows in whatever reads the state afterwards.
 */
#include "Runtime/Gui/Rendering/GUIState.h"

GUIState& GetGUIState()
{
    static GUIState state;
    return state;
}

void SetGUIColor(const ColorRGBAf& color)
{
    GetGUIState().color = color;
}

void SetGUIBackgroundColor(const ColorRGBAf& color)
{
    GetGUIState().backgroundColor = color;
}

void SetGUIContentColor(const ColorRGBAf& color)
{
    GetGUIState().contentColor = color;
}

void SetGUIEnabled(bool enabled)
{
    GetGUIState().enabled = enabled;
}

IDList& GetInGameWindowIDList()
{
    return GetGUIState().inGameWindowIDList;
}
