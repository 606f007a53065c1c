#pragma once
// The immediate-mode GUI's global state: the tint colours and enabled flag that every
// style draw reads, the next control ID, the default font, the current clip rectangle
// and the in-game windows' control-ID list. Main thread only.

#include "Runtime/Gui/Rendering/IDList.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>

struct GUIState
{
    int nextControlID = 1;
    bool enabled = true;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf backgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf contentColor{1.0f, 1.0f, 1.0f, 1.0f};
    // Instance ID; 0 none.
    std::int32_t defaultFont = 0;
    Rectf clipRect;
    // The control IDs of the in-game windows; the script runtime wraps it in a script
    // object and keeps that object's handle in it.
    IDList inGameWindowIDList;
};

GUIState& GetGUIState();

void SetGUIColor(const ColorRGBAf& color);
void SetGUIBackgroundColor(const ColorRGBAf& color);
void SetGUIContentColor(const ColorRGBAf& color);
void SetGUIEnabled(bool enabled);
IDList& GetInGameWindowIDList();

// Component-wise product.
inline ColorRGBAf MultiplyColors(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}
