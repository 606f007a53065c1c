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

GUIManager* GetGUIManager()
{
    return gGUIManager;
}
