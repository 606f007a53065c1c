#include "Runtime/Gui/Rendering/GUIDrawBatch.h"

#include "Runtime/Gui/Rendering/GUIElementBatch.h"

namespace
{
// Kept from repaint to repaint, so that its storage is allocated once.
GUIElementBatch& BatchStorage()
{
    static GUIElementBatch batch;
    return batch;
}

GUIElementBatch* gOpenBatch = nullptr;
} // namespace

GUIElementBatch* GetOpenGUIDrawBatch()
{
    return gOpenBatch;
}

void FlushGUIDrawBatch()
{
    if (gOpenBatch != nullptr)
        gOpenBatch->Flush();
}

GUIDrawBatchScope::GUIDrawBatchScope(bool open)
{
    if (!open || gOpenBatch != nullptr)
        return;
    gOpenBatch = &BatchStorage();
    m_Opened = true;
}

GUIDrawBatchScope::~GUIDrawBatchScope()
{
    if (!m_Opened)
        return;
    gOpenBatch->Flush();
    gOpenBatch = nullptr;
}
