#include "Runtime/Gui/GUIManager.h"

namespace
{
GUIManager* gGUIManager = nullptr;
} // namespace

void GUIManager::Create()
{
    if (gGUIManager == nullptr)
        gGUIManager = new GUIManager();
}

void GUIManager::Destroy()
{
    delete gGUIManager;
    gGUIManager = nullptr;
}

void GUIManager::ProcessQueuedEvents()
{
    // No GUI code handles events yet: each is released unhandled, so that a long run does
    // not keep every key and click it ever saw.
    ClearQueuedEvents();
}

GUIManager* GetGUIManager()
{
    return gGUIManager;
}
